// VLC 3 as a viewer of the TV, FM and file broadcasts. It joins a broadcast
// that has run for a while and plays for 20 s of its own clock (--run-time):
// it takes the stream's times as its position, so a stream whose times start
// at the broadcast's age ends for it early. Its sound goes to a file, which
// tells how long it played. VLC refuses to run as root: as root it runs as
// nobody.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include "platform/dshow/asfwriter.h"
#include "support/media.h"
#include "support/player.h"
#include "support/tv.h"

using namespace testsupport;

namespace {

constexpr int kJoinAfterMs = 8000;
constexpr int kRunSeconds = 20;

// Seconds of sound in a WAV file VLC wrote (its header's format, the file's size).
double SoundSeconds(const QString& wav) {
  QFile f(wav);
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QByteArray b = f.readAll();
  if (b.size() < 44 || !b.startsWith("RIFF")) return 0;
  const auto u16 = [&](int at) { return qFromLittleEndian<quint16>(b.constData() + at); };
  const quint32 rate = qFromLittleEndian<quint32>(b.constData() + 24);
  const int frame = u16(22) * u16(34) / 8;
  return rate && frame ? double(b.size() - 44) / (double(rate) * frame) : 0;
}

class VlcViewer : public testing::Test {
 protected:
  void SetUp() override {
    ResetTvDevices();
    // A folder VLC may write in when it runs as nobody.
    ASSERT_TRUE(out_.isValid());
    QFile::setPermissions(out_.path(), QFileDevice::Permissions(0x7777));
  }

  void ChooseDevices(Player& player) {
    ASSERT_TRUE(ChooseCard(player));
    ASSERT_TRUE(ChooseMicrophone(player));
    ASSERT_TRUE(player->AudioDeviceSelected);
  }

  // VLC joins the running broadcast at `url` and plays it to its end;
  // the seconds of sound it played.
  double Watch(Player& player, const QString& url) {
    player.WaitFor([] { return false; }, kJoinAfterMs);
    const QString sound = QDir(out_.path()).filePath("sound.wav");
    QStringList args{"--intf",
                     "dummy",
                     "--no-video-title-show",
                     "--vout",
                     "dummy",
                     "--video-filter",
                     "scene",
                     "--scene-format",
                     "png",
                     "--scene-replace",
                     "--scene-ratio",
                     "1",
                     "--scene-prefix",
                     "picture",
                     "--scene-path",
                     out_.path(),
                     "--aout",
                     "afile",
                     "--audiofile-file",
                     sound,
                     "--run-time",
                     QString::number(kRunSeconds),
                     "--play-and-exit",
                     url};
    QString program = "cvlc";
    if (geteuid() == 0) {
      args = QStringList{"-u", "nobody", "--", "cvlc"} + args;
      program = "runuser";
    }
    QProcess vlc;
    vlc.setProcessChannelMode(QProcess::MergedChannels);
    vlc.start(program, args);
    EXPECT_TRUE(vlc.waitForStarted(5000)) << vlc.errorString().toStdString();
    const bool ended =
        player.WaitFor([&] { return vlc.state() == QProcess::NotRunning; }, 60000);
    if (!ended) {
      vlc.kill();
      vlc.waitForFinished(3000);
    }
    log_ = QString::fromLocal8Bit(vlc.readAll());
    EXPECT_TRUE(ended);
    EXPECT_EQ(vlc.exitCode(), 0) << log_.toStdString();
    return SoundSeconds(sound);
  }

  // The last picture VLC showed, null when it showed none.
  QImage Picture() const { return QImage(QDir(out_.path()).filePath("picture.png")); }

  QTemporaryDir out_{QDir::tempPath() + "/zolvlc-XXXXXX"};
  QString log_;
};

// What a viewer gets of each broadcast: the length VLC played, of the 20 s
// it was asked for (it starts with the first key frame, and it buffers).
constexpr double kPlayedAtLeast = kRunSeconds - 3;

TEST_F(VlcViewer, WatchesTheTvBroadcastOverMmsh) {
  Player player;
  ASSERT_NO_FATAL_FAILURE(ChooseDevices(player));
  player.Select(player->Broadcast1);
  ASSERT_EQ(player.Panel(0), "Broadcasting mode on ZOL Player");
  EXPECT_GE(Watch(player, "mmsh://127.0.0.1:2032/"), kPlayedAtLeast) << log_.toStdString();
  EXPECT_EQ(Picture().width(), 240);  // decoded at the stream's size
}

TEST_F(VlcViewer, WatchesTheFmBroadcastOverHttp) {
  Player player;
  ASSERT_NO_FATAL_FAILURE(ChooseDevices(player));
  player.Select(player->FromFM1);
  ASSERT_EQ(player.Panel(0), "Broadcasting mode on ZOL Player");
  EXPECT_GE(Watch(player, "http://127.0.0.1:2032/"), kPlayedAtLeast) << log_.toStdString();
}

TEST_F(VlcViewer, WatchesTheFileBroadcastOverMmsh) {
  const QString clip = TempClip("forty seconds.avi", 40, true, true);
  ASSERT_FALSE(clip.isEmpty());
  Player player;
  Dialogs().AnswerFiles({clip});
  player.Select(player->VideoOnDemand);
  ASSERT_EQ(player.Panel(0), "Broadcasting forty seconds.avi");
  EXPECT_GE(Watch(player, "mmsh://127.0.0.1:2032/"), kPlayedAtLeast) << log_.toStdString();
  EXPECT_EQ(Picture().width(), 240);  // decoded at the stream's size
}

}  // namespace
