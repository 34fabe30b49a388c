/*
 * Runs a TCP server whose clients form a numbered list and whose events are handed out one read at
 * a time. accept_pending() applies the connection limits and ties each socket's signals to
 * ready_read(), error() and remove(). Handlers may wait in a nested event loop or close
 * connections, so connections_ can change during a callback, and delayed work looks its socket up
 * again. A connection that goes leaves the list at once but is freed only after a queued call.
 */
#include "platform/net/server_socket.h"

#include <QMetaObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

#include "platform/backends.h"

namespace net {

QByteArray TCustomWinSocket::ReceiveText() {
  // With 5000 bytes waiting, the caller gets 4096 and the other 904 are dropped.
  QByteArray text = socket_->read(TServerSocket::kMaxMessageBytes);
  socket_->readAll();  // beyond the bound: discarded
  return text;
}

int TCustomWinSocket::SendText(const QByteArray& text) {
  if (closing_ || socket_->state() != QAbstractSocket::ConnectedState) return 0;
  // Counts what is still queued plus the new text: with 262000 bytes unsent, 144 more are accepted
  // and 145 close the connection.
  if (socket_->bytesToWrite() + text.size() > TServerSocket::kMaxUnsentBytes) {
    // The peer does not read its replies: it is let go.
    closing_ = true;
    // abort() emits disconnected at once, which leads to remove(). That keeps this object alive
    // until a queued call, so returning through here still works.
    socket_->abort();
    return 0;
  }
  return int(socket_->write(text));
}

// A socket listening on both IP versions can show an IPv4 peer as a mapped IPv6 address. The plain
// form lets the count per address match the same peer.
QHostAddress TCustomWinSocket::RemoteAddress() const {
  bool v4 = false;
  const quint32 ip = socket_->peerAddress().toIPv4Address(&v4);
  return v4 ? QHostAddress(ip) : socket_->peerAddress();
}

bool TCustomWinSocket::Connected() const {
  return !closing_ && socket_->state() == QAbstractSocket::ConnectedState;
}

TServerSocket::TServerSocket(QObject* parent) : QObject(parent) {}

TServerSocket::~TServerSocket() { SetActive(false); }

bool TServerSocket::Active() const { return server_ && server_->isListening(); }

QHostAddress TServerSocket::ListeningAddress() const {
  return platform::ListenAddress(platform::Slot::ChatServer, QHostAddress(QHostAddress::Any));
}

void TServerSocket::SetActive(bool active) {
  if (!active) {
    // Voids the disconnect notices remove() has queued: one posted in run 3 finds run 4 and stays
    // silent.
    ++run_;
    waiting_reads_.clear();
    // The list is emptied before any socket is aborted, so code reached from there sees no
    // connections.
    auto connections = std::move(connections_);
    connections_.clear();
    for (auto& c : connections) {
      // Keeps abort() from reaching remove(), so closing the server reports no single disconnects.
      c->socket_->disconnect(this);
      c->socket_->abort();
      c->socket_->deleteLater();
    }
    if (server_) {
      server_->close();
      delete server_;
      server_ = nullptr;
    }
    return;
  }
  // A port changed while listening takes effect only after a close and a new open.
  if (Active()) return;
  auto* server = new QTcpServer(this);
  if (!server->listen(ListeningAddress(), quint16(port_))) {
    // The text is built before the server it reads from is deleted. server_ is still null at the
    // throw, so a failed start leaves the object inactive.
    const QString text = QString("Socket error %1 (%2), on API 'listen'")
                             .arg(int(server->serverError()))
                             .arg(server->errorString());
    delete server;
    throw ESocketError(text);
  }
  server_ = server;
  connect(server_, &QTcpServer::newConnection, this, &TServerSocket::accept_pending);
}

TCustomWinSocket* TServerSocket::Connections(int index) const {
  if (index < 0 || index >= ActiveConnections()) return nullptr;
  return connections_[size_t(index)].get();
}

void TServerSocket::accept_pending() {
  // One newConnection signal may stand for several waiting clients.
  while (server_ && server_->hasPendingConnections()) {
    QTcpSocket* socket = server_->nextPendingConnection();
    if (!socket) break;
    auto connection_owner = std::make_unique<TCustomWinSocket>(socket);
    TCustomWinSocket* connection = connection_owner.get();
    const QHostAddress from = connection->RemoteAddress();
    // The newcomer is not in the list yet: with eight from its address already there, it is the
    // ninth and is turned away.
    const auto same_address =
        std::count_if(connections_.begin(), connections_.end(),
                      [&](const auto& c) { return c->RemoteAddress() == from; });
    if (ActiveConnections() >= kMaxConnections || same_address >= kMaxConnectionsPerAddress) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    // An accepted socket starts as a child of the QTcpServer and would be deleted with it; from
    // here its lifetime follows this object.
    socket->setParent(this);
    connections_.push_back(std::move(connection_owner));
    // A connection that never says who it is gives its place back.
    QTimer::singleShot(kAdmitTimeoutMs, socket, [this, socket] {
      for (auto& c : connections_)
        if (c->socket_ == socket && !c->admitted_) {
          // With the signals disconnected, the direct call is the only way to remove(). That call
          // changes the list being looped over, so the return must follow at once.
          TCustomWinSocket* silent = c.get();
          silent->closing_ = true;
          socket->disconnect(this);
          socket->abort();
          remove(silent);
          return;
        }
    });
    connect(socket, &QTcpSocket::readyRead, this, [this, connection] { ready_read(connection); });
    connect(socket, &QTcpSocket::disconnected, this, [this, connection] { remove(connection); });
    // An error is often followed by disconnected; the second remove() finds nothing and returns. A
    // peer closing normally is not reported as an error.
    connect(socket, &QTcpSocket::errorOccurred, this,
            [this, connection](QAbstractSocket::SocketError code) {
              if (code != QAbstractSocket::RemoteHostClosedError)
                error(connection, eeGeneral, int(code));
              remove(connection);
            });
  }
}

// The same socket waits only once however often it signals, as one read event covers all its
// waiting bytes.
void TServerSocket::ready_read(TCustomWinSocket* connection) {
  if (in_read_) {
    // Handled once the read in progress has ended.
    if (std::find(waiting_reads_.begin(), waiting_reads_.end(), connection->socket_) ==
        waiting_reads_.end())
      waiting_reads_.push_back(connection->socket_);
    return;
  }
  // An earlier ReceiveText may already have taken the bytes; the handler is not called for
  // nothing.
  if (connection->socket_->bytesAvailable() <= 0) return;
  in_read_ = true;
  vcl::SafeCall([&] {
    if (OnClientRead) OnClientRead(this, connection);
  });
  in_read_ = false;
  // Posted, so that waiting reads start from the event loop and not deeper in this call. The
  // connection is not used after the handler, which may have closed it.
  if (!waiting_reads_.empty())
    QMetaObject::invokeMethod(
        this, [this] { deliver_pending(); }, Qt::QueuedConnection);
}

void TServerSocket::deliver_pending() {
  while (!in_read_ && !waiting_reads_.empty()) {
    QTcpSocket* socket = waiting_reads_.front();
    waiting_reads_.pop_front();
    // A socket that has left the list is passed over. The loop ends after ready_read() because its
    // handler may have changed the list.
    for (auto& c : connections_)
      if (c->socket_ == socket) {
        ready_read(c.get());
        break;
      }
  }
}

// May be called repeatedly for one connection; only the first call finds it.
void TServerSocket::remove(TCustomWinSocket* connection) {
  const auto it = std::find_if(connections_.begin(), connections_.end(),
                               [connection](const auto& c) { return c.get() == connection; });
  if (it == connections_.end()) return;
  // A handler may still hold the connection: it goes once the event is over.
  std::shared_ptr<TCustomWinSocket> gone(std::move(*it));
  connections_.erase(it);
  std::erase(waiting_reads_, gone->socket_);
  gone->closing_ = true;
  gone->socket_->disconnect(this);
  gone->socket_->deleteLater();
  QMetaObject::invokeMethod(
      this,
      [this, gone, run = run_] {
        if (run == run_ && OnClientDisconnect)
          vcl::SafeCall([&] { OnClientDisconnect(this, gone.get()); });
      },
      Qt::QueuedConnection);
}

// Called before remove(), so the handler still finds the connection in the list.
void TServerSocket::error(TCustomWinSocket* connection, TErrorEvent event, int code) {
  int error_code = code;
  if (OnClientError) OnClientError(this, connection, event, error_code);
  // A code left non-zero would be raised by the platform; the player sets it to 0.
}

}  // namespace net
