// Recording from the simulated card through the real window: the options
// panel, Play and Stop in TV mode, and the AVI files as other tools read them.
#include <gtest/gtest.h>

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
#include "support/folders.h"
#include "support/player.h"
#include "support/tv.h"

using namespace testsupport;

namespace {

struct Probe {
  QString video_codec;
  int width = 0, height = 0;
  qint64 video_bit_rate = 0;
  bool audio = false;
  double duration = 0;
};

Probe ffprobe(const QString& file) {
  QProcess p;
  p.start("ffprobe", {"-v", "error", "-show_entries",
                      "stream=codec_type,codec_name,width,height,bit_rate:format=duration", "-of",
                      "json", file});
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
    } else if (s["codec_type"] == "audio") {
      out.audio = true;
    }
  }
  out.duration = root["format"].toObject()["duration"].toString().toDouble();
  return out;
}

// gst-discoverer's duration in seconds and whether it saw both streams.
std::pair<double, bool> discover(const QString& file) {
  QProcess p;
  p.start("gst-discoverer-1.0", {"-v", file});
  p.waitForFinished(20000);
  const QString text = QString::fromUtf8(p.readAllStandardOutput());
  double seconds = -1;
  const qsizetype at = text.indexOf("Duration: ");
  if (at >= 0) {
    const QStringList hms = text.mid(at + 10, 17).trimmed().split(':');
    if (hms.size() == 3) seconds = hms[0].toInt() * 3600 + hms[1].toInt() * 60 + hms[2].toDouble();
  }
  return {seconds, text.contains("video #") && text.contains("audio #")};
}

class Recording : public testing::Test {
 protected:
  void SetUp() override {
    ResetTvDevices();
    dshow::ClearEncoderSettings();
    file_ = QDir(TempDir()).filePath("capture.avi");
  }

  // The line of a video codec in the compressor list; -1 when not installed.
  static int CodecLine(const char* id) {
    const auto codecs = dshow::VideoCompressors();
    for (size_t i = 0; i < codecs.size(); ++i)
      if (codecs[i].id == id) return int(i);
    return -1;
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

  // Play, the recording running for about `seconds`, Stop; the time recorded.
  double Record(Player& player, double seconds) {
    player.Press(player->SpeedButton1);
    EXPECT_TRUE(player.WaitFor([&] { return player.Panel(0) == "Recording..."; }));
    QElapsedTimer recorded;
    recorded.start();
    player.WaitFor([] { return false; }, int(seconds * 1000));
    // Until Stop is pressed: finishing the file takes its own time after that.
    const double until_stop = recorded.elapsed() / 1000.0;
    player.Press(player->SpeedButton3);
    return until_stop;
  }

  void ExpectRecorded(Player& player, double seconds, const QString& codec, int width, int height) {
    ASSERT_TRUE(QFileInfo::exists(file_));
    const Probe probe = ffprobe(file_);
    EXPECT_EQ(probe.video_codec, codec);
    EXPECT_EQ(probe.width, width);
    EXPECT_EQ(probe.height, height);
    EXPECT_TRUE(probe.audio);
    EXPECT_NEAR(probe.duration, seconds, 0.5);
    const auto [discovered, both] = discover(file_);
    EXPECT_NEAR(discovered, seconds, 0.5);
    EXPECT_TRUE(both);
    // Added to the playlist, TV mode back, no temporary file left.
    EXPECT_EQ(player.Playlist().value(player.Playlist().size() - 1), "capture.avi");
    EXPECT_TRUE(player.WaitPlaying());
    EXPECT_EQ(QDir(TempDir()).entryList({"*.part"}, QDir::Hidden | QDir::Files), QStringList());
  }

  QString file_;
};

struct CodecCase {
  const char* id;
  const char* ffprobe_name;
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

  const double seconds = Record(player, 3);
  ExpectRecorded(player, seconds, GetParam().ffprobe_name, 320, 240);
  EXPECT_TRUE(ErrorsShown().empty());
}

INSTANTIATE_TEST_SUITE_P(Codecs, RecordingCodec,
                         testing::Values(CodecCase{"x264enc", "h264"},
                                         CodecCase{"avenc_mpeg4", "mpeg4"},
                                         CodecCase{"avenc_msmpeg4", "msmpeg4v3"},
                                         CodecCase{"avenc_mjpeg", "mjpeg"},
                                         CodecCase{"raw", "rawvideo"}),
                         [](const auto& info) { return std::string(info.param.ffprobe_name); });

// Ten seconds with the saved settings (the panel never opened), then the
// player plays the recording from the playlist.
TEST_F(Recording, TenSecondsWithSavedSettingsPlayBack) {
  Player player;
  StartTv(player);
  const double seconds = Record(player, 10);
  ASSERT_NO_FATAL_FAILURE(ExpectRecorded(player, seconds, ffprobe(file_).video_codec, 384, 288));
  EXPECT_FALSE(ffprobe(file_).video_codec.isEmpty());
  player->PlayFile(file_);
  EXPECT_TRUE(player.WaitPlaying());
  EXPECT_TRUE(player.WaitFor([&] { return player->FilterGraph1->FileName() == file_; }));
  EXPECT_GT(player->FilterGraph1->Duration(), 9 * 10'000'000LL);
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
  EXPECT_EQ(QDir(TempDir()).entryList({"*.part"}, QDir::Hidden | QDir::Files), QStringList());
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
  ASSERT_NO_FATAL_FAILURE(ExpectRecorded(player, until_stop, ffprobe(file_).video_codec, 384, 288));
  EXPECT_TRUE(ErrorsShown().empty());
}

}  // namespace
