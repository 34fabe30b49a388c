/*
 * Maps the simple-mixer elements of ALSA sound cards onto mixers, destinations and source lines,
 * and mutes the line input. SetLineInMute opens a mixer handle of its own on each call and, unless
 * a device was named, picks the card with the free functions at the end. The other calls share
 * handles that open_cards opens once, on first use, and rebuild the destinations from the element
 * list each time, so line numbers hold only while the same elements are active. Socket notifiers
 * on the shared handles turn ALSA events into ControlChange, which needs a running event loop.
 */
#include "platform/win/mixer_alsa.h"

#include <alsa/asoundlib.h>
#include <poll.h>

#include <QSocketNotifier>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/mixer.h"

namespace win {
namespace {

// Names the line input goes by in ALSA's simple mixer, most usual first.
constexpr const char* line_in_names[] = {
    "Line", "Line In", "Line-In", "Line Capture", "Line Playback", "Line In Playback", "Analog In",
};

constexpr const char* playback_name = "Playback";
constexpr const char* capture_name = "Capture";
constexpr const char* master_element = "Master";
constexpr const char* capture_element = "Capture";

struct SndMixerCloser {
  void operator()(snd_mixer_t* m) const { snd_mixer_close(m); }
};
using SndMixerPtr = std::unique_ptr<snd_mixer_t, SndMixerCloser>;

QString alsa_error(int err) { return QString::fromLocal8Bit(snd_strerror(err)); }

// Returns null with the negative ALSA code in err, which callers can turn into a message. The raw
// handle gets its owner right after opening, so each later failure closes it. The order is fixed:
// attach the card, register the simple-element class, then load, which is what creates the
// elements.
SndMixerPtr open_simple_mixer(const std::string& device, int& err) {
  snd_mixer_t* raw = nullptr;
  err = snd_mixer_open(&raw, 0);
  if (err < 0) return nullptr;
  SndMixerPtr mixer(raw);
  if ((err = snd_mixer_attach(mixer.get(), device.c_str())) < 0) return nullptr;
  if ((err = snd_mixer_selem_register(mixer.get(), nullptr, nullptr)) < 0) return nullptr;
  if ((err = snd_mixer_load(mixer.get())) < 0) return nullptr;
  return mixer;
}

// ALSA starts the search at -1 and sets -1 again after the last card. Numbers may have gaps: cards
// 0 and 2 give {0, 2}.
std::vector<int> sound_cards() {
  std::vector<int> cards;
  int card = -1;
  while (snd_card_next(&card) == 0 && card >= 0) cards.push_back(card);
  return cards;
}

QString card_name(int card) {
  char* name = nullptr;
  if (snd_card_get_name(card, &name) < 0 || !name) return QStringLiteral("hw:%1").arg(card);
  QString result = QString::fromLocal8Bit(name);
  // ALSA allocates the name with malloc and leaves freeing it to the caller.
  free(name);
  return result;
}

QString element_name(snd_mixer_elem_t* e) {
  return QString::fromLocal8Bit(snd_mixer_selem_get_name(e));
}

// The elements of a mixer as the line-input choice sees them; elems gets
// the element of each entry.
std::vector<MixerElementInfo> describe(snd_mixer_t* mixer,
                                       std::vector<snd_mixer_elem_t*>* elems = nullptr) {
  // Inactive elements get an entry too, so infos[i] and (*elems)[i] are the same element.
  // SetLineInMute relies on this when it uses the index from FindLineInput on elems.
  std::vector<MixerElementInfo> infos;
  for (snd_mixer_elem_t* e = snd_mixer_first_elem(mixer); e; e = snd_mixer_elem_next(e)) {
    infos.push_back({snd_mixer_selem_get_name(e), snd_mixer_selem_is_active(e) != 0,
                     snd_mixer_selem_has_playback_switch(e) != 0});
    if (elems) elems->push_back(e);
  }
  return infos;
}

// The ALSA functions of one side of an element: playback or capture.
struct ElemSide {
  int (*has_volume)(snd_mixer_elem_t*);
  int (*has_switch)(snd_mixer_elem_t*);
  int (*volume_range)(snd_mixer_elem_t*, long*, long*);
  int (*is_mono)(snd_mixer_elem_t*);
  int (*has_channel)(snd_mixer_elem_t*, snd_mixer_selem_channel_id_t);
  int (*get_volume)(snd_mixer_elem_t*, snd_mixer_selem_channel_id_t, long*);
  int (*get_switch)(snd_mixer_elem_t*, snd_mixer_selem_channel_id_t, int*);
  int (*set_volume)(snd_mixer_elem_t*, snd_mixer_selem_channel_id_t, long);
  int (*set_volume_all)(snd_mixer_elem_t*, long);
  int (*set_switch_all)(snd_mixer_elem_t*, int);
};

// The functions must stand in the order of the fields of ElemSide. Several fields share a type,
// such as has_volume, has_switch and is_mono, so the compiler would accept them swapped.
constexpr ElemSide kPlayback = {
    snd_mixer_selem_has_playback_volume,       snd_mixer_selem_has_playback_switch,
    snd_mixer_selem_get_playback_volume_range, snd_mixer_selem_is_playback_mono,
    snd_mixer_selem_has_playback_channel,      snd_mixer_selem_get_playback_volume,
    snd_mixer_selem_get_playback_switch,       snd_mixer_selem_set_playback_volume,
    snd_mixer_selem_set_playback_volume_all,   snd_mixer_selem_set_playback_switch_all,
};

constexpr ElemSide kCapture = {
    snd_mixer_selem_has_capture_volume,       snd_mixer_selem_has_capture_switch,
    snd_mixer_selem_get_capture_volume_range, snd_mixer_selem_is_capture_mono,
    snd_mixer_selem_has_capture_channel,      snd_mixer_selem_get_capture_volume,
    snd_mixer_selem_get_capture_switch,       snd_mixer_selem_set_capture_volume,
    snd_mixer_selem_set_capture_volume_all,   snd_mixer_selem_set_capture_switch_all,
};

bool has_side(snd_mixer_elem_t* e, const ElemSide& side) {
  return side.has_volume(e) || side.has_switch(e);
}

// Scales 0..65535 linearly to the element's own range and rounds to the nearest step. With a range
// of 0..31, 32768 gives 32768 * 31 / 65535 = 15.5002, so step 16.
int to_raw(int volume, long min, long max) {
  if (max <= min) return static_cast<int>(min);
  const double v = std::clamp(volume, 0, kMixerMaxVolume);
  return static_cast<int>(min + std::lround(v * static_cast<double>(max - min) / kMixerMaxVolume));
}

// The way back from to_raw, exact only to the element's step: 16 in a range of 0..31 reads as
// 33825, not the 32768 that was written.
int from_raw(long raw, long min, long max) {
  // A range without steps would divide by zero below.
  if (max <= min) return 0;
  const double v = static_cast<double>(std::clamp(raw, min, max) - min) * kMixerMaxVolume /
                   static_cast<double>(max - min);
  return static_cast<int>(std::lround(v));
}

// One line of the Windows-style model: an element and which side of it.
struct Line {
  // Null for a destination that has sources but no element of its own.
  snd_mixer_elem_t* elem = nullptr;
  bool capture = false;
  bool is_destination = false;
};

const ElemSide& side_of(const Line& line) { return line.capture ? kCapture : kPlayback; }

// A recording source's switch tells whether it is selected; the switch of
// the recording destination and of a playback line whether it sounds.
bool switch_selects(const Line& line) { return line.capture && !line.is_destination; }

class AlsaMixer : public IMixer {
 public:
  explicit AlsaMixer(const QString& line_in_device) : line_in_device_(line_in_device) {}

  MixerStatus SetLineInMute(bool mute) override;
  int MixerCount() override;
  QString MixerName(int mixer) override;
  QStringList Destinations(int mixer) override;
  QStringList Connections(int mixer, int destination) override;
  bool GetLineState(int mixer, int destination, int connection, TMixerLineState& state) override;
  bool SetLineState(int mixer, int destination, int connection, int left_volume, int right_volume,
                    bool mute) override;

 private:
  struct Card {
    int index = 0;
    QString name;
    SndMixerPtr handle;
    // Must stay below handle: members are destroyed in reverse order, so the notifiers are gone
    // before closing the mixer closes the descriptors they watch.
    std::vector<std::unique_ptr<QSocketNotifier>> notifiers;
  };

  void open_cards();
  Card* card(int mixer);
  // The elements of one destination: its own line (which may be null) and
  // its sources in the mixer's order.
  struct Destination {
    QString name;
    bool capture = false;
    snd_mixer_elem_t* own = nullptr;
    std::vector<snd_mixer_elem_t*> sources;
  };
  std::vector<Destination> destinations(Card& c);
  bool find_line(int mixer, int destination, int connection, Line& line);

  QString line_in_device_;
  // Set on the first attempt, even if no card opened; cards plugged in later are not picked up.
  bool opened_ = false;
  // The position here is the mixer number of the interface, which can differ from the ALSA card
  // number in Card::index.
  std::vector<Card> cards_;
};

MixerStatus AlsaMixer::SetLineInMute(bool mute) {
  // A device given by name skips both the card search and the loop.
  std::string device = line_in_device_.toStdString();
  if (device.empty()) {
    // The card with a line input to mute, not simply the first card: a TV
    // card's or a webcam's own sound device often comes first.
    std::vector<SoundCardControls> cards;
    // A card whose mixer does not open stays in the list without elements. It can then still be
    // chosen as the last resort, and the second opening below reports why it fails.
    for (int index : sound_cards()) {
      SoundCardControls card{"hw:" + std::to_string(index), {}};
      int err = 0;
      if (SndMixerPtr m = open_simple_mixer(card.device, err)) card.elements = describe(m.get());
      cards.push_back(std::move(card));
    }
    // Asked before ChooseLineInCard, which returns a card whenever there is one, even one without
    // a usable line input. With a source set, the loop also serves a system without sound cards.
    if (UseLineInLoop(cards, !LineInSource().isEmpty())) return switch_loop(mute);
    const int chosen = ChooseLineInCard(cards);
    if (chosen < 0)
      return {MixerResult::NoMixer, QStringLiteral("ALSA: no sound card, so no mixer device")};
    device = cards[static_cast<size_t>(chosen)].device;
  }
  const QString dev = QString::fromStdString(device);

  int err = 0;
  SndMixerPtr mixer = open_simple_mixer(device, err);
  if (!mixer)
    return {MixerResult::OpenFailed,
            QStringLiteral("ALSA: cannot open mixer \"%1\": %2").arg(dev, alsa_error(err))};

  // These pointers belong to the mixer handle and are valid only while it is open.
  std::vector<snd_mixer_elem_t*> elems;
  const std::vector<MixerElementInfo> infos = describe(mixer.get(), &elems);
  const int found = FindLineInput(infos);
  snd_mixer_elem_t* line = found >= 0 ? elems[static_cast<size_t>(found)] : nullptr;
  if (!line)
    return {MixerResult::NoLine, QStringLiteral("ALSA: mixer \"%1\" has no line input").arg(dev)};
  // Reached for a named device, or when the chosen card has a line input but no card offers a
  // switch for one.
  if (!snd_mixer_selem_has_playback_switch(line))
    return {MixerResult::NoControl,
            QStringLiteral("ALSA: line input \"%1\" of mixer \"%2\" has no playback switch")
                .arg(element_name(line), dev)};
  // The switch is on when the line is heard.
  err = snd_mixer_selem_set_playback_switch_all(line, mute ? 0 : 1);
  if (err < 0)
    return {MixerResult::SetFailed,
            QStringLiteral("ALSA: cannot set the playback switch of \"%1\" on mixer \"%2\": %3")
                .arg(element_name(line), dev, alsa_error(err))};
  return {};
}

void AlsaMixer::open_cards() {
  if (opened_) return;
  opened_ = true;
  for (int index : sound_cards()) {
    int err = 0;
    SndMixerPtr handle = open_simple_mixer("hw:" + std::to_string(index), err);
    // Skipped cards take no number: if card 0 does not open and card 1 does, card 1 becomes mixer
    // 0.
    if (!handle) continue;
    Card c;
    c.index = index;
    c.name = card_name(index);
    c.handle = std::move(handle);
    cards_.push_back(std::move(c));
  }
  // Watch every card for control changes, made here or elsewhere.
  for (size_t i = 0; i < cards_.size(); ++i) {
    Card& c = cards_[i];
    const int count = snd_mixer_poll_descriptors_count(c.handle.get());
    if (count <= 0) continue;
    std::vector<pollfd> fds(static_cast<size_t>(count));
    const int got =
        snd_mixer_poll_descriptors(c.handle.get(), fds.data(), static_cast<unsigned>(count));
    for (int k = 0; k < got; ++k) {
      auto notifier =
          std::make_unique<QSocketNotifier>(fds[static_cast<size_t>(k)].fd, QSocketNotifier::Read);
      // The lambda takes the handle and the number, not a reference to the Card. It can run only
      // while its notifier lives, and the notifier goes before the handle.
      snd_mixer_t* handle = c.handle.get();
      const int mixer = static_cast<int>(i);
      QObject::connect(notifier.get(), &QSocketNotifier::activated, this, [this, handle, mixer] {
        // Reads the pending events, without which the descriptor would stay readable and the
        // notifier fire again and again. It also refreshes the element values, so it must come
        // before the signal that makes listeners read them.
        snd_mixer_handle_events(handle);
        emit ControlChange(mixer);
      });
      c.notifiers.push_back(std::move(notifier));
    }
  }
}

// The pointer stays good after the call because cards_ no longer changes once open_cards has run.
AlsaMixer::Card* AlsaMixer::card(int mixer) {
  open_cards();
  if (mixer < 0 || mixer >= static_cast<int>(cards_.size())) return nullptr;
  return &cards_[static_cast<size_t>(mixer)];
}

int AlsaMixer::MixerCount() {
  open_cards();
  return static_cast<int>(cards_.size());
}

QString AlsaMixer::MixerName(int mixer) {
  Card* c = card(mixer);
  return c ? c->name : QString();
}

// Sorts the active elements into a playback and a capture side; an element with controls on both
// appears in both. For "Master", "Line" (both sides) and "Capture" (capture only), playback gets
// "Master" as its own line and "Line" as source, capture gets "Capture" and again "Line". Only the
// first "Master" or "Capture" becomes the own line; another of the same name is listed as a
// source.
std::vector<AlsaMixer::Destination> AlsaMixer::destinations(Card& c) {
  Destination playback{QString::fromLatin1(playback_name), false, nullptr, {}};
  Destination capture{QString::fromLatin1(capture_name), true, nullptr, {}};
  for (snd_mixer_elem_t* e = snd_mixer_first_elem(c.handle.get()); e; e = snd_mixer_elem_next(e)) {
    if (!snd_mixer_selem_is_active(e)) continue;
    const QString name = element_name(e);
    if (has_side(e, kPlayback)) {
      if (!playback.own && name == QLatin1String(master_element))
        playback.own = e;
      else
        playback.sources.push_back(e);
    }
    if (has_side(e, kCapture)) {
      if (!capture.own && name == QLatin1String(capture_element))
        capture.own = e;
      else
        capture.sources.push_back(e);
    }
  }
  std::vector<Destination> result;
  // A side without elements is left out, so on a card with capture controls only, destination 0 is
  // the capture side.
  for (Destination* d : {&playback, &capture})
    if (d->own || !d->sources.empty()) result.push_back(std::move(*d));
  return result;
}

QStringList AlsaMixer::Destinations(int mixer) {
  QStringList names;
  Card* c = card(mixer);
  if (!c) return names;
  for (const Destination& d : destinations(*c)) names << d.name;
  return names;
}

QStringList AlsaMixer::Connections(int mixer, int destination) {
  QStringList names;
  Card* c = card(mixer);
  if (!c) return names;
  const std::vector<Destination> ds = destinations(*c);
  if (destination < 0 || destination >= static_cast<int>(ds.size())) return names;
  for (snd_mixer_elem_t* e : ds[static_cast<size_t>(destination)].sources) names << element_name(e);
  return names;
}

bool AlsaMixer::find_line(int mixer, int destination, int connection, Line& line) {
  Card* c = card(mixer);
  if (!c) return false;
  const std::vector<Destination> ds = destinations(*c);
  if (destination < 0 || destination >= static_cast<int>(ds.size())) return false;
  const Destination& d = ds[static_cast<size_t>(destination)];
  line.capture = d.capture;
  // The line exists even where elem ends up null, so callers must test elem before using it.
  if (connection == -1) {
    line.is_destination = true;
    line.elem = d.own;
    return true;  // a destination without an element of its own has no controls
  }
  if (connection < 0 || connection >= static_cast<int>(d.sources.size())) return false;
  line.elem = d.sources[static_cast<size_t>(connection)];
  return true;
}

bool AlsaMixer::GetLineState(int mixer, int destination, int connection, TMixerLineState& state) {
  Line line;
  if (!find_line(mixer, destination, connection, line)) return false;
  state = {};
  snd_mixer_elem_t* e = line.elem;
  if (!e) return true;
  const ElemSide& side = side_of(line);
  long min = 0, max = 0, left = 0, right = 0;
  // Starts as on, so if the switch cannot be read a playback line counts as sounding and a
  // recording source as selected.
  int sw = 1;
  state.has_volume = side.has_volume(e);
  state.has_mute = side.has_switch(e);
  if (state.has_volume) {
    side.volume_range(e, &min, &max);
    side.get_volume(e, SND_MIXER_SCHN_FRONT_LEFT, &left);
    // A line without a right channel reports the left volume for both.
    right = left;
    if (!side.is_mono(e) && side.has_channel(e, SND_MIXER_SCHN_FRONT_RIGHT))
      side.get_volume(e, SND_MIXER_SCHN_FRONT_RIGHT, &right);
  }
  if (state.has_mute) {
    // The front left switch stands for the whole line, while SetLineState writes the switch of
    // every channel.
    side.get_switch(e, SND_MIXER_SCHN_FRONT_LEFT, &sw);
    // With the switch on, a playback line gives mute = false, but a recording source gives mute =
    // true, meaning selected.
    state.mute = switch_selects(line) ? sw != 0 : sw == 0;
  }
  if (state.has_volume) {
    state.left_volume = from_raw(left, min, max);
    state.right_volume = from_raw(right, min, max);
  }
  return true;
}

bool AlsaMixer::SetLineState(int mixer, int destination, int connection, int left_volume,
                             int right_volume, bool mute) {
  Line line;
  if (!find_line(mixer, destination, connection, line)) return false;
  snd_mixer_elem_t* e = line.elem;
  // A destination without its own element has nothing to write, which counts as success.
  if (!e) return true;
  const ElemSide& side = side_of(line);
  // &= does not short-circuit, so the remaining controls are still written after one fails, and
  // the result is false if any write failed.
  bool ok = true;
  long min = 0, max = 0;
  if (side.has_volume(e)) {
    side.volume_range(e, &min, &max);
    // A mono line takes the left volume; the right one is ignored.
    if (side.is_mono(e)) {
      ok &= side.set_volume_all(e, to_raw(left_volume, min, max)) >= 0;
    } else {
      ok &= side.set_volume(e, SND_MIXER_SCHN_FRONT_LEFT, to_raw(left_volume, min, max)) >= 0;
      if (side.has_channel(e, SND_MIXER_SCHN_FRONT_RIGHT))
        ok &= side.set_volume(e, SND_MIXER_SCHN_FRONT_RIGHT, to_raw(right_volume, min, max)) >= 0;
    }
  }
  if (side.has_switch(e)) {
    // The reverse of the mapping in GetLineState, so a state read there can be written back
    // unchanged.
    const bool on = switch_selects(line) ? mute : !mute;
    ok &= side.set_switch_all(e, on ? 1 : 0) >= 0;
  }
  return ok;
}

}  // namespace

// The names are the outer loop, so the more usual name wins over the earlier element: for "Line
// In" followed by "line" the result is 1.
int FindLineInput(const std::vector<MixerElementInfo>& elements) {
  for (const char* wanted : line_in_names)
    for (size_t i = 0; i < elements.size(); ++i)
      if (elements[i].active && QString::fromStdString(elements[i].name)
                                        .compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0)
        return static_cast<int>(i);
  return -1;
}

// Example: card 0 has no line input, card 1 has one without a switch, card 2 one with a switch:
// the result is 2. Without card 2 it is 1, and with card 0 alone it is 0, so a result of 0 or more
// does not prove that a line input exists.
int ChooseLineInCard(const std::vector<SoundCardControls>& cards) {
  if (cards.empty()) return -1;
  int with_line = -1;
  for (size_t i = 0; i < cards.size(); ++i) {
    const int line = FindLineInput(cards[i].elements);
    if (line < 0) continue;
    if (cards[i].elements[static_cast<size_t>(line)].playback_switch) return static_cast<int>(i);
    if (with_line < 0) with_line = static_cast<int>(i);
  }
  return with_line >= 0 ? with_line : 0;
}

// Applies the same test as ChooseLineInCard. When a source is known and this returns false, that
// function is therefore sure to find a card with a switch.
bool UseLineInLoop(const std::vector<SoundCardControls>& cards, bool has_source) {
  if (!has_source) return false;
  for (const SoundCardControls& card : cards) {
    const int line = FindLineInput(card.elements);
    if (line >= 0 && card.elements[static_cast<size_t>(line)].playback_switch) return false;
  }
  return true;
}

std::unique_ptr<IMixer> CreateAlsaMixer(const QString& line_in_device) {
  return std::make_unique<AlsaMixer>(line_in_device);
}

}  // namespace win
