// The broadcast's HTTP streaming server fed a real ASF stream (made by the
// test with GStreamer's multiplexer) and read by raw sockets on loopback.
#include "platform/net/wm_stream_server.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <memory>

#include "platform/net/asf_stream.h"
#include "support/folders.h"
#include "support/media.h"

using namespace testsupport;
using net::WMStreamServer;

namespace {

const QByteArray kPlainGet = "GET /any/path HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
const QByteArray kFramedGet =
    "GET / HTTP/1.0\r\nUser-Agent: NSPlayer/4.1.0.3856\r\n"
    "Pragma: no-cache,rate=1.000000,stream-time=0,stream-offset=0:0,request-context=1\r\n"
    "Pragma: xClientGUID={c77e7400-738a-11d2-9add-0020af0a3278}\r\n"
    "Supported: com.microsoft.wm.srvppair, com.microsoft.wm.sswitch\r\n\r\n";

// Eight seconds of pictures and sound as a live ASF stream: header, packets.
QByteArray MakeStream() {
  const QString file = QDir(TempDir()).filePath("live.asf");
  QProcess p;
  p.start("gst-launch-1.0", {"-q",
                             "videotestsrc",
                             "num-buffers=200",
                             "!",
                             "video/x-raw,width=160,height=120,framerate=25/1",
                             "!",
                             "avenc_wmv2",
                             "gop-size=25",
                             "!",
                             "queue",
                             "!",
                             "asfmux",
                             "streamable=true",
                             "name=m",
                             "!",
                             "filesink",
                             "location=" + file,
                             "audiotestsrc",
                             "num-buffers=344",
                             "!",
                             "audioconvert",
                             "!",
                             "avenc_wmav2",
                             "!",
                             "queue",
                             "!",
                             "m."});
  p.waitForFinished(30000);
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QByteArray& Stream() {
  static const QByteArray stream = MakeStream();
  return stream;
}

struct Reader {
  std::unique_ptr<QTcpSocket> socket = std::make_unique<QTcpSocket>();
  QByteArray got;
  Reader(quint16 port, const QByteArray& request) {
    socket->connectToHost(QHostAddress::LocalHost, port);
    socket->waitForConnected(3000);
    socket->write(request);
    socket->flush();
  }
  bool Closed() const { return socket->state() == QAbstractSocket::UnconnectedState; }
  // Reads until `done` holds (bounded).
  bool ReadUntil(const std::function<bool()>& done, int ms = 5000) {
    return WaitUntil(
        [&] {
          got += socket->readAll();
          return done();
        },
        ms);
  }
  QByteArray Body() const {
    const qsizetype end = got.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : got.mid(end + 4);
  }
  QByteArray StatusLine() const { return got.left(got.indexOf("\r\n")); }
};

class StreamServer : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(Stream().isEmpty()) << "the ASF fixture could not be made";
    info_ = net::ParseAsfHeader(Stream());
    ASSERT_TRUE(info_.valid);
    QString error;
    ASSERT_TRUE(server_.Open(QHostAddress::LocalHost, 0, 2, &error)) << error.toStdString();
  }
  quint16 Port() const { return server_.Port(); }
  QByteArray Header() const { return Stream().left(info_.size); }
  int Packets() const { return int((Stream().size() - info_.size) / info_.packet_size); }
  QByteArray Packet(int i) const {
    return Stream().mid(info_.size + qsizetype(i) * info_.packet_size, info_.packet_size);
  }
  // The stream fed from packet `from` on, in pieces that do not follow packets.
  void Feed(int from = 0, int to = -1) {
    const qsizetype start = from == 0 ? 0 : info_.size + qsizetype(from) * info_.packet_size;
    const qsizetype end = to < 0 ? Stream().size() : info_.size + qsizetype(to) * info_.packet_size;
    for (qsizetype at = start; at < end; at += 1000)
      server_.Feed(Stream().mid(at, std::min<qsizetype>(1000, end - at)));
  }
  // A packet as a viewer whose first packet was `first` gets it: its times
  // moved so that `first` is sent at 1 s.
  static QByteArray Sent(const QByteArray& packet, const QByteArray& first) {
    const uint32_t sent = net::SendTime(first, net::FindTimes(first));
    return net::ShiftTimes(packet, net::FindTimes(packet), sent > 1000 ? sent - 1000 : 0);
  }
  QByteArray Sent(int i, const QByteArray& first) const { return Sent(Packet(i), first); }
  int FirstKeyPacket(int from) const {
    for (int i = from; i < Packets(); ++i)
      if (net::StartsKeyFrame(Packet(i), info_.video_streams)) return i;
    return -1;
  }

  WMStreamServer server_;
  net::AsfHeaderInfo info_;
};

// A plain client gets the multiplexer's bytes unchanged; a Windows Media
// client gets them as one $H chunk, one $D chunk per packet numbered from 0,
// and $E when the stream ends.
TEST_F(StreamServer, PlainAndFramedClientsGetTheStreamAsTheyAsk) {
  Reader plain(Port(), kPlainGet), framed(Port(), kFramedGet);
  ASSERT_TRUE(WaitUntil([&] { return server_.ViewerCount() == 2; }, 3000));
  Feed();
  // Data starts with a key frame: the packets before the first carry sound only.
  const int key = FirstKeyPacket(0);
  ASSERT_GE(key, 0);
  QByteArray stream = Header();
  for (int i = key; i < Packets(); ++i) stream += Sent(i, Packet(key));
  ASSERT_TRUE(plain.ReadUntil([&] { return plain.Body().size() >= stream.size(); }));
  EXPECT_TRUE(plain.StatusLine().startsWith("HTTP/1.0 200"));
  EXPECT_TRUE(plain.got.contains("Content-Type: video/x-ms-asf\r\n"));
  EXPECT_EQ(plain.Body(), stream);

  server_.EndStream();
  ASSERT_TRUE(framed.ReadUntil([&] { return framed.Closed(); }));
  EXPECT_TRUE(framed.got.contains("Content-Type: application/x-mms-framed\r\n"));
  const QByteArray chunks = framed.Body();
  QByteArray expected = net::FrameHeader(Header());
  for (int i = key; i < Packets(); ++i) expected += net::FrameData(Sent(i, Packet(key)), uint32_t(i));
  expected += net::FrameEnd();
  ASSERT_EQ(chunks.size(), expected.size());
  EXPECT_EQ(chunks, expected);
  // The framing's own fields, read back as a client does.
  EXPECT_EQ(chunks.left(2), "$H");
  EXPECT_EQ(uint8_t(chunks[2]) | uint8_t(chunks[3]) << 8, info_.size + 8);
  const QByteArray first_data = chunks.mid(4 + 8 + info_.size);
  EXPECT_EQ(first_data.left(2), "$D");
  EXPECT_EQ(uint8_t(first_data[2]) | uint8_t(first_data[3]) << 8, info_.packet_size + 8);
  EXPECT_EQ(chunks.right(8), QByteArray("$E\x04\x00\x00\x00\x00\x00", 8));
  EXPECT_TRUE(plain.ReadUntil([&] { return plain.Closed(); }));
}

// A viewer who joins during the stream gets the header and then the packets
// from the next one that starts a key frame, which a decoder reads as such.
TEST_F(StreamServer, LateJoinerStartsWithTheHeaderAndAKeyFrame) {
  Reader early(Port(), kPlainGet);
  ASSERT_TRUE(WaitUntil([&] { return server_.ViewerCount() == 1; }, 3000));
  const int join = FirstKeyPacket(0) + 1;
  ASSERT_GT(join, 0);
  Feed(0, join);
  ASSERT_TRUE(early.ReadUntil([&] { return early.Body().size() > info_.size; }));
  Reader late(Port(), kPlainGet);
  ASSERT_TRUE(WaitUntil([&] { return server_.ViewerCount() == 2; }, 3000));
  Feed(join);
  const int key = FirstKeyPacket(join);
  ASSERT_GT(key, join);
  // Its first packet keeps the sound but not the picture before the key frame;
  // its times start there (players take them for the position).
  const QByteArray first = net::FromKeyFrame(Packet(key), info_.video_streams);
  ASSERT_GT(net::SendTime(first, net::FindTimes(first)), 1000u);
  QByteArray expected = Header() + Sent(first, first);
  EXPECT_EQ(expected.size(), info_.size + info_.packet_size);
  for (int i = key + 1; i < Packets(); ++i) expected += Sent(i, first);
  ASSERT_TRUE(late.ReadUntil([&] { return late.Body().size() >= expected.size(); }));
  EXPECT_EQ(late.Body(), expected);
  const QByteArray got_first = late.Body().mid(info_.size, info_.packet_size);
  EXPECT_EQ(net::SendTime(got_first, net::FindTimes(got_first)), 1000u);

  const QString file = QDir(TempDir()).filePath("late.asf");
  QFile out(file);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(late.Body());
  out.close();
  QProcess probe;
  probe.start("ffprobe", {"-v", "error", "-select_streams", "v", "-read_intervals", "%+#1",
                          "-show_entries", "frame=key_frame", "-of", "csv=p=0", file});
  probe.waitForFinished(20000);
  EXPECT_EQ(probe.readAllStandardOutput().trimmed().left(1), "1");
}

// Beyond the viewer limit a request gets 503 and is closed; the viewers
// served go on unaffected.
TEST_F(StreamServer, ViewerBeyondTheLimitIsRefused) {
  Reader first(Port(), kPlainGet), second(Port(), kFramedGet);
  ASSERT_TRUE(WaitUntil([&] { return server_.ViewerCount() == 2; }, 3000));
  Reader third(Port(), kPlainGet);
  ASSERT_TRUE(third.ReadUntil([&] { return third.Closed(); }));
  EXPECT_TRUE(third.StatusLine().startsWith("HTTP/1.0 503")) << third.got.toStdString();
  EXPECT_EQ(server_.RefusedCount(), 1);
  Feed();
  const qsizetype some = info_.size + 10 * info_.packet_size;
  EXPECT_TRUE(first.ReadUntil([&] { return first.Body().size() > some; }));
  EXPECT_TRUE(second.ReadUntil([&] { return second.Body().size() > some; }));
  // A place that frees up is taken again.
  first.socket->abort();
  Reader fourth(Port(), kPlainGet);
  EXPECT_TRUE(fourth.ReadUntil([&] { return server_.ViewerCount() == 2 && !fourth.Closed(); }));
  EXPECT_EQ(server_.RefusedCount(), 1);
}

// A viewer that does not read is dropped once its queue is full; the one
// that reads receives everything, and the feeding never waits for either.
TEST_F(StreamServer, ViewerThatDoesNotReadIsDropped) {
  Reader reading(Port(), kPlainGet);
  Reader stalled(Port(), kPlainGet);
  stalled.socket->setReadBufferSize(1);
  ASSERT_TRUE(WaitUntil([&] { return server_.ViewerCount() == 2; }, 3000));
  Feed(0, 0);  // the header
  const QByteArray key_packet = Packet(FirstKeyPacket(0));
  qint64 fed = 0;
  const qint64 goal = 4 * WMStreamServer::kMaxQueuedBytes + (16 << 20);
  while (fed < goal && server_.DroppedCount() == 0) {
    for (int i = 0; i < 64; ++i) server_.Feed(key_packet);  // a key frame, again and again
    fed += 64 * info_.packet_size;
    reading.got += reading.socket->readAll();
    WaitUntil([] { return false; }, 1);
  }
  EXPECT_EQ(server_.DroppedCount(), 1);
  EXPECT_TRUE(WaitUntil([&] { return server_.ViewerCount() == 1; }, 3000));
  const qint64 expected = info_.size + fed;
  EXPECT_TRUE(reading.ReadUntil([&] { return reading.Body().size() >= expected; }, 20000));
}

// A viewer that connects and never reads is dropped once it has taken nothing
// for a few seconds, long before its queue could fill at the stream's pace;
// the viewer that reads is served on.
TEST_F(StreamServer, ViewerThatTakesNothingIsDroppedSoon) {
  Reader reading(Port(), kPlainGet);
  Reader stalled(Port(), kPlainGet);
  stalled.socket->setReadBufferSize(1);
  ASSERT_TRUE(WaitUntil([&] { return server_.ViewerCount() == 2; }, 3000));
  Feed(0, 0);
  qint64 fed = info_.size;
  // About 50 KB/s, a broadcast's rate, until the queue bound alone would drop it.
  for (int i = FirstKeyPacket(0);
       fed < WMStreamServer::kMaxQueuedBytes && server_.DroppedCount() == 0; ++i) {
    server_.Feed(Packet(i % Packets()));
    fed += info_.packet_size;
    reading.ReadUntil([] { return false; }, 100);
  }
  EXPECT_EQ(server_.DroppedCount(), 1);
  EXPECT_LT(fed, WMStreamServer::kMaxQueuedBytes);
  stalled.socket->setReadBufferSize(0);  // it reads at last, and finds the end
  EXPECT_TRUE(stalled.ReadUntil([&] { return stalled.Closed(); }, 3000));
  EXPECT_EQ(server_.ViewerCount(), 1);
  EXPECT_TRUE(reading.ReadUntil([&] { return reading.Body().size() >= fed; }));
  EXPECT_FALSE(reading.Closed());
}

struct BadRequest {
  const char* name;
  QByteArray request;
  const char* status;
  friend void PrintTo(const BadRequest& r, std::ostream* os) { *os << r.name; }
};

class StreamServerRequests : public StreamServer, public testing::WithParamInterface<BadRequest> {};

// Requests that are not a bounded GET are answered with an error and closed.
TEST_P(StreamServerRequests, AreRefusedAndClosed) {
  Reader client(Port(), GetParam().request);
  ASSERT_TRUE(
      client.ReadUntil([&] { return client.Closed(); }, WMStreamServer::kRequestTimeoutMs + 5000));
  EXPECT_TRUE(client.StatusLine().startsWith(QByteArray("HTTP/1.0 ") + GetParam().status))
      << client.got.toStdString();
  EXPECT_EQ(server_.ViewerCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, StreamServerRequests,
    testing::Values(BadRequest{"TooLong", "GET / HTTP/1.0\r\nX: " + QByteArray(9000, 'a'), "413"},
                    BadRequest{"NeverEnds", "GET / HTTP/1.0\r\nHost: x\r\n", "408"},
                    BadRequest{"NotAGet", "POST / HTTP/1.0\r\n\r\n", "405"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
