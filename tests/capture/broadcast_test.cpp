// Broadcasting the simulated card, FM and files through the real window, read
// by real network players on loopback: ffprobe and ffmpeg over mmsh://,
// GStreamer's souphttpsrc, and raw sockets where the bytes themselves count.
#include "capture/broadcast.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <memory>
#include <vector>

#include "capture/broadcast_options_form.h"
#include "platform/dshow/asfwriter.h"
#include "platform/dshow/filtergraph.h"
#include "platform/net/wm_stream_server.h"
#include "support/folders.h"
#include "support/media.h"
#include "support/player.h"
#include "support/tv.h"

using namespace testsupport;

namespace {

constexpr int kStreamPort = 2032;
const char* const kStreamUrl = "mmsh://127.0.0.1:2032/";
const char* const kHttpUrl = "http://127.0.0.1:2032/";

// A network player run beside the program, whose event loop serves it.
struct Client {
  std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
  void Start(const QString& program, const QStringList& args) {
    process->start(program, args);
    process->waitForStarted(5000);
  }
  bool Finished() const { return process->state() == QProcess::NotRunning; }
  QString Out() { return QString::fromUtf8(process->readAllStandardOutput()); }
  QString Err() { return QString::fromUtf8(process->readAllStandardError()); }
  ~Client() {
    if (!Finished()) {
      process->kill();
      process->waitForFinished(2000);
    }
  }
};

// Fair Quality, the default, sends 15 pictures and about 15 sound frames a
// second: what five seconds of it hold at least.
constexpr int kFramesInFiveSeconds = 60;

// ffmpeg's per-frame lines of five seconds of the stream: (video, audio) frames.
std::pair<int, int> CountFrames(const QString& framecrc) {
  int video = 0, audio = 0;
  for (const QString& line : framecrc.split('\n')) {
    if (line.startsWith("0,")) ++video;
    if (line.startsWith("1,")) ++audio;
  }
  return {video, audio};
}

QStringList FfmpegFiveSeconds(const QString& url) {
  return {"-v", "error", "-i", url, "-t", "5", "-map", "0", "-f", "framecrc", "-"};
}

// souphttpsrc into asfdemux, decoding `pictures` video frames.
QStringList GstDecode(int pictures) {
  return {"-q",
          "souphttpsrc",
          QString("location=") + kHttpUrl,
          "!",
          "asfdemux",
          "name=d",
          "d.video_0",
          "!",
          "queue",
          "!",
          "decodebin",
          "!",
          "videoconvert",
          "!",
          "fakesink",
          QString("num-buffers=%1").arg(pictures)};
}

// A raw HTTP request on loopback; what came back before `ms` or the close.
QByteArray RawGet(Player& player, const QByteArray& request, int ms, int port = kStreamPort) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, quint16(port));
  if (!socket.waitForConnected(3000)) return {};
  socket.write(request);
  QByteArray got;
  player.WaitFor(
      [&] {
        got += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
      },
      ms);
  got += socket.readAll();
  return got;
}

class Broadcast : public testing::Test {
 protected:
  void SetUp() override {
    ResetTvDevices();
    copy_ = QDir(TempDir()).filePath("broadcast.asf");
  }

  void ChooseDevices(Player& player) {
    ASSERT_TRUE(ChooseCard(player));
    ASSERT_TRUE(ChooseMicrophone(player));
    ASSERT_TRUE(player->AudioDeviceSelected);
    player->ASFWriter1->SetFileName(copy_);
  }

  // "From TV" chosen as the user does; the stream is served once it returns.
  void StartTv(Player& player) {
    ASSERT_NO_FATAL_FAILURE(ChooseDevices(player));
    player.Select(player->Broadcast1);
    ASSERT_EQ(player.Panel(0), "Broadcasting mode on ZOL Player");
    ASSERT_TRUE(player->ASFWriter1->NetworkSinkOpen());
  }

  // The same on the first stored station, tuned in TV mode first: a flat
  // picture from the start, which keeps its frame rate (snow is held to the
  // bit rate by giving up pictures).
  void StartTvOnAStation(Player& player) {
    ASSERT_NO_FATAL_FAILURE(ChooseDevices(player));
    player.Select(player->Capture1);
    ClickLine(player->ListBox2, 0);
    ASSERT_EQ(dshow::sim::Card().ExpectedPicture().pattern, dshow::sim::kPatternSolid);
    ASSERT_NO_FATAL_FAILURE(StartTv(player));
    ASSERT_EQ(dshow::sim::Card().ExpectedPicture().pattern, dshow::sim::kPatternSolid);
  }

  QString copy_;
};

// While the card is broadcast, ffprobe and ffmpeg open the mmsh:// address
// and decode pictures and sound, and souphttpsrc with asfdemux decodes it.
TEST_F(Broadcast, TvIsDecodedByNetworkPlayers) {
  StoreChannels({"Red | 48.25"});
  Player player;
  ASSERT_NO_FATAL_FAILURE(StartTvOnAStation(player));

  Client probe, ffmpeg, gst;
  probe.Start("ffprobe",
              {"-v", "error", "-show_entries", "stream=codec_type,codec_name,width,height", "-of",
               "csv=p=0", kStreamUrl});
  ffmpeg.Start("ffmpeg", FfmpegFiveSeconds(kStreamUrl));
  gst.Start("gst-launch-1.0", GstDecode(50));
  const bool done = player.WaitFor(
      [&] { return probe.Finished() && ffmpeg.Finished() && gst.Finished(); }, 60000);
  ASSERT_TRUE(done) << probe.Finished() << ffmpeg.Finished() << gst.Finished() << " "
                    << probe.Err().toStdString() << ffmpeg.Err().toStdString()
                    << gst.Err().toStdString() << " viewers "
                    << player->ASFWriter1->NetworkSink()->ViewerCount() << " header "
                    << player->ASFWriter1->NetworkSink()->HasHeader() << " streaming "
                    << player->ASFWriter1->Streaming();

  const QString streams = probe.Out();
  EXPECT_TRUE(streams.contains("wmv2,video,240,180"))
      << streams.toStdString() << probe.Err().toStdString();
  EXPECT_TRUE(streams.contains("wmav2,audio")) << streams.toStdString();
  const auto [video, audio] = CountFrames(ffmpeg.Out());
  EXPECT_GE(video, kFramesInFiveSeconds) << ffmpeg.Err().toStdString();
  EXPECT_GE(audio, kFramesInFiveSeconds);
  EXPECT_EQ(gst.process->exitCode(), 0) << gst.Err().toStdString();
  EXPECT_TRUE(ErrorsShown().empty());
}

}  // namespace

namespace {

// With preview on (as it starts), the window shows the station while a
// viewer decodes the broadcast, and both follow a channel change: one card
// feeds the preview and the writer.
TEST_F(Broadcast, PreviewShowsTheStationWhileItIsBroadcast) {
  StoreChannels({"Red | 48.25", "Green | 55.25"});
  Player player;
  ASSERT_TRUE(player->PreviewBroadcast);
  ASSERT_NO_FATAL_FAILURE(StartTv(player));
  ClickLine(player->ListBox2, 0);
  ASSERT_TRUE(ShowsCardPicture(player));

  Client ffmpeg;
  ffmpeg.Start("ffmpeg", FfmpegFiveSeconds(kStreamUrl));
  const int painted = player.FramesPainted();
  EXPECT_TRUE(player.WaitFor([&] { return player.FramesPainted() > painted + 10; }));
  ClickLine(player->ListBox2, 1);
  EXPECT_EQ(dshow::sim::Card().ExpectedPictureColour(), 0xFF00FF00u);
  EXPECT_TRUE(ShowsCardPicture(player));
  ASSERT_TRUE(player.WaitFor([&] { return ffmpeg.Finished(); }, 60000));
  const auto [video, audio] = CountFrames(ffmpeg.Out());
  EXPECT_GE(video, kFramesInFiveSeconds) << ffmpeg.Err().toStdString();
  EXPECT_GE(audio, kFramesInFiveSeconds);
  EXPECT_TRUE(ErrorsShown().empty());
}

// Eight viewers decode at once; the ninth is refused with an HTTP error and
// closed, and the eight are not disturbed.
TEST_F(Broadcast, NinthViewerIsRefusedWhileEightDecode) {
  StoreChannels({"Red | 48.25"});
  Player player;
  ASSERT_NO_FATAL_FAILURE(StartTvOnAStation(player));
  std::vector<std::unique_ptr<Client>> viewers;
  for (int i = 0; i < 8; ++i) {
    viewers.push_back(std::make_unique<Client>());
    viewers.back()->Start("gst-launch-1.0", GstDecode(75));
  }
  ASSERT_TRUE(
      player.WaitFor([&] { return player->ASFWriter1->NetworkSink()->ViewerCount() == 8; }, 20000));
  const QByteArray refused = RawGet(player, "GET / HTTP/1.0\r\n\r\n", 5000);
  EXPECT_TRUE(refused.startsWith("HTTP/1.0 503")) << refused.left(200).toStdString();
  ASSERT_TRUE(player.WaitFor(
      [&] {
        return std::all_of(viewers.begin(), viewers.end(), [](auto& v) { return v->Finished(); });
      },
      60000));
  for (auto& v : viewers) EXPECT_EQ(v->process->exitCode(), 0) << v->Err().toStdString();
}

// A viewer who opens the stream after it started decodes from a key frame.
TEST_F(Broadcast, LateViewerStartsWithAKeyFrame) {
  Player player;
  ASSERT_NO_FATAL_FAILURE(StartTv(player));
  player.WaitFor([] { return false; }, 3000);
  Client probe;
  probe.Start("ffprobe",
              {"-v", "error", "-select_streams", "v", "-read_intervals", "%+#3", "-show_entries",
               "frame=key_frame,pict_type", "-of", "csv=p=0", kStreamUrl});
  ASSERT_TRUE(player.WaitFor([&] { return probe.Finished(); }, 30000));
  const QStringList frames = probe.Out().split('\n', Qt::SkipEmptyParts);
  ASSERT_FALSE(frames.isEmpty()) << probe.Err().toStdString();
  EXPECT_EQ(frames.first().trimmed(), "1,I");
}

// Leaving the graph (Stop here) ends the stream: a Windows Media client gets
// the $E chunk and the connection closes; the port is closed with it.
TEST_F(Broadcast, StopEndsTheStreamForEveryViewer) {
  Player player;
  ASSERT_NO_FATAL_FAILURE(StartTv(player));
  QTcpSocket framed;
  framed.connectToHost(QHostAddress::LocalHost, kStreamPort);
  ASSERT_TRUE(framed.waitForConnected(3000));
  framed.write("GET / HTTP/1.0\r\nPragma: xClientGUID={3300AD50-2C39-46c0-AE0A-1}\r\n\r\n");
  QByteArray got;
  ASSERT_TRUE(player.WaitFor(
      [&] {
        got += framed.readAll();
        return got.contains("$D");
      },
      10000));
  player.Press(player->SpeedButton3);
  EXPECT_TRUE(player.WaitFor(
      [&] {
        got += framed.readAll();
        return framed.state() == QAbstractSocket::UnconnectedState;
      },
      5000));
  got += framed.readAll();
  EXPECT_TRUE(got.endsWith(QByteArray("$E\x04\x00\x00\x00\x00\x00", 8)));
  EXPECT_EQ(player.Panel(0), "Stopped");

  // Another mode takes the writer out of the graph: nothing listens any more.
  player.Press(player->SpeedButton16);
  ASSERT_TRUE(player.WaitPlaying());
  EXPECT_FALSE(player->ASFWriter1->NetworkSinkOpen());
  QTcpServer port;
  EXPECT_TRUE(port.listen(QHostAddress::LocalHost, kStreamPort));
}

// With the copy on, the stream is also kept in the writer's file (written
// under a hidden name until the broadcast ends); without it no file appears.
TEST_F(Broadcast, CopyOnDiskFollowsTheSetting) {
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "copy kept" : "no copy");
    QFile::remove(copy_);
    StoreChannels({"Red | 48.25"});
    Player player;
    player->SaveBroadcastCopy = keep;
    ASSERT_NO_FATAL_FAILURE(StartTvOnAStation(player));
    EXPECT_EQ(player->ASFWriter1->SinkCount(), keep ? 2 : 1);
    player.WaitFor([] { return false; }, 3000);
    EXPECT_FALSE(QFileInfo::exists(copy_));
    player.Press(player->SpeedButton3);
    EXPECT_EQ(QFileInfo::exists(copy_), keep);
    EXPECT_TRUE(QDir(TempDir()).entryList({"*.part"}, QDir::Hidden | QDir::Files).isEmpty());
    if (!keep) continue;
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v", "-show_entries",
                            "stream=codec_name,nb_read_frames", "-of", "csv=p=0", copy_});
    probe.waitForFinished(20000);
    const QStringList fields = QString(probe.readAllStandardOutput()).trimmed().split(',');
    EXPECT_EQ(fields.value(0), "wmv2");
    EXPECT_GE(fields.value(1).toInt(), 30);  // 15 a second
  }
}

// A broadcast that cannot be served says so and leaves the status text; the
// writer's port taken by another program here.
TEST_F(Broadcast, StreamPortInUseIsReportedNotShownAsSuccess) {
  QTcpServer squatter;
  ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, kStreamPort));
  Player player;
  ASSERT_NO_FATAL_FAILURE(ChooseDevices(player));
  const QString before = player.Panel(0);
  player.Select(player->Broadcast1);
  EXPECT_EQ(player.Panel(0), before);
  std::vector<vcl::DialogRequest> errors;
  for (const auto& r : Dialogs().Asked())
    if (r.icon == vcl::MsgIcon::Error) errors.push_back(r);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(
      errors[0].text.startsWith("The broadcast could not be started: the stream cannot be "
                                "served on port 2032"))
      << errors[0].text.toStdString();
  EXPECT_TRUE(player.Log().contains("broadcasting failed"));
  EXPECT_FALSE(player.Log().contains("broadcasting ok"));
}

// Both capture devices are needed; TV mode would start with the card alone.
TEST_F(Broadcast, NeedsBothDevices) {
  Player player;
  ASSERT_TRUE(ChooseCard(player));
  for (vcl::TMenuItem* item : {player->Broadcast1, player->FromFM1}) {
    Dialogs().Clear();
    player.Select(item);
    ASSERT_EQ(Dialogs().Asked().size(), 1u);
    EXPECT_EQ(Dialogs().Asked()[0].text,
              "Please select the video and audio capture devices from the Settings menu.");
    EXPECT_FALSE(player->ASFWriter1->NetworkSinkOpen());
  }
  EXPECT_EQ(player.Log().value(player.Log().size() - 1), "end of the broadcasting module");
}

// The FM broadcast runs its graph: the radio's sound is served.
TEST_F(Broadcast, FmIsBroadcastAsSound) {
  Player player;
  ASSERT_NO_FATAL_FAILURE(ChooseDevices(player));
  player.Select(player->FromFM1);
  ASSERT_EQ(player.Panel(0), "Broadcasting mode on ZOL Player");
  EXPECT_TRUE(player->TrackBar2->Visible());
  Client ffmpeg;
  ffmpeg.Start("ffmpeg", FfmpegFiveSeconds(kStreamUrl));
  ASSERT_TRUE(player.WaitFor([&] { return ffmpeg.Finished(); }, 30000));
  const QString frames = ffmpeg.Out();
  EXPECT_FALSE(frames.contains("\n0,") && frames.contains("\n1,"));  // one stream only
  int sound = 0;
  for (const QString& line : frames.split('\n'))
    if (line.startsWith("0,")) ++sound;
  EXPECT_GE(sound, kFramesInFiveSeconds) << ffmpeg.Err().toStdString();
}

// A file broadcast from the menu: the file asked for, played through by a
// viewer from its start to its end, where the stream ends.
TEST_F(Broadcast, FileIsPlayedThroughByAViewer) {
  const QString clip = TempClip("ten seconds.avi", 10, true, true);
  ASSERT_FALSE(clip.isEmpty());
  Player player;
  player->ASFWriter1->SetFileName(copy_);
  Dialogs().AnswerFiles({clip});
  player.Select(player->VideoOnDemand);
  ASSERT_EQ(player.Panel(0), "Broadcasting ten seconds.avi");
  Client ffmpeg;
  ffmpeg.Start("ffmpeg", {"-v", "error", "-i", kStreamUrl, "-map", "0", "-f", "framecrc", "-"});
  ASSERT_TRUE(player.WaitFor([&] { return ffmpeg.Finished(); }, 40000));
  const QString frames = ffmpeg.Out();
  const auto [video, audio] = CountFrames(frames);
  EXPECT_GE(video, 10 * 10) << ffmpeg.Err().toStdString();  // up to 15 a second
  EXPECT_GE(audio, 2 * kFramesInFiveSeconds);
  EXPECT_TRUE(ErrorsShown().empty());
}

// What a viewer is sent: one line per stream (type, codec, frame size or
// sound rate and channels), as ffprobe reads the mmsh:// address.
QString StreamsSent(Player& player) {
  Client probe;
  probe.Start("ffprobe", {"-v", "error", "-show_entries",
                          "stream=codec_type,codec_name,width,height,sample_rate,channels", "-of",
                          "csv=p=0", kStreamUrl});
  if (!player.WaitFor([&] { return probe.Finished(); }, 30000)) return "no answer";
  QStringList lines = probe.Out().split('\n', Qt::SkipEmptyParts);
  for (QString& line : lines) {
    QStringList fields = line.trimmed().split(',');
    fields.removeAll("");
    fields.removeAll("N/A");
    line = fields.join(',');
  }
  return lines.join(' ');
}

// Chooses a quality in Broadcasting Options and closes it with OK.
void ChooseQuality(Player& player, vcl::TRadioButton* TForm8::*button) {
  WhenModal(Form8, [button] {
    Click(Form8->*button);
    Click(Form8->Button1);
  });
  player.Select(player->BroadcastingOptions1);
}

// A quality chosen after a broadcast has run is what the next broadcast
// sends (the writer stayed in the graph after Stop), and so is a quality
// chosen while one runs.
TEST_F(Broadcast, NextBroadcastSendsTheQualityChosenLast) {
  Player player;
  ASSERT_NO_FATAL_FAILURE(StartTv(player));
  EXPECT_EQ(StreamsSent(player).toStdString(), "wmv2,video,240,180 wmav2,audio,32000,1");  // Fair
  player.Press(player->SpeedButton3);
  ASSERT_EQ(player.Panel(0), "Stopped");
  ChooseQuality(player, &TForm8::RadioButton4);
  player.Press(player->SpeedButton9);
  ASSERT_EQ(player.Panel(0), "Broadcasting mode on ZOL Player");
  EXPECT_EQ(StreamsSent(player).toStdString(), "wmav2,audio,22050,1");  // sound only

  ChooseQuality(player, &TForm8::RadioButton2);  // while it runs
  player.Select(player->Broadcast1);
  EXPECT_EQ(StreamsSent(player).toStdString(), "wmv2,video,240,180 wmav2,audio,44100,2");
  EXPECT_TRUE(ErrorsShown().empty());
}

// The stored quality is sent without Broadcasting Options being opened.
TEST_F(Broadcast, StoredQualityIsSentFromTheStart) {
  {
    Player first;
    first->BroadcastFair = false;
    first->BroadcastAudioOnly = true;
    first->Exit1Click(nullptr);
  }
  Player player;
  ASSERT_TRUE(player->BroadcastAudioOnly);
  ASSERT_NO_FATAL_FAILURE(StartTv(player));
  EXPECT_EQ(StreamsSent(player).toStdString(), "wmav2,audio,22050,1");
}

// The video stream (the first) of the copy on disk from `from` seconds on:
// its bit rate in bit/s, pictures and key frames a second, over the time the
// copy spans (the sound's packets included).
struct VideoSent {
  double bitrate = 0, pictures = 0, keys = 0;
};
VideoSent VideoOfCopy(const QString& copy, double from) {
  QProcess probe;
  probe.start("ffprobe", {"-v", "error", "-show_entries", "packet=stream_index,pts_time,size,flags",
                          "-of", "csv=p=0", copy});
  probe.waitForFinished(30000);
  double first = -1, last = 0, bytes = 0, pictures = 0, keys = 0;
  for (const QString& line : QString(probe.readAllStandardOutput()).split('\n')) {
    const QStringList f = line.split(',');
    if (f.size() < 4 || f[1].toDouble() < from) continue;
    const double t = f[1].toDouble();
    if (first < 0) first = t;
    last = std::max(last, t);
    if (f[0] != "0") continue;
    bytes += f[2].toDouble();
    ++pictures;
    if (f[3].startsWith('K')) ++keys;
  }
  const double seconds = last - first;
  if (seconds <= 0) return {};
  return {bytes * 8 / seconds, pictures / seconds, keys / seconds};
}

// The video is held to its bit rate (the sum of the two settings, 100 x 1024
// bit/s by default) on a hard picture too: snow, which the encoder alone
// sends at 25 times that, gives up pictures, and key frames keep coming about
// every second for viewers who join; a flat picture keeps its frame rate
// (Fair Quality's 15 a second).
TEST_F(Broadcast, VideoBitRateIsHeldOnSnowAndOnAFlatPicture) {
  StoreChannels({"Red | 48.25"});
  for (const bool snow : {true, false}) {
    SCOPED_TRACE(snow ? "snow" : "flat picture");
    Player player;
    player->SaveBroadcastCopy = true;
    ASSERT_NO_FATAL_FAILURE(StartTv(player));
    if (!snow) ClickLine(player->ListBox2, 0);
    EXPECT_EQ(dshow::sim::Card().ExpectedPicture().pattern,
              snow ? dshow::sim::kPatternSnow : dshow::sim::kPatternSolid);
    player.WaitFor([] { return false; }, 8000);
    player.Press(player->SpeedButton3);
    // The snow sent before the click is paid for first: the flat picture
    // counts from 3 s on.
    const VideoSent sent = VideoOfCopy(copy_, snow ? 0 : 3);
    EXPECT_GT(sent.bitrate, 0);
    EXPECT_LE(sent.bitrate, 1.5 * 102400);
    EXPECT_GE(sent.keys, 0.5);
    if (!snow) EXPECT_GE(sent.pictures, 13);
  }
}

// The profile tuning changes the video streams only.
TEST(BroadcastProfile, TuningChangesVideoStreamsOnly) {
  dshow::TFilterGraph graph;
  graph.SetActive(true);
  dshow::TASFWriter writer;
  writer.SetPort(0);  // no network sink here
  writer.SetFilterGraph(&graph);
  ASSERT_EQ(writer.SinkCount(), 1);
  const dshow::AsfProfile before = writer.GetCurrentProfile();
  TuneAsfProfile(&writer, false, 320, 240, 60 + 40);
  EXPECT_EQ(writer.SinkCount(), 0);  // the file sink went
  const dshow::AsfProfile after = writer.GetCurrentProfile();
  ASSERT_EQ(after.streams.size(), 2u);
  EXPECT_EQ(after.Video()->bitrate, 102400);
  EXPECT_EQ(after.Video()->width, 320);
  EXPECT_EQ(after.Video()->height, 240);
  EXPECT_TRUE(after.Video()->subtype == dshow::MEDIASUBTYPE_YUY2);
  EXPECT_TRUE(after.Audio()->subtype == before.Audio()->subtype);
  EXPECT_EQ(after.Audio()->bitrate, before.Audio()->bitrate);
  writer.SetFilterGraph(nullptr);
}

}  // namespace
