#pragma once

// How the ALSA mixer picks the sound card and element of the line input,
// over a description of the cards' simple-mixer elements.

#include <string>
#include <vector>

namespace win {

struct MixerElementInfo {
  std::string name;
  bool active = true;
  bool playback_switch = false;
};

struct SoundCardControls {
  std::string device;  // "hw:0"
  std::vector<MixerElementInfo> elements;
};

// The line input among a card's elements, by the names it goes by (most
// usual first, case ignored); -1 when the card has none.
int FindLineInput(const std::vector<MixerElementInfo>& elements);

// The card whose line input is muted: the first whose line input has a
// playback switch, else the first with a line input at all, else the first
// card; -1 without cards.
int ChooseLineInCard(const std::vector<SoundCardControls>& cards);

// Whether the loop from the line-in source stands in for the line input: a
// source is known and no card has a line input with a playback switch.
bool UseLineInLoop(const std::vector<SoundCardControls>& cards, bool has_source);

}  // namespace win
