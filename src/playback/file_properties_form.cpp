/*
 * Shows the technical details of a media file in read-only boxes and the live frame rate of the
 * renderer, and offers a second tab for data about the movie. Details come from GetMediaDetails
 * into the shared Details record, which fill_boxes copies into the boxes, either for the playing
 * file when the window is shown on request or for one picked with Browse. While the window shows
 * the playing file, a timer refreshes the frame rate, and hiding the window stops it. The main
 * window, reached through Form1, supplies the current file and receives the same details as
 * on-screen text. The look-up itself plugs in through two function hooks and leaves its results in
 * the movie tab's fields, where the on-screen text picks them up.
 */
#include "playback/file_properties_form.h"

#include <QFont>
#include <QTabWidget>

#include "app/main_form.h"
#include "platform/dshow/filtergraph.h"
#include "platform/dshow/media_det.h"
#include "platform/dshow/qual_prop.h"
#include "platform/dshow/videowindow.h"

using namespace vcl;

// Null until the form is created elsewhere, so code that may run earlier, such as PlayFile, tests
// it first.
TForm5* Form5 = nullptr;

namespace {

constexpr int kClientWidth = 379;
constexpr int kClientHeight = 522;
// Longest path, in characters, that the File Name box shows whole for a browsed file.
constexpr int kBrowsedNameLength = 38;

constexpr const char* kMediaFilter =
    "Media Files|*.AVI;*.MPG;*.MPEG;*.ASF;*.WMV;*.MP3;*.WAV;*.WMA;*.OGG;*.OGM;*.DIVX;*.MKV|"
    "All Files|*.*|AVI Files|*.AVI|ASF Files|*.ASF|WMV Files|*.WMV|"
    "Audio Files|*.MP3;*.WAV;*.OGG;";

// A right-aligned bold label and its read-only box on one row.
TEdit* add_row(QWidget* page, int top, const char* caption, TLabel** label_out = nullptr) {
  // The page is the parent of both widgets and deletes them, so the returned pointers must not be
  // deleted.
  auto* label = new TLabel(page);
  label->SetCaption(caption);
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label->SetBounds(8, top, 140, 21);
  auto* box = new TEdit(page);
  box->setReadOnly(true);
  box->SetBounds(156, top, 200, 21);
  // Handed out just for rows that are shown and hidden at run time, where the caption must go
  // together with its box.
  if (label_out) *label_out = label;
  return box;
}

TLabel* add_heading(QWidget* page, int top, const char* caption) {
  auto* heading = new TLabel(page);
  heading->SetCaption(caption);
  QFont bold = heading->font();
  bold.setBold(true);
  bold.setUnderline(true);
  heading->setFont(bold);
  heading->SetBounds(8, top, 340, 18);
  return heading;
}

}  // namespace

TForm5::TForm5() : qual_prop_(std::make_unique<dshow::IQualProp>()) {
  setObjectName("Form5");
  SetCaption("ZOL Player File Properties");
  SetBorderStyle(vcl::bsSingle);
  SetBorderIcons(vcl::biSystemMenu);
  SetFormStyle(vcl::fsStayOnTop);
  resize(kClientWidth, kClientHeight);

  PageControl1 = new QTabWidget(this);
  PageControl1->setGeometry(0, 0, kClientWidth, kClientHeight);
  TabSheet1 = new QWidget;
  TabSheet2 = new QWidget;
  PageControl1->addTab(TabSheet1, "File Information");
  PageControl1->addTab(TabSheet2, "Movie Information");

  QWidget* p = TabSheet1;
  add_heading(p, 6, "Video Information");
  int top = 28;
  const int step = 25;
  Edit1 = add_row(p, top, "File Name :");
  // The offset advances before the row is placed, so the order of these statements is the layout.
  // Rows stand at 28, 53, 78 and so on, down to 253 for the frame rate; a row inserted here moves
  // everything below it.
  Edit2 = add_row(p, top += step, "Media Major Type :");
  Edit3 = add_row(p, top += step, "Media Sub Type :");
  Edit4 = add_row(p, top += step, "Duration :");
  Edit5 = add_row(p, top += step, "FourCC :");
  Edit6 = add_row(p, top += step, "Width :");
  Edit7 = add_row(p, top += step, "Height :");
  Edit8 = add_row(p, top += step, "Bit Depth :");
  Edit9 = add_row(p, top += step, "Compressor :");
  Edit14 = add_row(p, top += step, "FPS :", &Label14);
  add_heading(p, top += step + 6, "Audio Information");
  Edit23 = add_row(p, top += 22, "Media Major Type :");
  Edit24 = add_row(p, top += step, "Media Sub Type :");
  Edit10 = add_row(p, top += step, "Audio Format :");
  Edit11 = add_row(p, top += step, "Sample Rate :");
  Edit13 = add_row(p, top += step, "Channels :");
  // The bit rate sits hidden where the channels are.
  Edit12 = add_row(p, top, "Bitrate :", &Label12);
  Label12->SetVisible(false);
  Edit12->SetVisible(false);
  // The frame rate has meaning for the playing file alone, so FormShow reveals this row and
  // FormClose hides it.
  Label14->SetVisible(false);
  Edit14->SetVisible(false);

  // OK and Browse share one place, Browse in front.
  Button1 = new TButton(p);
  Button1->SetCaption("OK");
  Button1->SetBounds(148, top + 36, 80, 25);
  Button2 = new TButton(p);
  Button2->SetCaption("Browse");
  Button2->SetBounds(148, top + 36, 80, 25);
  Button2->raise();

  QWidget* m = TabSheet2;
  Edit15 = new TEdit(m);
  // Room for "Querry " and the site's name.
  Edit15->SetBounds(8, 10, 226, 21);
  Button5 = new TButton(m);
  Button5->SetCaption("Search");
  Button5->SetBounds(242, 8, 114, 25);
  Edit16 = add_row(m, 44, "Year :");
  Edit17 = add_row(m, 69, "Country :");
  Edit18 = add_row(m, 94, "Genre :");
  Edit19 = add_row(m, 119, "Rating :");
  auto* plot = add_heading(m, 148, "Plot Outline");
  // Replaces the bold, underlined heading font with the plain one of the boxes.
  plot->setFont(Edit16->font());
  Memo3 = new TMemo(m);
  Memo3->SetBounds(8, 168, 348, 90);
  auto* cast = add_heading(m, 264, "Cast");
  cast->setFont(Edit16->font());
  Memo1 = new TMemo(m);
  Memo1->SetBounds(8, 284, 348, 110);
  CheckBox2 = new TCheckBox(m);
  CheckBox2->SetCaption("Automatic look-up when a video file is opened");
  CheckBox2->SetBounds(8, 402, 348, 21);
  StatusBar1 = new TStatusBar(m, 1);
  StatusBar1->SetBounds(0, 460, kClientWidth - 6, 20);
  Memo2 = new TMemo(m);
  Memo2->SetVisible(false);

  OpenDialog1 = new TOpenDialog(this);
  OpenDialog1->Filter = kMediaFilter;
  OpenDialog1->Options = ofAllowMultiSelect;
  Timer1 = new TTimer(this);
  Timer1->SetInterval(1000);
  // Starts idle; it runs from FormShow until FormClose.
  Timer1->SetEnabled(false);

  // There is no handler for closing among these: hideEvent calls FormClose.
  OnShow = [this](TObject* sender) { FormShow(sender); };
  Button1->OnClick = [this](TObject* sender) { Button1Click(sender); };
  Button2->OnClick = [this](TObject* sender) { Button2Click(sender); };
  Button5->OnClick = [this](TObject* sender) { Button5Click(sender); };
  Timer1->OnTimer = [this](TObject* sender) { Timer1Timer(sender); };
}

// Defined here and not in the header, because the unique_ptr needs the complete IQualProp to
// delete it and the header merely declares that class.
TForm5::~TForm5() = default;

void TForm5::FormCreate(TObject*) {
  if (Form1) CheckBox2->SetChecked(Form1->AutoTitleQuery);
}

// Matches at any position, not just at the end, and in pure lower or upper case: "Film.avi" gives
// "Film" and "a.mpg.old" gives "a.old", while "Film.Avi" stays. The second loop bound is needed
// because the text shrinks as pieces are removed.
QString TForm5::TitleFromName(const QString& name) {
  QString text = name;
  const int length = text.size();
  for (int i = 0; i < length && i < text.size(); ++i) {
    const QString four = text.mid(i, 4);
    if (four == ".avi" || four == ".AVI" || four == ".mpg" || four == ".MPG") text.remove(i, 4);
  }
  return text;
}

void TForm5::FormShow(TObject*) {
  if (Form1) CenterOn(Form1);
  // Refreshed at every showing, whether or not the file's details were asked for.
  Edit15->SetText(TitleFromName(Form1 ? Form1->StatusBar1->Panels(0).Text() : QString()));
  if (!Form1 || !Form1->PropertiesRequested) return;
  Details = GetMediaDetails(Form1->CurrentFile);
  // The request is used up even when the details could not be read, so a later showing does not
  // try the same file again. Without a request the boxes keep their contents.
  Form1->PropertiesRequested = false;
  if (Details.videoMajorType == kDetailsError || Details.videoMajorType == kFileNotFound) return;
  // The duration comes from the main window's status bar here, while Browse takes it from the
  // record, since a browsed file is not playing.
  fill_boxes(Form1->CurrentFile, Form1->StatusBar1->Panels(2).Text());
  Label14->SetVisible(true);
  Edit14->SetVisible(true);
  Timer1->SetEnabled(true);
  if (Form1->OverlayActive()) qual_prop_->Watch(Form1->DSVideoWindowEx1);
}

void TForm5::fill_boxes(const QString& file_text, const QString& duration_text) {
  const EnumVid& d = Details;
  Edit1->SetText(file_text);
  Edit2->SetText(d.videoMajorType);
  Edit3->SetText(d.videoSubType);
  Edit4->SetText(duration_text);
  Edit5->SetText(d.fourCC);
  Edit6->SetText(d.width);
  Edit7->SetText(d.height);
  Edit8->SetText(d.bitDepth);
  Edit9->SetText(d.compressor);
  Edit23->SetText(d.audioMajorType);
  Edit24->SetText(d.audioSubType);
  Edit10->SetText(d.audioFormat);
  Edit11->SetText(d.sampleRate);
  Edit12->SetText(d.bitRate);
  Edit13->SetText(d.channels);
}

void TForm5::Button1Click(TObject*) { Close(); }

// Cancelling or an unreadable file leaves the boxes as they were. Several files may be selected,
// and the first of them is used.
void TForm5::Button2Click(TObject*) {
  if (!OpenDialog1->Execute() || OpenDialog1->Files.isEmpty()) return;
  const QString path = OpenDialog1->Files.first();
  Details = GetMediaDetails(path);
  if (Details.videoMajorType == kDetailsError || Details.videoMajorType == kFileNotFound) return;
  // Keeps the end of a long path, where the file name is: of 50 characters the first 12 are
  // dropped.
  fill_boxes(path.size() > kBrowsedNameLength ? path.right(kBrowsedNameLength) : path,
             Details.duration);
}

void TForm5::Button5Click(TObject* Sender) {
  if (MovieSearch) MovieSearch(Sender);
}

// Undoes what FormShow switched on and detaches the frame rate reader from the renderer. Each step
// may be repeated without further effect.
void TForm5::FormClose(TObject*) {
  Timer1->SetEnabled(false);
  Label14->SetVisible(false);
  Edit14->SetVisible(false);
  qual_prop_->Watch(nullptr);
}

// Closing the window hides it too, so the timer and the renderer watch end here however the window
// disappears.
void TForm5::hideEvent(QHideEvent* e) {
  TForm::hideEvent(e);
  FormClose(this);
}

int TForm5::GetRendererFrameRate() {
  // Only the overlay renderer reports its rate; the VMR9 window has no
  // quality interface here.
  if (!Form1 || !Form1->OverlayActive()) return 0;
  dshow::TVideoRenderer* overlay = Form1->DSVideoWindowEx1;
  // The renderer must belong to the main window's own graph; otherwise its rate would say nothing
  // about the playing file.
  if (!overlay || overlay->FilterGraph() != Form1->FilterGraph1) return 0;
  qual_prop_->Watch(overlay);
  int rate = 0;
  // A failed reading and a rate that is not positive both come back as 0, so FrameRateText
  // receives no negative number.
  if (!qual_prop_->get_AvgFrameRate(&rate) || rate <= 0) return 0;
  return rate;
}

QString TForm5::FrameRateText(int hundredths) {
  const QString digits = QString::number(hundredths);
  // Below three digits nothing is left for the whole part. From 100 upwards the last two digits
  // are the fraction, so 100 gives "1.00".
  if (digits.size() < 3) return '.' + digits;
  return digits.left(digits.size() - 2) + '.' + digits.right(2);
}

void TForm5::Timer1Timer(TObject*) { Edit14->SetText(FrameRateText(GetRendererFrameRate())); }

// Form1 must exist, as it is used without a test. The look-up is started first, then the file's
// details are added, and last either the movie data or the look-up's status.
void TForm5::ShowInfoMemo() {
  if (AutoTitleLookup && CheckBox2->Checked()) {
    // The hook takes no argument, so the title is put into the search box before it is called.
    Edit15->SetText(TitleFromName(Form1->StatusBar1->Panels(0).Text()));
    AutoTitleLookup();
  }
  Details = GetMediaDetails(Form1->CurrentFile);
  const EnumVid& d = Details;
  if (d.videoMajorType == kDetailsError || d.videoMajorType == kFileNotFound) return;
  TStrings& memo = Form1->Memo2->Lines();
  memo.Add("Video Compressor: " + d.compressor);
  memo.Add("FourCC: " + d.fourCC);
  memo.Add("Resolution: " + d.width + " x " + d.height);
  memo.Add("Duration: " + d.duration);
  memo.Add("Audio Format: " + d.audioFormat);
  memo.Add("Sample Rate: " + d.sampleRate);
  memo.Add("Channels: " + d.channels);
  memo.Add("");
  // An empty year stands for no movie data at all: the status line is written in place of the
  // whole block.
  if (Edit16->Text().isEmpty()) {
    memo.Add("Status: " + StatusBar1->Panels(0).Text());
    return;
  }
  memo.Add("Year: " + Edit16->Text());
  memo.Add("Country: " + Edit17->Text());
  memo.Add("Genre: " + Edit18->Text());
  memo.Add("Rating: " + Edit19->Text());
  memo.Add("");
  // The plot may span several lines: each stays a line of its own.
  const QStringList plot = Memo3->toPlainText().split('\n');
  // Splitting an empty text still yields one empty element, so first() is valid even without a
  // plot.
  memo.Add("Plot Outline: " + plot.first());
  for (int i = 1; i < plot.size(); ++i) memo.Add(plot[i]);
  memo.Add("");
  TStrings& cast = Memo1->Lines();
  // Five lines are added whatever the length of the cast: a shorter one is filled up with blanks,
  // a longer one is cut.
  for (int i = 0; i < 5; ++i) memo.Add(i < cast.Count() ? cast.Strings(i) : QString());
}

bool TForm5::IsSingleStream(const QString& file_name) const {
  return dshow::MediaDetOutputStreams(file_name) == 1;
}

// PlayFile calls this for each new file, so ShowInfoMemo cannot present the previous movie's year
// as the current one's. The search box and the status text are left alone.
void TForm5::ClearAll() {
  for (TEdit* e : {Edit16, Edit17, Edit18, Edit19}) e->SetText("");
  Memo1->Lines().Clear();
  Memo3->Lines().Clear();
}
