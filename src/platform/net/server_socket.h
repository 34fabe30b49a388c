#pragma once

// The non-blocking TCP server socket: a list of client connections numbered
// from 0 in the order accepted (a closed one leaves the list and the later
// ones move down), and its events on the GUI thread. Bytes move unchanged.
//
// Each read event is handled to its end before the next is delivered, also
// when the handler waits in a nested event loop; reads that arrive meanwhile
// are delivered afterwards, in order.
//
// Bounded: at most kMaxConnections connections, and kMaxConnectionsPerAddress
// from one address (the next is closed on accept); a connection the owner has
// not admitted within kAdmitTimeoutMs is closed; ReceiveText gives at most
// kMaxMessageBytes (the rest of what was waiting is discarded); a connection
// whose unsent bytes pass kMaxUnsentBytes is closed.

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <cstdint>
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
  QHostAddress RemoteAddress() const;
  // The owner accepts the connection: it is no longer closed for silence.
  void Admit() { admitted_ = true; }
  bool Admitted() const { return admitted_; }
  // The owner's record of this connection, freed with it.
  std::unique_ptr<vcl::TObject> Data;

 private:
  friend class TServerSocket;
  QTcpSocket* socket_;
  bool closing_ = false;
  bool admitted_ = false;
};

class TServerSocket : public QObject, public vcl::TObject {
  Q_OBJECT
 public:
  static constexpr int kMaxConnections = 64;
  static constexpr int kMaxConnectionsPerAddress = 8;
  static constexpr int kAdmitTimeoutMs = 5000;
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
  // A connection has left the list (closed by its peer, an error or a bound),
  // told once the event in progress has ended; not when the server closes.
  std::function<void(vcl::TObject* Sender, TCustomWinSocket* Socket)> OnClientDisconnect;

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
  uint64_t run_ = 0;  // counts the server's closes
};

}  // namespace net
