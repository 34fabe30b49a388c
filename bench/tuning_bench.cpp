// Tuning benchmark on the simulated card, through the Channel Setup dialog:
//  - the full scan 48..999 MHz (952 signal tests); the card needs no settle
//    time, so all of it is the program's own work;
//  - a channel change with "Silent Channel Change" on: from the change to
//    the first frame of the new channel's picture, beside its 100 ms mute
//    wait, at frame rates from 5 to 30 per second.
// Each figure is the median of a few runs.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/main_form.h"
#include "app/program.h"
#include "app/settings_table.h"
#include "bench_support.h"
#include "capture/channel_setup_form.h"
#include "platform/dshow/device_sim.h"
#include "platform/dshow/filtergraph.h"
#include "platform/dshow/videowindow.h"
#include "platform/registry/tregistry.h"

namespace {

constexpr int kRuns = 5;
// Only printed: the aim shown for a channel change is this plus 150, so 250 ms. Changing it does
// not change the wait itself.
constexpr int kMuteWaitMs = 100;

bool wait_for(const std::function<bool()>& done) { return bench::WaitFor(done, 10000); }

// The picture is in a different window depending on whether VMR9 is active, so the choice is made
// afresh on each call. The image may be null, which shows() allows for.
QImage frame() {
  return Form1->Vmr9Active() ? Form1->videowindow->CurrentFrame()
                             : Form1->DSVideoWindowEx1->CurrentFrame();
}

// Judges the picture by its centre pixel alone. Each colour part may be off by up to 39, so an
// expected 200 accepts 161 to 239. A null frame counts as not shown, which lets wait_for go on
// polling.
bool shows(uint32_t argb) {
  const QImage f = frame();
  if (f.isNull()) return false;
  const QRgb p = f.pixel(f.width() / 2, f.height() / 2);
  auto near = [](int a, int b) { return std::abs(a - b) < 40; };
  return near(qRed(p), qRed(argb)) && near(qGreen(p), qGreen(argb)) && near(qBlue(p), qBlue(argb));
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir dir(QDir::tempPath() + "/zoltunebench-XXXXXX");
  if (!bench::UseSandbox(dir)) return 1;
  const auto app = bench::StartPlayerRuntime(argc, argv);
  {
    registry::TRegistry reg;
    reg.OpenKey(settings::kChannelsKey, true);
    reg.WriteInteger("canale", 1);
    reg.WriteString("1", "E2 | 48.25");
    reg.WriteString("2", "E5 | 175.25");
  }
  CreateForms([] {
    Form1->RoutingNotSaved = false;
    Form1->CrossbarPins[10] = dshow::AnalogVideo_PAL_B;
  });
  for (int i = 0; i < Form1->Devices->Count(); ++i)
    if (Form1->Devices->Items(i)->Caption() == dshow::sim::kCardName)
      vcl::Fire(Form1->Devices->Items(i)->OnClick, Form1->Devices->Items(i));
  Form1->Capture1Click(Form1);
  if (!wait_for([] { return Form1->FilterGraph1->State() == dshow::GraphState::Running; })) {
    std::fprintf(stderr, "tuning_bench: TV mode did not start\n");
    return 1;
  }
  Form1->ChannelSetup1Click(Form1);

  std::printf("tuning benchmark: median of %d runs\n", kRuns);
  std::vector<double> scans;
  int found = 0;
  for (int i = 0; i < kRuns; ++i) {
    Form9->ListBox1->Clear();
    Form9->Edit1->SetText("48");
    Form9->Edit2->SetText("999");
    QElapsedTimer clock;
    clock.start();
    Form9->Button6->Click();
    scans.push_back(clock.nsecsElapsed() / 1e6);
    found = Form9->ListBox1->Count();
  }
  std::printf("  %-52s  %10.0f ms  (%d channels found; aim: under 10000 ms)\n",
              "full scan 48..999 MHz, 952 signal tests", bench::Median(scans), found);
  // Storing and registering a full list of 999 channels (Channel Setup OK).
  {
    QStringList many;
    for (int i = 1; i <= 999; ++i) many << QString("C%1 | %2.25").arg(i).arg(48 + i % 900);
    std::vector<double> stores;
    for (int i = 0; i < kRuns; ++i) {
      Form9->ListBox1->Items().Assign(many);
      QElapsedTimer clock;
      clock.start();
      Form9->CanaleREG();
      stores.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::printf("  %-52s  %10.0f ms  (aim: under 1000 ms)\n",
                "storing and registering 999 channels", bench::Median(stores));
  }
  Form9->ListBox1->Items().Assign({"E2 | 48.25", "E5 | 175.25"});
  Form9->Close();
  Form9->CanaleREG();
  Form1->SilentChannelChange1->SetChecked(true);
  if (Form1->ListBox2->Count() != 2) {
    std::fprintf(stderr, "tuning_bench: the channels were not registered\n");
    return 1;
  }

  // Two stations of different colours, alternately, at each frame rate
  // the program asks of the card (Advanced Settings: 1 to 30).
  dshow::sim::CardState& card = dshow::sim::Card();
  for (const int fps : {5, 10, 15, 20, 25, 30}) {
    Form1->CaptureFps = fps;
    Form1->Capture1Click(Form1);
    if (!wait_for([] { return Form1->FilterGraph1->State() == dshow::GraphState::Running; })) {
      std::fprintf(stderr, "tuning_bench: TV mode did not start at %d fps\n", fps);
      return 1;
    }
    std::vector<double> changes;
    for (int i = 0; i < kRuns * 2; ++i) {
      const int line = i % 2 == 0 ? 1 : 0;
      Form1->ChangeChannel(1 - line);
      wait_for([&] { return shows(card.ExpectedPictureColour()); });
      QElapsedTimer clock;
      clock.start();
      Form1->ChangeChannel(line);
      const uint32_t colour = card.ExpectedPictureColour();
      if (!wait_for([&] { return shows(colour); })) {
        std::fprintf(stderr, "tuning_bench: the new channel's picture did not come\n");
        return 1;
      }
      changes.push_back(clock.nsecsElapsed() / 1e6);
    }
    const double change = bench::Median(changes);
    char what[64];
    std::snprintf(what, sizeof what, "channel change to the new channel's first frame, %d fps",
                  fps);
    std::printf("  %-52s  %10.0f ms  (mute wait %d ms, a frame every %d ms; aim: under %d ms)\n",
                what, change, kMuteWaitMs, 1000 / fps, kMuteWaitMs + 150);
  }
  Form1->FilterGraph1->SetActive(false);
  DestroyForms();
  return 0;
}
