// A viewer's request to the broadcast's stream server, sent over loopback as
// a network player would: the stream is served to a GET only, and every
// other request gets an HTTP error and is closed.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>

#include "fuzz_support.h"
#include "platform/net/wm_stream_server.h"

namespace {

QCoreApplication* app = nullptr;
net::WMStreamServer* server = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  app = new QCoreApplication(*argc, *argv);
  server = new net::WMStreamServer();
  QString error;
  if (!server->Open(QHostAddress::LocalHost, 0, 2, &error)) {
    std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray request = zolfuzz::Bytes(data, size);
  QTcpSocket client;
  client.connectToHost(QHostAddress::LocalHost, server->Port());
  FUZZ_CHECK(client.waitForConnected(1000));
  client.write(request);
  client.flush();
  QByteArray reply;
  QElapsedTimer waited;
  waited.start();
  // Until the reply's head is there, the server closed, or a short while.
  while (waited.elapsed() < 20 && !reply.contains("\r\n\r\n") &&
         client.state() == QAbstractSocket::ConnectedState) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    reply += client.readAll();
  }
  if (!reply.isEmpty()) {
    FUZZ_CHECK(reply.startsWith("HTTP/1.") && reply.size() >= 12, reply);
    const QByteArray status = reply.mid(9, 3);
    if (status == "200") {
      const qsizetype end = request.indexOf("\r\n\r\n");
      FUZZ_CHECK(end >= 0 && end <= net::WMStreamServer::kMaxRequestBytes, request);
      FUZZ_CHECK(request.left(request.indexOf('\n')).trimmed().startsWith("GET "), request);
    } else {
      FUZZ_CHECK(status.startsWith('4') || status.startsWith('5'), reply);
    }
  }
  client.abort();
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  FUZZ_CHECK(server->ViewerCount() <= 2);
  return 0;
}
