// Interface languages: English built into the selector, the others read
// from lang.pak, whose built-in copy is written at start.
#include "app/language.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>
#include <QTabWidget>
#include <variant>

#include "app/code_pages.h"
#include "app/exe_files.h"
#include "app/main_form.h"
#include "app/program.h"
#include "app/scheduler_form.h"
#include "capture/broadcast_options_form.h"
#include "capture/capture_view_form.h"
#include "capture/channel_setup_form.h"
#include "capture/recording_options_form.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/regular_file.h"
#include "platform/vcl/sysutils.h"
#include "platform/win/exe_dir.h"
#include "playback/auto_resume_form.h"
#include "playback/color_control_form.h"
#include "playback/open_url_form.h"
#include "playback/playlist_editor_form.h"

namespace {

using F = TForm1;

// The string's address is a template argument, so the lambda needs no capture and each dialog text
// gets its own accessor that can sit in a constexpr table. The form it is handed is ignored,
// because these texts are globals and not members of the form.
template <QString* Text>
constexpr field::Ref lang() {
  return field::String{[](TForm1&) -> QString& { return *Text; }};
}

// The selector pairs rows with pack lines by position: the first row takes the line after the
// heading, the next row the line after that. A row inserted, removed or moved therefore shifts all
// later texts of existing packs. Rows 62 and 74 have no target and only keep the count right. Rows
// 21 and 71 both set the caption of ShowOSD1; the table is walked in order, so the later text,
// "Time Settings" in English, is the one that stays.
constexpr LanguageLine kLines[] = {
    {1, field::CaptionOf<&F::File1>(), "Sources"},
    {2, field::CaptionOf<&F::File2>(), "File"},
    {3, field::CaptionOf<&F::Open1>(), "Browse..."},
    {4, field::CaptionOf<&F::Url1>(), "Url..."},
    {5, field::CaptionOf<&F::Capture1>(), "TV Mode"},
    {6, field::CaptionOf<&F::Broadcast1>(), "From TV"},
    {7, field::CaptionOf<&F::Exit1>(), "Exit"},
    {8, field::CaptionOf<&F::View1>(), "Settings"},
    {9, field::CaptionOf<&F::Devices>(), "Video Hardware Setup"},
    {10, field::CaptionOf<&F::Devices2>(), "Audio Hardware Setup"},
    {11, field::CaptionOf<&F::Monitor1>(), "Monitor Selection"},
    {12, field::CaptionOf<&F::AspectRatio1>(), "Aspect Ratio"},
    {13, field::CaptionOf<&F::Stretched1>(), "Stretched (4:3)"},
    {14, field::CaptionOf<&F::LetterBox1>(), "Letter Box (16:9)"},
    {15, field::CaptionOf<&F::Crop1>(), "Crop"},
    {16, field::CaptionOf<&F::Renderer1>(), "Renderer"},
    {17, field::CaptionOf<&F::Overlay1>(), "DSWindowEx"},
    {18, field::CaptionOf<&F::VMR1>(), "VMR9"},
    {19, field::CaptionOf<&F::Options1>(), "Options"},
    {20, field::CaptionOf<&F::Repeat1>(), "Repeat"},
    {21, field::CaptionOf<&F::ShowOSD1>(), "OSD Settings"},
    {22, field::CaptionOf<&F::AutoResume1>(), "Auto Resume"},
    {23, field::CaptionOf<&F::AutoShutdown1>(), "Enabled"},
    {24, field::CaptionOf<&F::Help1>(), "Help"},
    {25, field::CaptionOf<&F::Shortcuts1>(), "Shortcuts"},
    {26, field::CaptionOf<&F::FAQ1>(), "Features"},
    {27, field::CaptionOf<&F::Changes1>(), "Changes"},
    {28, field::CaptionOf<&F::About1>(), "About"},
    {29, field::CaptionOf<&F::Language1>(), "Language"},
    {30, field::CaptionOf<&F::CaptureView1>(), "Video Options"},
    {31, field::CaptionOf<&F::BroadcastingOptions1>(), "Broadcasting Options"},
    {32, field::CaptionOf<&F::ChannelSetup1>(), "Channel Setup"},
    {33, field::CaptionOf<&F::ColorControl1>(), "Image Settings"},
    {34, field::CaptionOf<&F::Fullscreen1>(), "Fullscreen"},
    {35, field::CaptionOf<&F::ExitDekstop1>(), "Desktop"},
    {36, field::CaptionOf<&F::togglecapture>(), "Toggle Release"},
    {37, field::CaptionOf<&F::Exit2>(), "Exit"},
    {38, field::CaptionOf<&F::Add1>(), "Add"},
    {39, field::CaptionOf<&F::Clear1>(), "Clear"},
    {40, field::CaptionOf<&F::Label1>(), "Digital Zoom"},
    {41, field::CaptionOf<&F::CheckBox1>(), "Repeat"},
    {42, field::CaptionOf<&F::Label3>(), "Volume"},
    {43, field::CaptionOf<&F::CheckBox2>(), "Auto SD"},
    {44, field::HintOf<&F::SpeedButton1>(), "Play"},
    {45, field::HintOf<&F::SpeedButton2>(), "Pause"},
    {46, field::HintOf<&F::SpeedButton3>(), "Stop"},
    {47, field::HintOf<&F::SpeedButton4>(), "Toggle Fullscreen"},
    {48, field::HintOf<&F::SpeedButton5>(), "Image Settings"},
    {49, field::HintOf<&F::SpeedButton6>(), "Previus Track"},
    {50, field::HintOf<&F::SpeedButton7>(), "Next Track"},
    {51, field::HintOf<&F::SpeedButton8>(), "Open Video File"},
    {52, field::HintOf<&F::SpeedButton9>(), "Broadcast TV"},
    {53, field::HintOf<&F::SpeedButton16>(), "TV Mode"},
    {54, field::HintOf<&F::SpeedButton11>(), "Slow Playback Rate"},
    {55, field::HintOf<&F::SpeedButton12>(), "Fast Playback Rate"},
    {56, field::HintOf<&F::SpeedButton13>(), "Toggle Desktop View"},
    {57, field::HintOf<&F::SpeedButton14>(), "Normal Playback Rate"},
    {58, field::HintOf<&F::CheckBox1>(), "Auto Repeat"},
    {59, field::HintOf<&F::Label2>(), "Auto Repeat"},
    {60, field::HintOf<&F::CheckBox2>(), "Auto Shutdown"},
    {61, field::HintOf<&F::Label4>(), "Auto Shutdown"},
    {62, std::nullopt, nullptr},
    {63, field::HintOf<&F::SpeedButton15>(), "Small Window"},
    {64, field::CaptionOf<&F::restore1>(), "Restore Main Window"},
    {65, field::CaptionOf<&F::StayOnTop1>(), "Stay On Top"},
    {66, field::CaptionOf<&F::Channels1>(), "Channels"},
    {67, field::CaptionOf<&F::RetineModul1>(), "Remember Mode"},
    {68, field::CaptionOf<&F::SilentChannelChange1>(), "Silent Channel Change"},
    {69, field::CaptionOf<&F::CaptureOptions1>(), "Video Options"},
    {70, field::CaptionOf<&F::HideWindow1>(), "Hide Window"},
    {71, field::CaptionOf<&F::ShowOSD1>(), "Time Settings"},
    {72, field::CaptionOf<&F::Elapsed1>(), "Elapsed"},
    {73, field::CaptionOf<&F::Remaining1>(), "Remaining"},
    {74, std::nullopt, nullptr},
    {75, field::CaptionOf<&F::CompactMode1>(), "Compact Mode"},
    {76, field::CaptionOf<&F::arun>(), "Make autorun.inf"},
    {77, lang<&LangColorBrightness>(), "Brightness"},
    {78, lang<&LangColorContrast>(), "Contrast"},
    {79, lang<&LangColorHue>(), "Hue"},
    {80, lang<&LangColorSaturation>(), "Saturation"},
    {81, lang<&LangColorUtilized>(), "Utilized colors"},
    {82, lang<&LangColorReset>(), "Reset to Default"},
    {83, lang<&LangResumeCaption>(), "ZOL Player Auto Resume Playback"},
    {84, lang<&LangResumeQuestion>(), "What do you want to do?"},
    {85, lang<&LangResumeFromLast>(), "Resume playback from last position"},
    {86, lang<&LangResumeFromStart>(), "Start playback from the beginning"},
    {87, lang<&LangResumeOffer>(), "Offer to resume playback in the future"},
    {88, lang<&LangUrlCaption>(), "ZOL Player Open From URL"},
    {89, lang<&LangUrlExample>(), "Example"},
    {90, lang<&LangCapViewCaption>(), "Capture View Options"},
    {91, lang<&LangCapViewResolution>(), "Select desired resolution"},
    {92, lang<&LangCapViewVideoSettings>(), "Video Settings"},
    {93, lang<&LangCapViewChannelSetup>(), "Channel Setup"},
    {94, lang<&LangBcastCaption>(), "Broadcasting Options"},
    {95, lang<&LangBcastPreviewRes>(), "Select resolution for preview"},
    {96, lang<&LangBcastStreamRes>(), "Select resolution for streaming"},
    {97, lang<&LangBcastVideoSettings>(), "Video Settings"},
    {98, lang<&LangBcastVideoBitrate>(), "video bitrate (kbits/sec)"},
    {99, lang<&LangBcastAudioBitrate>(), "audio bitrate (kbits/sec)"},
    {100, lang<&LangBcastTotalBitrate>(), "total bitrate (kbits/sec)"},
    {101, lang<&LangBcastPreview>(), "preview video while broadcasting"},
    {102, lang<&LangBcastSaveCopy>(), "save a copy of the broadcast on hdd"},
    {103, lang<&LangBcastNote>(), "Note: some changes may require to re-engage broadcasting mode"},
    {104, lang<&LangChSetupCaption>(), "ZOL Player Channel Setup"},
    {105, lang<&LangChSetupName>(), "Channel Name"},
    {106, lang<&LangChSetupFrequency>(), "Frequency"},
    {107, lang<&LangChSetupAdd>(), "Add"},
    {108, lang<&LangChSetupRemove>(), "Remove"},
    {109, field::CaptionOf<&F::View2>(), "View"},
    {110, field::CaptionOf<&F::Subtitles1>(), "Subtitles"},
    {111, field::CaptionOf<&F::Subtitles2>(), "Subtitles"},
    {112, field::CaptionOf<&F::HideSubtitle1>(), "Hide Subtitle"},
    {113, field::CaptionOf<&F::HideSubtitle2>(), "Hide Subtitle"},
    {114, field::CaptionOf<&F::BrowseforSubtitle1>(), "Browse For Subtitle ..."},
    {115, field::CaptionOf<&F::BrowseForSubtitle2>(), "Browse For Subtitle ..."},
    {116, field::CaptionOf<&F::FileProprieties1>(), "File Properties"},
    {117, field::CaptionOf<&F::FileProprieties2>(), "File Properties"},
    {118, field::CaptionOf<&F::ools1>(), "Tools"},
    {119, field::CaptionOf<&F::InfoFile1>(), "Info File ..."},
    {120, field::CaptionOf<&F::ChannelSetup2>(), "Channel Setup"},
    {121, field::CaptionOf<&F::ShowSubtitle1>(), "Show Subtitle"},
    {122, field::CaptionOf<&F::ShowSubtitle2>(), "Show Subtitle"},
    {123, lang<&LangChSetupAutoScan>(), "Auto Scan"},
    {124, lang<&LangChSetupRange>(), "Range"},
    {125, lang<&LangChSetupTo>(), "to"},
    {126, lang<&LangChSetupSuffix>(), "Frequency sufix:"},
    {127, lang<&LangChSetupScan>(), "Scan"},
    {128, field::CaptionOf<&F::lastart>(), "Check For New Versions at StartUp"},
    {129, field::CaptionOf<&F::autodownload>(), "Auto Download and Launch New Version"},
    {130, field::CaptionOf<&F::CheckNow1>(), "Check Now"},
    {131, lang<&LangUrlChatClient>(),
     "Launch Parlora client as well (must be placed in the same folder)"},
    {132, lang<&LangChSetupAccurate>(), "More accurate results"},
    {133, field::CaptionOf<&F::Broadcast2>(), "Broadcast"},
    {134, field::CaptionOf<&F::VideoOnDemand>(), "From File"},
    {135, field::CaptionOf<&F::RecordingOptions1>(), "Recording Options"},
    {136, lang<&LangRecSaveTo>(), "Save to"},
    {137, lang<&LangRecBrowse>(), "Browse"},
    {138, lang<&LangRecClose>(), "Close"},
    {139, lang<&LangRecVideoCodec>(), "Select Video Codec"},
    {140, lang<&LangRecConfigure>(), "Configure"},
    {141, lang<&LangRecResolution>(), "Select Resolution"},
    {142, lang<&LangRecColorFormat>(), "Select Color Format"},
    {143, lang<&LangRecPreview>(), "Preview while recording"},
    {144, lang<&LangRecAudioCodec>(), "Select Audio Codec"},
    {145, lang<&LangRecAudioFormat>(), "Select Audio Format"},
    {146, lang<&LangRecTabFile>(), "File"},
    {147, lang<&LangRecTabVideo>(), "Video"},
    {148, lang<&LangRecTabAudio>(), "Audio"},
    {149, field::CaptionOf<&F::fs>(), "Show Brindlewave Logo"},
    {150, field::CaptionOf<&F::AutoShutdown2>(), "Auto Shutdown"},
    {151, field::CaptionOf<&F::Radio1>(), "FM Mode"},
    {152, field::CaptionOf<&F::FromFM1>(), "From FM"},
    {153, field::CaptionOf<&F::ExportZOLPlayerSettings1>(), "Export ZOL Player Settings"},
    {154, field::CaptionOf<&F::ImportZOLPlayerSettings1>(), "Import ZOL Player Settings"},
    {155, lang<&LangPlaylistAdd>(), "Add"},
    {156, lang<&LangPlaylistRemove>(), "Remove"},
    {157, lang<&LangPlaylistAddNew>(), "Add New Entry"},
    {158, lang<&LangPlaylistSort>(), "Sort"},
    {159, lang<&LangPlaylistClear>(), "Clear"},
    {160, lang<&LangPlaylistOK>(), "OK"},
    {161, lang<&LangPlaylistCancel>(), "Cancel"},
    {162, lang<&LangPlaylistSave>(), "Save"},
    {163, lang<&LangPlaylistLoad>(), "Load"},
    {164, lang<&LangPlaylistBrowse>(), "Browse"},
    {165, lang<&LangPlaylistFilename>(), "Filename"},
    {166, lang<&LangPlaylistCaption>(), "ZOL Player Playlist Editor"},
    {167, field::HintOf<&F::SpeedButton10>(), "FM Mode"},
    {168, field::CaptionOf<&F::RememberWindowPosition1>(), "Remember Window Position"},
    {169, field::CaptionOf<&F::Scheduler1>(), "Scheduler"},
    {170, field::CaptionOf<&F::RecallChannel1>(), "Recall Channel"},
    {171, field::CaptionOf<&F::Stations1>(), "FM Stations"},
    {172, field::CaptionOf<&F::imeline1>(), "Timeline"},
    {173, field::CaptionOf<&F::ShowMainWindow1>(), "Restore Main Window"},
    {174, lang<&LangSchedTasks>(), "Scheduled Tasks"},
    {175, lang<&LangSchedAdd>(), "Add"},
    {176, lang<&LangSchedRemove>(), "Remove"},
    {177, lang<&LangSchedEdit>(), "Add / Edit Tasks"},
    {178, lang<&LangSchedDateTime>(), "Select date and time"},
    {179, lang<&LangSchedAction>(), "What do you want to do?"},
    {180, lang<&LangSchedClose>(), "Close"},
    {181, field::HintOf<&F::SoundLevel>(), "Clip Sound Volume"},
    {182, field::HintOf<&F::SoundLevel2>(), "Hardware Sound Volume"},
    {183, field::HintOf<&F::TrackBar1>(), "Digital Zoom"},
    {184, lang<&LangChSetupManualScan>(), "Manual Scan"},
    {185, lang<&LangChSetupFineTuning>(), "Fine Tuning"},
};
// This catches a row dropped or added by accident, but not one that is misnumbered or out of
// order; that must be checked by hand, as the numbers decide where "[END]" starts to count.
static_assert(std::size(kLines) == 185);

// A pack is a few kilobytes; a file far larger is not read as one.
constexpr qint64 kMaxPackSize = 4 * 1024 * 1024;
// Language menu items one pack may add.
constexpr int kMaxLanguages = 200;

// Returns a table for the upper half of a code page only: the caller indexes it with the byte
// minus 0x80. The language is recognised by its English name, as it stands in the pack's own list.
const char16_t* code_page(const QString& language) {
  static const char* const cyrillic[] = {"russian",   "ukrainian", "belarusian",
                                         "bulgarian", "serbian",   "macedonian"};
  static const char* const central[] = {"romanian", "polish",    "czech",   "slovak",  "hungarian",
                                        "croatian", "slovenian", "bosnian", "albanian"};
  // Case and outer blanks do not matter, but the rest must match whole: " Russian" finds the
  // Cyrillic table, while "Russian (new)" falls through to the last return.
  const QString name = language.trimmed().toLower();
  for (const char* n : cyrillic)
    if (name == QLatin1String(n)) return kCp1251High;
  for (const char* n : central)
    if (name == QLatin1String(n)) return kCp1250High;
  // An empty name also ends here. The menu captions and the section headings are decoded with an
  // empty name, so both go through this same table and can be compared with each other.
  return kCp1252High;
}

// The lines of a pack, without their line ends (CR LF, or LF alone).
QList<QByteArray> pack_lines(const QByteArray& bytes) {
  // Splitting "a\r\nb\r\n" at the line feeds gives "a\r", "b\r" and an empty piece after the last
  // one. That piece is no line and is dropped, and the carriage returns go next, which leaves "a"
  // and "b". Empty lines further up stay in the list, since the place of a line decides which text
  // it is. Empty input gives an empty list.
  QList<QByteArray> lines = bytes.split('\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  for (QByteArray& line : lines)
    if (line.endsWith('\r')) line.chop(1);
  return lines;
}

// The whole pack, or nothing when it is not there. A pack that is there but
// cannot be read raises the platform's input/output error.
std::optional<QByteArray> read_pack(const QString& path) {
  // exists() follows links and is false for a link whose target is gone. The second test sends
  // such a link on to the read, so that it is not taken for a missing pack at this point.
  if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink()) return std::nullopt;
  // Never waits on a FIFO or device in the pack's place.
  vcl::RegularFileRead read = vcl::ReadRegularFile(path, kMaxPackSize);
  // The file can disappear between the check above and the read; that still counts as no pack and
  // raises nothing.
  if (read.status == vcl::RegularFileStatus::Missing) return std::nullopt;
  if (!read.Ok()) throw vcl::EFOpenError(path, vcl::RegularFileStatusText(read.status));
  return std::move(read.data);
}

// Whether the section whose line 1 is `first` ends inside the file: at an
// "[END]" from line 132 on, or with its line 185, before it runs into the
// heading of a language the header names. A section that does not is not
// applied: its missing lines would blank the menus.
bool section_is_whole(const QList<QByteArray>& lines, qsizetype first) {
  QSet<QByteArray> headings;
  for (const QByteArray& line : lines) {
    if (line.startsWith('#')) break;
    if (!line.isEmpty()) headings.insert("#" + line);
  }
  for (const LanguageLine& line : kLines) {
    const qsizetype at = first + line.line - 1;
    if (at >= lines.size() || headings.contains(lines[at])) return false;
    if (line.line >= kFirstEndableLine && lines[at] == "[END]") return true;
  }
  return true;
}

// Writes one text to wherever its row points: a caption, a hint or a dialog string. Captions and
// hints change on the form at once, whereas a dialog string is only stored and reaches its control
// through CopyDialogTexts.
void give(TForm1& form, const LanguageLine& line, const QString& text) {
  // Rows that only hold a place in the numbering end here. The dereference in the visit below
  // relies on this check.
  if (!line.target) return;
  std::visit(field::Overloaded{
                 [&](const field::Caption& c) { c.set(form, text); },
                 [&](const field::Hint& h) { h.set(form, text); },
                 [&](const field::String& s) { s.ref(form) = text; },
                 [](const auto&) {},
             },
             *line.target);
}

// Every text of the built-in English, and the few texts only English sets.
void show_english(TForm1& form) {
  for (const LanguageLine& line : kLines)
    if (line.english) give(form, line, QString::fromUtf8(line.english));
  form.English1->SetCaption("English");
  form.Label3->SetHint("Use the slider on the left to adjust the volume");
  form.Label1->SetHint("Use the slider on the left to digitally zoom");
}

// A control's text: a group's title, a button's or a label's text, the label
// of a labelled edit.
void put(QWidget* control, const QString& text) {
  // A control that does not exist is skipped, and one that is none of the four kinds below keeps
  // its text without an error.
  if (!control) return;
  if (auto* edit = dynamic_cast<vcl::TLabeledEdit*>(control))
    edit->SetLabelCaption(text);
  else if (auto* box = dynamic_cast<QGroupBox*>(control))
    box->setTitle(text);
  else if (auto* button = dynamic_cast<QAbstractButton*>(control))
    button->setText(text);
  else if (auto* label = dynamic_cast<QLabel*>(control))
    label->setText(text);
}

void put_tab(QTabWidget* tabs, QWidget* page, const QString& text) {
  // The title belongs to the tab widget and not to the page, so the page is looked up first.
  // indexOf gives -1 for a page that is not in the widget, and then nothing is set.
  if (tabs && tabs->indexOf(page) >= 0) tabs->setTabText(tabs->indexOf(page), text);
}

}  // namespace

// The table has static storage, so the span stays valid for the whole run of the program.
std::span<const LanguageLine> LanguageLines() { return kLines; }

// The encoding is settled anew for each line, so one pack may hold sections in different
// encodings. Plain ASCII is tried first, then strict UTF-8, and the language's code page last,
// because that step accepts any byte and could not reveal a wrong guess.
QString DecodePackLine(const QByteArray& line, const QString& language) {
  bool ascii = true;
  // Plain char may be signed, in which case bytes from 0x80 up are negative; without the cast the
  // comparison would miss them and the line would pass for ASCII.
  for (char c : line)
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
  if (ascii) return QString::fromLatin1(line);
  // Stateless makes a sequence cut off at the end of the line an error. Otherwise the decoder
  // would wait for more input, and such a line could be taken for valid UTF-8.
  auto utf8 = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // The decoder hands back a lazy object, and the conversion runs when it is stored in a QString.
  // With auto here, hasError() would be asked before anything had been decoded.
  QString text = utf8(line);
  if (!utf8.hasError()) return text;
  const char16_t* high = code_page(language);
  // The failed attempt has left replacement characters in the text, so it is emptied before the
  // bytes are gone through again. Each byte gives exactly one character, hence the size reserved.
  text.clear();
  text.reserve(line.size());
  for (char c : line) {
    const auto b = static_cast<unsigned char>(c);
    // For example, the bytes CF F3 F1 EA are not valid UTF-8, as F3 cannot follow CF. With
    // "Russian", CF looks up entry 0x4F and the four bytes read "Пуск"; with a language from
    // neither list they would read "Ïóñê".
    text += b < 0x80 ? QChar(b) : QChar(high[b - 0x80]);
  }
  return text;
}

// Reads the same resource that WriteLanguagePack saves to disk. A resource that cannot be opened
// gives an empty array here, where SaveResourceToFile raises an error.
QByteArray BuiltInLanguagePack() {
  QFile resource(":/EXEFILE/LANGPAK");
  return resource.open(QIODevice::ReadOnly) ? resource.readAll() : QByteArray();
}

// The type and the name become the resource path, so "EXEFILE" and "LANGPAK" open
// ":/EXEFILE/LANGPAK".
bool SaveResourceToFile(const QString& type, const QString& name, const QString& file_name) {
  QFile resource(":/" + type + "/" + name);
  if (!resource.open(QIODevice::ReadOnly))
    throw vcl::EFOpenError(type + "/" + name, "no such resource");
  const QByteArray bytes = resource.readAll();
  // QSaveFile writes to a temporary file and puts it in place of the target only in commit(). If
  // an error is thrown before that, its destructor drops the temporary file and an existing target
  // keeps its old content.
  QSaveFile file(file_name);
  if (!file.open(QIODevice::WriteOnly)) throw vcl::EWriteError(file_name, file.errorString());
  // The order matters: a short write ends the test before commit() is called, so a partly written
  // file does not replace the target.
  if (file.write(bytes) != bytes.size() || !file.commit())
    throw vcl::EWriteError(file_name, file.errorString());
  return true;
}

// Touches only the rows that point to dialog strings; the captions and hints of the main window
// stay as they are. The form is passed on because the accessor's signature asks for it.
void ResetDialogTexts(TForm1& form) {
  for (const LanguageLine& line : kLines)
    if (line.target && std::holds_alternative<field::String>(*line.target))
      std::get<field::String>(*line.target).ref(form) = QString::fromUtf8(line.english);
}

// Finds the dialog by comparing the pointer with the global form variables, so a new dialog needs
// a branch here as well as its strings and table rows. Controls are overwritten on each call, so a
// text set elsewhere on one of these controls lasts only until the next call.
void CopyDialogTexts(QWidget* form) {
  // This guards more than the argument: a null form would compare equal to the first global form
  // that has not been created, and the branch would then go through that null pointer.
  if (!form) return;
  if (form == ColorControlForm) {
    put(ColorControlForm->Label1, LangColorBrightness);
    put(ColorControlForm->Label2, LangColorContrast);
    put(ColorControlForm->Label3, LangColorHue);
    put(ColorControlForm->Label4, LangColorSaturation);
    put(ColorControlForm->CheckBox1, LangColorUtilized);
    put(ColorControlForm->SpeedButton1, LangColorReset);
  } else if (form == Form8) {
    Form8->SetCaption(LangBcastCaption);
    put(Form8->RadioGroup1, LangBcastPreviewRes);
    put(Form8->RadioGroup2, LangBcastStreamRes);
    put(Form8->Button2, LangBcastVideoSettings);
    put(Form8->LabeledEdit1, LangBcastVideoBitrate);
    put(Form8->LabeledEdit2, LangBcastAudioBitrate);
    put(Form8->LabeledEdit3, LangBcastTotalBitrate);
    put(Form8->CheckBox1, LangBcastPreview);
    put(Form8->CheckBox2, LangBcastSaveCopy);
    put(Form8->Label1, LangBcastNote);
  } else if (form == Form10) {
    Form10->SetCaption(LangResumeCaption);
    put(Form10->GroupBox1, LangResumeQuestion);
    put(Form10->RadioButton1, LangResumeFromLast);
    put(Form10->RadioButton2, LangResumeFromStart);
    put(Form10->CheckBox1, LangResumeOffer);
  } else if (form == Form6) {
    Form6->SetCaption(LangCapViewCaption);
    put(Form6->RadioGroup1, LangCapViewResolution);
    put(Form6->Button2, LangCapViewVideoSettings);
    put(Form6->Button6, LangCapViewChannelSetup);
  } else if (form == Form9) {
    Form9->SetCaption(LangChSetupCaption);
    put(Form9->LabeledEdit1, LangChSetupName);
    put(Form9->LabeledEdit2, LangChSetupFrequency);
    put(Form9->Button1, LangChSetupAdd);
    put(Form9->Button4, LangChSetupRemove);
    put(Form9->GroupBox1, LangChSetupAutoScan);
    put(Form9->Label1, LangChSetupRange);
    put(Form9->Label2, LangChSetupTo);
    put(Form9->Label3, LangChSetupSuffix);
    put(Form9->Button6, LangChSetupScan);
    if (!LangChSetupAccurate.isEmpty()) put(Form9->CheckBox2, LangChSetupAccurate);
    put(Form9->Label4, LangChSetupManualScan);
    put(Form9->Label5, LangChSetupFineTuning);
  } else if (form == Form13) {
    put(Form13->GroupBox2, LangRecSaveTo);
    put(Form13->Button4, LangRecBrowse);
    put(Form13->Button3, LangRecClose);
    put(Form13->GroupBox1, LangRecVideoCodec);
    put(Form13->Button1, LangRecConfigure);
    put(Form13->GroupBox4, LangRecResolution);
    put(Form13->GroupBox6, LangRecColorFormat);
    put(Form13->CheckBox1, LangRecPreview);
    put(Form13->GroupBox3, LangRecAudioCodec);
    put(Form13->GroupBox5, LangRecAudioFormat);
    // Page titles go through put_tab, since put would look for a text on the page itself.
    put_tab(Form13->PageControl1, Form13->TabSheet1, LangRecTabFile);
    put_tab(Form13->PageControl1, Form13->TabSheet2, LangRecTabVideo);
    put_tab(Form13->PageControl1, Form13->TabSheet3, LangRecTabAudio);
  } else if (form == Form4) {
    Form4->SetCaption(LangUrlCaption);
    put(Form4->GroupBox1, LangUrlExample);
    put(Form4->CheckBox1, LangUrlChatClient);
  } else if (form == Form16) {
    Form16->SetCaption(LangPlaylistCaption);
    put(Form16->Button1, LangPlaylistAdd);
    put(Form16->Button4, LangPlaylistRemove);
    put(Form16->Button8, LangPlaylistAddNew);
    put(Form16->Button7, LangPlaylistSort);
    put(Form16->Button10, LangPlaylistClear);
    put(Form16->Button3, LangPlaylistOK);
    put(Form16->Button5, LangPlaylistCancel);
    put(Form16->Button2, LangPlaylistSave);
    put(Form16->Button6, LangPlaylistLoad);
    put(Form16->Button9, LangPlaylistBrowse);
    put(Form16->LabeledEdit1, LangPlaylistFilename);
  } else if (form == Form17) {
    put(Form17->GroupBox1, LangSchedTasks);
    put(Form17->Button1, LangSchedAdd);
    put(Form17->Button2, LangSchedRemove);
    put(Form17->GroupBox2, LangSchedEdit);
    put(Form17->GroupBox3, LangSchedDateTime);
    put(Form17->RadioGroup1, LangSchedAction);
    put(Form17->Button5, LangSchedClose);
  }
}

// Connects the language code to the form. Only the fixed English item is bound here; the items for
// the pack's languages get their handlers in BuildLanguageMenu.
void TForm1::BindLanguage() {
  On(English1->OnClick, &TForm1::English1Click);
  // A dialog shown before any language was chosen, or after a choice that
  // failed, shows English rather than nothing.
  ResetDialogTexts(*this);
  // The hook captures nothing and reads the global strings at the moment a form is shown. A
  // language change thus needs no list of open dialogs, but a dialog already on screen keeps its
  // old texts until it is shown again.
  vcl::TForm::SetShowHook([](vcl::TForm* form) { CopyDialogTexts(form); });
}

// Passes the sender on, because the selector takes the language from the caption of the clicked
// item.
void TForm1::English1Click(TObject* Sender) { languageselector(Sender); }

// Writes the pack only if all the conditions hold: no first program argument, no autorun file
// beside the program, no pack yet, and the menu option checked. A pack that is already there is
// left as it is, with whatever changes it holds.
void TForm1::WriteLanguagePack() {
  if (!ProgramArgument(1).isEmpty()) return;
  if (QFileInfo::exists(win::ExeDir() + kAutorunFile)) return;
  const QString pack = ExeFileToRead(kLanguagePackFile);
  // A link with a missing target counts as a pack too, so it is not written over.
  if (QFileInfo::exists(pack) || QFileInfo(pack).isSymLink()) return;
  if (!Uselangpak1->Checked()) return;
  try {
    SaveResourceToFile("EXEFILE", "LANGPAK", ExeFileToWrite(kLanguagePackFile));
  } catch (const vcl::Exception& e) {
    // The program runs on in English.
    Log(QString("lang.pak could not be written: %1").arg(QString::fromUtf8(e.what())));
  }
}

// Adds one item per name from the top of the pack, up to the first line that starts with '#'. A
// pack that starts "German", "French", "#German" gives two items. Nothing here removes earlier
// items, so a second call would list the languages twice.
void TForm1::BuildLanguageMenu() {
  if (!Uselangpak1->Checked()) return;
  std::optional<QByteArray> bytes;
  try {
    bytes = read_pack(ExeFileToRead(kLanguagePackFile));
  } catch (const vcl::Exception& e) {
    Log(QString("lang.pak could not be read: %1").arg(QString::fromUtf8(e.what())));
    return;
  }
  // Without a pack the menu simply gets no further items.
  if (!bytes) return;
  int added = 0;
  for (const QByteArray& line : pack_lines(*bytes)) {
    // The first section heading ends the list of names; what follows are texts. This must come
    // before the limit check below, which only skips lines and does not leave the loop.
    if (line.startsWith('#')) break;
    // An empty header line names no language.
    if (line.isEmpty() || added == kMaxLanguages) continue;
    // The name is decoded with an empty language, just as languageselector decodes the headings.
    // Were the two to differ, a name with accented letters would no longer find its section.
    auto* item = new vcl::TMenuItem(this, DecodePackLine(line, QString()));
    item->OnClick = [this](TObject* s) { languageselector(s); };
    Language1->Add(item);
    ++added;
  }
}

void TForm1::languageselector(TObject* Sender) {
  auto* item = dynamic_cast<vcl::TMenuItem*>(Sender);
  const QString name = item ? item->Caption() : LanguageName;
  if (name == "English") {
    show_english(*this);
    LanguageName = "English";
    return;
  }
  std::optional<QByteArray> bytes;
  try {
    bytes = read_pack(ExeFileToRead(kLanguagePackFile));
  } catch (const vcl::Exception& e) {
    // At start the program goes on in the texts it has; a menu choice shows the error.
    if (Sender) throw;
    Log(QString("lang.pak could not be read: %1").arg(QString::fromUtf8(e.what())));
    return;
  }
  if (!bytes) return;
  const QList<QByteArray> lines = pack_lines(*bytes);
  const QString heading = "#" + name;
  qsizetype at = 0;
  while (at < lines.size() && DecodePackLine(lines[at], QString()) != heading) ++at;
  if (at == lines.size()) return;
  ++at;
  if (!section_is_whole(lines, at)) {
    const QString why = QString("The language %1 of %2 ends before its last line")
                            .arg(name, ExeFileToRead(kLanguagePackFile));
    // A menu choice keeps the texts shown and says why. At start the window
    // shows English; the language stays chosen for when the pack is mended.
    if (Sender) throw vcl::EInOutError(why + "; it is not applied.");
    Log(why + "; English is shown.");
    show_english(*this);
    return;
  }
  for (const LanguageLine& line : kLines) {
    const QByteArray text = at < lines.size() ? lines[at] : QByteArray();
    ++at;
    if (line.line >= kFirstEndableLine && text == "[END]") break;
    give(*this, line, DecodePackLine(text, name));
    if (line.line == kFirstEndableLine - 1) LanguageName = name;
  }
}
