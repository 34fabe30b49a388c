/*
 * Answers HTTP requests from a table of prepared replies, keyed by path, and signs data with a
 * fixed test key. The Serve calls and Redirect fill the table; each request then looks up its path
 * when its headers are complete, so replies can be changed while the server runs. Everything is
 * driven by Qt signals, so the thread that owns the server must run its event loop for replies to
 * go out.
 */
#include "support/http_server.h"

#include <openssl/evp.h>

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace testsupport {

HttpServer::HttpServer() {
  // Port 0 lets the system pick a free port, which Port() and Base() then report.
  server_.listen(QHostAddress::LocalHost, 0);
  QObject::connect(&server_, &QTcpServer::newConnection, [this] { on_connection(); });
}

HttpServer::~HttpServer() { server_.close(); }

QString HttpServer::Base() const { return QString("http://127.0.0.1:%1").arg(Port()); }
quint16 HttpServer::Port() const { return server_.serverPort(); }

void HttpServer::Serve(const QString& path, const QByteArray& body, const QByteArray& type,
                       int status) {
  answers_[path] = Answer{status, type, body};
}

// With a body of 100 bytes and `claimed` 500, the header promises 500 but the connection closes
// after 100. A negative `claimed` falls back to the real size.
void HttpServer::ServeCutShort(const QString& path, const QByteArray& body, qint64 claimed) {
  Answer a{200, "application/octet-stream", body};
  a.claimed = claimed;
  answers_[path] = a;
}

void HttpServer::ServeSlowly(const QString& path, const QByteArray& body, int chunk, int every_ms) {
  Answer a{200, "application/octet-stream", body};
  a.chunk = chunk;
  a.every_ms = every_ms;
  answers_[path] = a;
}

void HttpServer::Redirect(const QString& path, const QString& location) {
  Answer a{302, "text/html", {}};
  a.location = location;
  answers_[path] = a;
}

void HttpServer::on_connection() {
  while (QTcpSocket* socket = server_.nextPendingConnection()) {
    // Shared by the handler's calls, since a request may arrive in several reads; nothing is
    // answered before the blank line that ends the headers.
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
      *buffer += socket->readAll();
      const int end = buffer->indexOf("\r\n\r\n");
      if (end < 0) return;
      const QList<QByteArray> request_line = buffer->left(buffer->indexOf("\r\n")).split(' ');
      buffer->clear();
      const QString target = request_line.value(1);
      requests_ << target;
      // The query is kept in the record but left out of the lookup: "/a?x=1" is answered as "/a".
      const QString path = target.section('?', 0, 0);
      const auto found = answers_.constFind(path);
      Answer a = found != answers_.constEnd() ? *found : Answer{404, "text/html", "not found"};
      QByteArray head =
          "HTTP/1.1 " + QByteArray::number(a.status) + " X\r\nContent-Type: " + a.type +
          "\r\nContent-Length: " + QByteArray::number(a.claimed >= 0 ? a.claimed : a.body.size()) +
          "\r\nConnection: close\r\n";
      if (!a.location.isEmpty()) head += "Location: " + a.location.toUtf8() + "\r\n";
      socket->write(head + "\r\n");
      if (a.chunk <= 0) {
        socket->write(a.body);
        socket->disconnectFromHost();
        return;
      }
      // Slowly: a timer feeds the socket until the body is out or it goes.
      auto* timer = new QTimer(socket);
      // Counts the bytes sent across timer ticks. With 10 bytes in chunks of 4, the ticks send 4,
      // 4 and 2; the count then reaches 12 and the timer stops.
      auto sent = std::make_shared<qint64>(0);
      QPointer<QTcpSocket> guard(socket);
      QObject::connect(timer, &QTimer::timeout, socket, [guard, timer, sent, a] {
        if (!guard) return;
        guard->write(a.body.mid(*sent, a.chunk));
        *sent += a.chunk;
        if (*sent >= a.body.size()) {
          timer->stop();
          guard->disconnectFromHost();
        }
      });
      timer->start(a.every_ms);
    });
  }
}

QByteArray SignWithTestKey(const QByteArray& data) {
  static const unsigned char kSeed[32] = {0xa1, 0x7d, 0x61, 0xeb, 0x36, 0x45, 0x53, 0x11,
                                          0xba, 0xe7, 0x63, 0x35, 0x54, 0x04, 0x96, 0xad,
                                          0x27, 0x22, 0x23, 0x7d, 0x8e, 0x4e, 0x94, 0xec,
                                          0x8f, 0xd9, 0xfa, 0x92, 0xa6, 0xe7, 0xa5, 0x9d};
  EVP_PKEY* key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, kSeed, 32);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  QByteArray sig(64, 0);
  size_t len = 64;
  // Ed25519 does its own hashing, so no digest is named, and the data must be signed in one call.
  EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
  EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                 reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()));
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(key);
  return sig;
}

}  // namespace testsupport
