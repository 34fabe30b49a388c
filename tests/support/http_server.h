#pragma once

// A small HTTP/1.1 server on the loopback address for the tests: fixed
// answers by path, a body cut short, a body sent slowly, a redirect; it
// records every request's path (with its query) in order.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <memory>

namespace testsupport {

class HttpServer {
 public:
  HttpServer();
  ~HttpServer();
  // "http://127.0.0.1:<port>"
  QString Base() const;
  quint16 Port() const;

  void Serve(const QString& path, const QByteArray& body,
             const QByteArray& type = "text/html; charset=utf-8", int status = 200);
  // Claims `claimed` bytes, sends the body and closes.
  void ServeCutShort(const QString& path, const QByteArray& body, qint64 claimed);
  // Sends the body in chunks of `chunk` bytes, one every `every_ms`.
  void ServeSlowly(const QString& path, const QByteArray& body, int chunk, int every_ms);
  void Redirect(const QString& path, const QString& location);

  QStringList Requests() const { return requests_; }

 private:
  struct Answer {
    int status = 200;
    QByteArray type;
    QByteArray body;
    qint64 claimed = -1;
    int chunk = 0;
    int every_ms = 0;
    QString location;
  };
  void on_connection();
  QTcpServer server_;
  QMap<QString, Answer> answers_;
  QStringList requests_;
};

// The signature the release key's test twin gives `data` (Ed25519, 64 bytes).
QByteArray SignWithTestKey(const QByteArray& data);

}  // namespace testsupport
