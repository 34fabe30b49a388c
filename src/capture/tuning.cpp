// Fine tuning and the channel scan through the scratch channel.
#include "app/main_form.h"
#include "app/minireg.h"
#include "capture/capture_format.h"
#include "capture/channel_setup_form.h"
#include "platform/dshow/filter.h"
#include "platform/dshow/filtergraph.h"
#include "platform/dshow/tuner.h"
#include "platform/dshow/tuning_overrides.h"
#include "platform/vcl/sysutils.h"

using namespace dshow;

namespace {

// The tuner channel whose override the tuning routines rewrite.
constexpr long kScratchChannel = 199;
constexpr int kFrequencyFix = 575;  // 5.75 MHz in 10-kHz units

// "100" and the suffix "0.25" give the text "100.25".
QString frequency_text(int mhz) {
  const QString fraction = Form9 ? Form9->ComboBox1->Text() : QString("0.25");
  return QString::number(mhz) + fraction.mid(1);
}

// The text's 10-kHz units as the tuner gets them.
int tuner_units(const QString& text) {
  const int units = vcl::StrToInt(QString(text).remove('.'));
  return units - (Form9 && Form9->CheckBox1->Checked() ? kFrequencyFix : 0);
}

void write_scratch(int units) {
  // Never below 0 or past 32 bits: the units come from 48..999 MHz.
  PutRegDword(registry::HKEY_LOCAL_MACHINE,
              QString(kTuningOverridesKey) + QString::number(kScratchChannel),
              static_cast<registry::DWORD>(int64_t(units) * 10000));
}

// The tuner of the capture filter, if it has one.
IAMTVTuner* find_tuner(TForm1* form) {
  IAMTVTuner* tuner = nullptr;
  if (FindUpstream(form->FilterGraph1->CaptureGraphBuilder(), form->VideoFilter.get(), &tuner) !=
      S_OK)
    return nullptr;
  return tuner;
}

}  // namespace

void TForm1::ManualTune(int mhz) {
  const QString text = frequency_text(mhz);
  write_scratch(tuner_units(text));
  if (IAMTVTuner* tuner = find_tuner(this)) {
    long found = 0;
    tuner->put_TuningSpace(0);
    tuner->AutoTune(kScratchChannel, &found);
  }
  if (!Form9) return;
  Form9->StatusBar1->Panels(0).SetText("Current: " + text);
  // A frequency the user is typing stays as typed.
  if (!Form9->FrequencyTyped) Form9->LabeledEdit2->SetText(text);
}

void TForm1::AutoTune() {
  if (!Form9) return;
  TForm9* dialog = Form9;
  const int first = vcl::StrToInt(dialog->Edit1->Text());
  const int last = vcl::StrToInt(dialog->Edit2->Text());
  dialog->ProgressBar1->SetMin(first);
  dialog->ProgressBar1->SetMax(last);
  if (last < first) return;
  int last_found = 0;
  for (int mhz = first; mhz <= last; ++mhz) {
    const QString text = frequency_text(mhz);
    const int units = tuner_units(text);
    write_scratch(units);
    dialog->StatusBar1->Panels(0).SetText("Current: " + text);
    dialog->StatusBar1->Repaint();
    const bool found = MyAutoTune(kScratchChannel);
    dialog->ProgressBar1->SetPosition(mhz);
    if (found) {
      vcl::TListBox* list = dialog->ListBox1;
      if (dialog->CheckBox2->Checked() && units == last_found + 100 && list->ItemIndex() >= 0)
        list->Items().Delete(list->ItemIndex());
      list->Items().Add("ChannelFound " + text + " | " + text);
      list->SetItemIndex(list->Count() - 1);
      list->Repaint();
      last_found = units;
    }
    if (mhz == last) dialog->StatusBar1->Panels(0).SetText("Scan complete...");
  }
}

void TForm1::TuningSpace() {
  if (IAMTVTuner* tuner = find_tuner(this)) tuner->put_TuningSpace(0);
}

bool TForm1::MyAutoTune(int channel) {
  IAMTVTuner* tuner = find_tuner(this);
  if (!tuner) return false;
  tuner->put_TuningSpace(0);
  long found = 0;
  // A tuner error counts as no signal.
  if (FAILED(tuner->AutoTune(channel, &found))) return false;
  return found == 1;
}
