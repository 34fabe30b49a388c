/*
 * Shows a frameless panel whose controls edit the colour values of the main form's video window.
 * FormCreate() connects the handlers, FormShow() places the panel and loads the current values,
 * and each edit goes through change() back to the video window. Form1 and its DSVideoWindowEx1
 * must exist before the panel is shown or used. Losing activation closes it.
 */
#include "playback/color_control_form.h"

#include <QEvent>
#include <QPainter>

#include "app/main_form.h"
#include "platform/dshow/videowindow.h"

TColorControlForm* ColorControlForm = nullptr;

namespace {

constexpr QColor kLime(0, 255, 0);

}  // namespace

// The handlers are connected later, in FormCreate(), so the starting values set here do not reach
// the video window.
TColorControlForm::TColorControlForm() {
  setObjectName("ColorControlForm");
  SetCaption("Image Settings");
  SetBorderStyle(vcl::bsNone);
  SetFormStyle(vcl::fsStayOnTop);
  resize(166, 227);
  // Lime on the black panel, the flat reset button too: its text is there
  // before the pointer comes over it.
  setStyleSheet("QLabel, QCheckBox, QToolButton { color: #00ff00; }");
  struct Row {
    vcl::TLabel** label;
    vcl::TTrackBar** bar;
    const char* caption;
    int min, max, frequency, position;
  };
  // Each frequency is a tenth of its range, for instance 36 for the 360 steps of the hue from -180
  // to 180.
  const Row rows[] = {{&Label1, &TrackBar1, "Brightness", 0, 10000, 1000, 750},
                      {&Label2, &TrackBar2, "Contrast", 0, 20000, 2000, 10000},
                      {&Label3, &TrackBar3, "Hue", -180, 180, 36, 0},
                      {&Label4, &TrackBar4, "Saturation", 0, 20000, 2000, 10000}};
  int top = 8;
  // The range is set before the position, so that a value such as 10000 already lies inside it.
  // Rows start at 8, 50, 92 and 134, which leaves top at 176 for the check box and 200 for the
  // button.
  for (const Row& r : rows) {
    *r.label = new vcl::TLabel(this);
    (*r.label)->SetCaption(r.caption);
    (*r.label)->setGeometry(12, top, 140, 14);
    *r.bar = new vcl::TTrackBar(this);
    (*r.bar)->SetMin(r.min);
    (*r.bar)->SetMax(r.max);
    (*r.bar)->SetFrequency(r.frequency);
    (*r.bar)->setValue(r.position);
    (*r.bar)->setGeometry(8, top + 14, 150, 24);
    top += 42;
  }
  TrackBar1->setObjectName("TrackBar1");
  TrackBar2->setObjectName("TrackBar2");
  TrackBar3->setObjectName("TrackBar3");
  TrackBar4->setObjectName("TrackBar4");
  CheckBox1 = new vcl::TCheckBox(this);
  CheckBox1->SetCaption("Utilized colors");
  CheckBox1->setChecked(true);
  CheckBox1->setGeometry(12, top, 140, 18);
  SpeedButton1 = new vcl::TSpeedButton(this);
  SpeedButton1->SetCaption("Reset to Default");
  SpeedButton1->setGeometry(12, top + 24, 140, 22);
}

void TColorControlForm::FormCreate(vcl::TObject*) {
  OnShow = [this](vcl::TObject* s) { FormShow(s); };
  TrackBar1->OnChange = [this](vcl::TObject* s) { TrackBar1Change(s); };
  TrackBar2->OnChange = [this](vcl::TObject* s) { TrackBar2Change(s); };
  TrackBar3->OnChange = [this](vcl::TObject* s) { TrackBar3Change(s); };
  TrackBar4->OnChange = [this](vcl::TObject* s) { TrackBar4Change(s); };
  CheckBox1->OnClick = [this](vcl::TObject* s) { CheckBox1Click(s); };
  SpeedButton1->OnClick = [this](vcl::TObject* s) { SpeedButton1Click(s); };
}

void TColorControlForm::FormShow(vcl::TObject*) {
  dshow::TDSVideoWindowEx2* overlay = Form1->DSVideoWindowEx1;
  // Centred on the video area.
  const QPoint origin = overlay->mapToGlobal(QPoint(0, 0));
  // For a video area 640 wide at screen x 100, the 166 wide panel goes to 100 + 320 - 83 = 337.
  move(origin.x() + overlay->width() / 2 - width() / 2,
       origin.y() + overlay->height() / 2 - height() / 2);
  const dshow::TDSVideoWindowEx2Caps& caps = overlay->Caps;
  // Controls for settings that the video window reports it cannot change are disabled.
  TrackBar1->SetEnabled(caps.CanControlBrigtness);
  TrackBar2->SetEnabled(caps.CanControlContrast);
  TrackBar3->SetEnabled(caps.CanControlHue);
  TrackBar4->SetEnabled(caps.CanControlSaturation);
  CheckBox1->SetEnabled(caps.CanControlColorEnabled);
  GetValues();
  // The panel closes on losing activation, so it has to become active first for that to work.
  activateWindow();
}

// Takes one copy of the values before touching the controls, so all five are set from the same
// reading.
void TColorControlForm::GetValues() {
  const dshow::TColorControl values = Form1->DSVideoWindowEx1->ColorControl();
  CheckBox1->SetChecked(values.ColorEnable);
  TrackBar4->SetPosition(values.Saturation);
  TrackBar3->SetPosition(values.Hue);
  TrackBar2->SetPosition(values.Contrast);
  TrackBar1->SetPosition(values.Brightness);
}

namespace {

// Reads the current values, lets the caller edit one field and writes the whole set back. The
// other settings thus keep what the video window has, not what the sliders show.
void change(const std::function<void(dshow::TColorControl&)>& edit) {
  dshow::TColorControl values = Form1->DSVideoWindowEx1->ColorControl();
  edit(values);
  Form1->DSVideoWindowEx1->SetColorControl(values);
}

}  // namespace

void TColorControlForm::TrackBar1Change(vcl::TObject*) {
  change([&](dshow::TColorControl& v) { v.Brightness = TrackBar1->Position(); });
  // Brightness is also recorded on the main form, unlike the other settings.
  Form1->BrightnessChanged = true;
  Form1->BrightnessValue = TrackBar1->Position();
}

void TColorControlForm::TrackBar2Change(vcl::TObject*) {
  change([&](dshow::TColorControl& v) { v.Contrast = TrackBar2->Position(); });
}

void TColorControlForm::TrackBar3Change(vcl::TObject*) {
  change([&](dshow::TColorControl& v) { v.Hue = TrackBar3->Position(); });
}

void TColorControlForm::TrackBar4Change(vcl::TObject*) {
  change([&](dshow::TColorControl& v) { v.Saturation = TrackBar4->Position(); });
}

void TColorControlForm::CheckBox1Click(vcl::TObject*) {
  change([&](dshow::TColorControl& v) { v.ColorEnable = CheckBox1->Checked(); });
}

void TColorControlForm::SpeedButton1Click(vcl::TObject*) {
  Form1->DSVideoWindowEx1->RestoreDefaults();
  // The controls are reloaded from the video window, so the defaults are not repeated here.
  GetValues();
}

void TColorControlForm::FormDeactivate(vcl::TObject*) { Close(); }

void TColorControlForm::changeEvent(QEvent* event) {
  // The visibility test keeps an already hidden panel from closing again. The event still goes to
  // the base class afterwards.
  if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow())
    FormDeactivate(this);
  vcl::TForm::changeEvent(event);
}

void TColorControlForm::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::black);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(kLime, 3));
  // The inset of 1.5 is half the pen's width, which keeps the 3 pixel outline wholly inside the
  // panel.
  painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 12, 12);
}
