// Start-up of the main window: creation, first showing, the start-up
// actions, and the two helpers the whole program uses.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <optional>

#include "app/exe_files.h"
#include "app/main_form.h"
#include "app/program.h"
#include "platform/dshow/devices.h"
#include "platform/dshow/video_output.h"
#include "platform/dshow/videowindow.h"
#include "platform/vcl/application.h"
#include "platform/vcl/inifile.h"
#include "platform/vcl/jpeg.h"
#include "platform/vcl/regular_file.h"
#include "platform/vcl/sysutils.h"
#include "platform/win/exe_dir.h"
#include "platform/win/monitors.h"
#include "platform/win/process.h"

using namespace vcl;

namespace {

// Adds one radio item per device of a category, tagged with its index.
void list_devices(TForm1* form, const dshow::TSysDevEnum& devices, TMenuItem* menu,
                  void (TForm1::*handler)(TObject*)) {
  for (int i = 0; i < devices.CountFilters(); ++i) {
    auto* item = new TMenuItem(form, devices.FriendlyName(i));
    item->SetRadioItem(true);
    item->SetGroupIndex(1);
    item->Tag = i;
    item->OnClick = [form, handler](TObject* s) { (form->*handler)(s); };
    menu->Add(item);
  }
}

// A full path in the hand-over file is at most this long.
constexpr qint64 kMaxUpdateInfoLine = 4096;

// autorun.inf is a few lines; anything larger is not one.
constexpr qint64 kMaxAutorunSize = 64 * 1024;

bool is_old_program_file(const QString& path) {
  // What the self-update leaves behind: our own executable, or a downloaded
  // one named after its version, in the executable's folder.
  static const QRegularExpression names(QStringLiteral("^zolplayer([0-9]+\\.exe)?$"));
  if (!QDir::isAbsolutePath(path)) return false;
  const QFileInfo file(path);
  if (!names.match(file.fileName()).hasMatch()) return false;
  const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
  const QString exe_dir = QFileInfo(win::ExeDir()).canonicalFilePath();
  if (folder.isEmpty() || folder != exe_dir) return false;
  if (!file.isFile() || file.isSymLink()) return false;
  // Never the program that is running.
  const QString running = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
  return file.canonicalFilePath() != running;
}

}  // namespace

void TForm1::BindStartup() { On(OnShow, &TForm1::FormShow); }

void TForm1::FormCreate(TObject*) {
  // 1. Neither the power-off timer nor the wheel timer may run at start.
  Timer1->SetEnabled(false);
  Timer2->SetEnabled(false);
  const QString update_info = win::ExeDir() + kUpdateInfoFile;
  if (QFileInfo::exists(update_info) || QFileInfo(update_info).isSymLink()) {
    Delay(2000);
    const RegularFileRead line = ReadFirstLineOfRegularFile(update_info, kMaxUpdateInfoLine);
    if (!line.Ok() && line.status != RegularFileStatus::TooLarge)
      throw vcl::EFOpenError(update_info);
    QFile::remove(update_info);
    const QString old_executable = QString::fromUtf8(line.data).trimmed();
    if (!line.Ok())
      Log("updateinfo.zol: its first line is too long, no file deleted");
    else if (is_old_program_file(old_executable))
      QFile::remove(old_executable);
    else if (!old_executable.isEmpty())
      Log("updateinfo.zol: " + old_executable + " is not an old program file, left alone");
  }

  // 2. Run-time defaults; the persisted settings hold their defaults already.
  FirstShow = true;
  ScheduledFile.clear();
  DvdSeekBusy = DigitsTyped = ManualUpdateCheck = PropertiesRequested = ResumeAnswered = false;
  FromChannelClick = ChannelsRegistered = VideoDeviceSelected = AudioDeviceSelected = false;
  AutoInstallComponents = false;
  ChannelPanelState = "showing";
  SettingsNotLoaded = true;
  CompactMode1->SetChecked(false);
  Remaining1->SetChecked(true);
  Panel2->SetVisible(false);

  // 3. Renderer and the file layout: narrows the window from its designed width.
  Renderer("overlay");
  Canale(false);
  Repaint();

  // 4. Version, tray hint, transport glyphs.
  ProgramVersion = "0.60";
  ReleaseDate = "3rd August 2004";
  TrayHint = "ZOL Player " + ProgramVersion;
  const struct {
    TSpeedButton* button;
    GlyphIndex image;
  } glyphs[] = {{SpeedButton1, kGlyphPlay},        {SpeedButton2, kGlyphPause},
                {SpeedButton3, kGlyphStop},        {SpeedButton4, kGlyphFullScreen},
                {SpeedButton13, kGlyphDesktop},    {SpeedButton6, kGlyphPrevious},
                {SpeedButton7, kGlyphNext},        {SpeedButton11, kGlyphSlow},
                {SpeedButton12, kGlyphFast},       {SpeedButton14, kGlyphNormalRate},
                {SpeedButton15, kGlyphSmallWindow}};
  for (const auto& g : glyphs) ImageList1.GetBitmap(g.image, g.button);

  // 5. Settings.
  LoadSettings();

  // 6. Placement.
  if (!SmallWindowAtExit && !RememberWindowPosition1->Checked()) CenterOnScreen();

  // 7. The update check starts from this timer.
  Timer3->SetEnabled(true);

  // 8, 9. Language pack, stay on top, language.
  WriteLanguagePack();
  BuildLanguageMenu();
  StayOnTop1Click(nullptr);
  languageselector(nullptr);
  FileInterrupted = false;

  // 10. Video capture devices.
  VideoDevEnum = std::make_unique<dshow::TSysDevEnum>(dshow::CLSID_VideoInputDeviceCategory);
  if (VideoDevEnum->CountFilters() > 0) {
    for (TMenuItem* item : {Capture1, Radio1, Broadcast1, FromFM1}) item->SetEnabled(true);
    list_devices(this, *VideoDevEnum, Devices, &TForm1::OnSelectDevice);
  }

  // 11. Audio capture devices.
  AudioDevEnum = std::make_unique<dshow::TSysDevEnum>(dshow::CLSID_AudioInputDeviceCategory);
  list_devices(this, *AudioDevEnum, Devices2, &TForm1::OnSelectDevice2);

  // 12, 13. Recent files; run-time flags.
  BuildRecentFilesMenu();
  BrightnessChanged = SoundMuted = Paused = false;

  // 14. Global hot keys.
  RegisterHotKeys();

  // 15. Aspect menu.
  switch (DSVideoWindowEx1->AspectRatio()) {
    case dshow::rmStretched:
      Stretched1->SetChecked(true);
      break;
    case dshow::rmLetterBox:
      LetterBox1->SetChecked(true);
      break;
    case dshow::rmCrop:
      Crop1->SetChecked(true);
      break;
  }

  // 16. Monitor selection.
  Monitor1->Clear();
  auto* current = new TMenuItem(this, "Current Monitor");
  current->SetRadioItem(true);
  current->SetGroupIndex(4);
  current->Tag = 0;
  current->OnClick = [this](TObject* s) { OnSelectMonitor(s); };
  Monitor1->Add(current);
  current->SetChecked(true);
  const int monitors = win::MonitorCount();
  if (monitors < 2) {
    MonitorChoice = 0;
    MonitorChosen = false;
  } else {
    for (int i = 0; i < monitors; ++i) {
      auto* item = new TMenuItem(this, QString("Monitor %1").arg(i));
      item->Tag = i + 1;
      item->SetGroupIndex(4);
      item->OnClick = [this](TObject* s) { OnSelectMonitor(s); };
      Monitor1->Add(item);
    }
  }

  // 17. The logo instead of an empty picture.
  Panel2->SetVisible(false);
  if (fs->Checked()) {
    DSVideoWindowEx1->setVisible(false);
    videowindow->setVisible(false);
    Image1->SetVisible(true);
  }

  // 18.
  Log(QString("video output: ") + dshow::VideoOutputName(dshow::OverlayOutput()));
  Log("initialization complete, standing by");
}

namespace {

// The file layout's window, and the least a stored rectangle must keep to be used.
constexpr int kFileWidth = 647, kFileHeight = 560;
constexpr QSize kLeastWindow(320, 240);
constexpr int kFarthest = 1 << 20;  // no desktop reaches this far

}  // namespace

void TForm1::FormShow(TObject*) {
  std::optional<QRect> remembered;
  if (RememberWindowPosition1->Checked()) {
    // A stored size too small to use is the layout's, centred on the screen;
    // a rectangle off every screen is brought onto the nearest.
    // Stored numbers are first held to what a desktop can hold, so that no
    // sum of them overflows.
    const auto held = [](int v, int least) { return std::clamp(v, least, kFarthest); };
    QRect r(held(SavedWindowLeft, -kFarthest), held(SavedWindowTop, -kFarthest),
            held(SavedWindowWidth, 0), held(SavedWindowHeight, 0));
    if (r.width() < kLeastWindow.width() || r.height() < kLeastWindow.height()) {
      const QRect screen = AvailableArea(r.topLeft());
      r = QRect(screen.x() + (screen.width() - kFileWidth) / 2,
                screen.y() + (screen.height() - kFileHeight) / 2, kFileWidth, kFileHeight);
    }
    const QRect area = AvailableArea(r.topLeft());
    remembered = FitRect(r.x(), r.y(), r.width(), r.height(), area, kLeastWindow);
    SetBounds(remembered->x(), remembered->y(), remembered->width(), remembered->height());
  } else {
    SetWidth(kFileWidth);
    SetHeight(kFileHeight);
  }
  if (FirstShow) {
    if (CompactMode1->Checked()) {
      CompactMode1Click(nullptr);
      // The remembered rectangle is the compact window's already.
      if (remembered)
        SetBounds(remembered->x(), remembered->y(), remembered->width(), remembered->height());
    }
    if (SmallWindowAtExit) SpeedButton15Click(nullptr);
    FirstShow = false;
  }
}

void TForm1::StartStuff() {
  const QString argument = ProgramArgument(1);
  if (!argument.isEmpty()) {
    if (AutoFullScreenStart1->Checked()) SpeedButton4->Click();
    StartFilePending = true;
  } else {
    StartFilePending = false;
    // Only a regular file of a few kilobytes is read; anything else reads as empty.
    TIniFile ini(win::ExeDir() + kAutorunFile, kMaxAutorunSize);
    // Written on Windows: its folders are separated by backslashes.
    AutorunFile = ini.ReadString("PlayZOL", "file", "").replace('\\', '/');
    AutoInstallComponents = ini.ReadBool("AutoInstallFilters", "usezolcomp", false);
    if (ini.ReadBool("OtherOptions", "startfullscreen", false)) SpeedButton4->Click();
    if (AutoInstallComponents) {
      WinExecAndWait32(win::ExeDir() + kComponentsInstaller, 0, 10000);
      Delay(1000);
    }
    if (!AutorunFile.isEmpty()) StartFilePending = true;
  }
  if (!StartFilePending) return;
  // The window shows before the file opens, which waits for its first frame.
  Application()->ProcessPaintMessages();
  SpeedButton8->Click();
}

void TForm1::Delay(int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  Application()->ProcessMessages();
  while (clock.elapsed() < milliseconds && !Application()->Terminated()) {
    QEventLoop loop;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &loop,
                     &QEventLoop::quit);
    QTimer::singleShot(static_cast<int>(milliseconds - clock.elapsed()), &loop, &QEventLoop::quit);
    loop.exec();
  }
}

uint32_t TForm1::WinExecAndWait32(const QString& command_line, uint16_t show_state,
                                  int timeout_ms) {
  return win::StartProcessAndWait(command_line, show_state, timeout_ms);
}

void TForm1::OnSelectMonitor(TObject* Sender) {
  auto* item = dynamic_cast<TMenuItem*>(Sender);
  if (!item) return;
  MonitorChoice = item->Tag;
  item->SetRadioItem(true);
  item->SetChecked(true);
  MonitorChosen = MonitorChoice != 0;
}
