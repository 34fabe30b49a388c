/*
 * Ties each stored VALUE name to a field of the main form and keeps the resume positions. Loading
 * and saving both walk the table in row order, so that order is part of the behaviour. Resume
 * entries lie outside the table, in a list of file names and a list of positions that share their
 * numbers, and VALUE16 holds the highest number given out. StoreResumePosition searches the
 * numbers from ResumeEntryNumbers before it adds an entry.
 */
#include "app/settings_table.h"

#include <QStringList>
#include <algorithm>
#include <limits>

#include "app/main_form.h"
#include "app/minireg.h"
#include "platform/registry/tregistry.h"

namespace settings {
namespace {

using F = TForm1;

// field::Of derives the kind of field from the member, so a row only has to name it. All of it is
// constexpr, which lets kTable be built at compile time.
template <auto Member>
constexpr Setting V(const char* name, Rule rule = Rule::Plain, const char* read_after = nullptr) {
  return {name, field::Of<Member>(), rule, read_after};
}
constexpr Setting mailbox(Setting s) {
  s.mailbox = true;
  return s;
}

// Keep a row that sets a condition above the rows that test it. VALUE35 writes into the same array
// as the routes read with VALUE34, so it comes after them and has the last word on its slot.
constexpr Setting kTable[] = {
    V<&F::PreviewBroadcast>("VALUE1"),
    V<&F::CaptureWidth>("VALUE2"),
    V<&F::CaptureHeight>("VALUE3"),
    V<&F::StreamWidth>("VALUE4"),
    V<&F::StreamHeight>("VALUE5"),
    V<&F::VideoBitrate>("VALUE6"),
    V<&F::AudioBitrate>("VALUE7"),
    V<&F::SaveBroadcastCopy>("VALUE8"),
    V<&F::Remaining1>("VALUE9"),
    V<&F::Elapsed1>("VALUE10"),
    V<&F::VideoDeviceSaved>("VALUE11"),
    V<&F::VideoDeviceIndex>("VALUE12", Rule::VideoDevice),
    V<&F::AudioDeviceSaved>("VALUE13"),
    V<&F::AudioDeviceIndex>("VALUE14", Rule::AudioDevice),
    V<&F::FrequencyFix>("VALUE15"),
    V<&F::ResumeCount>("VALUE16", Rule::ResumeCount),
    V<&F::AutoResume1>("VALUE17"),
    V<&F::Overlay1>("VALUE18"),
    V<&F::VMR1>("VALUE19", Rule::VmrRenderer),
    V<&F::SmallWindowWidth>("VALUE23"),
    V<&F::SmallWindowHeight>("VALUE24"),
    V<&F::SmallWindowTop>("VALUE25"),
    V<&F::SmallWindowLeft>("VALUE26"),
    V<&F::LastChannel>("VALUE27", Rule::LastChannel),
    V<&F::LastStation>("VALUE271", Rule::LastStation, "VALUE67"),
    V<&F::RetineModul1>("VALUE28"),
    V<&F::LastMode>("VALUE29", Rule::LastMode),
    V<&F::CompactMode1>("VALUE31"),
    V<&F::CompatibilityMode>("VALUE32"),
    V<&F::SilentChannelChange1>("VALUE33"),
    V<&F::CrossbarPinCount>("VALUE34", Rule::CrossbarRoutes),
    {"VALUE35", field::Integer{[](F& f) -> int& { return f.CrossbarPins[kTvStandardSlot]; }},
     Rule::TvStandard},
    V<&F::RoutingNotSaved>("VALUE36"),
    V<&F::BroadcastBest>("VALUE38"),
    V<&F::BroadcastHigh>("VALUE39"),
    V<&F::BroadcastFair>("VALUE40", Rule::SettingsLoaded),
    V<&F::BroadcastAudioOnly>("VALUE401", Rule::Plain, "VALUE63"),
    V<&F::LanguageName>("VALUE41"),
    V<&F::Uselangpak1>("VALUE42", Rule::UseLanguagePack),
    V<&F::lastart>("VALUE43"),
    V<&F::autodownload>("VALUE44"),
    V<&F::UseDeinterlace>("VALUE45"),
    V<&F::RecVideoCodec>("VALUE46"),
    V<&F::RecAudioCodec>("VALUE47"),
    V<&F::RecAudioFormat>("VALUE48"),
    V<&F::ColorFormat>("VALUE49"),
    V<&F::RecWidth>("VALUE50"),
    V<&F::RecHeight>("VALUE51"),
    V<&F::RecFileName>("VALUE52"),
    V<&F::RecPreview>("VALUE53"),
    V<&F::fs>("VALUE54"),
    mailbox(V<&F::AudioSetupDestination>("VALUE55")),
    mailbox(V<&F::AudioSetupConnection>("VALUE56")),
    mailbox(V<&F::AudioSetupMixer>("VALUE57")),
    mailbox(V<&F::AudioSetupVolume>("VALUE58")),
    mailbox(V<&F::AudioSetupMute>("VALUE59")),
    V<&F::CaptureFps>("VALUE60"),
    V<&F::BroadcastFps>("VALUE61"),
    V<&F::UseCapturePin>("VALUE62"),
    V<&F::StoredStationIndex>("VALUE63", Rule::FmTuningStation),
    V<&F::WebcamCompatibility>("VALUE64"),
    mailbox(V<&F::LastUrl>("VALUE65")),
    V<&F::StayOnTop1>("VALUE66"),
    V<&F::SmallWindowAtExit>("VALUE67", Rule::SmallWindow),
    V<&F::RememberWindowPosition1>("VALUE68"),
    V<&F::SavedWindowTop>("VALUE69", Rule::WindowTop),
    V<&F::SavedWindowLeft>("VALUE70", Rule::WindowLeft),
    V<&F::SavedWindowWidth>("VALUE71", Rule::WindowWidth),
    V<&F::SavedWindowHeight>("VALUE72", Rule::WindowHeight),
    V<&F::TimelineLeft>("VALUE73"),
    V<&F::TimelineTop>("VALUE74"),
    V<&F::DefaultVolume>("VALUE75"),
    V<&F::AutoFullScreenStart1>("VALUE76"),
    mailbox(V<&F::AutoTitleQuery>("VALUE77", Rule::SameVersionOnly)),
};

// Entries made on Windows keep their backslashes.
QString file_name_of(const QString& path) {
  // With no separator both searches give -1 and the whole text is returned; "C:\Video\a.avi" gives
  // "a.avi".
  return path.mid(std::max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
}

}  // namespace

std::span<const Setting> SettingsTable() { return kTable; }

// Ignores case, as registry value names do; null when no row has the name.
const Setting* FindSetting(const QString& name) {
  for (const Setting& s : kTable)
    if (name.compare(QLatin1String(s.name), Qt::CaseInsensitive) == 0) return &s;
  return nullptr;
}

QString PinName(int i) { return QStringLiteral("PIN%1").arg(i); }

QString VersionQuestion(const QString& stored, const QString& running) {
  // The stored text may be anything; a long one would bury the question.
  constexpr int kShownVersion = 40;
  // A text of 40 characters is shown whole; one of 41 becomes its first 40 and an ellipsis.
  const QString shown =
      stored.size() > kShownVersion ? stored.left(kShownVersion) + QChar(0x2026) : stored;
  return "Detected a new version of ZOL Player (previous version: " + shown +
         ", new version: " + running +
         "). Try to keep existing settings? (If you encounter any error messages please close and "
         "restart the program)";
}

// Both limits are exclusive: a position of exactly 100,000,000 is not kept. A position equal to
// the stop position is dropped as well, since nothing is left to resume.
bool ResumePositionWorthKeeping(int64_t position, int64_t stop_position) {
  return position > 100'000'000 && stop_position > 20'000'000'000 && position != stop_position;
}

// Gives the entry numbers from 1 to `count` that exist, in ascending order. It goes by the names
// in the key instead of trying each number, so gaps and a very large count cost no extra lookups.
std::vector<int> ResumeEntryNumbers(int count) {
  std::vector<int> numbers;
  if (count <= 0) return numbers;
  registry::TRegistry reg(registry::KEY_READ);
  reg.RootKey = registry::HKEY_CURRENT_USER;
  QString key = QLatin1String(kResumeNames);
  // The constant is a prefix that numbers are appended to; without its last character it names the
  // key itself.
  key.chop(1);
  if (!reg.OpenKeyReadOnly(key)) return numbers;
  for (const QString& name : reg.GetValueNames()) {
    bool ok = false;
    const int n = name.toInt(&ok);
    // Only the names the entries are addressed by: "7", not "07" or "+7".
    if (ok && n >= 1 && n <= count && QString::number(n) == name) numbers.push_back(n);
  }
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

// Returns the number of the entry used, or 0 when nothing was stored. Files are matched by name
// without the folder, so a moved file updates its old entry, as does another file of the same
// name; the lowest matching number wins.
int StoreResumePosition(const QString& file, int count, int64_t position, int64_t stop_position) {
  if (!ResumePositionWorthKeeping(position, stop_position)) return 0;
  const QString names = QLatin1String(kResumeNames);
  const QString positions = QLatin1String(kResumePositions);
  const QString digits = QString::number(position);
  const QString name = file_name_of(file);
  for (int i : ResumeEntryNumbers(count)) {
    QString stored;
    FetchRegString(registry::HKEY_CURRENT_USER, names + QString::number(i), stored);
    if (file_name_of(stored) == name) {
      PutRegString(registry::HKEY_CURRENT_USER, positions + QString::number(i), digits);
      return i;
    }
  }
  if (count == std::numeric_limits<int>::max()) return 0;  // no number left for a new entry
  const int n = count + 1;
  PutRegString(registry::HKEY_CURRENT_USER, names + QString::number(n), file);
  PutRegString(registry::HKEY_CURRENT_USER, positions + QString::number(n), digits);
  registry::TRegistry reg;
  reg.RootKey = registry::HKEY_CURRENT_USER;
  // Raised after the name and position are written, so the count does not run ahead of the entry:
  // with a count of 4, entry 5 is written and then VALUE16 becomes 5.
  if (reg.OpenKey(QLatin1String(kSettingsKey), true)) reg.WriteInteger("VALUE16", n);
  return n;
}

}  // namespace settings
