// Recording from the simulated card through the real window: the options
// panel, Play and Stop in TV mode, and the AVI files as other tools read them.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <algorithm>

#include "capture/recording_options_form.h"
#include "platform/dshow/encoder.h"
#include "platform/dshow/filtergraph.h"
#include "platform/registry/store.h"
#include "support/folders.h"
#include "support/probe.h"
#include "support/player.h"
#include "support/tv.h"

using namespace testsupport;

namespace {

struct Probe {
  QString video_codec, pix_fmt, audio_codec;
  int width = 0, height = 0;
  qint64 video_bit_rate = 0;
  bool audio = false;
  double duration = 0;
};

Probe ffprobe(const QString& file) {
  QProcess p;
  p.start("ffprobe", {"-v", "error", "-show_entries",
                      "stream=codec_type,codec_name,width,height,bit_rate,pix_fmt:format=duration",
                      "-of", "json", file});
  p.waitForFinished(20000);
  const QJsonObject root = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
  Probe out;
  for (const QJsonValue& v : root["streams"].toArray()) {
    const QJsonObject s = v.toObject();
    if (s["codec_type"] == "video") {
      out.video_codec = s["codec_name"].toString();
      out.width = s["width"].toInt();
      out.height = s["height"].toInt();
      out.video_bit_rate = s["bit_rate"].toString().toLongLong();
      out.pix_fmt = s["pix_fmt"].toString();
    } else if (s["codec_type"] == "audio") {
      out.audio = true;
      out.audio_codec = s["codec_name"].toString();
    }
  }
  out.duration = root["format"].toObject()["duration"].toString().toDouble();
  return out;
}

// Gives `dir` a file system of `megabytes` of its own, seen by this process
// only: a tmpfs in a private mount namespace. Needs root, real or in a user
// namespace (see RunAsNamespaceRoot); false when the kernel refuses.
bool MountSmallDisk(const QString& dir, int megabytes) {
  if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0) return false;
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  const QByteArray options = "size=" + QByteArray::number(megabytes) + "m";
  return mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", 0, options.constData()) == 0;
}

// Without root, runs the current test again in a user namespace where the
// user is root (`unshare -rm`), so it can mount; its verdict is the test's.
// False when no such namespace can be made here.
bool RunAsNamespaceRoot(QString* output, int* exit_code) {
  QProcess probe;
  probe.start("unshare", {"-rm", "true"});
  if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit ||
      probe.exitCode() != 0)
    return false;
  const auto* test = testing::UnitTest::GetInstance()->current_test_info();
  QProcess child;
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start("unshare",
              {"-rm", "--", QCoreApplication::applicationFilePath(),
               QString("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
  child.waitForFinished(180000);
  *output = QString::fromLocal8Bit(child.readAll());
  *exit_code = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
  return true;
}

class Recording : public testing::Test {
 protected:
  void SetUp() override {
    ResetTvDevices();
    dshow::ClearEncoderSettings();
    file_ = QDir(TempDir()).filePath("capture.avi");
  }

  // The line of a codec in the compressor list; -1 when not offered.
  static int CodecLine(const char* id, bool video = true) {
    const auto codecs = video ? dshow::VideoCompressors() : dshow::AudioCompressors();
    for (size_t i = 0; i < codecs.size(); ++i)
      if (codecs[i].id == id) return int(i);
    return -1;
  }

  // The file a running recording is written to, beside the recording.
  QString PartialFile() const { return QDir(TempDir()).filePath("capture.partial.avi"); }
  QStringList PartialFiles() const {
    return QDir(TempDir()).entryList({"*partial*", "*.part"}, QDir::Hidden | QDir::Files);
  }

  // The card and the microphone chosen, TV mode running.
  void StartTv(Player& player) {
    ASSERT_TRUE(ChooseCard(player));
    for (int i = 0; i < player->Devices2->Count(); ++i)
      if (player->Devices2->Items(i)->Caption() == dshow::sim::kMicrophoneName)
        player.Select(player->Devices2->Items(i));
    ASSERT_TRUE(player->AudioDeviceSelected);
    player->RecFileName = file_;
    player.Press(player->SpeedButton16);
    ASSERT_TRUE(player.WaitPlaying());
  }

  // The panel open, as the user opens it.
  void OpenPanel(Player& player) {
    player.Select(player->RecordingOptions1);
    ASSERT_TRUE(Form13->Visible());
  }

  // How long a recording ran: at least until Stop was pressed, at most until
  // the file was finished (pictures on their way when Stop came are kept).
  struct Span {
    double least = 0, most = 0;
  };

  // Play, the recording running for about `seconds`, Stop.
  Span Record(Player& player, double seconds) {
    player.Press(player->SpeedButton1);
    EXPECT_TRUE(player.WaitFor([&] { return player.Panel(0) == "Recording..."; }));
    QElapsedTimer recorded;
    recorded.start();
    player.WaitFor([] { return false; }, int(seconds * 1000));
    const double until_stop = recorded.elapsed() / 1000.0;
    player.Press(player->SpeedButton3);
    return {until_stop, recorded.elapsed() / 1000.0};
  }

  void ExpectRecorded(Player& player, Span span, const QString& codec, int width, int height) {
    ASSERT_TRUE(QFileInfo::exists(file_));
    const Probe probe = ffprobe(file_);
    EXPECT_EQ(probe.video_codec, codec);
    EXPECT_EQ(probe.width, width);
    EXPECT_EQ(probe.height, height);
    EXPECT_TRUE(probe.audio);
    EXPECT_GE(probe.duration, span.least - 0.5);
    EXPECT_LE(probe.duration, span.most + 0.5);
    const auto [discovered, both] = Discover(file_);
    EXPECT_GE(discovered, span.least - 0.5);
    EXPECT_LE(discovered, span.most + 0.5);
    EXPECT_TRUE(both);
    // Added to the playlist, TV mode back, no partial file left.
    EXPECT_EQ(player.Playlist().value(player.Playlist().size() - 1), "capture.avi");
    EXPECT_TRUE(player.WaitPlaying());
    EXPECT_EQ(PartialFiles(), QStringList());
  }

  QString file_;
};

struct CodecCase {
  const char* id;
  const char* ffprobe_name;
  const char* pix_fmt = nullptr;  // null: the codec's own
};

class RecordingCodec : public Recording, public testing::WithParamInterface<CodecCase> {};

// Each listed video codec, chosen in the panel with a size, gives a file
// other tools read with that codec, size, length and sound.
TEST_P(RecordingCodec, FileHasTheChosenCodecSizeAndSound) {
  Player player;
  StartTv(player);
  OpenPanel(player);
  const auto codecs = dshow::VideoCompressors();
  const int line = CodecLine(GetParam().id);
  if (line < 0) GTEST_SKIP() << GetParam().id << " is not installed";
  ASSERT_EQ(Form13->ListBox1->Count(), int(codecs.size()));
  EXPECT_EQ(Form13->ListBox1->Items().Strings(line), codecs[size_t(line)].friendly_name);
  ClickLine(Form13->ListBox1, line);
  EXPECT_EQ(player->RecVideoCodec, line);
  Form13->ComboBox1->setCurrentIndex(4);  // "320x240"
  emit Form13->ComboBox1->activated(4);
  EXPECT_EQ(player->RecWidth, 320);
  EXPECT_EQ(player->RecHeight, 240);
  Click(Form13->Button3);
  ASSERT_FALSE(Form13->Visible());

  ExpectRecorded(player, Record(player, 3), GetParam().ffprobe_name, 320, 240);
  if (GetParam().pix_fmt) EXPECT_EQ(ffprobe(file_).pix_fmt, GetParam().pix_fmt);
  EXPECT_TRUE(ErrorsShown().empty());
}

INSTANTIATE_TEST_SUITE_P(Codecs, RecordingCodec,
                         testing::Values(CodecCase{"x264enc", "h264", "yuv420p"},
                                         CodecCase{"avenc_mpeg4", "mpeg4"},
                                         CodecCase{"avenc_msmpeg4", "msmpeg4v3"},
                                         CodecCase{"avenc_mjpeg", "mjpeg"},
                                         CodecCase{"raw", "rawvideo"}),
                         [](const auto& info) { return std::string(info.param.ffprobe_name); });

// Ten seconds with the settings saved by the last run (the panel never
// opened in this one), then the player plays the recording from the playlist.
TEST_F(Recording, TenSecondsWithSavedSettingsPlayBack) {
  const int saved = CodecLine("avenc_msmpeg4");
  if (saved < 0) GTEST_SKIP() << "avenc_msmpeg4 is not installed";
  ASSERT_NE(saved, 0) << "the saved codec must not be the default one";
  {
    Player last_run;
    last_run->RecVideoCodec = saved;
    last_run->RecWidth = 320;
    last_run->RecHeight = 240;
    last_run->Exit1Click(nullptr);
  }
  registry::ResetRegistryStore();  // the next run reads what reached the disk

  Player player;
  ASSERT_EQ(player->RecVideoCodec, saved);
  StartTv(player);
  ASSERT_NO_FATAL_FAILURE(ExpectRecorded(player, Record(player, 10), "msmpeg4v3", 320, 240));
  player->PlayFile(file_);
  EXPECT_TRUE(player.WaitPlaying());
  EXPECT_TRUE(player.WaitFor([&] { return player->FilterGraph1->FileName() == file_; }));
  EXPECT_GT(player->FilterGraph1->Duration(), 9 * 10'000'000LL);
}

// Every codec the panel offers records, and what is recorded reaches the
// disk as it comes: a copy of the partial file taken while it records
// plays. Each video codec is tried with MP3 sound, each sound codec with
// MPEG-4 pictures (both hold frames back and once kept all in memory).
TEST_F(Recording, EveryOfferedCodecRecordsToDiskAsItGoes) {
  Player player;
  StartTv(player);
  OpenPanel(player);
  const auto videos = dshow::VideoCompressors();
  const auto sounds = dshow::AudioCompressors();
  ASSERT_EQ(Form13->ListBox1->Count(), int(videos.size()));
  ASSERT_EQ(Form13->ListBox2->Count(), int(sounds.size()));
  const int mp3 = std::max(0, CodecLine("lamemp3enc", false));
  const int mpeg4 = std::max(0, CodecLine("avenc_mpeg4"));
  Click(Form13->Button3);
  std::vector<std::pair<int, int>> pairs;
  for (int v = 0; v < int(videos.size()); ++v) pairs.push_back({v, mp3});
  for (int a = 0; a < int(sounds.size()); ++a)
    if (a != mp3) pairs.push_back({mpeg4, a});

  for (const auto& [v, a] : pairs) {
    SCOPED_TRACE((videos[size_t(v)].id + " with " + sounds[size_t(a)].id).toStdString());
    player->RecVideoCodec = v;
    player->RecAudioCodec = a;
    Dialogs().Clear();
    player.Press(player->SpeedButton1);
    ASSERT_TRUE(player.WaitFor([&] { return player.Panel(0) == "Recording..."; }));
    player.WaitFor([] { return false; }, 3000);
    const QString copy = QDir(TempDir()).filePath("copy.avi");
    QFile::remove(copy);
    ASSERT_TRUE(QFile::copy(PartialFile(), copy));
    const auto [so_far, both] = Discover(copy);
    EXPECT_GT(so_far, 1.5) << QFileInfo(copy).size() << " bytes on disk";
    player.Press(player->SpeedButton3);
    const Probe probe = ffprobe(file_);
    EXPECT_FALSE(probe.video_codec.isEmpty());
    EXPECT_FALSE(probe.audio_codec.isEmpty());
    EXPECT_GT(probe.duration, 2.5);
    EXPECT_TRUE(Discover(file_).second);
    EXPECT_TRUE(ErrorsShown().empty());
    EXPECT_EQ(PartialFiles(), QStringList());
    ASSERT_TRUE(player.WaitPlaying());
  }
}

// The panel opens flush right of the main window, which makes room by
// 129 pixels and gets them back when the close box closes the panel.
TEST_F(Recording, PanelStandsBesideTheMainWindow) {
  Player player;
  ASSERT_NO_FATAL_FAILURE(StartTv(player));
  const int left = player->Left();
  OpenPanel(player);
  EXPECT_TRUE(player.WaitFor([&] { return player->Left() == left - 129; }));
  EXPECT_TRUE(player.WaitFor([&] { return Form13->Left() == player->Left() + player->Width(); }));
  EXPECT_EQ(Form13->Top(), player->Top());
  EXPECT_EQ(Form13->PageControl1->currentWidget(), Form13->TabSheet2);
  EXPECT_EQ(Form13->ListBox4->Items().Strings(0), "44100 Hertz, 16 Bits, 2 Channels");
  EXPECT_EQ(Form13->ComboBox1->Text(), "384x288");
  EXPECT_EQ(Form13->ComboBox2->Text(), "YUY2");
  Type(Form13->Edit1, QDir(TempDir()).filePath("other"));
  EXPECT_EQ(player->RecFileName, QDir(TempDir()).filePath("other"));  // as typed
  Form13->close();                                                    // the close box
  EXPECT_TRUE(player.WaitFor([&] { return player->Left() == left; }));

  // Without the sound device the panel stays closed.
  player->AudioDeviceSelected = false;
  player.Select(player->RecordingOptions1);
  EXPECT_FALSE(Form13->Visible());
  ASSERT_FALSE(Dialogs().Asked().empty());
  EXPECT_EQ(Dialogs().Asked().back().text,
            "Please select the video and audio capture devices from the Settings menu.");
}

// "Browse" picks the file to record to in a save dialog; the next recording
// is written there.
TEST_F(Recording, BrowseChoosesTheFileToRecordTo) {
  Player player;
  ASSERT_NO_FATAL_FAILURE(StartTv(player));
  OpenPanel(player);
  Form13->PageControl1->setCurrentWidget(Form13->TabSheet1);
  Dialogs().Clear();
  Dialogs().CancelNext();
  Click(Form13->Button4);
  EXPECT_EQ(player->RecFileName, file_) << "a cancelled dialog changes nothing";
  const QString chosen = QDir(TempDir()).filePath("chosen.avi");
  Dialogs().AnswerFiles({chosen});
  Click(Form13->Button4);
  const auto asked = Dialogs().Take();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].kind, vcl::DialogKind::SaveFile);
  EXPECT_TRUE(asked[1].filter.contains("*.avi"));
  EXPECT_EQ(asked[1].file_name, "capture.avi");
  EXPECT_EQ(asked[1].initial_dir, QFileInfo(file_).absolutePath());
  EXPECT_EQ(Form13->Edit1->Text(), chosen);
  EXPECT_EQ(player->RecFileName, chosen);
  Click(Form13->Button3);

  Record(player, 2);
  EXPECT_FALSE(QFileInfo::exists(file_));
  ASSERT_TRUE(QFileInfo::exists(chosen));
  EXPECT_GT(ffprobe(chosen).duration, 1.0);
  EXPECT_EQ(player.Playlist().value(player.Playlist().size() - 1), "chosen.avi");
}

// "Configure" shows the codec's own settings; the next recording uses them.
TEST_F(Recording, ConfigureSetsTheNextRecordingsCodec) {
  Player player;
  StartTv(player);
  OpenPanel(player);
  const int line = CodecLine("avenc_mpeg4");
  ASSERT_GE(line, 0);
  ClickLine(Form13->ListBox1, line);
  Click(Form13->Button1);
  QDialog* dialog = dshow::OpenEncoderDialog();
  ASSERT_NE(dialog, nullptr);
  auto* bitrate = dialog->findChild<QSpinBox*>("bitrate");
  ASSERT_NE(bitrate, nullptr);
  EXPECT_EQ(bitrate->value(), 200000);  // the encoder's own default
  bitrate->setValue(3000000);
  auto* ok = dialog->findChild<QDialogButtonBox*>();
  ASSERT_NE(ok, nullptr);
  Click(ok->button(QDialogButtonBox::Ok));
  Click(Form13->Button3);

  Record(player, 3);
  const Probe probe = ffprobe(file_);
  EXPECT_EQ(probe.video_codec, "mpeg4");
  EXPECT_GT(probe.video_bit_rate, 1500000);
}

// Ways a start fails: the stored sound card is gone (the graph does not
// start), or the video codec is set up so it cannot open (second pass
// without the first pass's statistics), found only once pictures flow.
enum class StartFault { SoundCardGone, CodecCannotOpen };

class RecordingFailedStart : public Recording, public testing::WithParamInterface<StartFault> {};

// A start that fails keeps a complete earlier recording, leaves no half
// file, says so and never shows "Recording...".
TEST_P(RecordingFailedStart, KeepsTheEarlierRecording) {
  Player player;
  StartTv(player);
  WriteFile(file_, "an earlier recording");
  if (GetParam() == StartFault::SoundCardGone) {
    player->AudioDeviceMoniker = {"alsa", "hw:CARD=NoSuchCard,DEV=0", "Gone"};
  } else {
    const int line = CodecLine("avenc_mpeg4");
    if (line < 0) GTEST_SKIP() << "avenc_mpeg4 is not installed";
    player->RecVideoCodec = line;
    dshow::SetEncoderSetting("avenc_mpeg4", "pass", "pass2");
    dshow::SetEncoderSetting("avenc_mpeg4", "multipass-cache-file",
                             QDir(TempDir()).filePath("no-first-pass.log"));
  }
  Dialogs().Clear();
  player.Press(player->SpeedButton1);
  EXPECT_NE(player.Panel(0), "Recording...");
  EXPECT_FALSE(player->FilterGraph1->Recording());
  EXPECT_EQ(ReadFile(file_), "an earlier recording");
  EXPECT_EQ(PartialFiles(), QStringList());
  bool said = false;
  for (const auto& asked : Dialogs().Asked())
    said = said || asked.text.startsWith("The recording could not be started");
  EXPECT_TRUE(said);

  // Stop after it adds nothing and says nothing, whatever the status text says.
  player->StatusBar1->Panels(0).SetText("Recording...");
  const int lines = player->ListBox1->Count();
  const size_t asked = Dialogs().Asked().size();
  player.Press(player->SpeedButton3);
  EXPECT_EQ(player->ListBox1->Count(), lines);
  EXPECT_EQ(Dialogs().Asked().size(), asked);
  EXPECT_EQ(ReadFile(file_), "an earlier recording");
}

INSTANTIATE_TEST_SUITE_P(Causes, RecordingFailedStart,
                         testing::Values(StartFault::SoundCardGone, StartFault::CodecCannotOpen),
                         [](const auto& info) {
                           return std::string(info.param == StartFault::SoundCardGone
                                                  ? "SoundCardGone"
                                                  : "CodecCannotOpen");
                         });

// A full disk stops the recording and says so; what was written before is
// kept under the recording's name as a file that plays, and TV goes on.
TEST_F(Recording, FullDiskStopsItAndKeepsWhatWasRecorded) {
  const QString small = QDir(TempDir()).filePath("small");
  ASSERT_TRUE(QDir().mkpath(small));
  if (geteuid() != 0) {
    QString output;
    int code = 0;
    if (!RunAsNamespaceRoot(&output, &code))
      GTEST_SKIP() << "no user namespace here to make a small file system in";
    EXPECT_EQ(code, 0) << output.toStdString();
    if (output.contains("[  SKIPPED ]")) GTEST_SKIP() << output.toStdString();
    return;
  }
  if (!MountSmallDisk(small, 5)) GTEST_SKIP() << "cannot mount a small tmpfs here";
  struct Unmount {
    QString dir;
    ~Unmount() { umount2(QFile::encodeName(dir).constData(), MNT_DETACH); }
  } unmount{small};
  file_ = QDir(small).filePath("capture.avi");
  Player player;
  StartTv(player);
  player->RecFileName = file_;
  player->RecVideoCodec = CodecLine("raw");  // 5 MB within two seconds
  Dialogs().Clear();
  player.Press(player->SpeedButton1);
  ASSERT_TRUE(player.WaitFor([&] { return player.Panel(0) == "Recording..."; }));
  ASSERT_TRUE(player.WaitFor([&] { return player.Panel(0) != "Recording..."; }, 20000));
  ASSERT_EQ(Dialogs().Asked().size(), 1u);
  EXPECT_EQ(Dialogs().Asked()[0].text,
            "The disk is full. The recording was stopped; what was "
            "recorded is kept in " +
                file_ + ".");
  EXPECT_TRUE(player.WaitPlaying());
  EXPECT_FALSE(player->FilterGraph1->Recording());

  ASSERT_TRUE(QFileInfo::exists(file_));
  EXPECT_GT(QFileInfo(file_).size(), 3'000'000);
  const auto [seconds, both] = Discover(file_);
  EXPECT_GT(seconds, 0.3);
  EXPECT_TRUE(both);
  const Decoded decoded = FfmpegDecode(file_);
  ASSERT_TRUE(decoded.finished);
  EXPECT_EQ(decoded.exit_code, 0) << decoded.errors;
  EXPECT_EQ(QDir(small).entryList(QDir::Files | QDir::Hidden), QStringList{"capture.avi"});
  EXPECT_EQ(player.Playlist().value(player.Playlist().size() - 1), "capture.avi");
}

// A running recording ends with Stop and is kept, whatever the status text
// says meanwhile.
TEST_F(Recording, StopEndsARunningRecordingWhateverTheStatusSays) {
  Player player;
  StartTv(player);
  player.Press(player->SpeedButton1);
  ASSERT_TRUE(player.WaitFor([&] { return player.Panel(0) == "Recording..."; }));
  player.WaitFor([] { return false; }, 1500);
  player->StatusBar1->Panels(0).SetText("Stopped");
  player.Press(player->SpeedButton3);
  EXPECT_FALSE(player->FilterGraph1->Recording());
  ASSERT_TRUE(QFileInfo::exists(file_));
  EXPECT_TRUE(ffprobe(file_).audio);
  EXPECT_EQ(player.Playlist().value(player.Playlist().size() - 1), "capture.avi");
  EXPECT_TRUE(player.WaitPlaying());
}

// With preview on (as it starts), the window goes on showing the station
// while the card is recorded and follows a channel change, and the file
// holds the whole recording: one card feeds both.
TEST_F(Recording, PreviewShowsTheStationWhileItIsRecorded) {
  StoreChannels({"Red | 48.25", "Green | 55.25"});
  Player player;
  ASSERT_NO_FATAL_FAILURE(StartTv(player));
  ASSERT_TRUE(player->RecPreview);
  ClickLine(player->ListBox2, 0);
  ASSERT_TRUE(ShowsCardPicture(player));

  player.Press(player->SpeedButton1);
  ASSERT_TRUE(player.WaitFor([&] { return player.Panel(0) == "Recording..."; }));
  QElapsedTimer recorded;
  recorded.start();
  const int painted = player.FramesPainted();
  EXPECT_TRUE(player.WaitFor([&] { return player.FramesPainted() > painted + 10; }));
  EXPECT_TRUE(ShowsCardPicture(player));
  ClickLine(player->ListBox2, 1);
  EXPECT_EQ(dshow::sim::Card().ExpectedPictureColour(), 0xFF00FF00u);
  EXPECT_TRUE(ShowsCardPicture(player));
  player.WaitFor([&] { return recorded.elapsed() > 3000; }, 5000);
  const double until_stop = recorded.elapsed() / 1000.0;
  player.Press(player->SpeedButton3);
  ASSERT_NO_FATAL_FAILURE(ExpectRecorded(player, {until_stop, recorded.elapsed() / 1000.0},
                                         ffprobe(file_).video_codec, 384, 288));
  EXPECT_TRUE(ErrorsShown().empty());
}

}  // namespace
