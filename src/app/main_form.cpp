#include "app/main_form.h"

#include <QPixmap>

#include "platform/dshow/asfwriter.h"
#include "platform/dshow/devices.h"
#include "platform/dshow/filter.h"
#include "platform/dshow/filtergraph.h"
#include "platform/dshow/trackbar.h"
#include "platform/dshow/videowindow.h"
#include "platform/vcl/jpeg.h"

using namespace vcl;

TForm1* Form1 = nullptr;

// Adds the slash only when the folder lacks one, so "/films" and "/films/" both give
// "/films/a.avi" for the name "a.avi". With an empty folder the bare name comes back, not a path
// from the root.
QString TPlayListItem::FullPath() const {
  if (path.isEmpty() || path.endsWith('/')) return path + name;
  return path + '/' + name;
}

// Splits after the last slash: "/films/a.avi" gives the path "/films/" and the name "a.avi".
// Without a slash lastIndexOf returns -1, so the whole text becomes the name and the path stays
// empty; FullPath() rebuilds the input in both cases.
std::shared_ptr<TPlayListItem> TPlayListItem::FromPath(const QString& full_path) {
  auto item = std::make_shared<TPlayListItem>();
  int slash = full_path.lastIndexOf('/');
  item->name = full_path.mid(slash + 1);
  item->path = full_path.left(slash + 1);
  return item;
}

namespace {

constexpr int kDesignedWidth = 792;
constexpr int kDesignedHeight = 600;

// Menu items: caption, whether the mark toggles itself, radio group (0: none).
struct ItemDesc {
  // Address of the form field that receives the item; null for items nobody refers to later, such
  // as the "-" separators.
  TMenuItem** field;
  const char* caption;
  bool auto_check = false;
  bool checked = false;
  int radio_group = 0;
};

// A null parent leaves the item unattached, and the caller then has to add it to a menu itself.
TMenuItem* make_item(QObject* owner, TMenuItem* parent, const ItemDesc& desc) {
  auto* item = new TMenuItem(owner, QString::fromUtf8(desc.caption));
  item->SetAutoCheck(desc.auto_check);
  if (desc.radio_group) {
    item->SetRadioItem(true);
    item->SetGroupIndex(desc.radio_group);
  }
  if (parent) parent->Add(item);
  // The mark is set last, once the item has its radio group and its place among its siblings.
  item->SetChecked(desc.checked);
  if (desc.field) *desc.field = item;
  return item;
}

// Items are added in table order, which is the order in the menu. The parent is passed by value,
// so the call that fills its field must come before this one.
void add_items(QObject* owner, TMenuItem* parent, std::initializer_list<ItemDesc> descs) {
  for (const ItemDesc& d : descs) make_item(owner, parent, d);
}

// The pictures of resources/glyphs/, in the order of GlyphIndex.
constexpr const char* kGlyphFiles[kGlyphCount] = {
    "previous",     "slow",    "pause",       "play",        "stop",    "fast",   "next",
    "small_window", "desktop", "full_screen", "normal_rate", "colours", "record", "open"};

}  // namespace

// The component pointers have no initial values, so no step may read one that an earlier step has
// not set.
TForm1::TForm1() {
  setObjectName("Form1");
  SetCaption("ZOL Player");
  resize(kDesignedWidth, kDesignedHeight);
  build_glyphs();
  build_menus();
  build_controls();
  bind_events();
}

FormEventFilter::FormEventFilter(TForm1* form) : QObject(form), form_(form) {}

TForm1::~TForm1() {
  // The features' event filters go first (see FormEventFilter).
  const QObjectList children = this->children();
  for (QObject* child : children) delete dynamic_cast<FormEventFilter*>(child);
  // The components let go of the graph before it goes.
  for (auto* filter : {&VideoFilter, &AudioFilter, &Deinterlace, &VideoCodec, &audiocodec,
                       &FileSource, &vobsubfilter})
    (*filter)->SetFilterGraph(nullptr);
  ASFWriter1->SetFilterGraph(nullptr);
  DSVideoWindowEx1->SetFilterGraph(nullptr);
  videowindow->SetFilterGraph(nullptr);
}

void TForm1::build_glyphs() {
  // The order of adding gives each picture its index: "open" is the fourteenth name and so gets
  // 13, the value of kGlyphOpen. A name put in the wrong place shows the wrong picture without any
  // error.
  for (const char* name : kGlyphFiles)
    ImageList1.Add(QPixmap(QString(":/glyphs/%1.png").arg(QLatin1String(name))));
}

void TForm1::build_menus() {
  MainMenu1 = new TMainMenu(this);
  SetMenu(MainMenu1);
  auto top = [&](TMenuItem** field, const char* caption) {
    TMenuItem* item = make_item(this, nullptr, {field, caption});
    MainMenu1->Add(item);
    return item;
  };

  top(&File1, "Sources");
  add_items(this, File1,
            {{&File2, "File"},
             {&Url1, "Url..."},
             {&Capture1, "Capture TV"},
             {&Radio1, "Capture FM"},
             {&Broadcast2, "Broadcast"},
             {nullptr, "-"},
             {&Exit1, "Exit"}});
  add_items(this, File2, {{&Open1, "Browse..."}});
  add_items(this, Broadcast2,
            {{&Broadcast1, "From TV"}, {&FromFM1, "From FM"}, {&VideoOnDemand, "From File"}});

  top(&View1, "Settings");
  add_items(this, View1,
            {{&Devices, "Video Capture Hw"},
             {&Devices2, "Audio Capture Hw"},
             {&CaptureView1, "Capture View Options"},
             {&ChannelSetup1, "Channel Setup"},
             {&BroadcastingOptions1, "Broadcasting Options"},
             {&RecordingOptions1, "Recording Options"},
             {&AudioOptions1, "Audio Options"},
             {nullptr, "-"},
             {&Monitor1, "Monitor Selection"},
             {&Renderer1, "Renderer"},
             {nullptr, "-"},
             {&RetineModul1, "Remember Mode", true},
             {&SilentChannelChange1, "Silent Channel Change", true, true},
             {&Uselangpak1, "Use lang.pak", true, true},
             {&RememberWindowPosition1, "Remember Window Position", true},
             {&AutoFullScreenStart1, "Auto Full Screen Start", true},
             {nullptr, "-"},
             {&ExportZOLPlayerSettings1, "Export ZOL Player Settings"},
             {&ImportZOLPlayerSettings1, "Import ZOL Player Settings"},
             {nullptr, "-"},
             {&bug, "Debugging Mode", true}});
  add_items(this, Renderer1,
            {{&Overlay1, "DSWindowEx", true, true, 2}, {&VMR1, "VMR9", true, false, 2}});
  // Filled at start.
  Devices->SubMenu();
  Devices2->SubMenu();
  Monitor1->SubMenu();

  top(&ools1, "Tools");
  add_items(this, ools1,
            {{&Subtitles1, "Subtitles"},
             {&InfoFile1, "Info File ..."},
             {&arun, "Make autorun.inf"}});
  add_items(this, Subtitles1,
            {{&BrowseforSubtitle1, "Browse For Subtitle ..."},
             {&ShowSubtitle1, "Show Subtitle"},
             {&HideSubtitle1, "Hide Subtitle"}});

  top(&View2, "View");
  add_items(this, View2,
            {{&CompactMode1, "Compact Mode", true},
             {&AspectRatio1, "Aspect Ratio"},
             {&ShowOSD1, "Time Settings"},
             {&DVDControls1, "DVD Controls"}});
  add_items(this, AspectRatio1,
            {{&Stretched1, "Stretched (4:3)", true, false, 1},
             {&LetterBox1, "Letter Box (16:9)", true, false, 1},
             {&Crop1, "Crop", true, false, 1}});
  add_items(this, ShowOSD1,
            {{&Elapsed1, "Elapsed", true, false, 3}, {&Remaining1, "Remaining", true, true, 3}});

  top(&Options1, "Options");
  add_items(this, Options1,
            {{&Repeat1, "Repeat", true},
             {&AutoResume1, "Auto Resume", true, true},
             {&AutoShutdown2, "Auto Shutdown"},
             {&FileProprieties1, "File Properties"},
             {&fs, "Show Brindlewave Logo", true, true},
             {nullptr, "-"},
             {&lastart, "Check For New Versions at StartUp", true},
             {&autodownload, "Auto Download and Launch New Version", true},
             {&CheckNow1, "Check Now"}});
  add_items(this, AutoShutdown2, {{&AutoShutdown1, "Enabled", true}});

  top(&Help1, "Help");
  add_items(this, Help1,
            {{&Shortcuts1, "Shortcuts"},
             {&FAQ1, "Features"},
             {&Changes1, "Changes"},
             {&Language1, "Language"},
             {nullptr, "-"},
             {&About1, "About"}});
  add_items(this, Language1, {{&English1, "English"}});

  PopupMenu1 = new TPopupMenu(this);
  TMenuItem* root = PopupMenu1->Items();
  add_items(this, root,
            {{&Play1, "Play"},
             {&Pause1, "Pause"},
             {&Stop1, "Stop"},
             {nullptr, "-"},
             {&Channels1, "Channels"},
             {&Stations1, "FM Stations"},
             {&CaptureOptions1, "Capture Options"},
             {&ChannelSetup2, "Channel Setup"},
             {&RecallChannel1, "Recall Channel"},
             {&imeline1, "Timeline"},
             {&FileProprieties2, "File Properties"},
             {&Subtitles2, "Subtitles"},
             {&ColorControl1, "Image Settings"},
             {nullptr, "-"},
             {&Fullscreen1, "Fullscreen"},
             {&ExitDekstop1, "Desktop"},
             {&togglecapture, "Toggle Release", true},
             {nullptr, "-"},
             {&HideBorder1, "Hide Border"},
             {&restore1, "Restore Main Window"},
             {&StayOnTop1, "Stay On Top", true},
             {&HideWindow1, "Hide Window"},
             {&SendToTray1, "Send To Tray"},
             {&ShowMainWindow1, "Show Main Window"},
             {nullptr, "-"},
             {&Exit2, "Exit"}});
  add_items(this, Subtitles2,
            {{&BrowseForSubtitle2, "Browse For Subtitle ..."},
             {&ShowSubtitle2, "Show Subtitle"},
             {&HideSubtitle2, "Hide Subtitle"}});
  Channels1->SubMenu();
  Stations1->SetVisible(false);
  HideBorder1->SetVisible(false);
  restore1->SetVisible(false);
  ShowMainWindow1->SetVisible(false);

  PopupMenu2 = new TPopupMenu(this);
  add_items(this, PopupMenu2->Items(),
            {{&Add1, "Add"}, {&Clear1, "Clear"}, {&PlaylistEditor1, "Playlist Editor"}});

  // The capture and broadcast commands need a device (enabled at start).
  for (TMenuItem* item : {Capture1, Radio1, Broadcast1, FromFM1}) item->SetEnabled(false);
  for (TMenuItem* item : {CaptureView1, ChannelSetup1}) item->SetVisible(false);
}

// Each parent is made before its children, and build_menus must have run because the list boxes
// take their popup menus here. Most sizes are only starting values, as alignment then fits the
// panels to the window.
void TForm1::build_controls() {
  // The four panels are numbered 0 to 3; the last one gets no width here.
  StatusBar1 = new TStatusBar(this, 4);
  StatusBar1->SetAlign(alBottom);
  StatusBar1->Panels(0).SetWidth(467);
  StatusBar1->Panels(1).SetWidth(48);
  StatusBar1->Panels(2).SetWidth(48);

  Panel1 = new TPanel(this);
  Panel1->resize(kDesignedWidth, 65);
  Panel1->SetAlign(alBottom);
  Panel1->setFrameShape(QFrame::StyledPanel);

  Panel3 = new TPanel(this);
  Panel3->resize(kDesignedWidth, 26);
  Panel3->SetAlign(alBottom);

  Splitter3 = new TSplitter(this);
  Splitter3->SetAlign(alBottom);
  Splitter3->SetVisible(false);

  Panel5 = new TPanel(this);
  // This width and the splitter's 5 below add up to the 145 by which Canale widens and narrows the
  // window, so change the three together.
  Panel5->resize(140, 400);
  Panel5->SetAlign(alLeft);
  Splitter2 = new TSplitter(this);
  Splitter2->resize(5, 400);
  Splitter2->SetAlign(alLeft);

  Panel4 = new TPanel(this);
  Panel4->resize(125, 400);
  Panel4->SetAlign(alRight);
  Splitter1 = new TSplitter(this);
  Splitter1->resize(5, 400);
  Splitter1->SetAlign(alRight);

  // Takes the space the aligned panels leave. The video windows, the logo and the text overlays
  // are its children, so they move and resize with it.
  VideoArea = new TPanel(this);
  VideoArea->SetAlign(alClient);
  VideoArea->SetColor(Qt::black);

  ListBox1 = new TListBox(Panel4);
  ListBox1->SetAlign(alClient);
  ListBox1->SetPopupMenu(PopupMenu2);
  ListBox2 = new TListBox(Panel5);
  ListBox2->SetAlign(alClient);
  ListBox2->SetPopupMenu(PopupMenu1);

  DSVideoWindowEx1 = new dshow::TDSVideoWindowEx2(VideoArea);
  DSVideoWindowEx1->setObjectName("DSVideoWindowEx1");
  vcl::SetAlign(DSVideoWindowEx1, alClient);
  videowindow = new dshow::TVideoWindow(VideoArea);
  videowindow->setObjectName("videowindow");
  vcl::SetAlign(videowindow, alClient);
  // Both video windows fill VideoArea, so only one may show at a time; DSVideoWindowEx1 is the one
  // at the start.
  videowindow->hide();

  Image1 = new TImage(VideoArea);
  Image1->SetAlign(alClient);
  Image1->SetCenter(true);
  Image1->SetColor(Qt::black);
  Image1->SetPicture(vcl::LoadJpegResource(":/logo.jpg"));
  Image1->SetVisible(false);

  Panel2 = new TPanel(VideoArea);
  // Ends at 8 + 24 = 32, and Memo2 begins at 36, so the two overlays do not cover each other.
  Panel2->SetBounds(8, 8, 120, 24);
  Panel2->SetColor(Qt::black);
  Panel2->setStyleSheet("color: #30ff30; font-weight: bold;");
  Memo2 = new TMemo(VideoArea);
  Memo2->SetBounds(8, 36, 260, 60);
  Memo2->setReadOnly(true);
  Memo2->setFrameShape(QFrame::NoFrame);
  Memo2->SetColor(Qt::black);
  Memo2->setStyleSheet("color: #00ff00;");
  Memo2->SetVisible(false);

  // Log() writes here without checking the pointer, so nothing may log before this line has run.
  Memo1 = new TMemo(this);
  Memo1->setObjectName("Memo1");
  Memo1->SetVisible(false);
  Memo1->Lines().Add("Brindlewave Development 2004");
  Memo1->Lines().Add("-----------------------------------------------");

  // Control panel: the button row, sliders and check boxes.
  SpeedButton[0] = nullptr;
  // Counting from 1 makes the index match the number in the button's name; slot 0 stays null, so
  // loops over the array must skip it. All buttons get the same left edge here, only their size
  // and row being set.
  for (int i = 1; i <= 16; ++i) {
    SpeedButton[i] = new TSpeedButton(Panel1);
    SpeedButton[i]->setObjectName(QString("SpeedButton%1").arg(i));
    SpeedButton[i]->SetBounds(0, 24, 23, 22);
  }
  // These names point to the same objects as the array, so a button changed through one is changed
  // through the other.
  SpeedButton1 = SpeedButton[1], SpeedButton2 = SpeedButton[2], SpeedButton3 = SpeedButton[3];
  SpeedButton4 = SpeedButton[4], SpeedButton5 = SpeedButton[5], SpeedButton6 = SpeedButton[6];
  SpeedButton7 = SpeedButton[7], SpeedButton8 = SpeedButton[8], SpeedButton9 = SpeedButton[9];
  SpeedButton10 = SpeedButton[10], SpeedButton11 = SpeedButton[11], SpeedButton12 = SpeedButton[12];
  SpeedButton13 = SpeedButton[13], SpeedButton14 = SpeedButton[14], SpeedButton15 = SpeedButton[15];
  SpeedButton16 = SpeedButton[16];
  SpeedButton16->SetCaption("T");
  SpeedButton16->SetHint("TV Mode - SHIFT+CTRL+F1");
  SpeedButton10->SetCaption("F");
  SpeedButton10->SetHint("FM Mode");
  SpeedButton9->SetCaption("B");
  SpeedButton9->SetHint("Engage Broadcasting Mode - ALT+CTRL+F1 ");
  SpeedButton8->SetHint("Open Video File");
  // Needs the pictures from build_glyphs. SpeedButton1 gets none here because Canale gives it the
  // play or the record picture to suit the mode.
  SpeedButton8->SetGlyph(ImageList1.Image(kGlyphOpen));
  SpeedButton1->SetHint("Play - CTRL+F2");
  SpeedButton2->SetHint("Pause - CTRL+F3");
  SpeedButton3->SetHint("Stop - CTRL+F4");
  SpeedButton4->SetHint("Toggle Fullscreen");
  SpeedButton5->SetHint("Image Settings");
  SpeedButton5->SetGlyph(ImageList1.Image(kGlyphColours));
  SpeedButton6->SetHint("Previus Track");
  SpeedButton7->SetHint("Next Track");
  SpeedButton11->SetHint("Slow Playback Rate - SHIFT+CTRL+F5 ");
  SpeedButton12->SetHint("Fast Playback Rate - SHIFT+CTRL+F6");
  SpeedButton13->SetHint("Toggle Desktop View");
  SpeedButton14->SetHint("Normal Playback Rate - ALT+CTRL+F5 ");
  SpeedButton15->SetHint("Small Window");

  SoundLevel = new TTrackBar(Panel1);
  SoundLevel->setObjectName("SoundLevel");
  SoundLevel->SetMax(10000);
  SoundLevel->SetBounds(0, 24, 96, 22);
  // Lies exactly on top of SoundLevel, and Canale shows one of the two. Their scales differ, 10000
  // against 65535, so a position cannot be copied from one to the other unscaled.
  SoundLevel2 = new TTrackBar(Panel1);
  SoundLevel2->setObjectName("SoundLevel2");
  SoundLevel2->SetMax(65535);
  SoundLevel2->SetBounds(0, 24, 96, 22);
  SoundLevel2->SetVisible(false);
  TrackBar1 = new TTrackBar(Panel1);
  TrackBar1->setObjectName("TrackBar1");
  TrackBar1->SetMax(99);
  TrackBar1->SetFrequency(5);
  TrackBar1->SetBounds(0, 2, 96, 20);
  Label1 = new TLabel(Panel1);
  Label1->SetCaption("Digital Zoom");
  Label1->SetBounds(0, 4, 80, 16);
  Label3 = new TLabel(Panel1);
  Label3->SetCaption("Volume");
  Label3->SetBounds(0, 28, 50, 16);
  CheckBox1 = new TCheckBox(Panel1);
  CheckBox1->SetCaption("Repeat");
  CheckBox1->SetHint("Auto Repeat");
  CheckBox1->SetBounds(0, 4, 70, 18);
  CheckBox2 = new TCheckBox(Panel1);
  CheckBox2->SetCaption("Auto SD");
  CheckBox2->SetHint("Auto Shutdown");
  CheckBox2->SetBounds(0, 26, 70, 18);
  Label2 = new TLabel(Panel1);
  Label2->SetHint("Auto Repeat");
  Label2->SetVisible(false);
  Label4 = new TLabel(Panel1);
  Label4->SetHint("Auto Shutdown");
  Label4->SetVisible(false);
  // The panel's small print, as the designed layout has it.
  QFont small = font();
  // Changes a copy of the form's font, so only the five widgets listed below get the smaller size.
  small.setPointSizeF(7.5);
  for (QWidget* w :
       std::initializer_list<QWidget*>{Label1, Label3, CheckBox1, CheckBox2, StatusBar1})
    w->setFont(small);

  // Seek-bar panel: the seek bar, the DVD slider and the FM tuning bar share it.
  DSTrackBar1 = new dshow::TDSTrackBar(Panel3);
  DSTrackBar1->setObjectName("DSTrackBar1");
  vcl::SetAlign(DSTrackBar1, alClient);
  RxSlider1 = new TTrackBar(Panel3);
  RxSlider1->SetAlign(alClient);
  // All three bars fill Panel3, so this one and TrackBar2 start hidden and leave the room to the
  // seek bar.
  RxSlider1->SetVisible(false);
  TrackBar2 = new TTrackBar(Panel3);
  TrackBar2->SetAlign(alClient);
  TrackBar2->SetVisible(false);

  // The handlers are attached later, in bind_events. Timer1 and Timer2 are not switched off here,
  // while the other five stay off until some code enables them.
  Timer1 = new TTimer(this);
  Timer1->SetInterval(30000);
  Timer2 = new TTimer(this);
  Timer2->SetInterval(500);
  Timer3 = new TTimer(this);
  Timer3->SetInterval(3000);
  Timer3->SetEnabled(false);
  Timer4 = new TTimer(this);
  // The only timer that is given no interval here.
  Timer4->SetEnabled(false);
  Timer5 = new TTimer(this);
  Timer5->SetInterval(3000);
  Timer5->SetEnabled(false);
  Timer6 = new TTimer(this);
  Timer6->SetInterval(100);
  Timer6->SetEnabled(false);
  Timer7 = new TTimer(this);
  Timer7->SetInterval(4000);
  Timer7->SetEnabled(false);

  OpenDialog1 = new TOpenDialog(this);
  // Captions and patterns alternate, separated by "|". FilterIndex counts these pairs from 1, so 1
  // selects "Media Files"; a pair inserted in front would change the default.
  OpenDialog1->Filter =
      "Media Files|*.AVI;*.MPG;*.MPEG;*.ASF;*.WMV;*.MP3;*.WAV;*.WMA;*.OGG;*.OGM;*.DIVX;*.MKV|"
      "All Files|*.*|AVI Files|*.AVI|ASF Files|*.ASF|WMV Files|*.WMV|"
      "Audio Files|*.MP3;*.WAV;*.OGG;*.CDA;";
  OpenDialog1->FilterIndex = 1;
  OpenDialog1->Options = ofAllowMultiSelect;

  // The form is passed as the graph's owner, while the filters and the writer belong to unique_ptr
  // members. None of them is put into the graph here.
  FilterGraph1 = new dshow::TFilterGraph(this);
  for (auto* filter : {&VideoFilter, &AudioFilter, &Deinterlace, &VideoCodec, &audiocodec,
                       &FileSource, &vobsubfilter})
    *filter = std::make_unique<dshow::TFilter>();
  // The other six filters keep the kind they are constructed with.
  Deinterlace->SetKind(dshow::fkDeinterlace);
  ASFWriter1 = std::make_unique<dshow::TASFWriter>();
}

namespace {

// Each feature file binds its own controls; a new one adds its line here.
constexpr void (TForm1::*kFeatureBindings[])() = {
    &TForm1::BindStartup,        &TForm1::BindWindowModes,    &TForm1::BindSettings,
    &TForm1::BindOpenPlay,       &TForm1::BindLanguage,       &TForm1::BindRenderers,
    &TForm1::BindTransport,      &TForm1::BindUpdateCheck,    &TForm1::BindTvMode,
    &TForm1::BindFmRadio,        &TForm1::BindBroadcast,      &TForm1::BindChannels,
    &TForm1::BindPlaylist,       &TForm1::BindCaptureOptions, &TForm1::BindRecording,
    &TForm1::BindAudioSetup,     &TForm1::BindHotKeys,        &TForm1::BindSubtitles,
    &TForm1::BindColorControls,  &TForm1::BindTimeline,       &TForm1::BindFileProperties,
    &TForm1::BindPlaylistEditor, &TForm1::BindOpenUrl,        &TForm1::BindAutoShutdown,
    &TForm1::BindScheduler,      &TForm1::BindDvd,            &TForm1::BindSettingsExport,
    &TForm1::BindHelpPages,      &TForm1::BindAutorunMaker,
};

}  // namespace

// Runs the binders in table order. On() assigns the event's function instead of adding to it, so
// if two binders set the same event, the later one in the table wins.
void TForm1::bind_events() {
  for (auto bind : kFeatureBindings) (this->*bind)();
}

// The memo is created hidden and lines are only ever appended here, below the two heading lines
// added in build_controls.
void TForm1::Log(const QString& line) { Memo1->Lines().Add(line); }
