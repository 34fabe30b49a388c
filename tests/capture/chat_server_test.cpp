// The viewers' chat server beside a TV broadcast of the simulated card,
// spoken to with raw sockets on port 2033; replies are compared byte for byte.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/dshow/asfwriter.h"
#include "platform/dshow/filtergraph.h"
#include "platform/net/server_socket.h"
#include "support/media.h"
#include "support/picture.h"
#include "support/player.h"
#include "support/tv.h"

using namespace testsupport;

namespace {

constexpr quint16 kChatPort = 2033;

// One chat viewer: a connection to the server and what it received.
struct Viewer {
  std::unique_ptr<QTcpSocket> socket = std::make_unique<QTcpSocket>();
  QByteArray got;
  // `from`: the loopback address it connects from (Linux routes 127/8 to lo).
  explicit Viewer(Player& player, const char* from = "127.0.0.1") : player_(player) {
    socket->bind(QHostAddress(QString::fromLatin1(from)));
    socket->connectToHost(QHostAddress::LocalHost, kChatPort);
    socket->waitForConnected(3000);
  }
  void Send(const QByteArray& message) {
    socket->write(message);
    socket->flush();
  }
  // What arrived until `bytes` were there (bounded); taken from the inbox.
  QByteArray Take(qsizetype bytes) {
    player_.WaitFor(
        [&] {
          got += socket->readAll();
          return got.size() >= bytes;
        },
        5000);
    QByteArray taken = got.left(bytes);
    got.remove(0, taken.size());
    return taken;
  }
  // Everything that arrives within a short while.
  QByteArray Quiet(int ms = 300) {
    player_.WaitFor([] { return false; }, ms);
    got += socket->readAll();
    QByteArray all;
    all.swap(got);
    return all;
  }
  bool Closed() const { return socket->state() == QAbstractSocket::UnconnectedState; }

 private:
  Player& player_;
};

class Chat : public testing::Test {
 protected:
  void SetUp() override {
    ResetTvDevices();
    StoreChannels({"A | 48.25", "B | 55.25", "C | 175.25"});
  }

  void Start(const std::function<void(TForm1*)>& before = {}) {
    player_ = std::make_unique<Player>(QStringList{}, [&](TForm1* f) {
      f->RoutingNotSaved = false;
      if (before) before(f);
    });
    ASSERT_TRUE(ChooseCard(P()));
    for (int i = 0; i < P()->Devices2->Count(); ++i)
      if (P()->Devices2->Items(i)->Caption() == dshow::sim::kMicrophoneName)
        P().Select(P()->Devices2->Items(i));
    P().Select(P()->Broadcast1);
    ASSERT_EQ(P().Panel(0), "Broadcasting mode on ZOL Player");
    ASSERT_TRUE(P()->ServerSocket1->Active());
  }

  // A viewer connected and listed by "CCON!" (its reply taken).
  std::unique_ptr<Viewer> Join(const QByteArray& name, const char* from = "127.0.0.1") {
    auto viewer = std::make_unique<Viewer>(P(), from);
    P().WaitFor([&] { return P()->ServerSocket1->ActiveConnections() > connected_; }, 3000);
    ++connected_;
    viewer->Send("CCON!" + name);
    P().WaitFor([&] { return P()->ListBox1->Items().ToList().contains(QString(name)); }, 3000);
    return viewer;
  }

  Player& P() { return *player_; }
  std::unique_ptr<Player> player_;
  int connected_ = 0;
};

// The protocol as a chat client sees it: the user list, chat lines echoed to
// every user, the channel list and a channel change, each reply as the
// five-character prefix and its payload.
TEST_F(Chat, ProtocolRepliesByteForByte) {
  ASSERT_NO_FATAL_FAILURE(Start());
  auto alice = Join("alice");
  EXPECT_EQ(alice->Take(12), "CCON!alice\r\n");
  auto bob = Join("bob");
  EXPECT_EQ(alice->Take(17), "CCON!alice\r\nbob\r\n");
  EXPECT_EQ(bob->Take(17), "CCON!alice\r\nbob\r\n");

  struct Exchange {
    const char* what;
    QByteArray sent, reply;
  };
  const Exchange exchanges[] = {
      {"chat line to all, sender too", "USER!hello\r\n", "USER!hello\r\n"},
      {"two commands in one message", "USER!hiCCON!eve", "USER!hiCCON!eve"},
      {"channel list", "BCAST", "USER!\r\navailable channnels: A, B, C\r\n"},
      {"channel change", "CHAN!B", "USER!Channel set to B"},
      {"a line ending is part of the name", "CHAN!C\r\n", "USER!No such channel C\r\n"},
      {"no such channel", "CHAN!Z", "USER!No such channel Z"},
      {"too short", "USER", ""},
      {"unknown command", "HELLO world", ""},
      {"commands are case-sensitive", "user!x", ""},
  };
  for (const Exchange& e : exchanges) {
    SCOPED_TRACE(e.what);
    bob->Send(e.sent);
    EXPECT_EQ(alice->Quiet(), e.reply);
    EXPECT_EQ(bob->Quiet(), e.reply);
  }
  EXPECT_EQ(P()->ListBox2->ItemIndex(), 1);
  EXPECT_EQ(P().Panel(0), "B");

  bob->Send("DISC!bob");
  EXPECT_EQ(alice->Quiet(), "CCON!alice\r\n");
  EXPECT_EQ(bob->Quiet(), "");  // one line left: connection 0 only
  EXPECT_EQ(P().Playlist(), QStringList{"alice"});
  EXPECT_TRUE(ErrorsShown().empty());
}

// "CHAN!" tunes the broadcast: the viewer's picture follows the channel.
TEST_F(Chat, ChannelChangeReachesTheCard) {
  ASSERT_NO_FATAL_FAILURE(Start());
  auto viewer = Join("v");
  viewer->Quiet();
  for (const char* name : {"C", "A"}) {
    viewer->Send(QByteArray("CHAN!") + name);
    EXPECT_EQ(viewer->Take(5 + 15 + 1), QByteArray("USER!Channel set to ") + name);
    EXPECT_EQ(P()->ListBox2->Items().Strings(P()->ListBox2->ItemIndex()), name);
    EXPECT_EQ(P().Panel(0), name);
  }
}

// The channel a chat client chooses is what a network viewer then sees: a
// picture decoded from the stream after the change has the new channel's colour.
TEST_F(Chat, ViewerSeesTheChannelChosenInTheChat) {
  ASSERT_NO_FATAL_FAILURE(Start());
  auto chat = Join("v");
  chat->Quiet();
  std::vector<uint32_t> seen;
  for (const char* name : {"A", "C"}) {
    chat->Send(QByteArray("CHAN!") + name);
    ASSERT_EQ(chat->Take(21), QByteArray("USER!Channel set to ") + name);
    const uint32_t expected = dshow::sim::Card().ExpectedPictureColour();
    ASSERT_NE(expected, 0u);
    QProcess viewer;
    viewer.start("ffmpeg", {"-v", "error", "-i", "mmsh://127.0.0.1:2032/", "-ss", "1.5",
                            "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    ASSERT_TRUE(P().WaitFor([&] { return viewer.state() == QProcess::NotRunning; }, 30000));
    const QByteArray rgb = viewer.readAllStandardOutput();
    ASSERT_EQ(rgb.size(), 240 * 180 * 3) << viewer.readAllStandardError().toStdString();
    const qsizetype centre = (90 * 240 + 120) * 3;
    const QRgb pixel =
        qRgb(uint8_t(rgb[centre]), uint8_t(rgb[centre + 1]), uint8_t(rgb[centre + 2]));
    EXPECT_TRUE(NearColour(pixel, expected, kDecodedTolerance))
        << name << std::hex << " saw " << pixel << " expected " << expected;
    seen.push_back(expected);
  }
  EXPECT_NE(seen[0], seen[1]);
}

// Users are named up to the first line ending, leave by their exact name,
// and a reply for a user line without a connection is skipped.
TEST_F(Chat, UserListKeepsRealUsersOnly) {
  ASSERT_NO_FATAL_FAILURE(Start());
  auto one = Join("ali");
  one->Quiet();
  one->Send("CCON!alice\r\nmallory\r\n");
  EXPECT_EQ(one->Quiet(), "CCON!ali\r\nalice\r\n");  // two lines, one connection
  EXPECT_EQ(P().Playlist(), (QStringList{"ali", "alice"}));

  one->Send("DISC!alice\r\n");
  EXPECT_EQ(one->Quiet(), "CCON!ali\r\n");
  EXPECT_EQ(P().Playlist(), QStringList{"ali"});

  one->Send("DISC!anyone");  // a single line: the list is cleared
  EXPECT_EQ(one->Quiet(), "");
  EXPECT_TRUE(P().Playlist().isEmpty());
  EXPECT_TRUE(ErrorsShown().empty());
}

// Station lines left without a channel record name nothing on TV.
TEST_F(Chat, LinesWithoutAChannelAreSkipped) {
  ASSERT_NO_FATAL_FAILURE(Start());
  P()->ListBox2->Items().Add("98.00 Radio");
  auto viewer = Join("v");
  viewer->Quiet();
  viewer->Send("BCAST");
  EXPECT_EQ(viewer->Quiet(), "USER!\r\navailable channnels: A, B, C\r\n");
  viewer->Send("CHAN!98.00 Radio");
  EXPECT_EQ(viewer->Quiet(), "USER!No such channel 98.00 Radio");
  EXPECT_TRUE(ErrorsShown().empty());
}

// Once a file is played the list box is the playlist again: remote users
// can neither add to it nor take from it.
TEST_F(Chat, PlaylistIsLeftAloneAfterTheBroadcast) {
  ASSERT_NO_FATAL_FAILURE(Start());
  auto viewer = Join("v");
  viewer->Quiet();
  const QString clip = TempClip("clip.avi", 2, true, true);
  ASSERT_FALSE(clip.isEmpty());
  P().OpenFiles({clip});
  ASSERT_TRUE(P().WaitPlaying());
  const QStringList playlist = P().Playlist();
  ASSERT_TRUE(playlist.contains("clip.avi"));
  for (const QByteArray& message : {QByteArray("CCON!mallory"), QByteArray("DISC!clip.avi")}) {
    viewer->Send(message);
    EXPECT_EQ(viewer->Quiet(), "") << message.constData();
    EXPECT_EQ(P().Playlist(), playlist);
  }
  viewer->Send("USER!still here");  // the rest of the protocol goes on
  EXPECT_FALSE(viewer->Quiet().isEmpty());
}

// A message arriving while a channel change waits is handled after it.
TEST_F(Chat, MessageDuringAChannelChangeWaitsForIt) {
  ASSERT_NO_FATAL_FAILURE(Start([](TForm1* f) { f->SilentChannelChange1->SetChecked(true); }));
  auto first = Join("first");
  auto second = Join("second");
  first->Quiet();
  second->Quiet();
  // Sent while the first change waits (its line input muted).
  QTimer::singleShot(30, [&] { second->Send("CHAN!C"); });
  first->Send("CHAN!B");
  EXPECT_EQ(first->Take(42), "USER!Channel set to BUSER!Channel set to C");
  EXPECT_EQ(P()->ListBox2->ItemIndex(), 2);
  EXPECT_EQ(P().Panel(0), "C");
}

// Bounds: a long message is cut at 4 KiB, the 65th connection and the ninth
// from one address are closed at once, and a connection that does not read
// its replies is let go.
TEST_F(Chat, MessagesConnectionsAndQueuesAreBounded) {
  ASSERT_NO_FATAL_FAILURE(Start());
  auto talker = Join("talker");
  talker->Quiet();
  talker->Send("USER!" + QByteArray(6000, 'x'));
  EXPECT_EQ(talker->Quiet(1000),
            "USER!" + QByteArray(net::TServerSocket::kMaxMessageBytes - 5, 'x'));

  // The crowd comes from eight addresses, eight connections each at most.
  std::vector<std::unique_ptr<Viewer>> crowd;
  static const char* const kCrowd[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5",
                                       "127.0.0.6", "127.0.0.7", "127.0.0.8", "127.0.0.9"};
  for (int i = 0; P()->ServerSocket1->ActiveConnections() < net::TServerSocket::kMaxConnections;
       ++i) {
    crowd.push_back(std::make_unique<Viewer>(P(), kCrowd[i % 8]));
    ASSERT_TRUE(P().WaitFor(
        [&] { return P()->ServerSocket1->ActiveConnections() > int(crowd.size()); }, 3000));
    crowd.back()->Send("CCON!c" + QByteArray::number(i));
  }
  for (const char* from : {"127.0.0.10", "127.0.0.2"}) {
    SCOPED_TRACE(from);
    Viewer extra(P(), from);
    EXPECT_TRUE(P().WaitFor([&] { return extra.Closed(); }, 3000));
    EXPECT_EQ(P()->ServerSocket1->ActiveConnections(), net::TServerSocket::kMaxConnections);
  }
  crowd.clear();
  P().WaitFor([&] { return P()->ServerSocket1->ActiveConnections() == 1; }, 3000);

  auto deaf = Join("deaf");
  deaf->socket->setReadBufferSize(1);
  const QByteArray line = "USER!" + QByteArray(4000, 'y');
  for (int i = 0; i < 4000 && !deaf->Closed(); ++i) {
    talker->Send(line);
    talker->got.clear();
    talker->Quiet(0);
    P().WaitFor([] { return false; }, 1);
  }
  EXPECT_TRUE(P().WaitFor([&] { return P()->ServerSocket1->ActiveConnections() == 1; }, 5000));
  talker->Send("USER!ok");
  EXPECT_TRUE(talker->Quiet(1000).endsWith("USER!ok"));
  EXPECT_TRUE(ErrorsShown().empty());
}

// A hostile address cannot shut the chat: its flood of long "CCON!" names
// lists a few short lines, its silent connections are closed after a few
// seconds and those beyond its share at once, while eight viewers from
// other addresses join and every one of them hears every other.
TEST_F(Chat, HostileViewersCannotShutTheChat) {
  ASSERT_NO_FATAL_FAILURE(Start());
  auto flood = Join("flood");
  std::vector<std::unique_ptr<Viewer>> silent;
  for (int i = 0; i < net::TServerSocket::kMaxConnectionsPerAddress + 2; ++i)
    silent.push_back(std::make_unique<Viewer>(P()));
  P().WaitFor([&] { return silent.back()->Closed(); }, 3000);
  int refused = 0;
  for (const auto& v : silent) refused += v->Closed();
  EXPECT_EQ(refused, 3);  // beyond eight connections from 127.0.0.1
  // Eighty names of 4,000 bytes would be a user list past the reply bound.
  for (int i = 0; i < 80; ++i) {
    const int before = P()->ListBox1->Count();
    flood->Send("CCON!" + QByteArray(4000, char('a' + i % 26)) + "\r\n");
    P().WaitFor(
        [&] {
          flood->socket->readAll();
          return P()->ListBox1->Count() > before;
        },
        30);
    flood->Quiet(10);
  }

  auto sees = [&](Viewer& v, const QByteArray& text) {
    return P().WaitFor(
        [&] {
          v.got += v.socket->readAll();
          return v.got.contains(text);
        },
        5000);
  };
  std::vector<std::unique_ptr<Viewer>> viewers;
  for (int i = 0; i < 8; ++i) {
    const QByteArray name = "viewer" + QByteArray::number(i);
    viewers.push_back(std::make_unique<Viewer>(P(), ("127.0.0." + std::to_string(i + 2)).c_str()));
    viewers.back()->Send("CCON!" + name);
    EXPECT_TRUE(sees(*viewers.back(), name + "\r\n")) << name.constData();
  }
  for (int i = 0; i < 8; ++i) {
    const QByteArray line = "USER!hello from " + QByteArray::number(i);
    viewers[size_t(i)]->Send(line);
    for (auto& v : viewers) {
      EXPECT_TRUE(sees(*v, line)) << i;
      v->got.clear();
    }
  }
  const QStringList users = P().Playlist();
  EXPECT_LE(users.size(), 1 + 4 + 8);
  for (const QString& user : users) EXPECT_LE(user.size(), 64);
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(users.contains("viewer" + QString::number(i)));

  // The silent ones are gone after a few seconds, the viewers still talk.
  EXPECT_TRUE(P().WaitFor(
      [&] {
        return std::all_of(silent.begin(), silent.end(), [](auto& v) { return v->Closed(); });
      },
      net::TServerSocket::kAdmitTimeoutMs + 3000));
  viewers[0]->Send("USER!still here");
  for (auto& v : viewers) EXPECT_TRUE(sees(*v, "USER!still here"));
  // A viewer that leaves without a word takes its line along.
  viewers[7]->socket->abort();
  EXPECT_TRUE(P().WaitFor([&] { return !P().Playlist().contains("viewer7"); }, 3000));
  EXPECT_FALSE(flood->Closed());
  EXPECT_TRUE(ErrorsShown().empty());
}

// Port 2033 taken: the socket's error reaches the error box, and Stop finds
// nothing left of the broadcast (the stream's port is free again).
TEST_F(Chat, ChatPortInUseIsReportedAndStopCleansUp) {
  QTcpServer squatter;
  ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, kChatPort));
  player_ = std::make_unique<Player>();
  ASSERT_TRUE(ChooseCard(P()));
  for (int i = 0; i < P()->Devices2->Count(); ++i)
    if (P()->Devices2->Items(i)->Caption() == dshow::sim::kMicrophoneName)
      P().Select(P()->Devices2->Items(i));
  const QString before = P().Panel(0);
  P().Select(P()->Broadcast1);
  const auto errors = ErrorsShown();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].text.contains("Socket error")) << errors[0].text.toStdString();
  EXPECT_TRUE(errors[0].text.contains("listen")) << errors[0].text.toStdString();
  EXPECT_EQ(P().Panel(0), before);
  EXPECT_FALSE(P()->ASFWriter1->NetworkSinkOpen());
  P().Press(P()->SpeedButton3);
  QTcpServer stream_port;
  EXPECT_TRUE(stream_port.listen(QHostAddress::LocalHost, 2032));
}

}  // namespace
