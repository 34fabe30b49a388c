// Play, pause, stop, rates, sliders, the time display and "Toggle Release".
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRadioButton>
#include <QTimer>
#include <atomic>
#include <thread>
#include <vector>

#include "app/minireg.h"
#include "app/settings_table.h"
#include "platform/dshow/filtergraph.h"
#include "platform/dshow/trackbar.h"
#include "platform/dshow/videowindow.h"
#include "playback/auto_resume_form.h"
#include "support/desktop.h"
#include "support/media.h"
#include "support/player.h"

using namespace testsupport;
using dshow::GraphState;

namespace {

constexpr int64_t kSecond = 10'000'000;
// Run and pause at once may let less than a frame (25 per second) go by.
constexpr int64_t kFrame = kSecond / 25;

double seconds(int64_t units) { return double(units) / kSecond; }

// One remembered file, as a run that played it and exited leaves it.
void remember(const QString& file, const QString& position) {
  {
    Player player;
    player->Exit1Click(nullptr);  // a full set of saved settings
  }
  using registry::HKEY_CURRENT_USER;
  PutRegString(HKEY_CURRENT_USER, settings::kResumeNames + QString("1"), file);
  PutRegString(HKEY_CURRENT_USER, settings::kResumePositions + QString("1"), position);
  PutRegDword(HKEY_CURRENT_USER, settings::kSettingsKey + QString("\\VALUE16"), 1);
}

// Busy threads beside the player for as long as it lives.
class CpuLoad {
 public:
  explicit CpuLoad(int threads) {
    for (int i = 0; i < threads; ++i)
      threads_.emplace_back([this] {
        volatile uint64_t n = 0;
        while (!stop_.load(std::memory_order_relaxed)) n = n + 1;
      });
  }
  ~CpuLoad() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// The graph is paused and its position holds for a while.
void expect_held(Player& player) {
  EXPECT_EQ(player->FilterGraph1->State(), GraphState::Paused);
  const int64_t at = player->FilterGraph1->CurrentPosition();
  WaitUntil([] { return false; }, 400);
  EXPECT_EQ(player->FilterGraph1->CurrentPosition(), at);
}

}  // namespace

TEST(Transport, CommandsInEachState) {
  const QString clip = TempClip("clip.avi", 3.0, true, true, 160, 120);
  Player player;
  player.OpenFiles({clip});
  ASSERT_TRUE(player.WaitPlaying());

  enum class From { Playing, Paused, Stopped };
  struct Case {
    From from;
    vcl::TSpeedButton* TForm1::*button;
    GraphState state;
    QString osd;  // Panel2's text afterwards
    bool paused;  // the Paused flag afterwards
    bool at_start;
  };
  const Case cases[] = {
      {From::Playing, &TForm1::SpeedButton1, GraphState::Running, "Playing", false, false},
      {From::Playing, &TForm1::SpeedButton2, GraphState::Paused, "Paused", true, false},
      {From::Playing, &TForm1::SpeedButton3, GraphState::Paused, "Stopped", false, true},
      {From::Paused, &TForm1::SpeedButton1, GraphState::Running, "Playing", false, false},
      // The second Pause clicks Play.
      {From::Paused, &TForm1::SpeedButton2, GraphState::Running, "Playing", false, false},
      // Stop leaves the flag alone.
      {From::Paused, &TForm1::SpeedButton3, GraphState::Paused, "Stopped", true, true},
      {From::Stopped, &TForm1::SpeedButton1, GraphState::Running, "Playing", false, false},
      {From::Stopped, &TForm1::SpeedButton2, GraphState::Paused, "Paused", true, false},
      {From::Stopped, &TForm1::SpeedButton3, GraphState::Paused, "Stopped", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << int(c.from) << " press "
                                    << (player.Main()->*c.button)->objectName().toStdString());
    player.Press(player->SpeedButton1);
    player->FilterGraph1->SetCurrentPosition(kSecond);
    if (c.from == From::Paused) player.Press(player->SpeedButton2);
    if (c.from == From::Stopped) player.Press(player->SpeedButton3);
    player.Press(player.Main()->*c.button);
    EXPECT_EQ(player->FilterGraph1->State(), c.state);
    EXPECT_EQ(player->Panel2->Caption(), c.osd);
    EXPECT_EQ(player->Paused, c.paused);
    if (c.at_start) {
      EXPECT_LT(player->FilterGraph1->CurrentPosition(), kFrame);
      EXPECT_EQ(player->DSTrackBar1->Position(), 0);
      EXPECT_EQ(player.Panel(0), "Stopped");
    } else if (c.from != From::Stopped) {
      EXPECT_GE(seconds(player->FilterGraph1->CurrentPosition()), 0.9);
    }
  }
  // The pop-up items run the same commands.
  player.Select(player->Pause1);
  EXPECT_EQ(player->FilterGraph1->State(), GraphState::Paused);
  player.Select(player->Play1);
  EXPECT_EQ(player->FilterGraph1->State(), GraphState::Running);
  player.Select(player->Stop1);
  EXPECT_EQ(player.Panel(0), "Stopped");
}

TEST(Transport, StopShowsTheFirstPicturePausedAtTheStart) {
  // Long enough that the end of the stream cannot come first on a busy machine.
  const QString clip = TempClip("clip.avi", 8.0, true, false, 160, 120);
  Player player;
  player.OpenFiles({clip});
  ASSERT_TRUE(player.WaitFrames(3));
  player->FilterGraph1->SetCurrentPosition(2 * kSecond);
  const int painted = player.FramesPainted();
  player.Press(player->SpeedButton3);
  // Read before Timer5 may hide the state text on a slow machine.
  EXPECT_TRUE(player->Panel2->Visible());
  EXPECT_EQ(player->FilterGraph1->State(), GraphState::Paused);
  const int64_t stopped_at = player->FilterGraph1->CurrentPosition();
  EXPECT_LT(stopped_at, kFrame);
  EXPECT_TRUE(player.WaitFrames(painted + 1));
  EXPECT_FALSE(player.Frame().isNull());
  // It stays there: nothing runs on.
  WaitUntil([] { return false; }, 300);
  EXPECT_EQ(player->FilterGraph1->CurrentPosition(), stopped_at);
}

TEST(Transport, NothingLoaded) {
  // Play with no file and no remembered one is the open command.
  {
    Player player;
    Dialogs().Clear();
    Dialogs().CancelNext();
    player->Paused = true;
    player.Press(player->SpeedButton1);
    ASSERT_EQ(Dialogs().Asked().size(), 1u);
    EXPECT_EQ(Dialogs().Asked()[0].kind, vcl::DialogKind::OpenFile);
    EXPECT_EQ(player->Panel2->Caption(), "Playing");
    EXPECT_FALSE(player->Paused);
    EXPECT_TRUE(player.Playlist().isEmpty());
    // Stop with nothing loaded does nothing.
    player.Press(player->SpeedButton3);
    EXPECT_TRUE(player.Panel(0).isEmpty());
  }
  // With a remembered file, Play replays it.
  const QString clip = TempClip("last.avi", 2.0, true, true, 160, 120);
  remember(clip, "0");
  Player player;
  ASSERT_EQ(player->ResumeCount, 1);
  player->AutoResume1->SetChecked(false);
  Dialogs().Clear();
  player.Press(player->SpeedButton1);
  EXPECT_TRUE(Dialogs().Asked().empty());
  EXPECT_EQ(player.Playlist(), QStringList{"last.avi"});
  EXPECT_EQ(player->CurrentFile, clip);
  EXPECT_EQ(player->CurrentIndex, 0);
  EXPECT_EQ(player->ListBox1->ItemIndex(), 0);
  EXPECT_TRUE(player.WaitPlaying());
}

TEST(Transport, RateSurvivesStopAndSeeks) {
  const QString clip = TempClip("clip.avi", 4.0, true, true, 160, 120);
  Player player;
  // Without a graph the rate buttons do nothing.
  player.Press(player->SpeedButton12);
  player.OpenFiles({clip});
  ASSERT_TRUE(player.WaitPlaying());
  EXPECT_DOUBLE_EQ(player->FilterGraph1->Rate(), 1.0);

  const struct {
    vcl::TSpeedButton* TForm1::*button;
    double rate;
  } rates[] = {{&TForm1::SpeedButton12, 2.0},
               {&TForm1::SpeedButton11, 0.5},
               {&TForm1::SpeedButton14, 1.0},
               {&TForm1::SpeedButton12, 2.0}};
  for (const auto& r : rates) {
    player.Press(player.Main()->*r.button);
    EXPECT_DOUBLE_EQ(player->FilterGraph1->Rate(), r.rate);
  }
  player.Press(player->SpeedButton3);
  player.Press(player->SpeedButton1);
  ASSERT_TRUE(player.WaitPlaying());
  EXPECT_DOUBLE_EQ(player->FilterGraph1->Rate(), 2.0);
  player->DSTrackBar1->SetPosition(1000);
  EXPECT_DOUBLE_EQ(player->FilterGraph1->Rate(), 2.0);
}

TEST(Transport, VolumeAndZoomSliders) {
  const QString clip = TempClip("clip.avi", 2.0, true, true, 160, 120);
  Player player;
  player.OpenFiles({clip});
  ASSERT_TRUE(player.WaitPlaying());
  EXPECT_EQ(player->SoundLevel->Position(), 10000);
  EXPECT_EQ(player->FilterGraph1->Volume(), 10000);
  player->SoundLevel->SetPosition(2500);
  EXPECT_EQ(player->FilterGraph1->Volume(), 2500);
  player->TrackBar1->SetPosition(40);
  EXPECT_EQ(player->DSVideoWindowEx1->DigitalZoom(), 40);
  // The next file starts at full volume again.
  player.OpenFiles({clip});
  EXPECT_EQ(player->FilterGraph1->Volume(), 10000);
}

TEST(Transport, TimeDisplay) {
  Player player;
  const int64_t h = 3600 * kSecond, m = 60 * kSecond, s = kSecond;
  const struct {
    bool elapsed;
    int64_t current, stop;
    const char* shown;
    const char* duration;
  } cases[] = {
      {true, h + 2 * m + 5 * s, h + 30 * m, "1:02:05", "1:30:00"},
      {false, h + 2 * m + 5 * s, h + 30 * m, "0:27:55", "1:30:00"},
      {true, 0, 59 * s + s / 2, "0:00:00", "0:00:59"},
      {false, 0, 59 * s, "0:00:59", "0:00:59"},
      {true, 12 * h + 999 * m / 1000, 12 * h + m, "12:00:59", "12:01:00"},
      // A position read just past the end shows no negative time.
      {false, 10 * s + s / 10, 10 * s, "0:00:00", "0:00:10"},
  };
  for (const auto& c : cases) {
    (c.elapsed ? player->Elapsed1 : player->Remaining1)->Click();
    player->ShowPlayTime(c.current, c.stop);
    EXPECT_EQ(player.Panel(1), c.shown);
    EXPECT_EQ(player.Panel(2), c.duration);
  }

  // The seek bar's timer drives it from the real graph.
  const QString clip = TempClip("clip.avi", 3.5, true, true, 160, 120);
  player.Select(player->Elapsed1);
  player.OpenFiles({clip});
  ASSERT_TRUE(player.WaitPlaying());
  player->Panel2->SetVisible(true);
  player->StatusBar1->Panels(2).SetText("");
  ASSERT_TRUE(player.WaitFor([&] { return player.Panel(2) == "0:00:03"; }, 3000));
  EXPECT_FALSE(player->Panel2->Visible());
  EXPECT_TRUE(player.WaitFor(
      [&] {
        return QStringList({"0:00:01", "0:00:02", "0:00:03"}).contains(player.Panel(1));
      },
      3000));
}

TEST(Transport, ToggleReleaseKeepsThePositionAndAsksNothing) {
  QStringList files;
  for (const char* name : {"one.avi", "two.avi"})
    files << TempClip(name, 4.0, true, true, 160, 120);
  Player player;
  player.OpenFiles(files);  // the list: two.avi, one.avi
  ASSERT_TRUE(player.WaitPlaying());

  // From here on two.avi has a stored position: any question would show.
  using registry::HKEY_CURRENT_USER;
  PutRegString(HKEY_CURRENT_USER, settings::kResumeNames + QString("1"), files[1]);
  PutRegString(HKEY_CURRENT_USER, settings::kResumePositions + QString("1"), "5000000");
  player->ResumeCount = 1;
  int questions = 0;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (Form10->isVisible()) {
      ++questions;
      Form10->Button1->Click();
    }
  });
  watch.start(20);

  for (bool paused : {true, false}) {
    SCOPED_TRACE(paused ? "paused" : "running");
    player->ListBox1->SetItemIndex(0);
    player->FilterGraph1->SetCurrentPosition(2 * kSecond);
    if (paused) player.Press(player->SpeedButton2);
    player.Select(player->togglecapture);
    EXPECT_TRUE(player->togglecapture->Checked());
    EXPECT_TRUE(player->FileInterrupted);
    EXPECT_TRUE(player->FilterGraph1->FileName().isEmpty());
    for (auto* item : {player->Play1, player->Pause1, player->Stop1, player->ColorControl1})
      EXPECT_FALSE(item->Enabled());

    // The selection moves meanwhile: the released file still comes back.
    player->ListBox1->SetItemIndex(1);
    player.Select(player->togglecapture);
    EXPECT_FALSE(player->togglecapture->Checked());
    EXPECT_FALSE(player->FileInterrupted);
    EXPECT_EQ(player->CurrentFile, files[1]);
    EXPECT_EQ(player->CurrentIndex, 0);
    EXPECT_NEAR(seconds(player->FilterGraph1->CurrentPosition()), 2.0, 0.3);
    EXPECT_EQ(player->FilterGraph1->State(), paused ? GraphState::Paused : GraphState::Running);
    for (auto* item : {player->Play1, player->Pause1, player->Stop1, player->ColorControl1})
      EXPECT_TRUE(item->Enabled());
    if (paused) player.Press(player->SpeedButton2);  // resumes
  }
  EXPECT_EQ(questions, 0);

  // Released, then the list is cleared: with no line selected, taking back
  // only enables the four items.
  player.Select(player->togglecapture);
  Dialogs().Answer(vcl::mrYes);
  player.Select(player->Clear1);
  ASSERT_EQ(player->ListBox1->ItemIndex(), -1);
  player.Select(player->togglecapture);
  EXPECT_FALSE(player->togglecapture->Checked());
  EXPECT_TRUE(player->FilterGraph1->FileName().isEmpty());
  EXPECT_NE(player->FilterGraph1->State(), GraphState::Running);
  for (auto* item : {player->Play1, player->Pause1, player->Stop1, player->ColorControl1})
    EXPECT_TRUE(item->Enabled());
}

// Run and pause at once, as Stop, the end of the list and the resume question
// do, must end paused however busy the machine is.
TEST(Transport, RunThenPauseHoldsUnderLoad) {
  const QString clip = TempClip("clip.avi", 8.0, true, true, 160, 120);
  const QString shortclip = TempClip("short.avi", 0.5, true, true, 160, 120);
  const QString film = TempClip("film.avi", 8.0, true, true, 160, 120);
  remember(film, "20000000");
  Player player;
  ASSERT_EQ(player->ResumeCount, 1);
  const CpuLoad load(int(2 * std::max(4u, std::thread::hardware_concurrency())));
  constexpr int kTries = 6;

  player.OpenFiles({clip});
  ASSERT_TRUE(player.WaitPlaying());
  for (int i = 0; i < kTries; ++i) {
    SCOPED_TRACE(testing::Message() << "stop " << i);
    player.Press(player->SpeedButton1);
    player->FilterGraph1->SetCurrentPosition(kSecond);
    player.Press(player->SpeedButton3);
    EXPECT_EQ(player->Panel2->Caption(), "Stopped");
    expect_held(player);
  }

  int completed = 0;
  auto handler = player->FilterGraph1->OnGraphComplete;
  player->FilterGraph1->OnGraphComplete = [&] {
    ++completed;
    handler();
  };
  player.OpenFiles({shortclip});
  for (int i = 0; i < kTries; ++i) {
    SCOPED_TRACE(testing::Message() << "end of list " << i);
    player.Press(player->SpeedButton1);
    ASSERT_TRUE(player.WaitFor([&] { return completed == i + 1; }, 15000));
    expect_held(player);
  }

  for (int i = 0; i < kTries; ++i) {
    SCOPED_TRACE(testing::Message() << "resume question " << i);
    bool checked = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (!Form10->isVisible()) return;
      poll.stop();
      expect_held(player);  // the file waits behind the question
      checked = true;
      Form10->RadioButton1->setChecked(true);
      Form10->Button1->Click();
    });
    poll.start(20);
    player.OpenFiles({film});
    EXPECT_TRUE(checked);
    EXPECT_EQ(player->FilterGraph1->State(), GraphState::Running);
  }
}

// Play and at once Stop or Pause, as a user clicks them: the picture on the
// screen stands still afterwards, however busy the machine is.
TEST(Transport, PlayThenStopOrPauseAtOnceHoldsThePictureUnderLoad) {
  const QString clip =
      TempFfmpegFile("moving.mp4", {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=30",
                                    "-c:v", "libx264", "-pix_fmt", "yuv420p"});
  ASSERT_FALSE(clip.isEmpty());
  Player player;
  player->show();
  player.OpenFiles({clip});
  ASSERT_TRUE(player.WaitFrames(3));
  const CpuLoad load(int(2 * std::max(4u, std::thread::hardware_concurrency())));
  auto screen = [&] { return testsupport::desktop::WindowShows(player->DSVideoWindowEx1); };
  // Until no frame has come and the window has not changed for two seconds: the
  // frame a stop seeks to may take a while on a slow machine, a file that
  // plays on never settles (at most 8 s).
  auto settle = [&] {
    int painted = player->DSVideoWindowEx1->FramesPainted();
    QImage shown = screen();
    QElapsedTimer quiet, total;
    quiet.start();
    total.start();
    while (total.elapsed() < 8000 && quiet.elapsed() < 2000) {
      WaitUntil([] { return false; }, 50);
      const int now = player->DSVideoWindowEx1->FramesPainted();
      QImage now_shown = screen();
      if (now != painted || now_shown != shown) {
        painted = now;
        shown = std::move(now_shown);
        quiet.restart();
      }
    }
  };
  for (int i = 0; i < 16; ++i) {
    const bool stop = i % 2 == 0;
    SCOPED_TRACE(testing::Message() << (stop ? "stop " : "pause ") << i);
    player.Press(player->SpeedButton1);
    player.Press(stop ? player->SpeedButton3 : player->SpeedButton2);
    settle();
    const QImage first = screen();
    const int64_t at = player->FilterGraph1->CurrentPosition();
    WaitUntil([] { return false; }, 1500);
    EXPECT_TRUE(screen() == first) << "the picture moved on";
    EXPECT_EQ(player->FilterGraph1->CurrentPosition(), at);
    EXPECT_EQ(player->FilterGraph1->State(), GraphState::Paused);
    if (stop) {
      EXPECT_LT(at, kFrame);
      EXPECT_EQ(player.Panel(0), "Stopped");
    }
  }
}
