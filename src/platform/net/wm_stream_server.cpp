/*
 * Accepts TCP connections, reads an HTTP request from each and then pushes the live ASF stream to
 * it until the stream or the viewer ends. Feed() queues the bytes under a mutex, and a posted
 * drain() moves them to the object's own thread, where take() first collects the ASF header and
 * then cuts the rest into fixed-size packets for send_packet(). The viewer list and the parsed
 * stream have no lock and belong to that thread. A viewer ends in two steps: it is marked closed
 * and its socket cut loose, and its record is erased later, since a caller may still be walking
 * the list.
 */
#include "platform/net/wm_stream_server.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <QElapsedTimer>
#include <QMetaObject>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

namespace net {
namespace {

const char* const kServerName = "ZOL Player";
constexpr uint32_t kClockLeadMs = 1000;  // when a viewer's first packet is sent

// Whether the request asks for the Windows Media HTTP streaming framing.
bool wants_framing(const QList<QByteArray>& lines) {
  // One matching line is enough, whatever its case: "User-Agent: NSPlayer/12.0" passes the last
  // test. Trimming also removes the carriage return that splitting at line feeds leaves.
  for (const QByteArray& raw : lines) {
    const QByteArray line = raw.trimmed().toLower();
    if (line.startsWith("pragma:") && line.contains("xclientguid")) return true;
    if (line.startsWith("supported:") && line.contains("com.microsoft.wm")) return true;
    if (line.startsWith("user-agent:") && line.contains("nsplayer")) return true;
  }
  return false;
}

// The peer closed its side (nothing left to read and the socket at its end).
bool peer_closed(QTcpSocket* socket) {
  if (socket->state() != QAbstractSocket::ConnectedState) return true;
  const qintptr fd = socket->socketDescriptor();
  if (fd < 0) return true;
  char byte;
  // MSG_PEEK leaves the byte for Qt to read. A result of 0 is the end of the peer's data, while -1
  // with nothing to read means it is still there. A client that shuts down just its sending side
  // also counts as gone.
  const ssize_t n = ::recv(int(fd), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  return n == 0;
}

// Bytes the kernel holds for the peer: not sent yet, or not acknowledged.
qint64 kernel_queued(QTcpSocket* socket) {
  int bytes = 0;
  const qintptr fd = socket->socketDescriptor();
  if (fd < 0 || ::ioctl(int(fd), SIOCOUTQ, &bytes) != 0) return 0;
  return bytes;
}

}  // namespace

// One connection, which goes from reading its request to serving, then to header_sent, then past
// waiting_key. Once closed is set, the socket has been given up and the record waits to be erased.
struct WMStreamServer::Viewer {
  QTcpSocket* socket = nullptr;
  QTimer* request_timer = nullptr;
  QByteArray request;
  bool serving = false;
  bool framed = false;
  bool header_sent = false;
  bool waiting_key = true;
  uint32_t zero_ms = 0;  // the send time of its first packet
  bool closed = false;
  int client_id = 0;
  qint64 handed = 0;  // bytes given to the kernel
  qint64 taken = 0;   // of those, acknowledged by the peer at the last check
  QElapsedTimer since_taken;
};

WMStreamServer::WMStreamServer(QObject* parent) : QObject(parent) {}

WMStreamServer::~WMStreamServer() { Close(); }

bool WMStreamServer::Open(const QHostAddress& address, quint16 port, int max_clients,
                          QString* error) {
  // Reopening ends the running stream, so a header received earlier is forgotten and the next
  // bytes fed must start with one.
  Close();
  server_ = new QTcpServer(this);
  server_->setMaxPendingConnections(64);
  if (!server_->listen(address, port)) {
    if (error)
      *error = QString("cannot listen on port %1: %2").arg(port).arg(server_->errorString());
    delete server_;
    server_ = nullptr;
    return false;
  }
  max_clients_ = max_clients;
  connect(server_, &QTcpServer::newConnection, this, &WMStreamServer::accept_pending);
  // A child of the server, so it is deleted with it and Close() just clears the pointer.
  stall_check_ = new QTimer(server_);
  connect(stall_check_, &QTimer::timeout, this, &WMStreamServer::drop_stalled);
  stall_check_->start(kStalledViewerMs / 5);
  return true;
}

bool WMStreamServer::IsOpen() const { return server_ && server_->isListening(); }

quint16 WMStreamServer::Port() const { return server_ ? server_->serverPort() : 0; }

void WMStreamServer::Close() {
  EndStream();
  for (auto& v : viewers_) drop(v.get());
  viewers_.clear();
  if (server_) {
    server_->close();
    delete server_;
    server_ = nullptr;
    stall_check_ = nullptr;
  }
}

int WMStreamServer::ViewerCount() const {
  return int(std::count_if(viewers_.begin(), viewers_.end(),
                           [](const auto& v) { return v->serving && !v->closed; }));
}

void WMStreamServer::accept_pending() {
  while (server_ && server_->hasPendingConnections()) {
    QTcpSocket* socket = server_->nextPendingConnection();
    if (!socket) break;
    auto viewer = std::make_unique<Viewer>();
    // The record is on the heap, so this pointer stays good when viewers_ moves its elements; the
    // lambdas below rely on that.
    Viewer* v = viewer.get();
    v->socket = socket;
    // The socket starts as a child of the server. Moved here, it outlives the server that Close()
    // deletes and can still send its last bytes.
    socket->setParent(this);
    v->request_timer = new QTimer(socket);
    v->request_timer->setSingleShot(true);
    connect(v->request_timer, &QTimer::timeout, this, [this, v] {
      if (!v->serving) reply_error(v, "408 Request Timeout");
    });
    v->request_timer->start(kRequestTimeoutMs);
    connect(socket, &QTcpSocket::readyRead, this, [this, v] { read_request(v); });
    // Counts what Qt writes out later; send() itself adds the bytes it passes straight to the
    // kernel.
    connect(socket, &QTcpSocket::bytesWritten, this, [v](qint64 bytes) { v->handed += bytes; });
    connect(socket, &QTcpSocket::disconnected, this, [this, v] { drop(v); });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, v] { drop(v); });
    viewers_.push_back(std::move(viewer));
    // The request may have arrived before readyRead was connected, and then no signal would
    // announce it.
    read_request(v);
  }
  reap_closed();
}

void WMStreamServer::read_request(Viewer* v) {
  if (v->closed) return;
  if (v->serving) {
    v->socket->readAll();  // nothing more is asked of a viewer
    return;
  }
  // Reads at most one byte past the limit: 8192 bytes without an empty line wait for more, and the
  // 8193rd brings the 413.
  v->request += v->socket->read(kMaxRequestBytes + 1 - v->request.size());
  const qsizetype end = v->request.indexOf("\r\n\r\n");
  if (end < 0) {
    if (v->request.size() > kMaxRequestBytes) reply_error(v, "413 Request Entity Too Large");
    return;
  }
  const QList<QByteArray> lines = v->request.left(end).split('\n');
  const QList<QByteArray> request_line = lines.value(0).trimmed().split(' ');
  if (request_line.size() < 2 || request_line[0] != "GET") {
    reply_error(v, "405 Method Not Allowed");
    return;
  }
  // Frees the places of viewers that have left without Qt having signalled it yet. v survives
  // this, being neither closed nor serving.
  reap_closed();
  if (ViewerCount() >= max_clients_) {
    ++refused_;
    reply_error(v, "503 Service Unavailable");
    return;
  }
  start_serving(v, wants_framing(lines));
}

void WMStreamServer::start_serving(Viewer* v, bool framed) {
  v->request_timer->stop();
  v->request.clear();
  v->serving = true;
  v->framed = framed;
  v->client_id = next_client_id_++;
  v->since_taken.start();
  QByteArray reply = "HTTP/1.0 200 OK\r\nServer: ";
  reply += kServerName;
  reply += "\r\nCache-Control: no-cache\r\nPragma: no-cache\r\n";
  if (framed) {
    reply += "Content-Type: application/x-mms-framed\r\n";
    reply += "Pragma: client-id=" + QByteArray::number(v->client_id) + "\r\n";
    reply += "Pragma: features=\"broadcast\"\r\n";
    reply +=
        "Supported: com.microsoft.wm.srvppair, com.microsoft.wm.sswitch, "
        "com.microsoft.wm.predstrm, com.microsoft.wm.startupprofile\r\n";
  } else {
    reply += "Content-Type: video/x-ms-asf\r\n";
  }
  reply += "Connection: close\r\n\r\n";
  if (!send(v, reply)) return;
  // With no header yet the viewer waits, and take() sends it one as soon as it is complete.
  if (info_.valid) send_header(v);
}

void WMStreamServer::send_header(Viewer* v) {
  v->header_sent = send(v, v->framed ? FrameHeader(header_bytes_) : header_bytes_);
  v->waiting_key = true;
}

void WMStreamServer::send_packet(Viewer* v, const QByteArray& packet, const PacketTimes& times,
                                 bool key, Made* made) {
  if (!v->serving || v->closed || !v->header_sent) return;
  if (v->waiting_key && !key) return;
  if (v->waiting_key) {
    // The viewer's clock starts with it: players take the times as the
    // position in the stream, and a late joiner would start at the
    // broadcast's age. Its first packet is sent at 1 s, not 0: GStreamer's ASF
    // demuxer waits for more data (half a second here) when a stream's first
    // times are that small.
    const QByteArray first = FromKeyFrame(packet, info_.video_streams);
    const PacketTimes first_times = FindTimes(first);
    const uint32_t sent = SendTime(first, first_times);
    // A first packet sent at 5400 ms gives 4400, which leaves it at 1000 ms. One sent at 700 ms
    // gives 0, as the unsigned subtraction would wrap.
    v->zero_ms = sent > kClockLeadMs ? sent - kClockLeadMs : 0;
    v->waiting_key = false;
    const QByteArray data = ShiftTimes(first, first_times, v->zero_ms);
    // Not stored in made, because a packet cut to its key frame can differ from what the other
    // viewers get.
    send(v, v->framed ? FrameData(data, sequence_) : data);
    return;
  }
  // Holds one result at a time: a viewer with another clock or framing replaces it, and following
  // viewers with the same pair reuse it.
  if (!made->valid || made->zero_ms != v->zero_ms || made->framed != v->framed) {
    const QByteArray data = ShiftTimes(packet, times, v->zero_ms);
    *made = {true, v->zero_ms, v->framed, v->framed ? FrameData(data, sequence_) : data};
  }
  send(v, made->bytes);
}

bool WMStreamServer::send(Viewer* v, const QByteArray& bytes) {
  if (v->closed) return false;
  // Counts Qt's buffer but not the kernel's. The viewer is dropped rather than the bytes, since a
  // gap would break its stream.
  if (v->socket->bytesToWrite() + bytes.size() > kMaxQueuedBytes) {
    ++dropped_;
    drop(v);
    return false;
  }
  // Straight to the kernel while nothing waits in Qt's buffer (one copy and
  // no wake-up less per piece); what does not fit queues behind it.
  qsizetype sent = 0;
  // A direct send while Qt still holds bytes would overtake them. A failed send counts as 0 bytes,
  // and the whole piece then goes to Qt's buffer.
  if (v->socket->bytesToWrite() == 0 && v->socket->socketDescriptor() >= 0) {
    const ssize_t n = ::send(int(v->socket->socketDescriptor()), bytes.constData(),
                             size_t(bytes.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) sent = n;
    v->handed += sent;
  }
  if (sent < bytes.size()) v->socket->write(bytes.constData() + sent, bytes.size() - sent);
  return true;
}

void WMStreamServer::reply_error(Viewer* v, const char* status) {
  if (v->closed) return;
  const QByteArray body = QByteArray(status) + "\r\n";
  v->socket->write("HTTP/1.0 " + QByteArray(status) + "\r\nServer: " + kServerName +
                   "\r\nContent-Type: text/plain\r\nContent-Length: " +
                   QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  v->closed = true;
  v->request_timer->stop();
  QTcpSocket* socket = v->socket;
  socket->disconnect(this);      // the viewer's record goes before the socket
  socket->disconnectFromHost();  // after what is written
  // Cuts off a peer that does not take the reply within 2 s. With the socket as context, the timer
  // ends when the socket is deleted.
  QTimer::singleShot(2000, socket, [socket] { socket->abort(); });
  connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  QMetaObject::invokeMethod(
      this, [this] { reap_closed(); }, Qt::QueuedConnection);
}

// Can run inside a signal of this very socket or a loop over viewers_, so the socket and the
// record are both left for the event loop to destroy.
void WMStreamServer::drop(Viewer* v) {
  if (v->closed) return;
  v->closed = true;
  v->request_timer->stop();
  QTcpSocket* socket = v->socket;
  // Comes before abort(), whose disconnected signal would otherwise call back into here.
  socket->disconnect(this);
  socket->abort();
  socket->deleteLater();
  QMetaObject::invokeMethod(
      this, [this] { reap_closed(); }, Qt::QueuedConnection);
}

// Erases records at once, so it must not be called from a loop over viewers_.
void WMStreamServer::reap_closed() {
  for (auto& v : viewers_)
    if (!v->closed && v->serving && peer_closed(v->socket)) drop(v.get());
  std::erase_if(viewers_, [](const auto& v) { return v->closed; });
}

void WMStreamServer::drop_stalled() {
  for (auto& owned : viewers_) {
    Viewer* v = owned.get();
    if (v->closed || !v->serving) continue;
    const qint64 queued = kernel_queued(v->socket);
    // With 300000 bytes handed over and 100000 still queued, the peer has acknowledged 200000.
    const qint64 taken = v->handed - queued;
    // The clock restarts on progress and also when nothing is waiting, so a viewer is not dropped
    // for a pause in the stream itself.
    if (taken != v->taken || (queued == 0 && v->socket->bytesToWrite() == 0)) {
      v->taken = taken;
      v->since_taken.start();
    } else if (v->since_taken.elapsed() >= kStalledViewerMs) {
      ++dropped_;
      drop(v);
    }
  }
}

void WMStreamServer::Feed(const QByteArray& bytes) {
  QMutexLocker lock(&pending_lock_);
  if (pending_.size() >= kMaxPendingPieces) pending_.pop_front();
  pending_.push_back(bytes);
  // One posted drain() serves all the pieces that arrive before it runs, so the event queue does
  // not fill up.
  if (drain_posted_) return;
  drain_posted_ = true;
  QMetaObject::invokeMethod(
      this, [this] { drain(); }, Qt::QueuedConnection);
}

void WMStreamServer::drain() {
  std::deque<QByteArray> pieces;
  {
    // Swapping keeps the lock short, so Feed() does not wait for sockets. The flag is cleared
    // under the same lock, so a piece added afterwards posts a new drain().
    QMutexLocker lock(&pending_lock_);
    pieces.swap(pending_);
    drain_posted_ = false;
  }
  for (const QByteArray& piece : pieces) take(piece);
}

void WMStreamServer::take(const QByteArray& bytes) {
  if (!info_.valid) {
    header_bytes_ += bytes;
    if (header_bytes_.size() > (1 << 20)) header_bytes_.clear();  // not an ASF stream
    const AsfHeaderInfo info = ParseAsfHeader(header_bytes_);
    if (!info.valid) return;
    info_ = info;
    // Bytes after the header are already packet data and must be saved before the header is
    // truncated.
    partial_ = header_bytes_.mid(info.size);
    header_bytes_.truncate(info.size);
    for (auto& v : viewers_)
      if (v->serving && !v->closed) send_header(v.get());
  } else {
    partial_ += bytes;
  }
  qsizetype at = 0;
  // With packets of 1000 bytes and 2500 at hand, two go out and 500 wait for the next piece.
  while (partial_.size() - at >= info_.packet_size) {
    const QByteArray packet = partial_.mid(at, info_.packet_size);
    at += info_.packet_size;
    const bool key = StartsKeyFrame(packet, info_.video_streams);
    const PacketTimes times = FindTimes(packet);
    Made made;
    for (size_t i = 0; i < viewers_.size(); ++i)
      send_packet(viewers_[i].get(), packet, times, key, &made);
    ++sequence_;
  }
  partial_.remove(0, at);
  std::erase_if(viewers_, [](const auto& v) { return v->closed; });
}

void WMStreamServer::EndStream() {
  // Pieces already fed belong to this stream; left in the queue, they would be taken for the start
  // of the next one's header.
  drain();
  end_viewers();
  header_bytes_.clear();
  partial_.clear();
  info_ = {};
  sequence_ = 0;
}

void WMStreamServer::end_viewers() {
  for (auto& v : viewers_) {
    if (v->closed) continue;
    if (v->serving && v->framed) v->socket->write(FrameEnd());
    v->socket->flush();
    v->closed = true;
    v->request_timer->stop();
    QTcpSocket* socket = v->socket;
    socket->disconnect(this);
    socket->disconnectFromHost();
    // A socket still closing is deleted once it disconnects, or aborted after 2 s. One already
    // unconnected would not emit that signal again, so it is deleted here.
    if (socket->state() != QAbstractSocket::UnconnectedState) {
      connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      QTimer::singleShot(2000, socket, [socket] { socket->abort(); });
    } else {
      socket->deleteLater();
    }
  }
  viewers_.clear();
}

}  // namespace net
