#pragma once

// The network sink of the broadcast writer: an HTTP server that serves the
// live ASF stream, and only it, to every GET of any path. Clients that speak
// Windows Media HTTP streaming (they say so in their Pragma, Supported or
// User-Agent lines) get it framed as $H, $D and $E chunks; others get the
// plain ASF bytes. A viewer who joins late gets the header first and data
// from the next key frame on, its times counted from its first packet.
//
// Bounded everywhere: at most MaxClients viewers (the next gets 503 and is
// closed), requests of at most kMaxRequestBytes read within kRequestTimeoutMs,
// and a viewer whose unsent bytes pass kMaxQueuedBytes, or that takes none of
// them for kStalledViewerMs, is dropped, so a viewer that does not read never
// holds up the encoder or keeps a place from the others.
//
// Lives on the GUI thread; Feed() may be called from any thread.

#include <QByteArray>
#include <QHostAddress>
#include <QMutex>
#include <QObject>
#include <QString>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/net/asf_stream.h"

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace net {

class WMStreamServer : public QObject {
  Q_OBJECT
 public:
  static constexpr int kMaxRequestBytes = 8192;
  static constexpr int kRequestTimeoutMs = 5000;
  static constexpr qint64 kMaxQueuedBytes = 1 << 20;
  // A viewer with bytes waiting that has taken none of them for this long
  // is dropped (it does not read, or is paused), freeing its place.
  static constexpr int kStalledViewerMs = 5000;
  // Stream pieces waiting for the GUI thread (a stalled GUI drops the oldest).
  static constexpr size_t kMaxPendingPieces = 1024;

  explicit WMStreamServer(QObject* parent = nullptr);
  ~WMStreamServer() override;

  // Listens on the port (0 picks one); false with the reason when it cannot.
  bool Open(const QHostAddress& address, quint16 port, int max_clients, QString* error);
  bool IsOpen() const;
  quint16 Port() const;
  // Ends the stream for every viewer and stops listening.
  void Close();

  // The encoder's output, in order, from any thread: the stream's bytes as
  // the multiplexer gives them (header first).
  void Feed(const QByteArray& bytes);
  // The stream ended (the graph stopped): every viewer gets the end and is
  // closed; the next stream starts with a new header.
  void EndStream();

  // Viewers served now (requests accepted, not yet closed).
  int ViewerCount() const;
  // Viewers dropped for not reading, and refused for the limit, so far.
  int DroppedCount() const { return dropped_; }
  int RefusedCount() const { return refused_; }
  // Whether a header is known for the stream running now.
  bool HasHeader() const { return info_.valid; }

 private:
  struct Viewer;
  void accept_pending();
  void read_request(Viewer* viewer);
  void start_serving(Viewer* viewer, bool framed);
  void send_header(Viewer* viewer);
  // What one packet became for a viewer: the next with the same clock and
  // framing gets the same bytes.
  struct Made {
    bool valid = false;
    uint32_t zero_ms = 0;
    bool framed = false;
    QByteArray bytes;
  };
  void send_packet(Viewer* viewer, const QByteArray& packet, const PacketTimes& times, bool key,
                   Made* made);
  bool send(Viewer* viewer, const QByteArray& bytes);
  void reply_error(Viewer* viewer, const char* status);
  void drop(Viewer* viewer);
  void reap_closed();
  void drop_stalled();
  void drain();
  void take(const QByteArray& bytes);
  void end_viewers();

  QTcpServer* server_ = nullptr;
  int max_clients_ = 0;
  std::vector<std::unique_ptr<Viewer>> viewers_;
  int next_client_id_ = 1;
  int dropped_ = 0, refused_ = 0;
  QTimer* stall_check_ = nullptr;

  // The stream as parsed on the GUI thread.
  QByteArray header_bytes_;
  AsfHeaderInfo info_;
  QByteArray partial_;  // an incomplete packet
  uint32_t sequence_ = 0;

  // Hand-over from the streaming thread.
  QMutex pending_lock_;
  std::deque<QByteArray> pending_;
  bool end_pending_ = false;
  bool drain_posted_ = false;
};

}  // namespace net
