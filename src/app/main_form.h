#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/dshow/devices.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"

namespace registry {
class TRegistry;
}  // namespace registry

namespace net {
class TServerSocket;
class TCustomWinSocket;
enum TErrorEvent : int;
}  // namespace net

namespace dshow {
class TFilterGraph;
class TFilter;
class TASFWriter;
class TDSTrackBar;
class IAMTVTuner;
class TDSVideoWindowEx2;
class TVideoWindow;
class TSysDevEnum;
struct DVD_HMSF_TIMECODE;
struct TDvdState;
}  // namespace dshow

namespace win {
class THotKeyManager;
class TCoolTrayIcon;
}  // namespace win

using vcl::TObject;

// Calls on every subtitle filter of the graph; true when one took it.
bool VobSubHide(dshow::TFilterGraph*& graph);
bool VobSubShow(dshow::TFilterGraph*& graph);
bool VobSubLoadFile(dshow::TFilterGraph*& graph, const QString& path);

// One playlist entry: the file's name (also the line's text) and its folder.
struct TPlayListItem : public TObject {
  QString name;
  QString path;  // ends in '/'
  QString FullPath() const;
  static std::shared_ptr<TPlayListItem> FromPath(const QString& full_path);
};

// One TV channel of the channel list.
struct TChannel : public TObject, public std::enable_shared_from_this<TChannel> {
  QString name;
  QString number;  // 1-based tuner channel number, decimal
};

// The button pictures in `TForm1::ImageList1`, from resources/glyphs/.
enum GlyphIndex {
  kGlyphPrevious,
  kGlyphSlow,
  kGlyphPause,
  kGlyphPlay,
  kGlyphStop,
  kGlyphFast,
  kGlyphNext,
  kGlyphSmallWindow,
  kGlyphDesktop,
  kGlyphFullScreen,
  kGlyphNormalRate,
  kGlyphColours,
  kGlyphRecord,
  kGlyphOpen,
  kGlyphCount
};

class TForm1;

// An event filter of a feature that reads the main window's members. The form
// deletes it first when it goes: destroying the members and controls sends
// events, and the filter must not see a half-destroyed form.
class FormEventFilter : public QObject {
 public:
  explicit FormEventFilter(TForm1* form);

 protected:
  TForm1* const form_;
};

// The main window: the hub of the player. Each section below is one file that
// implements it, with that file's handlers and run-time state; a file that
// handles controls binds them in its Bind...(), listed in main_form.cpp.
class TForm1 : public vcl::TForm {
 public:
  TForm1();
  ~TForm1() override;

  // --- app/main_form.cpp: the components, the feature bindings, the debug log
  // Adds a line to the debug log.
  void Log(const QString& line);
  // Binds an event to one of this form's handlers.
  template <class... A>
  void On(std::function<void(A...)>& event, void (TForm1::*handler)(A...)) {
    event = [this, handler](A... args) { (this->*handler)(args...); };
  }

  vcl::TMainMenu* MainMenu1;
  vcl::TMenuItem *File1, *File2, *Open1, *Url1, *Capture1, *Radio1, *Broadcast2, *Broadcast1,
      *FromFM1, *VideoOnDemand, *Exit1;
  vcl::TMenuItem *View1, *Devices, *Devices2, *CaptureView1, *ChannelSetup1, *BroadcastingOptions1,
      *RecordingOptions1, *AudioOptions1, *Monitor1, *Renderer1, *Overlay1, *VMR1, *RetineModul1,
      *SilentChannelChange1, *Uselangpak1, *RememberWindowPosition1, *AutoFullScreenStart1,
      *ExportZOLPlayerSettings1, *ImportZOLPlayerSettings1, *bug;
  vcl::TMenuItem *ools1, *Subtitles1, *BrowseforSubtitle1, *ShowSubtitle1, *HideSubtitle1,
      *InfoFile1, *arun, *ColorControl1;
  vcl::TMenuItem *View2, *CompactMode1, *AspectRatio1, *Stretched1, *LetterBox1, *Crop1, *ShowOSD1,
      *Elapsed1, *Remaining1, *DVDControls1;
  vcl::TMenuItem *Options1, *Repeat1, *AutoResume1, *AutoShutdown2, *AutoShutdown1,
      *FileProprieties1, *fs, *lastart, *autodownload, *CheckNow1;
  vcl::TMenuItem *Help1, *Shortcuts1, *FAQ1, *Changes1, *Language1, *English1, *About1;

  vcl::TPopupMenu* PopupMenu1;
  vcl::TMenuItem *Play1, *Pause1, *Stop1, *Channels1, *Stations1, *CaptureOptions1, *ChannelSetup2,
      *RecallChannel1, *imeline1, *FileProprieties2, *Subtitles2, *BrowseForSubtitle2,
      *ShowSubtitle2, *HideSubtitle2, *Fullscreen1, *ExitDekstop1, *togglecapture, *HideBorder1,
      *restore1, *StayOnTop1, *HideWindow1, *SendToTray1, *ShowMainWindow1, *Exit2;
  vcl::TPopupMenu* PopupMenu2;
  vcl::TMenuItem *Add1, *Clear1, *PlaylistEditor1;

  vcl::TPanel *Panel1, *Panel2, *Panel3, *Panel4, *Panel5, *VideoArea;
  vcl::TSplitter *Splitter1, *Splitter2, *Splitter3;
  vcl::TSpeedButton* SpeedButton[17];  // 1..16
  vcl::TSpeedButton *SpeedButton1, *SpeedButton2, *SpeedButton3, *SpeedButton4, *SpeedButton5,
      *SpeedButton6, *SpeedButton7, *SpeedButton8, *SpeedButton9, *SpeedButton10, *SpeedButton11,
      *SpeedButton12, *SpeedButton13, *SpeedButton14, *SpeedButton15, *SpeedButton16;
  vcl::TTrackBar *SoundLevel, *SoundLevel2, *TrackBar1, *TrackBar2, *RxSlider1;
  vcl::TLabel *Label1, *Label2, *Label3, *Label4;
  vcl::TCheckBox *CheckBox1, *CheckBox2;
  vcl::TStatusBar* StatusBar1;
  vcl::TListBox *ListBox1, *ListBox2;
  vcl::TMemo *Memo1, *Memo2;
  vcl::TImage* Image1;
  vcl::TImageList ImageList1;  // indexed by GlyphIndex
  vcl::TTimer *Timer1, *Timer2, *Timer3, *Timer4, *Timer5, *Timer6, *Timer7;
  vcl::TOpenDialog* OpenDialog1;

  dshow::TFilterGraph* FilterGraph1;
  dshow::TDSVideoWindowEx2* DSVideoWindowEx1;
  dshow::TVideoWindow* videowindow;
  dshow::TDSTrackBar* DSTrackBar1;
  std::unique_ptr<dshow::TFilter> VideoFilter, AudioFilter, Deinterlace, VideoCodec, audiocodec,
      FileSource, vobsubfilter;
  std::unique_ptr<dshow::TASFWriter> ASFWriter1;
  std::unique_ptr<dshow::TSysDevEnum> VideoDevEnum, AudioDevEnum;

  // --- app/startup.cpp: creation, first showing, the start-up actions, monitor choice
  void BindStartup();
  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void StartStuff();
  void Delay(int milliseconds);
  uint32_t WinExecAndWait32(const QString& command_line, uint16_t show_state, int timeout_ms);
  void OnSelectMonitor(TObject* Sender);
  bool StartFilePending = false;
  QString AutorunFile;
  bool AutoInstallComponents = false;
  bool FirstShow = true;
  QString ProgramVersion;
  QString ReleaseDate;
  int MonitorChoice = 0;
  bool MonitorChosen = false;

  // --- app/layouts.cpp: the file and capture layouts
  void Canale(bool capture);
  QString ChannelPanelState = "showing";

  // --- app/settings.cpp: the settings store and the exit path
  void BindSettings();
  void LoadSettings();
  // Hands the values that dialogs' controls own to their mailboxes below.
  void TakeDialogSettings();
  // Stores the playing file's position among the auto-resume entries.
  void SaveResumePosition();
  void Exit1Click(TObject* Sender);
  void Exit2Click(TObject* Sender);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  bool SettingsNotLoaded = true;
  // Persisted settings (defaults).
  bool PreviewBroadcast = true;
  int CaptureWidth = 768, CaptureHeight = 576, StreamWidth = 240, StreamHeight = 180;
  int VideoBitrate = 60, AudioBitrate = 40;
  bool SaveBroadcastCopy = false;
  bool VideoDeviceSaved = false, AudioDeviceSaved = false;
  int VideoDeviceIndex = 0, AudioDeviceIndex = 0;
  bool FrequencyFix = false;
  int SmallWindowWidth = 384, SmallWindowHeight = 288, SmallWindowTop = 0, SmallWindowLeft = 0;
  int LastChannel = 0, LastStation = 0, LastMode = 0;
  bool CompatibilityMode = true;
  int CrossbarPinCount = 0;
  int CrossbarPins[11] = {};
  bool RoutingNotSaved = true;
  bool BroadcastBest = false, BroadcastHigh = false, BroadcastFair = true,
       BroadcastAudioOnly = false;
  QString LanguageName = "English";
  bool UseDeinterlace = false;
  int RecVideoCodec = 0, RecAudioCodec = 0, RecAudioFormat = 0, ColorFormat = 5;
  int RecWidth = 384, RecHeight = 288;
  QString RecFileName;
  bool RecPreview = true;
  int AudioSetupDestination = 0, AudioSetupConnection = 0, AudioSetupMixer = 0,
      AudioSetupVolume = 0;
  bool AudioSetupMute = false;
  int CaptureFps = 25, BroadcastFps = 25;
  bool UseCapturePin = false;
  int StoredStationIndex = -1;
  bool WebcamCompatibility = false;
  bool SmallWindowAtExit = false;
  int SavedWindowTop = 0, SavedWindowLeft = 0, SavedWindowWidth = 0, SavedWindowHeight = 0;
  int TimelineLeft = 200, TimelineTop = 300;
  int DefaultVolume = 0;
  dshow::TMoniker AudioDeviceMoniker;
  int ChannelCount = 0;
  QString LastUrl;              // Open From URL
  bool AutoTitleQuery = false;  // File Properties

  // --- app/window_modes.cpp: compact mode, small window, stay on top, tray
  void BindWindowModes();
  void FormResize(TObject* Sender);
  void CompactMode1Click(TObject* Sender);
  void SpeedButton15Click(TObject* Sender);  // small window
  void restore1Click(TObject* Sender);
  void HideBorder1Click(TObject* Sender);
  void StayOnTop1Click(TObject* Sender);
  void HideWindow1Click(TObject* Sender);
  void ShowTitle();
  void HideTitle();
  void storeform();
  void recallform();
  void SendToTray1Click(TObject* Sender);
  void ShowMainWindow1Click(TObject* Sender);
  void CoolTrayIcon1Click(TObject* Sender);
  void CoolTrayIcon1DblClick(TObject* Sender);
  // Small-window mode has no flag: the status bar is hidden.
  bool InSmallWindow() const;
  // Shows the window "Hide Window" hid at the stored rectangle.
  void ShowHiddenWindow();
  // The window hidden by "Hide Window" is back: the icon goes unless a mode needs it.
  void EndHiddenState();
  // The small window's height with its title, as its rectangle is kept.
  int SmallWindowTitledHeight() const;
  // Hiding the window leaves a way back (a tray host or a hot key); else a message.
  bool MayHideWindow();
  QString TrayHint;
  win::TCoolTrayIcon* CoolTrayIcon1 = nullptr;
  int FullWindowTop = 0, FullWindowLeft = 0, FullWindowWidth = 0, FullWindowHeight = 0;
  int StoredFormTop = 0, StoredFormLeft = 0, StoredFormWidth = 0, StoredFormHeight = 0;
  bool BorderHidden = false;  // the small window without its border
  bool TitleHidden = false;
  int TitleHeight = 0;           // what taking the title away took from the outer height
  bool HiddenByCommand = false;  // "Hide Window" hid the window

  // --- app/hotkeys.cpp: keyboard, mouse wheel and global hot keys
  void BindHotKeys();
  void RegisterHotKeys();
  // Key is the virtual-key code, Shift the win::ShiftState bits.
  void FormKeyDown(TObject* Sender, int& Key, int Shift);
  void HotKeyManager1HotKeyPressed(int HotKey, int Index);
  void Timer5Timer(TObject* Sender);
  void Timer2Timer(TObject* Sender);
  void FormMouseWheelDown(TObject* Sender);
  void FormMouseWheelUp(TObject* Sender);
  void Shortcuts1Click(TObject* Sender);
  // Registers Esc while full screen is on, removes it again when it ends.
  void RegisterEscape(bool on);
  // The seek keys' step (100-ns units), kept within the file.
  void SeekStep(int64_t delta);
  // The channel keys' step through ListBox2: -1 previous, +1 next.
  void ChannelStep(int direction);
  // Tunes a line of ListBox2: a channel, or in FM mode a station.
  void TuneListLine(int index);
  void BrightnessStep(int delta);
  void ToggleFileInfo();
  void ToggleMute();
  // Some registered hot key can show a hidden window again.
  bool HotKeyCanShowWindow() const;
  win::THotKeyManager* HotKeyManager1 = nullptr;
  // The registration of each hot-key control (HotKey1..HotKey21), 0 when none.
  int HotKeyId[22] = {};
  bool DigitsTyped = false;
  bool SoundMuted = false;
  int VolumeBeforeMute = 0;

  // --- app/language.cpp: interface languages
  void BindLanguage();
  void English1Click(TObject* Sender);
  void WriteLanguagePack();
  void BuildLanguageMenu();
  void languageselector(TObject* Sender);

  // --- app/help_pages.cpp: the help pages and the About box
  void BindHelpPages();
  void FAQ1Click(TObject* Sender);
  void HowTos1Click(TObject* Sender);
  void Changes1Click(TObject* Sender);
  void About1Click(TObject* Sender);
  vcl::TMenuItem* HowTos1 = nullptr;

  // --- app/autorun_maker.cpp: the Autorun.inf Maker
  void BindAutorunMaker();
  void arunClick(TObject* Sender);
  // Asks for the target file and writes autorun.inf for the current file.
  void makeautorun2();
  QString AutorunInstructions;  // shown by the maker's dialog

  // --- app/settings_export.cpp: settings export and import
  void BindSettingsExport();
  void ExportZOLPlayerSettings1Click(TObject* Sender);
  void ImportZOLPlayerSettings1Click(TObject* Sender);

  // --- app/update_check.cpp: the update check, the download of a new version, the hidden browser
  void BindUpdateCheck();
  void Timer3Timer(TObject* Sender);
  void CheckNow1Click(TObject* Sender);
  void lastartClick(TObject* Sender);
  // The update page's text has come.
  void UpdateReply(const QString& page_text);
  // Downloads, verifies and starts a version (digits and dots only).
  void DownloadUpdate(const QString& version);
  // The update download under way, if any (its progress box offers Cancel).
  bool UpdateDownloading() const;
  void CancelUpdateDownload();
  bool ManualUpdateCheck = false;
  QString LatestVersion;

  // --- app/auto_shutdown.cpp: auto shutdown and power-off
  void BindAutoShutdown();
  // The 30-second prompt; a request while one is open waits for it to close.
  void AutoShutdownPrompt();
  void In15mins1Click(TObject* Sender);
  void In30mins1Click(TObject* Sender);
  void In1hour1Click(TObject* Sender);
  void In2hours1Click(TObject* Sender);
  void Timer4Timer(TObject* Sender);
  void Timer1Timer(TObject* Sender);
  void CheckBox2Click(TObject* Sender);
  // Asks whether the machine may power off, then leaves through the exit path
  // (the settings saved) and powers off; false, said to the user, when it may not.
  bool ShutdownWindows(unsigned flags);
  vcl::TMenuItem *In15mins1 = nullptr, *In30mins1 = nullptr, *In1hour1 = nullptr,
                 *In2hours1 = nullptr;
  bool ShutdownPromptOpen = false;
  int ShutdownPromptsWaiting = 0;

  // --- app/scheduler.cpp: the scheduler's menu item, its poll and the tasks it runs
  void BindScheduler();
  void Scheduler1Click(TObject* Sender);
  void Timer6Timer(TObject* Sender);
  void SchedulerTrigger(int index);
  // "Add / Modify" switches the poll on.
  void StartSchedulePoll();
  vcl::TMenuItem* Scheduler1 = nullptr;
  bool ScheduledTaskRunning = false;
  // The last second the poll has looked at; a task of a later second that is
  // due runs, also one whose second passed while another task or the prompt ran.
  QDateTime ScheduleCoveredUntil;

  // --- playback/open_play.cpp: opening files and playing them
  void BindOpenPlay();
  void Open1Click(TObject* Sender);
  void PlayFile(const QString& full_path);
  QString CurrentFile;
  QString ScheduledFile;  // handed over by the scheduler
  bool PropertiesRequested = false;

  // --- playback/auto_resume.cpp: auto-resume and recent files
  void AutoResumeOffer(const QString& full_path);
  void BuildRecentFilesMenu();
  void OnSelectFilm(TObject* Sender);
  int ResumeCount = 0;
  QString LastPlayedFile;
  bool ResumeAnswered = false;

  // --- playback/transport.cpp: play, pause, stop, rates, volume, zoom, time, release
  void BindTransport();
  void SpeedButton1Click(TObject* Sender);   // Play
  void SpeedButton2Click(TObject* Sender);   // Pause
  void SpeedButton3Click(TObject* Sender);   // Stop
  void SpeedButton11Click(TObject* Sender);  // slow rate
  void SpeedButton14Click(TObject* Sender);  // normal rate
  void SpeedButton12Click(TObject* Sender);  // fast rate
  void SoundLevelChange(TObject* Sender);
  void TrackBar1Change(TObject* Sender);
  void DSTrackBar1Timer(TObject* Sender, int64_t current, int64_t stop);
  // Status panels 1 and 2 for a position and a stop position (100-ns units).
  void ShowPlayTime(int64_t current, int64_t stop);
  void togglecaptureClick(TObject* Sender);
  bool Paused = false;
  // A file interrupted by TV mode or "Toggle Release", and where it was.
  bool FileInterrupted = false;
  int64_t SavedFilePosition = 0;
  // The file "Toggle Release" let go of; reopened when it is taken back.
  QString ReleasedFile;

  // --- playback/playlist.cpp: the playlist, next and previous, the end of a stream
  void BindPlaylist();
  void PopupMenu2Popup(TObject* Sender);
  void Add1Click(TObject* Sender);
  void Clear1Click(TObject* Sender);
  void ListBox1DblClick(TObject* Sender);
  void SpeedButton7Click(TObject* Sender);  // Next
  void SpeedButton6Click(TObject* Sender);  // Previous
  void CheckBox1Click(TObject* Sender);
  void Repeat1Click(TObject* Sender);
  void FilterGraph1GraphComplete();
  // The playlist entry of a line; null for a missing line or one without an entry.
  TPlayListItem* PlaylistEntry(int line) const;
  // Plays a line's entry (held by value in CurrentItem) and selects it.
  void PlayPlaylistLine(int line);
  // Previous is enabled when CurrentIndex > 0, Next when it is not the last line.
  void UpdateTrackButtons();
  // Appends an entry for a file, selects it and plays it (recent files, Play).
  void PlayAppendedFile(const QString& full_path);
  std::shared_ptr<TPlayListItem> CurrentItem;
  int CurrentIndex = 0;

  // --- playback/file_properties.cpp: File Properties and the on-screen file information
  void BindFileProperties();
  void FileProprieties1Click(TObject* Sender);
  void FileProprieties2Click(TObject* Sender);
  void InfoFile1Click(TObject* Sender);

  // --- playback/playlist_editor.cpp: the Playlist Editor
  void BindPlaylistEditor();
  void PlaylistEditor1Click(TObject* Sender);
  vcl::TSaveDialog* SaveDialog1 = nullptr;  // Load uses the subtitles' OpenDialog2

  // --- playback/open_url.cpp: Open From URL
  void BindOpenUrl();
  void Url1Click(TObject* Sender);

  // --- playback/renderers.cpp: the two video windows, full screen
  void BindRenderers();
  void Renderer(const QString& name);
  void Overlay1Click(TObject* Sender);
  void VMR1Click(TObject* Sender);
  void Stretched1Click(TObject* Sender);
  void LetterBox1Click(TObject* Sender);
  void Crop1Click(TObject* Sender);
  void SpeedButton4Click(TObject* Sender);   // full screen
  void SpeedButton13Click(TObject* Sender);  // desktop playback
  void ExitDekstop1Click(TObject* Sender);
  void DSVideoWindowEx1DblClick(TObject* Sender);
  void videowindowDblClick(TObject* Sender);
  void PopupMenu1Popup(TObject* Sender);
  // The monitor full screen and desktop playback use: the chosen one while
  // it exists, else the one the main window is on.
  QRect DisplayMonitor() const;
  // The renderer in use, as status panel 3 names it.
  bool OverlayActive() const;
  bool Vmr9Active() const;
  // Shows the window of the renderer in use.
  void ShowRendererWindow();

  // --- playback/subtitles.cpp: the subtitle filter's commands
  void BindSubtitles();
  void ShowSubtitle1Click(TObject* Sender);
  void HideSubtitle1Click(TObject* Sender);
  void BrowseforSubtitle1Click(TObject* Sender);
  // Before a file is rendered: a subtitle file beside it with its name is
  // shown with it, unless one was chosen with Browse.
  void LoadSubtitleBeside(const QString& video);
  vcl::TOpenDialog* OpenDialog2 = nullptr;
  QString AutoSubtitleVideo;  // the file whose own subtitle file the filter holds

  // --- playback/timeline.cpp: the timeline bar's command
  void BindTimeline();
  void imeline1Click(TObject* Sender);

  // --- playback/color_controls.cpp: the overlay's colour controls
  void BindColorControls();
  void SpeedButton5Click(TObject* Sender);  // Image Settings
  void CheckColorControlSupport();
  void SetOverlayBrightness(int value);
  bool BrightnessChanged = false;
  int BrightnessValue = 0;

  // --- playback/dvd.cpp: DVD playback
  void BindDvd();
  void DVD1Click(TObject* Sender);
  // Starts the DVD of a VIDEO_TS.IFO path (empty: the system's drive), or
  // resumes normal play when the graph is active.
  void PlayDVD(const QString& path);
  void FrameStep1Click(TObject* Sender);
  void RootMenu1Click(TObject* Sender);
  void itleMenu1Click(TObject* Sender);
  void NextChapter1Click(TObject* Sender);
  void PreviousChapter1Click(TObject* Sender);
  void FastForward1Click(TObject* Sender);
  void Rewind1Click(TObject* Sender);
  void SaveBookmark1Click(TObject* Sender);
  void RestoreBookmark1Click(TObject* Sender);
  void FilterGraph1DVDTitleChange(int title);
  void FilterGraph1DVDChapterStart(int chapter);
  void FilterGraph1DVDCurrentHMSFTime(const dshow::DVD_HMSF_TIMECODE& time);
  void RxSlider1MouseUp(TObject* Sender);
  // Client coordinates of the overlay window.
  void DSVideoWindowEx1MouseMove(int x, int y);
  void DSVideoWindowEx1MouseDown(int x, int y);
  void RestartDvdPlayback();
  void StepDvdChapter(int step);
  void ScanDvd(int direction);
  // "Toggle Release" in DVD mode: lets the DVD go, then takes it back at its
  // title and time.
  void ToggleDvdRelease(bool release);
  // False while the DVD source has not answered a command: the graph's state
  // cannot change until it does.
  bool DvdAnswering() const;
  // Beside the executable, or in the data folder where that cannot be written.
  QString BookmarkPath(bool writing) const;
  vcl::TMenuItem *DVD1 = nullptr, *FrameStep1 = nullptr, *RootMenu1 = nullptr, *itleMenu1 = nullptr,
                 *NextChapter1 = nullptr, *PreviousChapter1 = nullptr, *FastForward1 = nullptr,
                 *Rewind1 = nullptr, *SaveBookmark1 = nullptr, *RestoreBookmark1 = nullptr;
  bool DvdSeekBusy = false;
  QString DvdVolumePath;  // the volume playing
  std::shared_ptr<dshow::TDvdState> DvdReleasedState;

  // --- capture/tv_mode.cpp: TV mode, the capture graph, the device menus
  void BindTvMode();
  void Capture1Click(TObject* Sender);
  void OnSelectDevice(TObject* Sender);
  void OnSelectDevice2(TObject* Sender);
  // Re-enters TV mode through its menu command.
  void ReenterTvMode();
  // A new capture graph holding the capture filter alone, broadcast writer detached.
  void CaptureGraphWithTheCardAlone();
  bool VideoDeviceSelected = false, AudioDeviceSelected = false;

  // --- capture/channels.cpp: the channel list, channel changes, the line-input mute
  void BindChannels();
  // With `overrides` (the open tuner-frequency key), the frequency is
  // written through it, so a whole list is written when it closes.
  void channelreg(const QString& number, int frequency, const QString& name,
                  registry::TRegistry* overrides = nullptr);
  void ChangeChannel(int index);
  void OnSelectCanale(TObject* Sender);
  void OnSelectCanale2(TObject* Sender);
  void ListBox2Click(TObject* Sender);
  void ListBox2DblClick(TObject* Sender);
  void ChannelSetup1Click(TObject* Sender);
  void ChannelSetup2Click(TObject* Sender);
  void RecallChannel1Click(TObject* Sender);
  void Timer7Timer(TObject* Sender);
  void Memo2Click(TObject* Sender);
  void SetLineInMute(bool mute);
  std::shared_ptr<TChannel> CurrentChannel;
  int TunedChannelIndex = 0;
  int PreviousChannelIndex = 0;
  bool FromChannelClick = false, ChannelsRegistered = false;

  // --- capture/capture_options.cpp: capture view options applied to TV mode
  void BindCaptureOptions();
  void CaptureView1Click(TObject* Sender);
  void CaptureOptions1Click(TObject* Sender);
  // Stores the device's routes and TV standard (in a capture mode) and
  // restarts TV mode with the options.
  void ApplyCaptureOptions();

  // --- capture/property_pages.cpp: the capture filter's, crossbar's and tuner's pages
  void ShowPropPage(int page);  // the argument is ignored
  void ShowCrossbars();
  void ShowTVTuner();

  // --- capture/tuning.cpp: fine tuning and the channel scan
  void ManualTune(int mhz);
  void AutoTune();
  void TuningSpace();
  bool MyAutoTune(int channel);

  // --- capture/fm_radio.cpp: FM radio and the station list
  void BindFmRadio();
  void Radio1Click(TObject* Sender);
  void TrackBar2Change(TObject* Sender);
  // Fills ListBox2 and the "FM Stations" submenu from the stored list.
  void ReadStatiiReg();
  // The tuner's FM range (when it gives one) on the tuning bar, which shows.
  void ShowFmTuningBar(dshow::IAMTVTuner* tuner);
  // Stores ListBox2 as the station list; false when it could not be written.
  bool StatiiREG();
  void Add2Click(TObject* Sender);
  void Edit1Click(TObject* Sender);
  void Delete1Click(TObject* Sender);
  void Save1Click(TObject* Sender);
  void Clear2Click(TObject* Sender);
  vcl::TPopupMenu* PopupMenu3 = nullptr;  // the station list's menu
  vcl::TMenuItem *Add2 = nullptr, *Edit1 = nullptr, *Delete1 = nullptr, *Save1 = nullptr,
                 *Clear2 = nullptr;
  QString FmFrequencyText;              // the slider's frequency, "100.50"
  bool TuningStation = false;           // a station line moves the slider
  long FmRangeMin = 0, FmRangeMax = 0;  // the tuner's FM range in Hz
  // FM mode shows its tuning bar.
  bool InFmMode() const;
  // Status panel 0 names a station: "FM: ...".
  bool StationShown() const;

  // --- capture/recording.cpp: recording
  void BindRecording();
  void RecordingOptions1Click(TObject* Sender);
  // Fills the codec and audio format lists and puts the sound device in the graph.
  void GetCompressorFilters();
  // Starts a recording with the current settings.
  void test1Click(TObject* Sender);
  // The settings of the video codec chosen in the panel.
  void CodecPropPage();
  // Play in capture mode.
  void StartRecording();
  // Stop in capture mode: ends the recording, adds its file to the playlist.
  void StopRecording();
  // An error ended the running recording: says why, keeps what the graph
  // kept, and goes back to TV mode.
  void RecordingEnded(int32_t code);  // a dshow::HRESULT
  void CloseRecordingOptions();
  // Status panel 0 reads "Recording..." while a recording runs.
  bool Recording() const;
  // The hidden lists of video codec names, audio codec names and audio formats.
  vcl::TListBox *ListBox3 = nullptr, *ListBox4 = nullptr, *ListBox5 = nullptr;
  std::unique_ptr<dshow::TSysDevEnum> VideoCompressorEnum, AudioCompressorEnum;

  // --- capture/audio_setup.cpp: Audio Setup's menu item and the hardware volume slider
  void BindAudioSetup();
  void AudioOptions1Click(TObject* Sender);
  void SoundLevel2Change(TObject* Sender);
  // TV mode starts with the TV sound at the volume "Set As Default" kept,
  // when one was kept (0, never set, leaves the line as it is).
  void ApplyDefaultVolume();

  // --- capture/broadcast.cpp: network broadcasting and the viewers' chat server
  void BindBroadcast();
  void Broadcast1Click(TObject* Sender);     // TV broadcast
  void FromFM1Click(TObject* Sender);        // FM broadcast
  void VideoOnDemandClick(TObject* Sender);  // a file; without a Sender the scheduler's
  void BroadcastingOptions1Click(TObject* Sender);
  // The writer's profile from the quality buttons of Broadcasting Options.
  void setbroadcastq(int ignored);
  void ServerSocket1ClientRead(TObject* Sender, net::TCustomWinSocket* Socket);
  void ServerSocket1ClientDisconnect(TObject* Sender, net::TCustomWinSocket* Socket);
  void ServerSocket1ClientError(TObject* Sender, net::TCustomWinSocket* Socket,
                                net::TErrorEvent ErrorEvent, int& ErrorCode);
  QString ScheduledBroadcastFile;  // handed over by the scheduler
  net::TServerSocket* ServerSocket1 = nullptr;

 private:
  void build_menus();
  void build_controls();
  void build_glyphs();
  void bind_events();
};

extern TForm1* Form1;
