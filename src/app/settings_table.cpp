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

constexpr Setting B(const char* name, bool F::*flag, Rule rule = Rule::Plain,
                    const char* read_after = nullptr) {
  return {name, Kind::Boolean, flag, nullptr, nullptr, nullptr, rule, read_after};
}
constexpr Setting I(const char* name, int F::*number, Rule rule = Rule::Plain,
                    const char* read_after = nullptr) {
  return {name, Kind::Integer, nullptr, number, nullptr, nullptr, rule, read_after};
}
constexpr Setting S(const char* name, QString F::*text) {
  return {name, Kind::String, nullptr, nullptr, text, nullptr};
}
// A Boolean kept as a menu item's check mark.
constexpr Setting C(const char* name, vcl::TMenuItem* F::*item, Rule rule = Rule::Plain) {
  return {name, Kind::Boolean, nullptr, nullptr, nullptr, item, rule};
}
constexpr Setting mailbox(Setting s) {
  s.mailbox = true;
  return s;
}

constexpr Setting kTable[] = {
    B("VALUE1", &F::PreviewBroadcast),
    I("VALUE2", &F::CaptureWidth),
    I("VALUE3", &F::CaptureHeight),
    I("VALUE4", &F::StreamWidth),
    I("VALUE5", &F::StreamHeight),
    I("VALUE6", &F::VideoBitrate),
    I("VALUE7", &F::AudioBitrate),
    B("VALUE8", &F::SaveBroadcastCopy),
    C("VALUE9", &F::Remaining1),
    C("VALUE10", &F::Elapsed1),
    B("VALUE11", &F::VideoDeviceSaved),
    I("VALUE12", &F::VideoDeviceIndex, Rule::VideoDevice),
    B("VALUE13", &F::AudioDeviceSaved),
    I("VALUE14", &F::AudioDeviceIndex, Rule::AudioDevice),
    B("VALUE15", &F::FrequencyFix),
    I("VALUE16", &F::ResumeCount, Rule::ResumeCount),
    C("VALUE17", &F::AutoResume1),
    C("VALUE18", &F::Overlay1),
    C("VALUE19", &F::VMR1, Rule::VmrRenderer),
    I("VALUE23", &F::SmallWindowWidth),
    I("VALUE24", &F::SmallWindowHeight),
    I("VALUE25", &F::SmallWindowTop),
    I("VALUE26", &F::SmallWindowLeft),
    I("VALUE27", &F::LastChannel, Rule::LastChannel),
    I("VALUE271", &F::LastStation, Rule::LastStation, "VALUE67"),
    C("VALUE28", &F::RetineModul1),
    I("VALUE29", &F::LastMode, Rule::LastMode),
    C("VALUE31", &F::CompactMode1),
    B("VALUE32", &F::CompatibilityMode),
    C("VALUE33", &F::SilentChannelChange1),
    I("VALUE34", &F::CrossbarPinCount, Rule::CrossbarRoutes),
    {"VALUE35", Kind::Integer, nullptr, nullptr, nullptr, nullptr, Rule::TvStandard},
    B("VALUE36", &F::RoutingNotSaved),
    B("VALUE38", &F::BroadcastBest),
    B("VALUE39", &F::BroadcastHigh),
    B("VALUE40", &F::BroadcastFair, Rule::SettingsLoaded),
    B("VALUE401", &F::BroadcastAudioOnly, Rule::Plain, "VALUE63"),
    S("VALUE41", &F::LanguageName),
    C("VALUE42", &F::Uselangpak1, Rule::UseLanguagePack),
    C("VALUE43", &F::lastart),
    C("VALUE44", &F::autodownload),
    B("VALUE45", &F::UseDeinterlace),
    I("VALUE46", &F::RecVideoCodec),
    I("VALUE47", &F::RecAudioCodec),
    I("VALUE48", &F::RecAudioFormat),
    I("VALUE49", &F::ColorFormat),
    I("VALUE50", &F::RecWidth),
    I("VALUE51", &F::RecHeight),
    S("VALUE52", &F::RecFileName),
    B("VALUE53", &F::RecPreview),
    C("VALUE54", &F::fs),
    mailbox(I("VALUE55", &F::AudioSetupDestination)),
    mailbox(I("VALUE56", &F::AudioSetupConnection)),
    mailbox(I("VALUE57", &F::AudioSetupMixer)),
    mailbox(I("VALUE58", &F::AudioSetupVolume)),
    mailbox(B("VALUE59", &F::AudioSetupMute)),
    I("VALUE60", &F::CaptureFps),
    I("VALUE61", &F::BroadcastFps),
    B("VALUE62", &F::UseCapturePin),
    I("VALUE63", &F::StoredStationIndex, Rule::FmTuningStation),
    B("VALUE64", &F::WebcamCompatibility),
    mailbox(S("VALUE65", &F::LastUrl)),
    C("VALUE66", &F::StayOnTop1),
    B("VALUE67", &F::SmallWindowAtExit, Rule::SmallWindow),
    C("VALUE68", &F::RememberWindowPosition1),
    I("VALUE69", &F::SavedWindowTop, Rule::WindowTop),
    I("VALUE70", &F::SavedWindowLeft, Rule::WindowLeft),
    I("VALUE71", &F::SavedWindowWidth, Rule::WindowWidth),
    I("VALUE72", &F::SavedWindowHeight, Rule::WindowHeight),
    I("VALUE73", &F::TimelineLeft),
    I("VALUE74", &F::TimelineTop),
    I("VALUE75", &F::DefaultVolume),
    C("VALUE76", &F::AutoFullScreenStart1),
    mailbox(B("VALUE77", &F::AutoTitleQuery, Rule::SameVersionOnly)),
};

// Entries made on Windows keep their backslashes.
QString file_name_of(const QString& path) {
  return path.mid(std::max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
}

}  // namespace

std::span<const Setting> SettingsTable() { return kTable; }

const Setting* FindSetting(const QString& name) {
  for (const Setting& s : kTable)
    if (name.compare(QLatin1String(s.name), Qt::CaseInsensitive) == 0) return &s;
  return nullptr;
}

QString PinName(int i) { return QStringLiteral("PIN%1").arg(i); }

QString VersionQuestion(const QString& stored, const QString& running) {
  return "Detected a new version of ZOL Player (previous version: " + stored +
         ", new version: " + running +
         "). Try to keep existing settings? (If you encounter any error messages please close and "
         "restart the program)";
}

bool ResumePositionWorthKeeping(int64_t position, int64_t stop_position) {
  return position > 100'000'000 && stop_position > 20'000'000'000 && position != stop_position;
}

std::vector<int> ResumeEntryNumbers(int count) {
  std::vector<int> numbers;
  if (count <= 0) return numbers;
  registry::TRegistry reg(registry::KEY_READ);
  reg.RootKey = registry::HKEY_CURRENT_USER;
  QString key = QLatin1String(kResumeNames);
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
  if (reg.OpenKey(QLatin1String(kSettingsKey), true)) reg.WriteInteger("VALUE16", n);
  return n;
}

}  // namespace settings
