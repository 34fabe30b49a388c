// File Properties through the main window: the playing file's details, the
// frame rate row, Browse, the on-screen file information.
#include <gtest/gtest.h>

#include <QDir>

#include "playback/file_properties_form.h"
#include "support/folders.h"
#include "support/media.h"
#include "support/player.h"
#include "support/probe.h"

using namespace testsupport;

namespace {

// Takes a snapshot of fourteen boxes in a fixed order, so a test can compare the dialog before and
// after a command in one step. Edit14 is left out because its frame rate changes while a picture
// plays and would make equal dialogs differ.
QStringList boxes(const TForm5* f) {
  QStringList texts;
  for (const vcl::TEdit* e :
       {f->Edit1, f->Edit2, f->Edit3, f->Edit4, f->Edit5, f->Edit6, f->Edit7, f->Edit8, f->Edit9,
        f->Edit23, f->Edit24, f->Edit10, f->Edit11, f->Edit13})
    texts << e->Text();
  return texts;
}

}  // namespace

TEST(FileProperties, WithoutAFileOnlyAsksToOpenOne) {
  Player player;
  // Dialogs recorded earlier are dropped, so the single question counted below can only come from
  // this command.
  Dialogs().Clear();
  player.Select(player->FileProprieties1);
  ASSERT_EQ(Dialogs().Asked().size(), 1u);
  EXPECT_EQ(Dialogs().Asked()[0].text, "Please open a file first...");
  EXPECT_FALSE(Form5->Visible());
  // A refused request must not stay pending, or the next showing would act on it.
  EXPECT_FALSE(player->PropertiesRequested);
}

TEST(FileProperties, ShowsThePlayingFileAndTheRenderersFrameRate) {
  const QString clip = TempClip("x.avi.avi", 6.0, true, true, 320, 240);
  Player player;
  player.OpenFiles({clip});
  ASSERT_TRUE(player.WaitPlaying());
  // The picture's own menu goes through the main menu's command.
  player.Select(player->FileProprieties2);
  ASSERT_TRUE(Form5->Visible());
  EXPECT_EQ(Form5->Edit1->Text(), clip);
  EXPECT_EQ(Form5->Edit2->Text(), "Video");
  // For the playing file the length is the main window's own panel text, hours included, not the
  // shorter clock text that Browse gives.
  EXPECT_EQ(Form5->Edit4->Text(), player.Panel(2));
  EXPECT_EQ(Form5->Edit6->Text(), "320");
  EXPECT_EQ(Form5->Edit7->Text(), "240");
  EXPECT_EQ(Form5->Edit23->Text(), "Audio");
  EXPECT_EQ(Form5->Edit15->Text(), "x.avi");
  // Showing the dialog has used up the request, which is why "Info File ..." further down leaves
  // the boxes as they are.
  EXPECT_FALSE(player->PropertiesRequested);

  // The frame rate row: on, counting the overlay window's painted frames.
  EXPECT_TRUE(Form5->Edit14->Visible());
  EXPECT_TRUE(Form5->Label14->Visible());
  EXPECT_FALSE(Form5->Edit12->Visible());
  // The rate needs painted frames before it means anything, so the test polls it instead of
  // reading it once.
  ASSERT_TRUE(player.WaitFor([] { return Form5->Edit14->Text().toDouble() > 1.0; }, 8000))
      << Form5->Edit14->Text().toStdString();
  // Two digits must follow the point: in "29.97" the point is at index 2, which is the size 5 less
  // 3.
  EXPECT_EQ(Form5->Edit14->Text().indexOf('.'), Form5->Edit14->Text().size() - 3);

  // Closing turns the row off; "Info File ..." shows the dialog as it was.
  Form5->Close();
  EXPECT_FALSE(Form5->Edit14->Visible());
  const QStringList before = boxes(Form5);
  player.Select(player->InfoFile1);
  EXPECT_TRUE(Form5->Visible());
  EXPECT_EQ(boxes(Form5), before);
  EXPECT_FALSE(Form5->Edit14->Visible());
}

// The time display and File Properties give the length ffprobe gives, also
// for MPEG program streams, whose demuxer stops at the last frame's start.
TEST(FileProperties, DurationsAgreeWithFfprobe) {
  // The length lies just past a whole second. A frame lasts 0.04 s at 25 per second, so a reading
  // one frame short falls below 15 and shows as 14 seconds.
  const QStringList video = {"-f", "lavfi", "-i", "testsrc=duration=15.01:size=352x288:rate=25"};
  const QStringList sound = {"-f", "lavfi", "-i", "sine=duration=15.01"};
  const struct {
    const char* name;
    QStringList args;
  } cases[] = {
      {"ps.mpg", video + sound + QStringList{"-c:v", "mpeg2video", "-c:a", "mp2", "-f", "vob"}},
      {"ps_video.mpg", video + QStringList{"-c:v", "mpeg2video", "-f", "vob"}},
      {"film.mp4", video + sound + QStringList{"-c:v", "libx264", "-preset", "ultrafast"}},
  };
  Player player;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = FfmpegFile(c.name, c.args);
    ASSERT_FALSE(path.isEmpty());
    const Probed probed = Ffprobe(path);
    ASSERT_TRUE(probed.ok);
    // The fraction is cut off, not rounded, to match the clocks, which count whole seconds.
    const int seconds = int(probed.duration);
    const QString clock = QString::asprintf("0:00:%02d", seconds);
    player.OpenFiles({path});
    ASSERT_TRUE(player.WaitPlaying());
    // The panel may settle only after playback has begun, so it is polled. This also has to come
    // before the dialog is opened, whose Edit4 is compared with the same text.
    EXPECT_TRUE(player.WaitFor([&] { return player.Panel(2) == clock; }, 3000))
        << player.Panel(2).toStdString() << " for " << probed.duration;
    player.Select(player->FileProprieties1);
    EXPECT_EQ(Form5->Edit4->Text(), clock);
    Form5->Close();
    // The answer is queued before the click, because the file dialog that Button2 opens takes it
    // from there.
    Dialogs().AnswerFiles({path});
    Click(Form5->Button2);
    EXPECT_EQ(Form5->Edit4->Text(), QString::asprintf("00:%02d", seconds));
    // The dialog must be hidden before the next pass: a request made while it shows is held back,
    // and the next file would be checked against this one's texts.
    Form5->Close();
  }
}

// Asking again while the dialog is up only sets PropertiesRequested and leaves the old texts. The
// next showing, by whichever command, then fills the boxes from the file playing by that time.
TEST(FileProperties, ARequestWhileShownWaitsForTheNextShowing) {
  const QString first = TempClip("first.avi", 4.0, true, true, 320, 240);
  // A file without video is used so that picture details left over from the first one would show
  // up in the checks at the end.
  const QString second = MakeAudioOnly(TempDir() + "second.wav", 3.0);
  Player player;
  player.OpenFiles({first});
  ASSERT_TRUE(player.WaitPlaying());
  player.Select(player->FileProprieties1);
  ASSERT_EQ(Form5->Edit1->Text(), first);

  player.OpenFiles({second});
  ASSERT_TRUE(player.WaitPlaying());
  player.Select(player->FileProprieties1);
  EXPECT_EQ(Form5->Edit1->Text(), first);
  EXPECT_TRUE(player->PropertiesRequested);
  Form5->Close();
  // This command alone does not refresh the boxes; the pending request makes it do so here.
  player.Select(player->InfoFile1);
  EXPECT_EQ(Form5->Edit1->Text(), second);
  EXPECT_EQ(Form5->Edit2->Text(), "");
  EXPECT_EQ(Form5->Edit6->Text(), "");
  EXPECT_EQ(Form5->Edit10->Text(), "PCM");
}

TEST(FileProperties, BrowseShowsTheChosenFileCutToItsEnd) {
  // The folder must exist before the clip is written, and its long name pushes the path past the
  // 38 characters that Edit1 keeps.
  QDir().mkpath(TempDir() + "a folder with a long name");
  const QString chosen = TempDir() + "a folder with a long name/clip.avi";
  ASSERT_FALSE(MakeClip(chosen, 2.5, true, true, 176, 144).isEmpty());
  const QString other = TempClip("other.avi", 3.0, true, true);
  Player player;
  player.OpenFiles({other});
  ASSERT_TRUE(player.WaitPlaying());
  player.Select(player->FileProprieties1);
  ASSERT_TRUE(Form5->Edit14->Visible());

  Dialogs().Clear();
  // Two files are answered, and the checks below expect the details of the first.
  Dialogs().AnswerFiles({chosen, other});
  Click(Form5->Button2);
  ASSERT_EQ(Dialogs().Asked().size(), 1u);
  EXPECT_TRUE(Dialogs().Asked()[0].multi_select);
  // With a path of 38 characters or fewer, right(38) would return all of it and the next check
  // would not prove any cutting.
  ASSERT_GE(chosen.size(), 39);
  EXPECT_EQ(Form5->Edit1->Text(), chosen.right(38));
  EXPECT_EQ(Form5->Edit4->Text(), "00:02");
  EXPECT_EQ(Form5->Edit6->Text(), "176");
  EXPECT_EQ(Form5->Edit6->Text().toInt(), Ffprobe(chosen).First("video")->width);
  // The row stays on although the boxes now describe a file other than the playing one.
  EXPECT_TRUE(Form5->Edit14->Visible());

  // A file the detector cannot read, or one that is gone, changes nothing.
  const QStringList before = boxes(Form5);
  for (const QString& bad :
       {MakeGarbage(TempDir() + "garbage.avi"), QString(TempDir() + "gone.avi")}) {
    Dialogs().AnswerFiles({bad});
    Click(Form5->Button2);
    EXPECT_EQ(boxes(Form5), before) << bad.toStdString();
  }
  // Cancelled: nothing happens.
  Dialogs().CancelNext();
  Click(Form5->Button2);
  EXPECT_EQ(boxes(Form5), before);
}

TEST(FileProperties, OnScreenInformationOfAnAudioOnlyFile) {
  const QString song = MakeAudioOnly(TempDir() + "song.wav", 3.0);
  Player player;
  player.OpenFiles({song});
  ASSERT_TRUE(player.WaitPlaying());
  // ShowInfoMemo adds to what the memo holds, so it is emptied first to make the line positions
  // below count from zero.
  player->Memo2->Lines().Clear();
  Form5->ShowInfoMemo();
  const QStringList lines = player->Memo2->Lines().ToList();
  ASSERT_GE(lines.size(), 9);
  // Values that are missing keep their labels, so the lines stay at fixed positions: an audio file
  // still gets "Resolution:  x " as its third.
  EXPECT_EQ(lines.mid(0, 9),
            (QStringList{"Video Compressor: ", "FourCC: ", "Resolution:  x ", "Duration: 00:03",
                         "Audio Format: PCM", "Sample Rate: " + GetMediaDetails(song).sampleRate,
                         "Channels: " + GetMediaDetails(song).channels, "", "Status: "}));
  // True needs a readable file with one stream; sound with picture, a missing file and garbage all
  // give false.
  EXPECT_TRUE(Form5->IsSingleStream(song));
  EXPECT_FALSE(Form5->IsSingleStream(TempClip("both.avi", 1.0, true, true)));
  EXPECT_FALSE(Form5->IsSingleStream(TempDir() + "gone.wav"));
  EXPECT_FALSE(Form5->IsSingleStream(MakeGarbage(TempDir() + "garbage.wav")));

  // With the movie tab filled: its lines follow, the cast as five lines; the
  // automatic look-up runs first while its box is checked.
  int lookups = 0;
  Form5->AutoTitleLookup = [&] { ++lookups; };
  Form5->CheckBox2->SetChecked(true);
  Form5->Edit16->SetText("1999");
  Form5->Edit17->SetText("USA");
  Form5->Edit18->SetText("Drama");
  Form5->Edit19->SetText("7.5");
  Form5->Memo3->Lines().Assign({"A plot", "on two lines"});
  Form5->Memo1->Lines().Assign({"First Actor", "Second Actor"});
  player->Memo2->Lines().Clear();
  Form5->ShowInfoMemo();
  EXPECT_EQ(lookups, 1);
  EXPECT_EQ(Form5->Edit15->Text(), "song.wav");
  // The first eight lines are the file details and the blank after them. The movie lines start at
  // index 8, where "Status: " stood while the tab was empty.
  const QStringList movie = player->Memo2->Lines().ToList().mid(8);
  EXPECT_EQ(movie, (QStringList{"Year: 1999", "Country: USA", "Genre: Drama", "Rating: 7.5", "",
                                "Plot Outline: A plot", "on two lines", "", "First Actor",
                                "Second Actor", "", "", ""}));
  // The callback refers to the local counter, so it is removed before that counter goes out of
  // scope.
  Form5->AutoTitleLookup = nullptr;

  // A file that is gone adds nothing.
  player->CurrentFile = TempDir() + "gone.avi";
  player->Memo2->Lines().Clear();
  Form5->ShowInfoMemo();
  EXPECT_EQ(player->Memo2->Lines().Count(), 0);
}

TEST(FileProperties, TheOnScreenKeyShowsTheFileAndItsDetails) {
  const QString clip = TempClip("keyed.avi", 3.0, true, true, 320, 240);
  Player player;
  player.OpenFiles({clip});
  ASSERT_TRUE(player.WaitPlaying());
  // Alt+P works as a toggle: this press fills and shows the memo, and the same press at the end
  // hides it.
  player.Key(Qt::Key_P, Qt::AltModifier);
  ASSERT_TRUE(player->Memo2->Visible());
  const QStringList lines = player->Memo2->Lines().ToList();
  ASSERT_GE(lines.size(), 5);
  EXPECT_EQ(lines[0], clip);
  EXPECT_EQ(lines[1], "");
  // The path and a blank line come first, which moves the detail lines down by two: the compressor
  // is at 2 and the resolution at 4.
  EXPECT_EQ(lines[2], "Video Compressor: " + GetMediaDetails(clip).compressor);
  EXPECT_EQ(lines[4], "Resolution: 320 x 240");
  player.Key(Qt::Key_P, Qt::AltModifier);
  EXPECT_FALSE(player->Memo2->Visible());
}

TEST(FileProperties, FrameRateAndTitleTexts) {
  // The point goes before the last two digits, and nothing is padded with zeros: 2997 gives
  // "29.97", 50 gives ".50" and 5 gives ".5".
  const struct {
    int hundredths;
    const char* text;
  } rates[] = {{2997, "29.97"}, {100, "1.00"}, {2500, "25.00"}, {50, ".50"}, {5, ".5"}, {0, ".0"}};
  for (const auto& r : rates) EXPECT_EQ(TForm5::FrameRateText(r.hundredths), r.text);

  // Known endings are removed in either letter case and also from the middle of a name, so
  // "a.avib.avi" becomes "ab". Of two endings in a row only the first goes: "a.mpg.MPG" keeps its
  // capitals. An ending such as ".mkv" stays.
  const struct {
    const char* name;
    const char* title;
  } titles[] = {{"x.avi.avi", "x.avi"},
                {"Film.AVI", "Film"},
                {"a.mpg.MPG", "a.MPG"},
                {"clip.mkv", "clip.mkv"},
                {".avi", ""},
                {"a.avib.avi", "ab"},
                {"", ""}};
  for (const auto& t : titles) EXPECT_EQ(TForm5::TitleFromName(t.name), t.title) << t.name;
}
