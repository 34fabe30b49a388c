// Messages of the viewers' chat as the main window reads them from one
// connection: the user list they make keeps its bounds. The input: up to
// eight messages, each delivered as one read.

#include <gst/gst.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "app/exe_files.h"
#include "app/main_form.h"
#include "app/program.h"
#include "fuzz_support.h"
#include "platform/backends.h"
#include "platform/net/server_socket.h"
#include "platform/vcl/controls.h"
#include "platform/win/exe_dir.h"

namespace {

QTcpSocket* client = nullptr;
QTcpSocket* served = nullptr;

void settle() { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); }

}  // namespace

// Fontconfig keeps every fallback pattern Qt asks for while it lays out the
// list's lines in a script not seen before: a cache, not a leak.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static QTemporaryDir root(QDir::tempPath() + QStringLiteral("/zolfuzz-XXXXXX"));
  QDir().mkpath(root.path() + "/registry");
  QDir().mkpath(root.path() + "/exe");
  qputenv("ZOL_REGISTRY_DIR", (root.path() + "/registry").toLocal8Bit());
  qputenv("ZOL_NULL_AUDIO", "1");
  qputenv("ZOL_SIMULATED_DEVICES", "1");
  qputenv("QT_QPA_PLATFORM", "offscreen");
  win::SetExeDir(root.path() + "/exe");
  SetDataFolder(root.path() + "/data");
  gst_init(argc, argv);
  new QApplication(*argc, *argv);
  platform::UseTestBackends();
  SetEndProcessHook([](int) {});
  SetProgramArguments({root.path() + "/exe/zolplayer"});
  CreateForms();
  // One loopback connection carries every message.
  static QTcpServer listener;
  if (!listener.listen(QHostAddress::LocalHost, 0)) std::abort();
  client = new QTcpSocket();
  client->connectToHost(QHostAddress::LocalHost, listener.serverPort());
  QElapsedTimer waited;
  waited.start();
  while (!listener.hasPendingConnections() && waited.elapsed() < 3000) settle();
  served = listener.nextPendingConnection();
  if (!served) std::abort();
  // Fonts and the like load once, before the first input.
  Form1->ListBox1->Items().Add(QStringLiteral("warm-up"));
  Form1->ListBox1->grab();
  Form1->ListBox1->Clear();
  settle();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  Form1->ListBox1->Clear();
  net::TCustomWinSocket connection(served);
  for (int i = 0; i < 8 && in.remaining_bytes() > 0; ++i) {
    const QByteArray message = zolfuzz::TakeBytes(in, 6000);
    if (message.isEmpty()) continue;
    client->write(message);
    client->flush();
    QElapsedTimer waited;
    waited.start();
    while (served->bytesAvailable() < message.size() && waited.elapsed() < 200) settle();
    Form1->ServerSocket1ClientRead(nullptr, &connection);
    served->readAll();
  }
  const QStringList users = Form1->ListBox1->Items().ToList();
  FUZZ_CHECK(users.size() <= 4, users.join(QLatin1Char('|')));
  for (const QString& user : users) {
    FUZZ_CHECK(user.size() <= 64, user);
    FUZZ_CHECK(!user.contains(QLatin1Char('\r')) && !user.contains(QLatin1Char('\n')), user);
  }
  return 0;
}
