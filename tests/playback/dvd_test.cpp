// DVD playback through the main window: a DVD folder made by the test,
// its menu under the mouse, chapters, titles, the slider and the bookmark.
#include "support/dvd.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMouseEvent>
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "app/exe_files.h"
#include "platform/dshow/dvd_control.h"
#include "platform/dshow/dvd_state.h"
#include "platform/dshow/filtergraph.h"
#include "platform/dshow/trackbar.h"
#include "platform/dshow/videowindow.h"
#include "support/media.h"
#include "support/picture.h"
#include "support/player.h"

using namespace testsupport;

namespace {

// The disc, in the test's own folder (each test runs in its own process).
const DvdFixture& Disc() {
  static const DvdFixture disc = MakeDvd(TempDir() + "disc");
  return disc;
}

bool centre_is(const QImage& frame, const QColor& colour) {
  if (frame.isNull()) return false;
  return NearColour(frame.pixel(frame.width() / 2, frame.height() / 8), colour.rgb(),
                    kDecodedTolerance);
}

// Where a point of the picture lies in the overlay window (letter box, no zoom).
QPoint window_point(dshow::TDSVideoWindowEx2* window, QPoint picture) {
  const QImage frame = window->CurrentFrame();
  const QRect target = window->VideoRect();
  return QPoint(target.x() + picture.x() * target.width() / frame.width(),
                target.y() + picture.y() * target.height() / frame.height());
}

class Dvd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(Disc().root.isEmpty()) << "the DVD fixture could not be made";
  }

  // Starts the disc through "DVD ..." and waits for its menu.
  void OpenDisc(Player& player, const QString& ifo = Disc().video_ts_ifo) {
    Dialogs().Clear();
    Dialogs().AnswerFiles({ifo});
    player.Select(player->DVD1);
    ASSERT_TRUE(player.WaitFor([&] { return centre_is(player.Frame(), kDvdMenuColour); }))
        << "the menu does not show";
  }

  // A real click on a menu button of the picture.
  void ClickButton(Player& player, const QRect& button) {
    const QPoint at = window_point(player->DSVideoWindowEx1, button.center());
    // Nothing covers the picture there (the logo, a text).
    ASSERT_EQ(player->childAt(player->DSVideoWindowEx1->mapTo(player.Main(), at)),
              player->DSVideoWindowEx1);
    QTest::mouseClick(player->DSVideoWindowEx1, Qt::LeftButton, {}, at);
  }

  void StartTitle(Player& player, int title) {
    ClickButton(player, title == 1 ? kDvdButton1 : kDvdButton2);
    const QColor colour = title == 1 ? kDvdTitle1Colour : kDvdTitle2Colour;
    ASSERT_TRUE(player.WaitFor([&] { return centre_is(player.Frame(), colour); }))
        << "title " << title << " does not start";
    ASSERT_TRUE(player.WaitFor([&] { return player.Panel(0) == QString("Title %1").arg(title); }));
  }
};

}  // namespace

TEST_F(Dvd, MenuButtonsStartTheirTitlesAndTheStatusBarFollows) {
  Player player;
  OpenDisc(player);
  EXPECT_TRUE(player->RxSlider1->isVisible());
  EXPECT_FALSE(player->DSTrackBar1->isVisible());
  EXPECT_TRUE(player->DVDControls1->Visible());
  EXPECT_FALSE(player->imeline1->Visible());
  EXPECT_TRUE(ErrorsShown().empty());

  StartTitle(player, 2);
  EXPECT_TRUE(player.WaitFor([&] { return player.Panel(1) == "1"; }));
  // The time panel and the slider count the title's seconds.
  ASSERT_TRUE(player.WaitFor([&] { return player.Panel(2) == "0:00:02"; }));
  EXPECT_EQ(player->RxSlider1->Max(), kDvdTitleSeconds);
  EXPECT_GE(player->RxSlider1->Position(), 1);
  EXPECT_LE(player->RxSlider1->Position(), 3);
  // Chapters start every three seconds.
  EXPECT_TRUE(player.WaitFor([&] { return player.Panel(1) == "2"; }, 4000));

  // The root menu comes back, and the other button starts the other title.
  player.Select(player->RootMenu1);
  ASSERT_TRUE(player.WaitFor([&] { return centre_is(player.Frame(), kDvdMenuColour); }));
  StartTitle(player, 1);
}

TEST_F(Dvd, ChaptersRatesAndFrameStepMoveThroughTheTitle) {
  Player player;
  OpenDisc(player);
  StartTitle(player, 1);
  ASSERT_TRUE(player.WaitFor([&] { return player.Panel(1) == "1"; }));
  dshow::TDvdNavigator* dvd = dshow::TDvdNavigator::Of(player->FilterGraph1);
  ASSERT_NE(dvd, nullptr);
  auto location = [&] {
    dshow::DVD_PLAYBACK_LOCATION2 at;
    dvd->GetCurrentLocation(&at);
    return at;
  };

  // The Next and Previous buttons step through the chapters.
  player.Press(player->SpeedButton7);
  EXPECT_TRUE(player.WaitFor([&] { return player.Panel(1) == "2"; }, 2000));
  EXPECT_GE(dshow::TimeCodeToSeconds(location().TimeCode), kDvdChapterSeconds);
  player.Select(player->NextChapter1);
  EXPECT_TRUE(player.WaitFor([&] { return player.Panel(1) == "3"; }, 2000));
  // There is no chapter after the last: the title plays on.
  player.Select(player->NextChapter1);
  EXPECT_EQ(location().TitleNum, 1);
  EXPECT_EQ(location().ChapterNum, 3);
  player.Press(player->SpeedButton6);
  EXPECT_TRUE(player.WaitFor([&] { return player.Panel(1) == "2"; }, 2000));

  // Fast forward runs at 8, however often it is chosen; Play is back at 1.
  player.Select(player->PreviousChapter1);
  ASSERT_TRUE(player.WaitFor([&] { return location().ChapterNum == 1; }, 2000));
  player.Select(player->FastForward1);
  player.Press(player->SpeedButton12);
  // Held at once: at 8 the title would be over in about a second.
  player.Press(player->SpeedButton2);
  EXPECT_EQ(dvd->Speed(), 8.0);
  player.Press(player->SpeedButton1);
  EXPECT_EQ(dvd->Speed(), 1.0);
  EXPECT_EQ(location().TitleNum, 1);

  // Rewind goes back, although the source only reads forwards.
  ASSERT_TRUE(player.WaitFor(
      [&] { return dshow::TimeCodeToSeconds(location().TimeCode) >= 2 * kDvdChapterSeconds; },
      10000));
  player.Press(player->SpeedButton11);
  EXPECT_EQ(dvd->Speed(), -8.0);
  EXPECT_TRUE(player.WaitFor([&] { return location().ChapterNum == 1; }, 3000));
  player.Press(player->SpeedButton14);  // normal rate: Play
  EXPECT_EQ(dvd->Speed(), 1.0);

  // Frame Step pauses, then each step shows the next frame.
  player.Select(player->FrameStep1);
  EXPECT_EQ(player->FilterGraph1->State(), dshow::GraphState::Paused);
  player.WaitFor([] { return false; }, 300);
  const int64_t paused_at = player->FilterGraph1->CurrentPosition();
  for (int i = 0; i < 5; ++i) {
    player.Select(player->FrameStep1);
    player.WaitFor([] { return false; }, 100);
  }
  const int64_t stepped = player->FilterGraph1->CurrentPosition() - paused_at;
  EXPECT_GE(stepped, 4 * 400'000);  // 40 ms a frame, in 100 ns
  EXPECT_LE(stepped, 6 * 400'000);
}

TEST_F(Dvd, TheSliderCountsSecondsAndSeeksWhereItIsLetGo) {
  Player player;
  Dialogs().Clear();
  Dialogs().AnswerFiles({Disc().video_ts_ifo});
  player.Select(player->DVD1);
  // Before the first time event too, the maximum is in seconds.
  EXPECT_GE(player->RxSlider1->Max(), 1);
  EXPECT_LE(player->RxSlider1->Max(), kDvdTitleSeconds);
  ASSERT_TRUE(player.WaitFor([&] { return centre_is(player.Frame(), kDvdMenuColour); }));
  StartTitle(player, 2);
  ASSERT_TRUE(player.WaitFor([&] { return player->RxSlider1->Max() == kDvdTitleSeconds; }));

  // A slider dragged to 7 s plays from 7 s, in the third chapter.
  player->RxSlider1->SetPosition(7);
  const QPoint handle(player->RxSlider1->width() * 7 / kDvdTitleSeconds,
                      player->RxSlider1->height() / 2);
  QTest::mouseRelease(player->RxSlider1, Qt::LeftButton, {}, handle);
  EXPECT_TRUE(player.WaitFor([&] { return player.Panel(1) == "3"; }, 2000));
  EXPECT_TRUE(player.WaitFor([&] { return player.Panel(2) == "0:00:07"; }, 2000));
  EXPECT_GE(player->RxSlider1->Position(), 7);
}

TEST(DvdTimeCode, SecondsAndTimeCodes) {
  const struct {
    int64_t seconds;
    int hours, minutes, secs;
  } cases[] = {{0, 0, 0, 0}, {59, 0, 0, 59}, {3723, 1, 2, 3}, {3909, 1, 5, 9}, {86399, 23, 59, 59}};
  for (const auto& c : cases) {
    const dshow::DVD_HMSF_TIMECODE t = dshow::SecondsToTimeCode(c.seconds);
    EXPECT_EQ(t.bHours, c.hours) << c.seconds;
    EXPECT_EQ(t.bMinutes, c.minutes) << c.seconds;
    EXPECT_EQ(t.bSeconds, c.secs) << c.seconds;
    EXPECT_EQ(t.bFrames, 1) << c.seconds;
    EXPECT_EQ(dshow::TimeCodeToSeconds(t), c.seconds);
  }
}

namespace {

// The texts of the message boxes titled "Error" shown since the last clear.
QStringList error_boxes() {
  QStringList texts;
  for (const vcl::DialogRequest& r : Dialogs().Asked())
    if (r.caption == "Error") texts << r.text;
  return texts;
}

int64_t seconds_now(dshow::TDvdNavigator* dvd) {
  dshow::DVD_PLAYBACK_LOCATION2 at;
  dvd->GetCurrentLocation(&at);
  return dshow::TimeCodeToSeconds(at.TimeCode);
}

}  // namespace

TEST_F(Dvd, ABookmarkSavedInTitle2Chapter2IsRestoredAfterARestart) {
  const QString bookmark = ExeDir() + kBookmarkFile;
  int64_t saved_at = 0;
  {
    Player player;
    OpenDisc(player);
    StartTitle(player, 1);
    player.Select(player->SaveBookmark1);
    ASSERT_TRUE(QFileInfo::exists(bookmark));
    // Saving again keeps only the second bookmark.
    player.Select(player->RootMenu1);
    ASSERT_TRUE(player.WaitFor([&] { return centre_is(player.Frame(), kDvdMenuColour); }));
    StartTitle(player, 2);
    player.Select(player->NextChapter1);
    ASSERT_TRUE(player.WaitFor([&] { return player.Panel(1) == "2"; }, 2000));
    dshow::TDvdNavigator* dvd = dshow::TDvdNavigator::Of(player->FilterGraph1);
    ASSERT_TRUE(player.WaitFor([&] { return seconds_now(dvd) >= 4; }, 3000));
    saved_at = seconds_now(dvd);
    player.Select(player->SaveBookmark1);
    EXPECT_TRUE(error_boxes().isEmpty()) << error_boxes().join('\n').toStdString();
  }
  // A compound file: its signature, and no temporary file left beside it
  // (the language pack is written there at start).
  EXPECT_TRUE(ReadFile(bookmark).startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"));
  QStringList beside = QDir(ExeDir()).entryList(QDir::Files | QDir::Hidden);
  beside.removeAll(QString(kLanguagePackFile));
  EXPECT_EQ(beside, QStringList{QString(kBookmarkFile)});

  Player player;
  OpenDisc(player);
  Dialogs().Clear();
  player.Select(player->RestoreBookmark1);
  EXPECT_TRUE(error_boxes().isEmpty()) << error_boxes().join('\n').toStdString();
  EXPECT_TRUE(player.WaitFor([&] { return centre_is(player.Frame(), kDvdTitle2Colour); }));
  EXPECT_TRUE(player.WaitFor([&] { return player.Panel(0) == "Title 2"; }));
  EXPECT_TRUE(player.WaitFor([&] { return player.Panel(1) == "2"; }));
  // Time seeks land on the start of the piece of the title that holds the
  // time (here: the chapter), as the source finds it.
  dshow::TDvdNavigator* dvd = dshow::TDvdNavigator::Of(player->FilterGraph1);
  EXPECT_GE(seconds_now(dvd), saved_at / kDvdChapterSeconds * kDvdChapterSeconds);
  EXPECT_LE(seconds_now(dvd), saved_at + 2);
}

TEST_F(Dvd, BookmarksThatDoNotFitChangeNothing) {
  const QString bookmark = ExeDir() + kBookmarkFile;
  {
    // Without a DVD nothing can be restored: nothing happens.
    Player player;
    dshow::TDvdState state;
    state.title = 1;
    ASSERT_TRUE(dshow::SaveDvdState(bookmark, state, nullptr));
    Dialogs().Clear();
    player.Select(player->RestoreBookmark1);
    EXPECT_TRUE(Dialogs().Asked().empty()) << Dialogs().Asked()[0].text.toStdString();
    EXPECT_EQ(player->FilterGraph1->Mode(), dshow::gmNormal);
    EXPECT_FALSE(player->FilterGraph1->Active());
  }
  Player player;
  OpenDisc(player);
  StartTitle(player, 1);
  dshow::TDvdNavigator* dvd = dshow::TDvdNavigator::Of(player->FilterGraph1);
  ASSERT_NE(dvd, nullptr);
  player.Select(player->SaveBookmark1);
  const QByteArray good = ReadFile(bookmark);
  ASSERT_FALSE(good.isEmpty());

  dshow::TDvdState other;
  other.disc_id = QByteArray(16, 'x');
  other.title = 2;
  other.chapter = 3;
  other.seconds = 7;
  ASSERT_TRUE(dshow::SaveDvdState(ExeDir() + "other.bmk", other, nullptr));
  QByteArray other_layout = good;
  // The class identifier's first bytes, wherever the stream lies in the file.
  const int at = other_layout.indexOf(QByteArray("\xDB\x0D\xED\xF5", 4));
  ASSERT_GE(at, 0);
  other_layout[at] = 'Z';

  const struct {
    const char* what;
    QByteArray bytes;  // empty: no file
    QString message;
  } cases[] = {
      {"missing", {}, "No bookmark has been saved."},
      {"truncated", good.left(700),
       bookmark + " is not a DVD bookmark of this player, or it is damaged."},
      {"not a compound file", "BookMark",
       bookmark + " is not a DVD bookmark of this player, or it is damaged."},
      {"another layout", other_layout,
       bookmark + " is not a DVD bookmark of this player, or it is damaged."},
      {"another disc", ReadFile(ExeDir() + "other.bmk"), "The bookmark belongs to another DVD."},
  };
  for (const auto& c : cases) {
    QFile::remove(bookmark);
    if (!c.bytes.isEmpty()) WriteFile(bookmark, c.bytes);
    Dialogs().Clear();
    player.Select(player->RestoreBookmark1);
    EXPECT_EQ(error_boxes(), QStringList{c.message}) << c.what;
    EXPECT_EQ(player.Panel(0), "Title 1") << c.what;
    player.WaitFor([] { return false; }, 200);
    dshow::DVD_PLAYBACK_LOCATION2 location;
    dvd->GetCurrentLocation(&location);
    EXPECT_EQ(location.TitleNum, 1) << c.what;
  }
}

TEST_F(Dvd, ToggleReleaseTakesTheDvdBackAtItsTitleAndTime) {
  Player player;
  OpenDisc(player);
  StartTitle(player, 2);
  dshow::TDvdNavigator* dvd = dshow::TDvdNavigator::Of(player->FilterGraph1);
  ASSERT_TRUE(player.WaitFor([&] { return seconds_now(dvd) >= 4; }, 6000));
  const int64_t released_at = seconds_now(dvd);

  player.Select(player->togglecapture);
  EXPECT_TRUE(player->togglecapture->Checked());
  EXPECT_EQ(dshow::TDvdNavigator::Of(player->FilterGraph1), nullptr);
  EXPECT_FALSE(player->Play1->Enabled());

  player.Select(player->togglecapture);
  EXPECT_FALSE(player->togglecapture->Checked());
  EXPECT_EQ(player->FilterGraph1->Mode(), dshow::gmDVD);
  EXPECT_TRUE(player.WaitFor([&] { return centre_is(player.Frame(), kDvdTitle2Colour); }));
  dvd = dshow::TDvdNavigator::Of(player->FilterGraph1);
  ASSERT_NE(dvd, nullptr);
  EXPECT_GE(seconds_now(dvd), released_at / kDvdChapterSeconds * kDvdChapterSeconds);
  EXPECT_LE(seconds_now(dvd), released_at + 3);
  EXPECT_TRUE(player.WaitFor([&] { return player.Panel(0) == "Title 2"; }));
  EXPECT_TRUE(player->Play1->Enabled());
  EXPECT_TRUE(error_boxes().isEmpty()) << error_boxes().join('\n').toStdString();
}

TEST_F(Dvd, VolumesThatCannotPlayGiveTheirMessages) {
  Player player;
  // Under VMR9 the DVD is refused and the file plays on.
  const QString clip = TempClip("clip.mkv", 3.0, true, false);
  player.OpenFiles({clip});
  ASSERT_TRUE(player.WaitPlaying());
  player.Select(player->VMR1);
  ASSERT_TRUE(player->Vmr9Active());
  Dialogs().Clear();
  player.Select(player->DVD1);
  ASSERT_EQ(Dialogs().Asked().size(), 1u);
  EXPECT_EQ(Dialogs().Asked()[0].text, "DVD Playback is not supported in VMR9 mode.");
  EXPECT_EQ(player->FilterGraph1->Mode(), dshow::gmNormal);
  EXPECT_EQ(player->FilterGraph1->FileName(), clip);
  player.Select(player->Overlay1);
  ASSERT_TRUE(player->OverlayActive());

  WriteFile(TempDir() + "garbage/VIDEO_TS/VIDEO_TS.IFO", QByteArray(4096, '\x5a'));
  // Tables of a crafted folder that make the system's disc library free a
  // block twice: the volume is refused, the player stays up.
  QByteArray crafted(2048, '\0');
  for (const auto& [at, hex] : std::initializer_list<std::pair<int, const char*>>{
           {0x00, "445644564944454f2d564d470001001f0000ffff"},
           {0x1f, "020011000003"},
           {0x29, "0101"},
           {0x3f, "01445644417574686f7220302e372e32"},
           {0x82, "04fb000004"},
           {0xc7, "01"},
           {0xd3, "2507"}}) {
    const QByteArray bytes = QByteArray::fromHex(hex);
    crafted.replace(at, bytes.size(), bytes);
  }
  WriteFile(TempDir() + "crafted/VIDEO_TS/VIDEO_TS.IFO", crafted);
  WriteFile(TempDir() + "crafted/VIDEO_TS/VTS_01_0.IFO", QByteArray());
  const struct {
    const char* what;
    QString ifo;
  } cases[] = {
      {"no such volume", TempDir() + "nothing/VIDEO_TS/VIDEO_TS.IFO"},
      {"not a DVD", TempDir() + "garbage/VIDEO_TS/VIDEO_TS.IFO"},
      {"tables that crash the disc library", TempDir() + "crafted/VIDEO_TS/VIDEO_TS.IFO"},
  };
  for (const auto& c : cases) {
    Dialogs().Clear();
    Dialogs().AnswerFiles({c.ifo});
    player.Select(player->DVD1);
    EXPECT_EQ(error_boxes(), QStringList{"The specified DVD volume to be played does not exist."})
        << c.what;
    // The graph stays in DVD mode, active and empty.
    EXPECT_EQ(player->FilterGraph1->Mode(), dshow::gmDVD) << c.what;
    EXPECT_TRUE(player->FilterGraph1->Active()) << c.what;
    EXPECT_EQ(player->FilterGraph1->Pipeline(), nullptr) << c.what;
    EXPECT_TRUE(player->DVDControls1->Visible()) << c.what;
    EXPECT_TRUE(player->RxSlider1->isVisible()) << c.what;
    EXPECT_EQ(player->RxSlider1->Position(), 0) << c.what;
  }
  // Play then finds no navigator: the platform's error box.
  Dialogs().Clear();
  player.Press(player->SpeedButton1);
  EXPECT_EQ(ErrorsShown().size(), 1u);
}

TEST_F(Dvd, ACopyWithLowerCaseNamesPlaysTheSame) {
  // Some tools write the volume's names in lower case.
  const QString copy = TempDir() + "copy";
  QDir().mkpath(copy + "/video_ts");
  for (const QString& name : QDir(Disc().root + "/VIDEO_TS").entryList(QDir::Files))
    ASSERT_TRUE(
        QFile::copy(Disc().root + "/VIDEO_TS/" + name, copy + "/video_ts/" + name.toLower()));
  Player player;
  OpenDisc(player, copy + "/video_ts/video_ts.ifo");
  StartTitle(player, 2);
  player.Select(player->NextChapter1);
  EXPECT_TRUE(player.WaitFor([&] { return player.Panel(1) == "2"; }, 2000));
}

TEST_F(Dvd, ThePointerLightsUpTheButtonUnderItInEveryAspectMode) {
  Player player;
  OpenDisc(player);
  const QImage before = player.Frame();
  const QPoint inside2 = kDvdButton2.center();
  ASSERT_TRUE(centre_is(before, kDvdMenuColour));
  auto yellow_at = [&](QPoint p) {
    return NearColour(player.Frame().pixel(p), QColor(Qt::yellow).rgb(), 80);
  };
  // The window's point is mapped to the picture: the second button lights up.
  const QPoint at = window_point(player->DSVideoWindowEx1, inside2);
  QMouseEvent move(QEvent::MouseMove, at, player->DSVideoWindowEx1->mapToGlobal(at), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(player->DSVideoWindowEx1, &move);
  EXPECT_TRUE(player.WaitFor([&] { return yellow_at(inside2); }, 3000));
  EXPECT_FALSE(yellow_at(kDvdButton1.center()));

  // Stretched, the same picture point lies elsewhere in the window; a click
  // there starts the second title.
  player->DSVideoWindowEx1->SetAspectRatio(dshow::rmStretched);
  player->resize(player->width() + 200, player->height());
  player.WaitFor([] { return false; }, 200);
  const QRect area = player->DSVideoWindowEx1->VideoRect();
  ASSERT_EQ(area, player->DSVideoWindowEx1->rect());
  StartTitle(player, 2);
}

TEST_F(Dvd, WithoutAPathTheSystemDriveIsLookedFor) {
  if (QFileInfo::exists("/dev/dvd") || QFileInfo::exists("/dev/sr0"))
    GTEST_SKIP() << "this machine has a DVD drive";
  Player player;
  Dialogs().Clear();
  player->PlayDVD(QString());
  EXPECT_EQ(error_boxes(), QStringList{"No DVD volume is specified or isn't found."});
  EXPECT_EQ(player->FilterGraph1->Mode(), dshow::gmDVD);
  EXPECT_EQ(dshow::TDvdNavigator::Of(player->FilterGraph1), nullptr);
}

TEST_F(Dvd, InCropModeTheHiddenSidesOfThePictureAreNotClicked) {
  Player player;
  OpenDisc(player);
  player->DSVideoWindowEx1->SetAspectRatio(dshow::rmCrop);
  // A square window shows the middle three quarters of the 4:3 picture's
  // width: picture columns 90 to 630 of 720.
  dshow::TDSVideoWindowEx2* window = player->DSVideoWindowEx1;
  for (int i = 0; i < 3 && window->width() != window->height(); ++i) {
    player->resize(player->width(), player->height() + (window->width() - window->height()));
    player.WaitFor([&] { return false; }, 200);
  }
  ASSERT_LE(std::abs(window->width() - window->height()), 2);
  const int side = window->width();
  auto at = [&](int picture_x) {
    return QPoint((picture_x - 90) * side / 540, window->height() * 288 / 576);
  };
  // Column 100 lies inside the first button and near the window's left edge.
  QTest::mouseClick(window, Qt::LeftButton, {}, at(100));
  EXPECT_TRUE(player.WaitFor([&] { return centre_is(player.Frame(), kDvdTitle1Colour); }));
}

TEST_F(Dvd, ABookmarkRestoredWhileTheMenuWaitsStartsItsTitle) {
  Player player;
  OpenDisc(player);
  StartTitle(player, 2);
  player.Select(player->NextChapter1);
  ASSERT_TRUE(player.WaitFor([&] { return player.Panel(1) == "2"; }, 2000));
  player.Select(player->SaveBookmark1);
  // Back in the menu, which has waited for the user long enough to hold
  // its still picture, the bookmark takes its title back.
  player.Select(player->RootMenu1);
  ASSERT_TRUE(player.WaitFor([&] { return centre_is(player.Frame(), kDvdMenuColour); }));
  player.WaitFor([] { return false; }, 1000);
  Dialogs().Clear();
  player.Select(player->RestoreBookmark1);
  EXPECT_TRUE(error_boxes().isEmpty()) << error_boxes().join('\n').toStdString();
  EXPECT_TRUE(player.WaitFor([&] { return centre_is(player.Frame(), kDvdTitle2Colour); }));
  EXPECT_TRUE(player.WaitFor([&] { return player.Panel(0) == "Title 2"; }));
  EXPECT_TRUE(player.WaitFor([&] { return player.Panel(1) == "2"; }));
}

namespace {

// Holds every seek that reaches the DVD source until it is let go, as a
// source that never finds its next block would.
class SeekStall {
 public:
  explicit SeekStall(GstElement* pipeline) {
    GstIterator* it = gst_bin_iterate_recurse(GST_BIN(pipeline));
    GValue item = G_VALUE_INIT;
    while (!pad_ && gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
      auto* element = GST_ELEMENT(g_value_get_object(&item));
      if (g_strcmp0(G_OBJECT_TYPE_NAME(element), "resinDvdSrc") == 0)
        pad_ = gst_element_get_static_pad(element, "src");
      g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    if (pad_)
      gst_pad_add_probe(pad_, GST_PAD_PROBE_TYPE_EVENT_UPSTREAM, &SeekStall::hold, this, nullptr);
  }
  ~SeekStall() {
    Release();
    if (pad_) gst_object_unref(pad_);
  }
  bool Ready() const { return pad_ != nullptr; }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    let_go_.notify_all();
  }
  bool Held() const { return held_; }

 private:
  static GstPadProbeReturn hold(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* self = static_cast<SeekStall*>(data);
    if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) != GST_EVENT_SEEK) return GST_PAD_PROBE_OK;
    self->held_ = true;
    std::unique_lock lock(self->mutex_);
    self->let_go_.wait(lock, [&] { return self->released_; });
    return GST_PAD_PROBE_OK;
  }

  GstPad* pad_ = nullptr;
  std::mutex mutex_;
  std::condition_variable let_go_;
  bool released_ = false;
  std::atomic<bool> held_{false};
};

}  // namespace

TEST_F(Dvd, ASeekTheSourceNeverAnswersLeavesTheWindowResponsiveAndClosable) {
  auto player = std::make_unique<Player>();
  OpenDisc(*player);
  StartTitle(*player, 1);
  GstElement* pipeline = GST_ELEMENT(gst_object_ref((*player)->FilterGraph1->Pipeline()));
  auto stall = std::make_unique<SeekStall>(pipeline);
  ASSERT_TRUE(stall->Ready());

  QElapsedTimer took;
  took.start();
  player->Select((*player)->NextChapter1);
  EXPECT_TRUE(stall->Held());
  // The window waited for the source a bounded time, not until it answered.
  EXPECT_LT(took.elapsed(), dshow::TDvdNavigator::kNoAnswerMs);
  // The window goes on: its timers run, the status bar tells, and newer
  // commands neither wait for the source nor block.
  EXPECT_TRUE(player->WaitFor(
      [&] { return player->Panel(0) == "The DVD does not answer: the command was given up."; },
      10000));
  dshow::TDvdNavigator* dvd = dshow::TDvdNavigator::Of((*player)->FilterGraph1);
  ASSERT_NE(dvd, nullptr);
  EXPECT_FALSE(dvd->Answering());
  took.restart();
  player->Select((*player)->NextChapter1);
  player->Select((*player)->FrameStep1);
  player->Press((*player)->SpeedButton1);  // Play
  player->Press((*player)->SpeedButton2);  // Pause
  player->Press((*player)->SpeedButton3);  // Stop
  QTest::mouseRelease(
      (*player)->RxSlider1, Qt::LeftButton, {},
      QPoint((*player)->RxSlider1->width() / 2, (*player)->RxSlider1->height() / 2));
  EXPECT_LT(took.elapsed(), dshow::TDvdNavigator::kCommandWaitMs);

  // The player closes with the seek still held.
  took.restart();
  player.reset();
  EXPECT_LT(took.elapsed(), dshow::TDvdNavigator::kNoAnswerMs);
  // Once the seek is let go, the pipeline left behind is stopped.
  stall->Release();
  QElapsedTimer waited;
  waited.start();
  GstState state = GST_STATE_PLAYING;
  while (waited.elapsed() < 10000 &&
         (gst_element_get_state(pipeline, &state, nullptr, 0), state != GST_STATE_NULL))
    QTest::qWait(50);
  EXPECT_EQ(state, GST_STATE_NULL);
  stall.reset();
  gst_object_unref(pipeline);
}

// A disc cut short says so, once, when playing reaches the missing part.
TEST_F(Dvd, ADiscCutShortSaysItIsDamaged) {
  const QString copy = TempDir() + "cut";
  QDir().mkpath(copy + "/VIDEO_TS");
  for (const QString& name : QDir(Disc().root + "/VIDEO_TS").entryList(QDir::Files)) {
    QByteArray bytes = ReadFile(Disc().root + "/VIDEO_TS/" + name);
    if (name == "VTS_01_1.VOB") bytes = bytes.left(bytes.size() / 3);
    WriteFile(copy + "/VIDEO_TS/" + name, bytes);
  }
  Player player;
  OpenDisc(player, copy + "/VIDEO_TS/VIDEO_TS.IFO");
  Dialogs().Clear();
  ClickButton(player, kDvdButton1);
  ASSERT_TRUE(player.WaitFor([] { return !ErrorsShown().empty(); }, 15000));
  player.WaitFor([] { return false; }, 1000);  // and nothing after it
  const std::vector<vcl::DialogRequest> errors = ErrorsShown();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].text, "The disc is damaged: part of it cannot be read. ($80070570).");
}

// Fast forward through the end of a title: the disc's menu comes up, drawn,
// and the time stands with it.
TEST_F(Dvd, FastForwardToTheEndOfATitleShowsTheMenu) {
  Player player;
  OpenDisc(player);
  StartTitle(player, 1);
  player.Select(player->FastForward1);
  ASSERT_TRUE(player.WaitFor([&] { return centre_is(player.Frame(), kDvdMenuColour); }, 10000))
      << "the menu is not drawn";
  // The menu's time runs at the normal speed, not at 8.
  auto seconds_shown = [&] {
    const QStringList parts = player.Panel(2).split(':');
    return parts.size() == 3 ? parts[0].toInt() * 3600 + parts[1].toInt() * 60 + parts[2].toInt()
                             : -1;
  };
  player.WaitFor([] { return false; }, 600);
  const int before = seconds_shown();
  player.WaitFor([] { return false; }, 2000);
  EXPECT_TRUE(centre_is(player.Frame(), kDvdMenuColour));
  EXPECT_LE(seconds_shown() - before, 3) << player.Panel(2).toStdString();
  // Its buttons work as at normal speed.
  StartTitle(player, 2);
  EXPECT_TRUE(player.WaitFor([&] { return player.Panel(2) == "0:00:02"; }, 4000));
  EXPECT_TRUE(ErrorsShown().empty());
}
