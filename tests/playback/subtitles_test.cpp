// Subtitles through the main window's menus: a made file shows over the
// picture at its times, in its own encoding; hide, show; files that cannot
// be shown are refused while the video plays on.
#include <gtest/gtest.h>

#include <QFile>
#include <QStringEncoder>

#include "platform/dshow/filtergraph.h"
#include "platform/dshow/videowindow.h"
#include "support/desktop.h"
#include "support/media.h"
#include "support/player.h"

using namespace testsupport;

namespace {

// Plays a generated eight-second black clip in the real main window and picks subtitle files
// through its menu, with the file dialog answered in advance. The tests then poll two things: the
// text the video window reports, and the light pixels low in the grabbed picture, which on a black
// clip stand for drawn text. Graph positions, in units of 100 ns, bound when a text came and went.
// A subtitle needs a playing file, so play comes before browse; the last test also uses the menu
// with nothing open.
constexpr const char* kNoFilterForHide =
    "Could not find Direct VobSub interface... Please download and run ZOL Player Components "
    "Installer. Refer to the Help menu for the link.";
constexpr const char* kNoFilterForShow =
    "Could not find Direct VobSub interface... Please download and run ZOL Player SubTitle "
    "Installation Utility. Refer to the Help menu for the link.";

// Gives an empty path if the file cannot be opened or is written short; nothing is asserted here.
// The QFile closes on return, so the bytes are on disk before the path is used.
QString write_bytes(const QString& name, const QByteArray& bytes) {
  const QString path = TempDir() + name;
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
  return path;
}

// Light pixels in the lower quarter of a black picture: text drawn there.
int light_pixels_low(const QImage& shot) {
  int n = 0;
  // Every second column is sampled, so the count is about half the light pixels. In a picture 400
  // high the rows are 300 to 399.
  for (int y = shot.height() * 3 / 4; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); x += 2)
      if (qGray(shot.pixel(x, y)) > 180) ++n;
  return n;
}

QStringList messages() {
  QStringList texts;
  // Asked() also holds the file dialog that browse brings up, so only message boxes are kept. An
  // empty result therefore means that nothing was complained about, not that nothing was asked.
  for (const vcl::DialogRequest& r : Dialogs().Asked())
    if (r.kind == vcl::DialogKind::Message) texts << r.text;
  return texts;
}

class Subtitles : public testing::Test {
 protected:
  void SetUp() override {
    // 25 frames a second for 8 s: cues up to 7.5 s fit in, and frame numbers in a subtitle file
    // turn into whole seconds.
    clip = TempFfmpegFile("dark.mp4", {"-f", "lavfi", "-i", "color=black:s=640x360:r=25:d=8",
                                       "-c:v", "libx264", "-pix_fmt", "yuv420p"});
    ASSERT_FALSE(clip.isEmpty());
  }
  void play(Player& player) {
    player->resize(900, 700);
    player->show();
    player.OpenFiles({clip});
    // A failed ASSERT leaves only this helper; the calling test goes on to its next line.
    ASSERT_TRUE(player.WaitPlaying());
  }
  void browse(Player& player, const QString& file) {
    // The answer is queued first because selecting the menu item brings up the dialog at once.
    Dialogs().AnswerFiles({file});
    player.Select(player->BrowseforSubtitle1);
  }
  QString clip;
};

TEST_F(Subtitles, SubRipInWindows1252ShowsAtItsTimesAndHides) {
  // The second line in Windows-1252: e acute, curly quotes, the euro sign.
  QByteArray srt =
      "1\r\n00:00:01,000 --> 00:00:02,500\r\nFirst line\r\n\r\n"
      "2\r\n00:00:03,000 --> 00:00:07,500\r\nCaf\xe9 \x93quoted\x94 \x80 5\r\n\r\n"
      "3\r\n00:00:20,000 --> 00:00:21,000\r\nAfter the end\r\n\r\n";
  const QString subtitle = write_bytes("film.srt", srt);
  Player player;
  play(player);
  auto* window = player->DSVideoWindowEx1;
  Dialogs().Clear();
  browse(player, subtitle);
  ASSERT_EQ(Dialogs().Asked().size(), 1u);
  EXPECT_EQ(Dialogs().Asked()[0].filter, "Subtitle Files|*.sub;*.srt;*.txt|All Files|*.*;");
  EXPECT_EQ(Dialogs().Asked()[0].initial_dir + "/", TempDir());
  EXPECT_TRUE(messages().isEmpty()) << messages().join("\n").toStdString();
  ASSERT_TRUE(player.WaitPlaying());
  ASSERT_LT(player->FilterGraph1->CurrentPosition(), 10000000);

  ASSERT_TRUE(player.WaitFor([&] { return window->SubtitleText() == "First line"; }));
  const int64_t shown_at = player->FilterGraph1->CurrentPosition();
  EXPECT_GE(shown_at, 9000000);
  EXPECT_LE(shown_at, 25000000);
  EXPECT_TRUE(player.WaitFor([&] { return light_pixels_low(testsupport::desktop::WindowShows(window)) > 50; }));
  ASSERT_TRUE(player.WaitFor([&] { return window->SubtitleText().isEmpty(); }));
  EXPECT_GE(player->FilterGraph1->CurrentPosition(), 24000000);

  const QString second = QString::fromUtf8("Café “quoted” € 5");
  ASSERT_TRUE(player.WaitFor([&] { return !window->SubtitleText().isEmpty(); }));
  EXPECT_EQ(window->SubtitleText(), second);

  player.Select(player->HideSubtitle2);
  EXPECT_TRUE(player.WaitFor([&] { return light_pixels_low(testsupport::desktop::WindowShows(window)) == 0; }));
  player.Select(player->ShowSubtitle1);
  EXPECT_TRUE(player.WaitFor([&] { return light_pixels_low(testsupport::desktop::WindowShows(window)) > 50; }));
  EXPECT_TRUE(messages().isEmpty());
}

TEST_F(Subtitles, FormatsOfTheParserAreShown) {
  struct Case {
    const char* name;
    QByteArray text;
    const char* expected;
  };
  // Start times are about 1 s throughout: frame 25 at 25 frames a second, Start=1000 in
  // milliseconds, or 00:00:01,000. Only the text is checked here, not when it comes. The encoder
  // writes no byte order mark by itself, so FF FE is put in front of the UTF-16 text.
  const Case cases[] = {
      {"a.sub",
       "{0}{1}\n{25}{150}UTF-8 \xc3\xa9t\xc3\xa9\n{500}{525}later\n{600}{625}later "
       "still\n{700}{725}and later\n{800}{825}the end\n{900}{925}the very end of it\n",
       "UTF-8 été"},
      {"b.smi",
       "<SAMI><HEAD><TITLE>t</TITLE></HEAD><BODY>\n<SYNC Start=1000><P Class=ENCC>Sami "
       "words\n<SYNC Start=6000><P Class=ENCC>&nbsp;\n</BODY></SAMI>\n",
       "Sami words"},
      // Shorter than GStreamer's type finder looks at.
      {"c.srt", "1\n00:00:01,000 --> 00:00:05,000\nShort one\n", "Short one"},
      {"d.srt",
       QByteArray("\xff\xfe") +
           QByteArray(QStringEncoder(QStringEncoder::Utf16LE)(
               QString::fromUtf8("1\r\n00:00:01,000 --> 00:00:05,000\r\nUTF-16 “été”\r\n\r\n"))),
       "UTF-16 “été”"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new player for each case, so a text left from the case before cannot satisfy the wait.
    Player player;
    play(player);
    Dialogs().Clear();
    browse(player, write_bytes(c.name, c.text));
    EXPECT_TRUE(messages().isEmpty()) << messages().join("\n").toStdString();
    EXPECT_TRUE(player.WaitFor([&] {
      return player->DSVideoWindowEx1->SubtitleText() == c.expected;
    })) << player->DSVideoWindowEx1->SubtitleText().toStdString();
  }
}

// Scripts whose Format lines put End before Start; texts with commas, override
// blocks, a drawing and line breaks. Their SubRip form is short.
TEST_F(Subtitles, SubStationScriptsShowAtTheirTimes) {
  struct Cue {
    QString text;
    int64_t from, to;  // the script's times, 100 ns
  };
  struct Case {
    const char* name;
    QByteArray text;
    std::vector<Cue> cues;
  };
  const Case cases[] = {
      {"a.ass",
       "\xef\xbb\xbf[Script Info]\r\nTitle: made by the test\r\nScriptType: v4.00+\r\n\r\n"
       "[V4+ Styles]\r\nFormat: Name, Fontname, Fontsize\r\nStyle: Default,Sans,20\r\n\r\n"
       "[Events]\r\n"
       "Format: Layer, End, Style, Start, Name, MarginL, MarginR, MarginV, Effect, Text\r\n"
       "Comment: 0,0:00:09.00,Default,0:00:00.00,,0,0,0,,not shown\r\n"
       "Dialogue: 0,0:00:03.50,Default,0:00:01.00,,0,0,0,,{\\an8\\c&H00FFFF&}Hello, world, "
       "{\\i1}again{\\i0}\\Nsecond line\r\n"
       "Dialogue: 0,0:00:07.00,Default,0:00:05.00,,0,0,0,,{\\p1}m 0 0 l 100 0 100 100{\\p0}"
       "Later\\hon\r\n",
       {{"Hello, world, again\nsecond line", 10000000, 35000000},
        {"Later on", 50000000, 70000000}}},
      {"b.ssa",
       "[Script Info]\nScriptType: v4.00\n\n[Events]\n"
       "Format: Marked, End, Start, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
       "Dialogue: Marked=0,0:00:03.00,0:00:01.00,Default,,0000,0000,0000,,Caf\xe9, one\\ntwo\n"
       "Dialogue: Marked=0,0:00:07.00,0:00:05.00,Default,,0000,0000,0000,,{comment}three\n",
       {{QString::fromUtf8("Café, one\ntwo"), 10000000, 30000000}, {"three", 50000000, 70000000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Player player;
    play(player);
    auto* window = player->DSVideoWindowEx1;
    Dialogs().Clear();
    browse(player, write_bytes(c.name, c.text));
    EXPECT_TRUE(messages().isEmpty()) << messages().join("\n").toStdString();
    ASSERT_TRUE(player.WaitPlaying());
    ASSERT_LT(player->FilterGraph1->CurrentPosition(), c.cues[0].from);
    for (const Cue& cue : c.cues) {
      SCOPED_TRACE(cue.text.toStdString());
      ASSERT_TRUE(player.WaitFor([&] { return window->SubtitleText() == cue.text; }))
          << window->SubtitleText().toStdString();
      EXPECT_GE(player->FilterGraph1->CurrentPosition(), cue.from - 2500000);
      EXPECT_LE(player->FilterGraph1->CurrentPosition(), cue.from + 15000000);
      EXPECT_TRUE(player.WaitFor([&] { return light_pixels_low(testsupport::desktop::WindowShows(window)) > 50; }));
      ASSERT_TRUE(player.WaitFor([&] { return window->SubtitleText().isEmpty(); }));
      EXPECT_GE(player->FilterGraph1->CurrentPosition(), cue.to - 2500000);
    }
  }
}

// The text belongs to the frame on the screen: a paused frame keeps it for as
// long as it stands, a paused seek into a cue shows that cue, and a playing
// cue stays on every grab of its time.
TEST_F(Subtitles, TextFollowsTheFrameShownPausedOrPlaying) {
  const QString subtitle = write_bytes(
      "film.srt",
      "1\n00:00:01,000 --> 00:00:02,000\nHeld line\n\n2\n00:00:03,000 --> 00:00:06,000\nLong "
      "line\n\n");
  Player player;
  play(player);
  auto* window = player->DSVideoWindowEx1;
  browse(player, subtitle);
  ASSERT_TRUE(player.WaitPlaying());
  auto text_drawn = [&] { return light_pixels_low(testsupport::desktop::WindowShows(window)) > 50; };

  ASSERT_TRUE(player.WaitFor([&] { return window->SubtitleText() == "Held line"; }));
  player.Press(player->SpeedButton2);
  // Longer than the cue lasts: the frame, and its text, stand.
  WaitUntil([] { return false; }, 1500);
  EXPECT_EQ(window->SubtitleText(), "Held line");
  EXPECT_TRUE(text_drawn());

  player->FilterGraph1->SetCurrentPosition(40'000'000);
  EXPECT_TRUE(player.WaitFor([&] { return window->SubtitleText() == "Long line"; }))
      << window->SubtitleText().toStdString();
  EXPECT_TRUE(player.WaitFor(text_drawn));

  player->FilterGraph1->SetCurrentPosition(30'000'000);
  player.Press(player->SpeedButton1);
  int grabs = 0, without = 0;
  while (player->FilterGraph1->CurrentPosition() < 55'000'000 && grabs < 200) {
    WaitUntil([] { return false; }, 60);
    if (player->FilterGraph1->CurrentPosition() < 32'000'000) continue;
    ++grabs;
    if (!text_drawn()) ++without;
  }
  EXPECT_GT(grabs, 5);
  EXPECT_EQ(without, 0) << "of " << grabs << " grabs";

  // Back at the start, before any cue: nothing.
  player.Press(player->SpeedButton3);
  EXPECT_TRUE(player.WaitFor([&] { return window->SubtitleText().isEmpty() && !text_drawn(); }));
  EXPECT_TRUE(messages().isEmpty()) << messages().join("\n").toStdString();
}

// A subtitle file named like the video, beside it, shows without Browse;
// the Show and Hide items work on it; one that cannot be shown is passed
// over without a word, and the next file does not inherit it.
TEST_F(Subtitles, AFileNamedLikeTheVideoShowsByItself) {
  auto video = [&](const QString& name) {
    const QString path = TempDir() + name;
    QFile::remove(path);
    EXPECT_TRUE(QFile::copy(clip, path));
    return path;
  };
  const QByteArray srt = "1\n00:00:00,500 --> 00:00:07,000\nBeside it\n\n";
  const struct {
    const char* video;
    const char* subtitle;  // beside it
    QByteArray text;
    const char* expected;  // empty: none shows
  } cases[] = {
      {"film.avi", "film.srt", srt, "Beside it"},
      {"micro.mkv", "micro.sub", "{10}{175}Micro words\n{200}{225}later\n", "Micro words"},
      {"script.mp4", "script.ass",
       "[Script Info]\nScriptType: v4.00+\n\n[Events]\nFormat: Layer, Start, End, Style, Text\n"
       "Dialogue: 0,0:00:00.50,0:00:07.00,Default,Script words\n",
       "Script words"},
      {"sami.mp4", "sami.smi",
       "<SAMI><BODY>\n<SYNC Start=500><P Class=ENCC>Sami beside\n<SYNC Start=7000><P "
       "Class=ENCC>&nbsp;\n</BODY></SAMI>\n",
       "Sami beside"},
      {"text.mp4", "text.txt", srt, "Beside it"},
      {"upper.mp4", "upper.SRT", srt, "Beside it"},
      {"dotted.name.mp4", "dotted.name.srt", srt, "Beside it"},
      {"other.mp4", "other name.srt", srt, ""},
      {"garbage.mp4", "garbage.srt", QByteArray(3000, '\x01'), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.video);
    const QString path = video(c.video);
    write_bytes(c.subtitle, c.text);
    Player player;
    player->resize(900, 700);
    player->show();
    Dialogs().Clear();
    player.OpenFiles({path});
    ASSERT_TRUE(player.WaitPlaying());
    auto* window = player->DSVideoWindowEx1;
    if (QString(c.expected).isEmpty()) {
      player.WaitFor([] { return false; }, 1500);
      EXPECT_EQ(window->SubtitleText(), "");
    } else {
      EXPECT_TRUE(player.WaitFor([&] { return window->SubtitleText() == c.expected; }))
          << window->SubtitleText().toStdString();
    }
    EXPECT_EQ(Dialogs().Asked().size(), 1u) << "only the open dialog";
  }

  // Show and Hide; a file that cannot be read is passed over; the next entry
  // of the list has its own, or none.
  const QString film = video("film.avi");
  const QString locked = video("locked.mp4");
  const QString locked_srt = write_bytes("locked.srt", srt);
  ASSERT_TRUE(QFile::setPermissions(locked_srt, QFileDevice::Permissions()));
  Player player;
  player->resize(900, 700);
  player->show();
  const QString bare = video("bare.mp4");
  player.OpenFiles({locked, film, bare});  // the list: film, bare, locked
  auto* window = player->DSVideoWindowEx1;
  ASSERT_TRUE(player.WaitFor([&] { return window->SubtitleText() == "Beside it"; }));
  auto text_drawn = [&] { return light_pixels_low(testsupport::desktop::WindowShows(window)) > 50; };
  EXPECT_TRUE(player.WaitFor(text_drawn));
  Dialogs().Clear();
  player.Select(player->HideSubtitle1);
  EXPECT_TRUE(player.WaitFor([&] { return !text_drawn(); }));
  player.Select(player->ShowSubtitle2);
  EXPECT_TRUE(player.WaitFor(text_drawn));
  player.Press(player->SpeedButton7);
  ASSERT_EQ(player->CurrentFile, bare);
  ASSERT_TRUE(player.WaitPlaying());
  player.WaitFor([] { return false; }, 1500);
  EXPECT_EQ(window->SubtitleText(), "") << "not the last file's";
  player.Press(player->SpeedButton7);
  ASSERT_EQ(player->CurrentFile, locked);
  ASSERT_TRUE(player.WaitPlaying());
  player.WaitFor([] { return false; }, 1500);
  // Whoever may read every file (root) still reads it.
  QFile probe(locked_srt);
  EXPECT_EQ(window->SubtitleText(), probe.open(QIODevice::ReadOnly) ? "Beside it" : "");
  EXPECT_TRUE(messages().isEmpty()) << messages().join("\n").toStdString();
  QFile::setPermissions(locked_srt, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST_F(Subtitles, FilesThatCannotBeShownAreRefusedAndNothingPlayingHasNoFilter) {
  Player player;
  Dialogs().Clear();
  player.Select(player->HideSubtitle1);
  player.Select(player->ShowSubtitle2);
  EXPECT_EQ(messages(), (QStringList{kNoFilterForHide, kNoFilterForShow}));

  play(player);
  const QByteArray head = "[Script Info]\nScriptType: v4.00+\n\n";
  const QByteArray format =
      "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";
  const struct {
    QString file;
    QString why;
  } cases[] = {
      {TempDir() + "gone.srt", "cannot be read"},
      {MakeGarbage(TempDir() + "noise.srt", 4096), "is not a subtitle file"},
      {write_bytes("none.ass", head + "[V4+ Styles]\n" + format), "no [Events] section"},
      {write_bytes("noformat.ass",
                   head + "[Events]\nDialogue: 0,0:00:01.00,0:00:02.00,,,0,0,0,,a\n"),
       "line 5 has a Dialogue line before a Format line"},
      {write_bytes("badtime.ass", head + "[Events]\n" + format +
                                      "Dialogue: 0,0:00:01.00,soon,,,0,0,0,,a\n"
                                      "Dialogue: 0,0:00:03.00,0:00:02.00,,,0,0,0,,b\n"),
       "line 6 has a Dialogue line whose start or end time cannot be read"},
  };
  for (const auto& c : cases) {
    const QString& file = c.file;
    SCOPED_TRACE(file.toStdString());
    Dialogs().Clear();
    browse(player, file);
    ASSERT_EQ(messages().size(), 1);
    EXPECT_TRUE(messages()[0].contains(file));
    EXPECT_TRUE(messages()[0].contains(c.why)) << messages()[0].toStdString();
    EXPECT_EQ(player->FilterGraph1->State(), dshow::GraphState::Running);
    // Three more painted frames show that the picture moves on, which the Running state alone
    // would not.
    EXPECT_TRUE(player.WaitFrames(player.FramesPainted() + 3));
  }
}

}  // namespace
