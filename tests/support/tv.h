#pragma once

// Shared steps of the TV tests: a stored channel list, the simulated card
// chosen from the device menu, and reading what the card and window show.

#include <QImage>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "app/minireg.h"
#include "app/settings_table.h"
#include "platform/dshow/device_sim.h"
#include "platform/registry/tregistry.h"
#include "platform/win/mixer.h"
#include "support/picture.h"
#include "support/player.h"

namespace testsupport {

// The simulated card and mixer as they start, and no dialog asked yet.
inline void ResetTvDevices() {
  dshow::sim::Card().Reset();
  win::SimMixer().Reset();
  Dialogs().Clear();
}

// "canale" and the lines "1".."n" of the stored channel list.
inline void StoreChannels(const QStringList& lines) {
  registry::TRegistry reg;
  reg.OpenKey(settings::kChannelsKey, true);
  reg.WriteInteger("canale", int(lines.size()) - 1);
  for (int i = 0; i < lines.size(); ++i) reg.WriteString(QString::number(i + 1), lines[i]);
}

// Clicks the simulated card's item under "Video Capture Hw".
inline bool ChooseCard(Player& player) {
  vcl::TMenuItem* devices = player->Devices;
  for (int i = 0; i < devices->Count(); ++i)
    if (devices->Items(i)->Caption() == dshow::sim::kCardName) {
      player.Select(devices->Items(i));
      return true;
    }
  return false;
}

// Clicks the simulated microphone's item under "Audio Capture Hw".
inline bool ChooseMicrophone(Player& player) {
  vcl::TMenuItem* devices = player->Devices2;
  for (int i = 0; i < devices->Count(); ++i)
    if (devices->Items(i)->Caption() == dshow::sim::kMicrophoneName) {
      player.Select(devices->Items(i));
      return true;
    }
  return false;
}

// The tuner override of a channel number, in Hz.
inline std::optional<uint32_t> Override(const QString& number) {
  std::vector<uint8_t> data;
  registry::DWORD size = 0;
  if (!FetchRegValue(registry::HKEY_LOCAL_MACHINE, settings::kTunerOverrides + number,
                     registry::REG_DWORD, data, size) ||
      data.size() < 4)
    return std::nullopt;
  return uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
         uint32_t(data[3]) << 24;
}

inline std::vector<QString> TakeCardCalls() {
  std::vector<QString> calls;
  calls.swap(dshow::sim::Card().calls);
  return calls;
}

// The window paints the colour the card sends now (bounded wait).
inline bool ShowsCardPicture(Player& player) {
  const uint32_t colour = dshow::sim::Card().ExpectedPictureColour();
  return colour != 0 && player.WaitFor([&] {
    const QImage frame = player.Frame();
    return !frame.isNull() &&
           NearColour(frame.pixel(frame.width() / 2, frame.height() / 2), colour, kRawTolerance);
  });
}

}  // namespace testsupport
