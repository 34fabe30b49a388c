// The channel list, channel changes and the line-input mute.
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QTextDocument>
#include <algorithm>

#include "app/main_form.h"
#include "app/minireg.h"
#include "capture/capture_format.h"
#include "capture/channel_setup_form.h"
#include "platform/dshow/filter.h"
#include "platform/dshow/filtergraph.h"
#include "platform/dshow/tuning_overrides.h"
#include "platform/registry/tregistry.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/sysutils.h"
#include "platform/win/mixer.h"

using namespace dshow;

namespace {

// Runs a handler when the widget is clicked.
class ClickFilter : public QObject {
 public:
  ClickFilter(QObject* parent, std::function<void()> on_click)
      : QObject(parent), on_click_(std::move(on_click)) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease) vcl::SafeCall(on_click_);
    return false;
  }

 private:
  std::function<void()> on_click_;
};

// Sizes the on-screen text to its lines, wrapped within the picture, so
// that it shows whole without scroll bars.
void fit_to_text(vcl::TMemo* memo, const QString& text) {
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  memo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  const QFontMetrics metrics(memo->font());
  const int chrome = 2 * (int(memo->document()->documentMargin()) + memo->frameWidth()) + 4;
  int room = memo->parentWidget() ? memo->parentWidget()->width() - 2 * memo->x() : 0;
  room = std::max(room, metrics.maxWidth() + chrome);
  const int width = std::min(metrics.horizontalAdvance(text) + chrome, room);
  const QRect lines = metrics.boundingRect(QRect(0, 0, width - chrome, 1 << 20),
                                           Qt::TextWordWrap | Qt::TextWrapAnywhere, text);
  memo->resize(width, lines.height() + chrome);
}

// "101.70 - name" and "98.00" give 10170 and 9800: the text before the
// blank in front of the first "-", without its decimal point.
int fm_line_units(QString text) {
  const int dash = text.indexOf('-');
  if (dash >= 0) text.truncate(std::max(0, dash - 1));
  if (text.length() >= 3) text.remove(text.length() - 3, 1);
  return vcl::StrToInt(text);
}

}  // namespace

void TForm1::channelreg(const QString& number, int frequency, const QString& name,
                        registry::TRegistry* overrides) {
  if (number.toInt() == 1) Channels1->Clear();
  // A failed write leaves the tuner its own frequency for the number.
  const auto hz = static_cast<registry::DWORD>(int64_t(frequency) * 10000);
  if (overrides) {
    try {
      overrides->WriteInteger(number, static_cast<int>(hz));
    } catch (const registry::ERegistryException&) {
    }
  } else {
    PutRegDword(registry::HKEY_LOCAL_MACHINE, dshow::kTuningOverridesKey + number, hz);
  }
  auto channel = std::make_shared<TChannel>();
  channel->name = name;
  channel->number = number;
  CurrentChannel = channel;
  ListBox2->Items().AddObject(name, channel);
  auto* item = new vcl::TMenuItem(this, name);
  item->Tag = number.toInt();
  item->SetRadioItem(true);
  item->OnClick = [this](TObject* s) { OnSelectCanale(s); };
  Channels1->Add(item);
}

void TForm1::ChangeChannel(int index) {
  // Only lines that carry a channel can be tuned.
  auto channel_at = [this](int i) -> TChannel* {
    if (i < 0 || i >= ListBox2->Count()) return nullptr;
    return dynamic_cast<TChannel*>(ListBox2->Items().Objects(i));
  };
  if (!channel_at(index)) return;
  // Muted for the change, unmuted on every way out of it.
  struct SilentChange {
    TForm1* form;
    bool silent;
    ~SilentChange() {
      if (silent) form->SetLineInMute(false);
    }
  } change{this, SilentChannelChange1->Checked()};
  if (change.silent) {
    SetLineInMute(true);
    Delay(100);
  }
  // The wait runs other events, which may have changed the list.
  TChannel* channel = channel_at(index);
  if (!channel) return;
  ListBox2->SetItemIndex(index);
  CurrentChannel = std::static_pointer_cast<TChannel>(channel->shared_from_this());

  IAMTVTuner* tuner = nullptr;
  FindUpstream(FilterGraph1->CaptureGraphBuilder(), VideoFilter.get(), &tuner);
  StatusBar1->Panels(0).SetText(channel->name);

  Timer7->SetEnabled(false);
  Memo2->SetVisible(true);
  QFont font = Memo2->font();
  font.setBold(true);
  font.setPointSize(25);
  Memo2->setFont(font);
  Memo2->Lines().Clear();
  Memo2->Lines().Add(channel->name);
  fit_to_text(Memo2, channel->name);
  Timer7->SetEnabled(true);

  if (tuner) tuner->put_Channel(channel->number.toLong(), 1, 1);
  PreviousChannelIndex = TunedChannelIndex;
  TunedChannelIndex = index;
}

void TForm1::RecallChannel1Click(TObject*) { ChangeChannel(PreviousChannelIndex); }

void TForm1::Timer7Timer(TObject*) {
  Timer7->SetEnabled(false);
  Memo2->SetVisible(false);
  Memo2->Lines().Clear();
}

void TForm1::Memo2Click(TObject*) {
  Memo2->Lines().Clear();
  Memo2->SetVisible(false);
}

void TForm1::BindChannels() {
  On(ListBox2->OnClick, &TForm1::ListBox2Click);
  On(ListBox2->OnDblClick, &TForm1::ListBox2DblClick);
  On(ChannelSetup1->OnClick, &TForm1::ChannelSetup1Click);
  On(ChannelSetup2->OnClick, &TForm1::ChannelSetup2Click);
  On(RecallChannel1->OnClick, &TForm1::RecallChannel1Click);
  On(Timer7->OnTimer, &TForm1::Timer7Timer);
  Memo2->viewport()->installEventFilter(new ClickFilter(Memo2, [this] { Memo2Click(Memo2); }));
}

void TForm1::OnSelectCanale(TObject* Sender) {
  auto* item = dynamic_cast<vcl::TMenuItem*>(Sender);
  if (!item) return;
  // Starting TV mode rebuilds the channel menu, this item with it.
  const int tag = item->Tag;
  if (FilterGraph1->Mode() == gmNormal) {
    FromChannelClick = true;
    Capture1Click(this);
  }
  ListBox2->SetItemIndex(tag - 1);
  ChangeChannel(ListBox2->ItemIndex());
}

void TForm1::OnSelectCanale2(TObject* Sender) {
  auto* item = dynamic_cast<vcl::TMenuItem*>(Sender);
  if (!item) return;
  ListBox2->SetItemIndex(item->Tag - 1);
  ListBox2Click(this);
}

void TForm1::ListBox2Click(TObject*) {
  if (ListBox2->ItemIndex() < 0) return;
  if (InFmMode()) {
    // FM: the line is a station, "101.70 - name" or "98.00".
    IAMTVTuner* tuner = nullptr;
    FindUpstream(FilterGraph1->CaptureGraphBuilder(), VideoFilter.get(), &tuner);
    const QString text = ListBox2->Items().Strings(ListBox2->ItemIndex());
    StatusBar1->Panels(0).SetText("FM: " + text);
    const int units = fm_line_units(text);
    if (tuner) tuner->put_Channel(long(units) * 10000, 1, 1);
    // The slider follows without tuning again or hiding the station's name.
    TuningStation = true;
    TrackBar2->SetPosition(units);
    TuningStation = false;
    return;
  }
  if (FilterGraph1->Mode() == gmNormal) {
    FromChannelClick = true;
    Capture1Click(this);
  }
  ChangeChannel(ListBox2->ItemIndex());
}

void TForm1::ChannelSetup2Click(TObject*) { ChannelSetup1Click(this); }

void TForm1::ListBox2DblClick(TObject*) {
  if (!InFmMode()) ChannelSetup1Click(this);
}

void TForm1::ChannelSetup1Click(TObject*) {
  if (!Form9) return;
  Form9->GroupBox1->SetEnabled(FilterGraph1->Mode() == gmCapture);
  Form9->Show();
}

void TForm1::SetLineInMute(bool mute) {
  // Where the card's sound comes only through its capture device, the loop
  // from that device takes the line input's place.
  QString source;
  if (AudioDeviceMoniker.backend == QLatin1String("alsa"))
    source = AudioDeviceMoniker.id;
  else if (AudioDeviceMoniker.backend == QLatin1String("sim"))
    source = QStringLiteral("sim");
  win::Mixer().SetLineInSource(source);
  const win::MixerStatus status = win::Mixer().SetLineInMute(mute);
  if (status.result == win::MixerResult::NoControl) vcl::ShowMessage("GetLineInfo Error");
  if (status.result == win::MixerResult::SetFailed) vcl::ShowMessage("SetControlDetails Error");
}
