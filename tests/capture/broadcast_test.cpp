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
    for (int i = 0; i < player->Devices2->Count(); ++i)
      if (player->Devices2->Items(i)->Caption() == dshow::sim::kMicrophoneName)
        player.Select(player->Devices2->Items(i));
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

  QString copy_;
};

// While the card is broadcast, ffprobe and ffmpeg open the mmsh:// address
// and decode pictures and sound, and souphttpsrc with asfdemux decodes it.
TEST_F(Broadcast, TvIsDecodedByNetworkPlayers) {
  Player player;
  ASSERT_NO_FATAL_FAILURE(StartTv(player));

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
  EXPECT_GE(video, 100) << ffmpeg.Err().toStdString();  // 25 a second
  EXPECT_GE(audio, 100);
  EXPECT_EQ(gst.process->exitCode(), 0) << gst.Err().toStdString();
  EXPECT_TRUE(ErrorsShown().empty());
}

}  // namespace
