#include "platform/dshow/mmsh_src.h"

#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")
#include <gst/base/gstbasesrc.h>
#include <gst/gst.h>

#include <QUrl>
#include <QUuid>
#include <cstring>
#include <mutex>

namespace dshow {

// Set on the socket client, whose timeout covers reads and writes on the connection as well as
// connecting.
constexpr int kConnectTimeoutSeconds = 10;
// Checked before each read, so the collected header can pass this by up to one 2048-byte chunk.
constexpr int kMaxResponseHeader = 16 * 1024;

namespace {

constexpr uint8_t kFilePropertiesGuid[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                             0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
// Upper bound for a packet size taken from the stream, which also bounds the padding added to a
// data chunk.
constexpr uint32_t kMaxPacketSize = 64 * 1024;
// Checked before a chunk is appended, so the stored header may exceed it by one chunk.
constexpr qsizetype kMaxHeader = 1024 * 1024;

// Reads little-endian byte by byte, which works at any alignment and on any host: 80 0C 00 00
// gives 3200.
uint32_t u32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

// Searches for the object's id at each byte position instead of walking the ASF objects, so it
// also works on a header that is still incomplete. The first match decides. No value means the
// object is not wholly there yet, or its size is 0 or above the bound.
std::optional<uint32_t> AsfPacketSize(const QByteArray& header) {
  const auto* data = reinterpret_cast<const uint8_t*>(header.constData());
  const qsizetype size = header.size();
  // Object header (24), file id (16), file size, creation date, packet
  // count, play and send durations, preroll (8 each), flags (4): the
  // minimum data packet size is at 92.
  for (qsizetype at = 0; at + 100 <= size; ++at) {
    if (std::memcmp(data + at, kFilePropertiesGuid, 16) != 0) continue;
    const uint32_t packet = u32(data + at + 92);
    if (packet == 0 || packet > kMaxPacketSize) return std::nullopt;
    return packet;
  }
  return std::nullopt;
}

// Bytes 24 44 10 00 give type 'D' and length 16. The length is little-endian and counts what
// follows these four bytes. A first byte other than '$' means the reader is not at a chunk
// boundary.
std::optional<MmshDeframer::Basic> MmshDeframer::ReadBasic(const uint8_t* four) {
  if (four[0] != '$') return std::nullopt;
  return Basic{char(four[1]), uint16_t(four[2] | four[3] << 8)};
}

std::optional<QByteArray> MmshDeframer::Payload(const Basic& basic, const QByteArray& body,
                                                Kind* kind) {
  // The caller must have read the whole body; a mismatch is reported as damage. No value means the
  // stream cannot be continued, while an empty array is a valid result.
  if (body.size() != basic.length) return std::nullopt;
  switch (basic.type) {
    case 'H':
    case 'D': {
      // Location id (4), incarnation (1), flags (1), the length again (2).
      if (body.size() < 8) return std::nullopt;
      // Drops the eight framing bytes, leaving pure ASF data.
      QByteArray payload = body.mid(8);
      if (basic.type == 'H') {
        *kind = Kind::Header;
        // A header is a few kilobytes; a server that never stops sending one
        // is not followed past the bound.
        if (header_.size() < kMaxHeader) {
          // The header can span several chunks, so they are joined and the packet size is looked
          // up again each time. Past the bound the payload is still passed on but no longer
          // stored.
          header_ += payload;
          packet_size_ = AsfPacketSize(header_);
        }
        return payload;
      }
      *kind = Kind::Data;
      // ASF data packets have a fixed size and may arrive shortened, so the tail is filled with
      // zeros: with packets of 3200 bytes, a payload of 3000 gets 200 more. A longer payload is an
      // error. Until a packet size is known, payloads pass unpadded.
      if (packet_size_) {
        if (uint32_t(payload.size()) > *packet_size_) return std::nullopt;
        payload.append(QByteArray(int(*packet_size_ - payload.size()), '\0'));
      }
      return payload;
    }
    case 'E':
      *kind = Kind::End;
      return QByteArray();
    // These carry nothing for the demuxer. Their bodies have been read already, so the reader
    // stands at the next chunk.
    case 'C':
    case 'M':
    case 'P':
    case 'T':
      *kind = Kind::Skipped;
      return QByteArray();
    // An unknown type is treated as damage, not skipped.
    default:
      return std::nullopt;
  }
}

}  // namespace dshow

// The element.
namespace {

// GObject allocates this as zeroed memory and runs no C++ constructors, so the C++ objects are
// held by pointer, created in zol_mmsh_src_init and deleted in finalize. The parent must stay the
// first member for the casts to work.
struct ZolMmshSrc {
  GstBaseSrc parent;
  gchar* uri;
  GSocketClient* client;
  GSocketConnection* connection;
  GCancellable* cancellable;
  // Set by open_stream from the first body byte; it selects the branch in src_create.
  bool framed;
  // Set by an 'E' chunk, so that further calls keep returning end of stream instead of reading on.
  bool ended;
  QByteArray* pending;  // body bytes read with the response header
  dshow::MmshDeframer* deframer;
};

struct ZolMmshSrcClass {
  GstBaseSrcClass parent_class;
};

GType zol_mmsh_src_get_type();
// Declared ahead because the type macro below refers to it, while its definition needs the
// functions near the end.
void zol_mmsh_src_uri_handler_init(gpointer iface, gpointer);

G_DEFINE_TYPE_WITH_CODE(ZolMmshSrc, zol_mmsh_src, GST_TYPE_BASE_SRC,
                        G_IMPLEMENT_INTERFACE(GST_TYPE_URI_HANDLER, zol_mmsh_src_uri_handler_init))

#define ZOL_MMSH_SRC(obj) (reinterpret_cast<ZolMmshSrc*>(obj))

enum { PROP_0, PROP_LOCATION };

GstStaticPadTemplate src_template =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);

// Can be called repeatedly. Clearing the pointer matters: src_create takes a null connection as
// the sign to open a new one.
void close_connection(ZolMmshSrc* self) {
  if (self->connection) {
    g_io_stream_close(G_IO_STREAM(self->connection), nullptr, nullptr);
    g_object_unref(self->connection);
    self->connection = nullptr;
  }
}

// Reads exactly `size` bytes, first from what the header read left over.
bool read_exact(ZolMmshSrc* self, char* out, gsize size) {
  gsize done = 0;
  // Leftover bytes come before anything still in the socket. With 3 bytes pending and 4 wanted, 3
  // are copied here and 1 is read below.
  if (!self->pending->isEmpty()) {
    const gsize take = std::min<gsize>(size, gsize(self->pending->size()));
    std::memcpy(out, self->pending->constData(), take);
    self->pending->remove(0, qsizetype(take));
    done = take;
  }
  if (done == size) return true;
  GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(self->connection));
  gsize got = 0;
  GError* error = nullptr;
  const gboolean ok =
      g_input_stream_read_all(in, out + done, size - done, &got, self->cancellable, &error);
  if (error) g_error_free(error);
  // g_input_stream_read_all also succeeds when the stream ends early, so the count has to be
  // compared. False therefore covers a short end, an error and a cancel; callers look at the
  // cancellable to tell the last apart.
  return ok && got == size - done;
}

// Connects, asks for the stream and reads the answer's header. Runs in the
// streaming thread, so a server that never answers holds only that thread.
bool open_stream(ZolMmshSrc* self) {
  const QUrl url(QString::fromUtf8(self->uri ? self->uri : ""));
  if (url.host().isEmpty()) {
    GST_ELEMENT_ERROR(self, RESOURCE, NOT_FOUND, ("No host in %s", self->uri), (nullptr));
    return false;
  }
  const QByteArray host = url.host().toUtf8();
  // Without a port in the address this is the HTTP port, as the stream is fetched over HTTP.
  const int port = url.port(80);
  GError* error = nullptr;
  self->connection = g_socket_client_connect_to_host(self->client, host.constData(), guint16(port),
                                                     self->cancellable, &error);
  if (!self->connection) {
    GST_ELEMENT_ERROR(self, RESOURCE, OPEN_READ, ("Could not connect to %s", self->uri),
                      ("%s", error ? error->message : ""));
    if (error) g_error_free(error);
    return false;
  }
  QByteArray path = url.path(QUrl::FullyEncoded).toUtf8();
  if (path.isEmpty()) path = "/";
  if (url.hasQuery()) path += "?" + url.query(QUrl::FullyEncoded).toUtf8();
  const QByteArray guid = QUuid::createUuid().toByteArray().toUpper();
  // HTTP/1.0 with a closing connection keeps the body free of HTTP's own chunked coding, which the
  // reading code does not undo.
  const QByteArray request =
      "GET " + path + " HTTP/1.0\r\n" + "Accept: */*\r\n" + "User-Agent: NSPlayer/7.10.0.3059\r\n" +
      "Host: " + host + ":" + QByteArray::number(port) + "\r\n" +
      "Pragma: no-cache,rate=1.000000,stream-time=0,stream-offset=0:0,request-context=1,"
      "max-duration=0\r\n" +
      "Pragma: xClientGUID=" + guid + "\r\n" + "Pragma: xPlayStrm=1\r\n" +
      "Pragma: stream-switch-count=2\r\n" + "Pragma: stream-switch-entry=ffff:1:0 ffff:2:0\r\n" +
      "Connection: Close\r\n\r\n";
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(self->connection));
  if (!g_output_stream_write_all(out, request.constData(), gsize(request.size()), nullptr,
                                 self->cancellable, &error)) {
    GST_ELEMENT_ERROR(self, RESOURCE, WRITE, ("Could not ask %s for its stream", self->uri),
                      ("%s", error ? error->message : ""));
    if (error) g_error_free(error);
    close_connection(self);
    return false;
  }
  // The response header, bounded.
  GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(self->connection));
  QByteArray head;
  char chunk[2048];
  qsizetype end = -1;
  // The blank line can be split across two reads, so the search covers everything collected. The
  // loop also stops on the size bound, a closed connection, an error or a cancel, and end then
  // stays negative.
  while ((end = head.indexOf("\r\n\r\n")) < 0) {
    if (head.size() > dshow::kMaxResponseHeader) break;
    const gssize got = g_input_stream_read(in, chunk, sizeof chunk, self->cancellable, nullptr);
    if (got <= 0) break;
    head.append(chunk, qsizetype(got));
  }
  if (end < 0) {
    GST_ELEMENT_ERROR(self, RESOURCE, READ, ("No answer from %s", self->uri), (nullptr));
    close_connection(self);
    return false;
  }
  const QByteArray status = head.left(head.indexOf("\r\n"));
  const QList<QByteArray> words = status.split(' ');
  // The second word of "HTTP/1.0 200 OK" must be 200. Redirects are not followed and count as
  // failures; 404 is reported separately as not found.
  if (words.size() < 2 || words[1] != "200") {
    const bool missing = words.size() >= 2 && words[1] == "404";
    if (missing)
      GST_ELEMENT_ERROR(self, RESOURCE, NOT_FOUND, ("%s: %s", self->uri, status.constData()),
                        (nullptr));
    else
      GST_ELEMENT_ERROR(self, RESOURCE, OPEN_READ, ("%s: %s", self->uri, status.constData()),
                        (nullptr));
    close_connection(self);
    return false;
  }
  *self->pending = head.mid(end + 4);
  *self->deframer = dshow::MmshDeframer();
  // The deframer has just been replaced as well, so neither a packet size nor an end mark from an
  // earlier connection carries over.
  self->ended = false;
  // A framed body starts with a chunk; a plain one with the ASF header.
  char first = 0;
  if (!read_exact(self, &first, 1)) {
    GST_ELEMENT_ERROR(self, RESOURCE, READ, ("%s sent no stream", self->uri), (nullptr));
    close_connection(self);
    return false;
  }
  // The byte was read just to look at it and goes back to the front, because it belongs to the
  // first chunk or to the ASF header.
  self->pending->prepend(first);
  self->framed = first == '$';
  return true;
}

// Only resets state. The connection is made by the first src_create call, which keeps network
// waits out of the state change.
gboolean src_start(GstBaseSrc* base) {
  ZolMmshSrc* self = ZOL_MMSH_SRC(base);
  self->ended = false;
  self->pending->clear();
  return TRUE;
}

gboolean src_stop(GstBaseSrc* base) {
  close_connection(ZOL_MMSH_SRC(base));
  return TRUE;
}

// Called from another thread to release a blocked streaming thread: the GIO calls given the
// cancellable return at once, and src_create reports flushing.
gboolean src_unlock(GstBaseSrc* base) {
  g_cancellable_cancel(ZOL_MMSH_SRC(base)->cancellable);
  return TRUE;
}

// The cancellable stays cancelled until reset, and later reads would fail at once without this.
gboolean src_unlock_stop(GstBaseSrc* base) {
  g_cancellable_reset(ZOL_MMSH_SRC(base)->cancellable);
  return TRUE;
}

gboolean src_is_seekable(GstBaseSrc*) { return FALSE; }

// Produces one buffer per call. The offset is ignored because the stream cannot seek, and length
// matters for unframed bodies alone. A cancelled wait must return flushing, not end of stream, or
// a pipeline that is merely flushing would believe the stream is over.
GstFlowReturn src_create(GstBaseSrc* base, guint64, guint length, GstBuffer** out) {
  ZolMmshSrc* self = ZOL_MMSH_SRC(base);
  if (self->ended) return GST_FLOW_EOS;
  if (!self->connection && !open_stream(self)) {
    if (g_cancellable_is_cancelled(self->cancellable)) return GST_FLOW_FLUSHING;
    return GST_FLOW_ERROR;
  }
  if (!self->framed) {
    // Asks for at least 4096 bytes, so a length of 1024 still uses a 4096-byte block. The buffer
    // handed out holds just the bytes received.
    QByteArray bytes(int(std::max<guint>(length, 4096)), '\0');
    gsize got = 0;
    if (!self->pending->isEmpty()) {
      got = std::min<gsize>(gsize(bytes.size()), gsize(self->pending->size()));
      std::memcpy(bytes.data(), self->pending->constData(), got);
      self->pending->remove(0, qsizetype(got));
    } else {
      GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(self->connection));
      const gssize n =
          g_input_stream_read(in, bytes.data(), gsize(bytes.size()), self->cancellable, nullptr);
      // Tested before the byte count, since a cancelled read also returns a negative count. Other
      // read errors end the stream like a normal close.
      if (g_cancellable_is_cancelled(self->cancellable)) return GST_FLOW_FLUSHING;
      if (n <= 0) return GST_FLOW_EOS;
      got = gsize(n);
    }
    *out = gst_buffer_new_memdup(bytes.constData(), got);
    return GST_FLOW_OK;
  }
  // Loops until a chunk yields bytes, so skipped chunks and empty payloads do not surface as empty
  // buffers.
  for (;;) {
    uint8_t basic_bytes[4];
    if (!read_exact(self, reinterpret_cast<char*>(basic_bytes), 4)) {
      if (g_cancellable_is_cancelled(self->cancellable)) return GST_FLOW_FLUSHING;
      return GST_FLOW_EOS;
    }
    const auto basic = dshow::MmshDeframer::ReadBasic(basic_bytes);
    if (!basic) {
      GST_ELEMENT_ERROR(self, STREAM, DECODE, ("%s: not a Windows Media stream", self->uri),
                        (nullptr));
      return GST_FLOW_ERROR;
    }
    QByteArray body(basic->length, '\0');
    // A connection that closes in the middle of a chunk ends the stream, and the partial chunk is
    // dropped.
    if (basic->length > 0 && !read_exact(self, body.data(), basic->length)) {
      if (g_cancellable_is_cancelled(self->cancellable)) return GST_FLOW_FLUSHING;
      return GST_FLOW_EOS;
    }
    dshow::MmshDeframer::Kind kind = dshow::MmshDeframer::Kind::Skipped;
    const std::optional<QByteArray> payload = self->deframer->Payload(*basic, body, &kind);
    if (!payload) {
      GST_ELEMENT_ERROR(self, STREAM, DECODE, ("%s: a damaged stream chunk", self->uri), (nullptr));
      return GST_FLOW_ERROR;
    }
    if (kind == dshow::MmshDeframer::Kind::End) {
      self->ended = true;
      return GST_FLOW_EOS;
    }
    if (kind == dshow::MmshDeframer::Kind::Skipped || payload->isEmpty()) continue;
    *out = gst_buffer_new_memdup(payload->constData(), gsize(payload->size()));
    return GST_FLOW_OK;
  }
}

void set_property(GObject* object, guint id, const GValue* value, GParamSpec* param) {
  ZolMmshSrc* self = ZOL_MMSH_SRC(object);
  if (id != PROP_LOCATION) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param);
    return;
  }
  // The element owns its copy of the address. A new one takes effect the next time a connection is
  // opened; a running stream is left alone.
  g_free(self->uri);
  self->uri = g_value_dup_string(value);
}

void get_property(GObject* object, guint id, GValue* value, GParamSpec* param) {
  if (id != PROP_LOCATION) {
    G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param);
    return;
  }
  g_value_set_string(value, ZOL_MMSH_SRC(object)->uri);
}

void finalize(GObject* object) {
  ZolMmshSrc* self = ZOL_MMSH_SRC(object);
  close_connection(self);
  g_free(self->uri);
  g_object_unref(self->client);
  g_object_unref(self->cancellable);
  delete self->pending;
  delete self->deframer;
  // Must come last, because the parent's finalize completes the teardown of the object whose
  // fields are released above.
  G_OBJECT_CLASS(zol_mmsh_src_parent_class)->finalize(object);
}

void zol_mmsh_src_class_init(ZolMmshSrcClass* klass) {
  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  object_class->set_property = set_property;
  object_class->get_property = get_property;
  object_class->finalize = finalize;
  g_object_class_install_property(
      object_class, PROP_LOCATION,
      g_param_spec_string("location", "Location", "The mms:// or mmsh:// address", nullptr,
                          GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
  GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
  gst_element_class_set_static_metadata(element_class, "Windows Media HTTP source",
                                        "Source/Network", "Reads mms:// and mmsh:// streams",
                                        "ZOL Player");
  gst_element_class_add_static_pad_template(element_class, &src_template);
  GstBaseSrcClass* base_class = GST_BASE_SRC_CLASS(klass);
  base_class->start = src_start;
  base_class->stop = src_stop;
  base_class->unlock = src_unlock;
  base_class->unlock_stop = src_unlock_stop;
  base_class->is_seekable = src_is_seekable;
  base_class->create = src_create;
}

void zol_mmsh_src_init(ZolMmshSrc* self) {
  self->uri = nullptr;
  self->client = g_socket_client_new();
  g_socket_client_set_timeout(self->client, dshow::kConnectTimeoutSeconds);
  self->connection = nullptr;
  self->cancellable = g_cancellable_new();
  self->framed = false;
  self->ended = false;
  self->pending = new QByteArray;
  self->deframer = new dshow::MmshDeframer;
  // Positions are counted in bytes, as the source knows no timestamps; timing is left to the
  // demuxer.
  gst_base_src_set_format(GST_BASE_SRC(self), GST_FORMAT_BYTES);
}

GstURIType uri_type(GType) { return GST_URI_SRC; }

const gchar* const* uri_protocols(GType) {
  // Static because GStreamer reads the list after the call returns; the null entry ends it.
  static const gchar* protocols[] = {"mms", "mmsh", nullptr};
  return protocols;
}

gchar* uri_get(GstURIHandler* handler) { return g_strdup(ZOL_MMSH_SRC(handler)->uri); }

// Accepts any string. An address without a host is reported by open_stream when streaming begins.
gboolean uri_set(GstURIHandler* handler, const gchar* uri, GError**) {
  ZolMmshSrc* self = ZOL_MMSH_SRC(handler);
  g_free(self->uri);
  self->uri = g_strdup(uri);
  return TRUE;
}

void zol_mmsh_src_uri_handler_init(gpointer iface, gpointer) {
  auto* i = static_cast<GstURIHandlerInterface*>(iface);
  i->get_type = uri_type;
  i->get_protocols = uri_protocols;
  i->get_uri = uri_get;
  i->set_uri = uri_set;
}

}  // namespace

namespace dshow {

// May be called repeatedly and from several threads; the element is registered once. gst_init must
// have run before. The rank, one above primary, puts this element ahead of primary-ranked sources
// for the same protocols.
void RegisterMmshSource() {
  static std::once_flag once;
  std::call_once(once, [] {
    gst_element_register(nullptr, "zolmmshsrc", GST_RANK_PRIMARY + 1, zol_mmsh_src_get_type());
  });
}

}  // namespace dshow
