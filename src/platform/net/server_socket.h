#pragma once

// The non-blocking TCP server socket: a list of client connections numbered
// from 0 in the order accepted (a closed one leaves the list and the later
// ones move down), and its events on the GUI thread. Bytes move unchanged.
//
// Each read event is handled to its end before the next is delivered, also
// when the handler waits in a nested event loop; reads that arrive meanwhile
// are delivered afterwards, in order.
//
// Bounded: at most kMaxConnections connections (the next is closed on
// accept); ReceiveText gives at most kMaxMessageBytes (the rest of what was
// waiting is discarded); a connection whose unsent bytes pass kMaxUnsentBytes
// is closed.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "platform/vcl/object.h"
#include "platform/vcl/sysutils.h"

class QTcpServer;
class QTcpSocket;

namespace net {

// A socket call that failed: "Socket error <code> (<text>), on API '<call>'".
class ESocketError : public vcl::Exception {
 public:
  using vcl::Exception::Exception;
};

enum TErrorEvent : int { eeGeneral, eeSend, eeReceive, eeConnect, eeDisconnect, eeAccept };

class TCustomWinSocket : public vcl::TObject {
 public:
  explicit TCustomWinSocket(QTcpSocket* socket) : socket_(socket) {}
  // Every byte waiting, at most kMaxMessageBytes of it.
  QByteArray ReceiveText();
  // Queues the bytes; the number taken (0 once the connection is closed).
  int SendText(const QByteArray& text);
  bool Connected() const;
  QTcpSocket* Socket() const { return socket_; }

 private:
  friend class TServerSocket;
  QTcpSocket* socket_;
  bool closing_ = false;
};

class TServerSocket : public QObject, public vcl::TObject {
  Q_OBJECT
 public:
  static constexpr int kMaxConnections = 64;
  static constexpr int kMaxMessageBytes = 4096;
  static constexpr qint64 kMaxUnsentBytes = 256 * 1024;

  explicit TServerSocket(QObject* parent = nullptr);
  ~TServerSocket() override;

  int Port() const { return port_; }
  void SetPort(int port) { port_ = port; }
  bool Active() const;
  // True listens on Port (throws ESocketError when it cannot); false closes
  // the server and drops every connection.
  void SetActive(bool active);
  // The address listened on: every interface, loopback in tests.
  QHostAddress ListeningAddress() const;

  int ActiveConnections() const { return int(connections_.size()); }
  // Connection i; null when there is none of that number.
  TCustomWinSocket* Connections(int index) const;

  std::function<void(vcl::TObject* Sender, TCustomWinSocket* Socket)> OnClientRead;
  std::function<void(vcl::TObject* Sender, TCustomWinSocket* Socket, TErrorEvent ErrorEvent,
                     int& ErrorCode)>
      OnClientError;

 private:
  void accept_pending();
  void ready_read(TCustomWinSocket* connection);
  void deliver_pending();
  void remove(TCustomWinSocket* connection);
  void error(TCustomWinSocket* connection, TErrorEvent event, int code);

  QTcpServer* server_ = nullptr;
  int port_ = 0;
  std::vector<std::unique_ptr<TCustomWinSocket>> connections_;
  bool in_read_ = false;
  std::deque<QTcpSocket*> waiting_reads_;
};

}  // namespace net
