#pragma once

// The settings key and its values, in the order the exit writes them.

#include <QString>
#include <cstdint>
#include <span>
#include <vector>

#include "app/field_ref.h"
#include "platform/dshow/tuning_overrides.h"

namespace registry {
class TRegistry;
}

namespace settings {

inline constexpr const char* kSettingsKey = "Software\\Brindlewave\\ZOLPlayer";
// Auto-resume entries, addressed by the entry number behind the last backslash.
inline constexpr const char* kResumeNames = "Software\\Brindlewave\\ZOLPlayer\\Names\\";
inline constexpr const char* kResumePositions = "Software\\Brindlewave\\ZOLPlayer\\Positions\\";
// The stored channel list: "canale" (the last line's index) and the lines "1".."n".
inline constexpr const char* kChannelsKey = "Software\\Brindlewave\\ZOLPlayer\\Channels";
// The stored FM stations: "statii" (the last line's index) and the lines "0".."n-1".
inline constexpr const char* kFmStationsKey = "Software\\Brindlewave\\ZOLPlayer\\FMStations";
// The tuner's frequency overrides (machine hive), one value per channel number.
inline constexpr const char* kTunerOverrides = dshow::kTuningOverridesKey;

// Where the farewell line of the debug log asks testers to send dev.txt.
inline constexpr const char* kSupportAddress = "support@brindlewave.example";

// The crossbar route table: routes in slots 0..9, the TV standard in slot 10.
inline constexpr int kCrossbarRoutes = 10;
inline constexpr int kTvStandardSlot = 10;

// What a value does besides being stored in its holder.
enum class Rule {
  Plain,
  VideoDevice,      // VALUE12: only with VALUE11; picks the capture device
  AudioDevice,      // VALUE14: only with VALUE11 and VALUE13; picks the audio device
  ResumeCount,      // VALUE16: 0 for unloaded settings, then the resume save
  VmrRenderer,      // VALUE19: true switches the renderer
  LastChannel,      // VALUE27: by mode at exit
  LastStation,      // VALUE271: by mode at exit
  LastMode,         // VALUE29: by mode at exit
  CrossbarRoutes,   // VALUE34: followed by PIN1..PINn
  TvStandard,       // VALUE35: slot 10 of the route table
  SettingsLoaded,   // VALUE40: the settings count as loaded once it is read
  UseLanguagePack,  // VALUE42: false means English
  FmTuningStation,  // VALUE63: the selected station while the FM bar shows, else -1
  SmallWindow,      // VALUE67: the status bar hidden at exit
  WindowTop,        // VALUE69..72: read only when VALUE67 is false; saved from
  WindowLeft,       //   the window itself
  WindowWidth,
  WindowHeight,
  SameVersionOnly,  // VALUE77: read only from a key of the running version
};

// One value of the settings key and where the form keeps it. `mailbox`
// marks a value owned at run time by a dialog's control (see
// TakeDialogSettings).
struct Setting {
  const char* name;
  field::Ref field;
  Rule rule = Rule::Plain;
  const char* read_after = nullptr;  // loaded right after this value instead
  bool mailbox = false;
};

// VALUE1..VALUE77 in the order they are written (VALUE0, the version, apart).
std::span<const Setting> SettingsTable();
const Setting* FindSetting(const QString& name);

// "PIN1".."PIN10": route i - 1 of the crossbar.
QString PinName(int i);

// The text of the question asked when the key was written by another version.
QString VersionQuestion(const QString& stored, const QString& running);

// Whether a position is worth keeping for auto-resume: past the first 10
// seconds of a file longer than 2000 seconds, and not at its end (100-ns units).
bool ResumePositionWorthKeeping(int64_t position, int64_t stop_position);

// The numbers among 1..count of the auto-resume entries that have a path
// value, ascending: at most as many as there are, whatever the count says.
std::vector<int> ResumeEntryNumbers(int count);

// The highest number n among 1..at_most that names a value of the open key
// ("7", not "07"), 0 for none: a stored list's count is only a claim, and the
// list is read up to the lines the key holds.
int HighestNumberedValue(registry::TRegistry& reg, qint64 at_most);

// Stores `position` for `file` among the auto-resume entries 1..count: the
// entry with the same file name gets the new position, else entry count + 1
// is added and VALUE16 raised to it (none when count + 1 does not fit).
// Returns the entry written, 0 for none.
int StoreResumePosition(const QString& file, int count, int64_t position, int64_t stop_position);

}  // namespace settings
