// Open From URL through the Sources menu: the dialog's wait, the address
// rendered in capture mode, mms:// streams of a Windows Media HTTP server on
// loopback, a second copy of the player broadcasting its TV card, a connection
// that never answers, and the chat client's start.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTest>

#include "app/settings_table.h"
#include "platform/dshow/filtergraph.h"
#include "platform/dshow/mmsh_src.h"
#include "platform/registry/store.h"
#include "platform/registry/tregistry.h"
#include "playback/open_url_form.h"
#include "support/asf_server.h"
#include "support/folders.h"
#include "support/http_server.h"
#include "support/media.h"
#include "support/player.h"

using namespace testsupport;

namespace {

// Shows the dialog through the menu; `steps` run once it is visible, while
// the command waits.
void open_url(Player& player, std::function<void()> steps) {
  bool ran = false;
  QTimer::singleShot(0, [&] {
    EXPECT_TRUE(WaitUntil([] { return Form4->isVisible(); }, 5000));
    steps();
    ran = true;
  });
  player.Select(player->Url1);
  EXPECT_TRUE(ran);
}

void enter(const QString& address, bool chat = false) {
  Type(Form4->Edit1, address);
  if (chat) Click(Form4->CheckBox1);
  Click(Form4->Button1);
}

QString chat_value(const QString& name) {
  registry::TRegistry reg;
  reg.RootKey = registry::HKEY_CURRENT_USER;
  if (!reg.OpenKeyReadOnly("Software\\Brindlewave\\Parlora") || !reg.ValueExists(name)) return {};
  return reg.ReadString(name);
}

// A chat client that leaves a mark when it starts.
QString make_chat_client() {
  const QString path = ExeDir() + "parlora.exe";
  WriteFile(path, "#!/bin/sh\ntouch \"$(dirname \"$0\")/parlora-started\"\n");
  QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
  return ExeDir() + "parlora-started";
}

// Another copy of the player, run as its own process with its own folders,
// broadcasting the simulated card on the fixed ports until it is ended.
class Broadcaster {
 public:
  Broadcaster() : folder_(TempDir() + "broadcaster/") {
    QDir().mkpath(folder_ + "registry");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZOL_REGISTRY_DIR", folder_ + "registry");
    env.insert("XDG_DATA_HOME", folder_ + "data");
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedChannels);
    process_.start(HelperProgram("zol_program"), {folder_, "broadcast"});
  }
  ~Broadcaster() {
    if (End()) return;
    process_.kill();
    process_.waitForFinished(5000);
  }
  QString Seen() const { return QString::fromUtf8(ReadFile(folder_ + "seen.txt")); }
  bool Serving() {
    auto served = [&] { return Seen().split('\n').contains("broadcast"); };
    WaitUntil([&] { return served() || Seen().contains("box ") || !Running(); }, 30000);
    return served();
  }
  // SIGTERM: the program leaves through its exit path, by itself.
  bool End() {
    if (!Running()) return process_.exitStatus() == QProcess::NormalExit;
    ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
    return process_.waitForFinished(20000) && process_.exitStatus() == QProcess::NormalExit &&
           process_.exitCode() == 0;
  }

 private:
  bool Running() const { return process_.state() != QProcess::NotRunning; }
  QString folder_;
  QProcess process_;
};

}  // namespace

TEST(OpenUrl, CancelLeavesEverythingAsItWas) {
  const QString clip = TempClip("a.avi", 4.0, true, true, 160, 120);
  Player player;
  player.OpenFiles({clip});
  ASSERT_TRUE(player.WaitPlaying());
  const QStringList playlist = player.Playlist();
  open_url(player, [] {
    EXPECT_EQ(Form4->Edit1->Text(), "mms://127.0.0.1:2032");
    EXPECT_EQ(Form4->Caption(), "ZOL Player Open From URL");
    Type(Form4->Edit1, "http://127.0.0.1:9/x");
    Click(Form4->Button2);
  });
  EXPECT_FALSE(Form4->isVisible());
  EXPECT_EQ(player->FilterGraph1->Mode(), dshow::gmNormal);
  EXPECT_EQ(player->FilterGraph1->FileName(), clip);
  EXPECT_EQ(player->FilterGraph1->State(), dshow::GraphState::Running);
  EXPECT_EQ(player.Playlist(), playlist);

  // Chosen again while the dialog waits: one wait, one answer.
  open_url(player, [&] {
    player.Select(player->Url1);
    EXPECT_TRUE(Form4->isVisible());
    Click(Form4->Button2);
  });
  EXPECT_FALSE(Form4->isVisible());

  // Closed by the window manager: the same as Cancel, and the wait ends.
  open_url(player, [] { Form4->close(); });
  EXPECT_EQ(player->FilterGraph1->FileName(), clip);
  // The address typed before comes back while no address was saved.
  open_url(player, [] {
    EXPECT_EQ(Form4->Edit1->Text(), "http://127.0.0.1:9/x");
    Click(Form4->Button2);
  });
}

TEST(OpenUrl, PlaysAWindowsMediaStreamFromLoopback) {
  const QString asf = MakeAsf("stream.asf", 4.0);
  ASSERT_FALSE(asf.isEmpty());
  for (const auto mode : {AsfServer::Mode::Framed, AsfServer::Mode::Plain}) {
    // Plain ASF is also what an ordinary HTTP server sends.
    QStringList schemes = {"mms", "mmsh"};
    if (mode == AsfServer::Mode::Plain) schemes << "http";
    for (const QString& scheme : schemes) {
      SCOPED_TRACE(scheme.toStdString());
      AsfServer server(asf, mode);
      Player player;
      Dialogs().Clear();
      open_url(player, [&] { enter(server.Url(scheme)); });
      EXPECT_TRUE(ErrorsShown().empty());
      EXPECT_EQ(player->FilterGraph1->Mode(), dshow::gmCapture);
      EXPECT_EQ(player->FilterGraph1->FileName(), server.Url(scheme));
      EXPECT_TRUE(player.WaitPlaying());
      EXPECT_TRUE(player.WaitFrames(10));
      EXPECT_TRUE(player.Playlist().isEmpty());
      if (scheme == "http") continue;
      EXPECT_TRUE(server.Requests().contains("Pragma: xPlayStrm=1"));
      EXPECT_TRUE(server.Requests().contains("User-Agent: NSPlayer/7.10.0.3059"));
    }
  }
}

TEST(OpenUrl, PlaysWhatAnotherCopyBroadcastsFromTv) {
  ASSERT_FALSE(HelperProgram("zol_program").isEmpty()) << "zol_program not built";
  Broadcaster broadcaster;
  ASSERT_TRUE(broadcaster.Serving()) << broadcaster.Seen().toStdString();
  Player player;
  Dialogs().Clear();
  open_url(player, [] { enter("mms://127.0.0.1:2032/"); });
  EXPECT_TRUE(ErrorsShown().empty());
  EXPECT_EQ(player->FilterGraph1->Mode(), dshow::gmCapture);
  EXPECT_EQ(player->FilterGraph1->FileName(), "mms://127.0.0.1:2032/");
  EXPECT_TRUE(player.WaitPlaying());
  EXPECT_TRUE(player.WaitFrames(10, 20000)) << player.FramesPainted() << " pictures painted";
  EXPECT_FALSE(player.Frame().isNull());
  EXPECT_FALSE(broadcaster.Seen().contains("box ")) << broadcaster.Seen().toStdString();
  EXPECT_TRUE(broadcaster.End()) << "the broadcasting copy did not end by itself";
}

TEST(OpenUrl, AddressesThatFailGiveTheRenderError) {
  const QString asf = MakeAsf("stream.asf", 2.0);
  AsfServer missing(asf, AsfServer::Mode::Missing);
  Player player;
  for (const QString& address :
       {missing.Url("mms"), QString("mms://127.0.0.1:1/"), QString("mms:///nohost")}) {
    SCOPED_TRACE(address.toStdString());
    Dialogs().Clear();
    open_url(player, [&] { enter(address); });
    ASSERT_EQ(ErrorsShown().size(), 1u);
    EXPECT_TRUE(ErrorsShown()[0].text.contains("($8"));
    EXPECT_EQ(player->FilterGraph1->Mode(), dshow::gmCapture);
    EXPECT_TRUE(player->FilterGraph1->Active());
    EXPECT_EQ(player->FilterGraph1->FileName(), "");
  }
}

TEST(OpenUrl, AnAddressThatNeverAnswersCanBeCancelled) {
  const QString asf = MakeAsf("stream.asf", 2.0);
  AsfServer silent(asf, AsfServer::Mode::Silent);
  Player player;
  Dialogs().Clear();
  // While it connects the program stays responsive and shows it: the
  // connecting box names the address; its Cancel ends the wait.
  QString shown;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = dynamic_cast<TConnectingBox*>(w);
      if (!box || !box->isVisible()) continue;
      shown = box->Label1->Caption();
      watch.stop();
      QTimer::singleShot(300, [box] { Click(box->Button1); });
    }
  });
  open_url(player, [&] {
    enter(silent.Url("mms"));
    watch.start(20);
  });
  EXPECT_EQ(shown, "Connecting to " + silent.Url("mms") + " ...");
  EXPECT_TRUE(ErrorsShown().empty());
  EXPECT_GE(silent.Connections(), 1);
  EXPECT_EQ(player->FilterGraph1->FileName(), "");
  EXPECT_EQ(player->FilterGraph1->Mode(), dshow::gmCapture);
}

TEST(OpenUrl, TheChatClientGetsTheHostOfTheAddress) {
  const QString mark = make_chat_client();
  Player player;
  // Port 1 of loopback refuses at once; only the host matters here.
  open_url(player, [] { enter("mms://localhost:1/live", true); });
  EXPECT_EQ(chat_value("VALUE2"), "localhost");
  registry::TRegistry reg;
  reg.RootKey = registry::HKEY_CURRENT_USER;
  ASSERT_TRUE(reg.OpenKeyReadOnly("Software\\Brindlewave\\Parlora"));
  EXPECT_EQ(reg.ReadInteger("VALUE4"), 1);
  reg.CloseKey();
  EXPECT_TRUE(WaitUntil([&] { return QFile::exists(mark); }, 5000));
  Dialogs().Clear();

  // No host in the address: the key is not written; the client still starts.
  reg.DeleteKey("Software\\Brindlewave\\Parlora");
  QFile::remove(mark);
  open_url(player, [] { enter("c:\\films\\a.avi"); });  // the box stays checked
  EXPECT_EQ(chat_value("VALUE2"), "");
  EXPECT_TRUE(WaitUntil([&] { return QFile::exists(mark); }, 5000));

  EXPECT_EQ(ChatHostOf("mms://host.example:2032/live"), "host.example");
  EXPECT_EQ(ChatHostOf("mms://host.example"), "host.example");
  EXPECT_EQ(ChatHostOf("mms://"), "");
  EXPECT_EQ(ChatHostOf("mms:"), "");
}

TEST(OpenUrl, WithoutTheChatClientNothingIsWrittenAndTheAddressOpens) {
  const QString asf = MakeAsf("stream.asf", 3.0);
  AsfServer server(asf, AsfServer::Mode::Framed);
  Player player;
  open_url(player, [&] { enter(server.Url("mms"), true); });
  EXPECT_EQ(chat_value("VALUE2"), "");
  EXPECT_TRUE(player.WaitPlaying());
}

TEST(OpenUrl, TheFramingIsTakenOffChunkByChunk) {
  // A header whose file properties give 100-byte packets.
  QByteArray header(200, '\0');
  const char guid[] = "\xA1\xDC\xAB\x8C\x47\xA9\xCF\x11\x8E\xE4\x00\xC0\x0C\x20\x53\x65";
  header.replace(30, 16, QByteArray(guid, 16));
  header[30 + 92] = 100;
  EXPECT_EQ(dshow::AsfPacketSize(header), 100u);
  EXPECT_FALSE(dshow::AsfPacketSize(header.left(30 + 95)));

  dshow::MmshDeframer deframer;
  auto body = [](const QByteArray& payload) { return QByteArray(8, '\x01') + payload; };
  dshow::MmshDeframer::Kind kind;
  const auto h = deframer.Payload({'H', uint16_t(header.size() + 8)}, body(header), &kind);
  ASSERT_TRUE(h);
  EXPECT_EQ(kind, dshow::MmshDeframer::Kind::Header);
  EXPECT_EQ(*h, header);
  // A short data packet is padded to the packet size; a longer one is refused.
  const auto d = deframer.Payload({'D', 8 + 30}, body(QByteArray(30, 'x')), &kind);
  ASSERT_TRUE(d);
  EXPECT_EQ(kind, dshow::MmshDeframer::Kind::Data);
  EXPECT_EQ(*d, QByteArray(30, 'x') + QByteArray(70, '\0'));
  EXPECT_FALSE(deframer.Payload({'D', 8 + 101}, body(QByteArray(101, 'x')), &kind));
  // A chunk shorter than its own header, a length that disagrees, an unknown type.
  EXPECT_FALSE(deframer.Payload({'D', 4}, QByteArray(4, 'x'), &kind));
  EXPECT_FALSE(deframer.Payload({'D', 20}, QByteArray(19, 'x'), &kind));
  EXPECT_FALSE(deframer.Payload({'Q', 8}, QByteArray(8, 'x'), &kind));
  ASSERT_TRUE(deframer.Payload({'E', 4}, QByteArray(4, '\0'), &kind));
  EXPECT_EQ(kind, dshow::MmshDeframer::Kind::End);
  const uint8_t not_framed[4] = {0x30, 0x26, 0xB2, 0x75};
  EXPECT_FALSE(dshow::MmshDeframer::ReadBasic(not_framed));
}

TEST(OpenUrl, TheLastAddressSurvivesARunThatNeverShowsTheDialog) {
  const QString address = "http://127.0.0.1:1/live";
  {
    Player player;
    open_url(player, [&] { enter(address); });
    player.Select(player->Exit1);
  }
  for (int run = 0; run < 2; ++run) {
    registry::ResetRegistryStore();
    Player player;
    EXPECT_EQ(player->LastUrl, address);
    if (run == 0) player.Select(player->Exit1);
  }
}

// An address that gives no stream says why and which: nothing listening,
// a server without it; the platform's text first, as for any address.
TEST(OpenUrl, FailedAddressesNameTheirCauseAndThemselves) {
  HttpServer server;
  server.Serve("/gone.avi", "no such file", "text/html", 404);
  const QString asf = MakeAsf("stream.asf", 2.0);
  AsfServer missing(asf, AsfServer::Mode::Missing);
  QTcpServer closed;  // a loopback port with nothing behind it
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
  const quint16 port = closed.serverPort();
  closed.close();
  const QString refused =
      "No connection could be made because the target machine actively refused it. ($8007274D). "
      "Connection refused (%1).";
  const QString not_found = "Cannot find the file specified. ($80070002). Not found (%1).";
  const struct {
    QString address, text;
  } cases[] = {
      {QString("http://127.0.0.1:%1/film.avi").arg(port), refused},
      {QString("mms://127.0.0.1:%1/").arg(port), refused},
      {server.Base() + "/gone.avi", not_found},
      {missing.Url("mms"), not_found},
  };
  Player player;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address.toStdString());
    Dialogs().Clear();
    open_url(player, [&] { enter(c.address); });
    ASSERT_EQ(ErrorsShown().size(), 1u);
    EXPECT_EQ(ErrorsShown()[0].text, c.text.arg(c.address));
    EXPECT_EQ(player->FilterGraph1->Mode(), dshow::gmCapture);
    EXPECT_EQ(player->FilterGraph1->FileName(), "");
  }
}
