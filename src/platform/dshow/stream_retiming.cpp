/*
 * Puts right the timing of MPEG-4 video whose container header claims far longer frames than the
 * video was coded with. A probe on each new video pad compares the caps' framerate with the
 * duration parsed from the layer header and keeps the ratio in a Retiming, which both streaming
 * directions read. While that factor is 1 the traffic passes unchanged. After that, buffers, time
 * segments and query answers coming out of the demuxer are divided by it, and seeks going in are
 * multiplied by it, so everything past the pad sees one consistent timeline.
 */
#include "platform/dshow/stream_retiming.h"

#include <atomic>
#include <cmath>

#include "platform/dshow/gst_ptr.h"
#include "platform/vcl/regular_file.h"

namespace dshow {

namespace {

// Reads bits from a byte range; reads past the end give nothing.
class BitReader {
 public:
  BitReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // Takes the most significant bit first: from the byte 0xB0, Read(4) gives 11. Bits taken before
  // the data runs out stay consumed, so a failed read ends the parse.
  std::optional<uint32_t> Read(int bits) {
    uint32_t value = 0;
    for (int i = 0; i < bits; ++i) {
      if (pos_ >= size_ * 8) return std::nullopt;
      const uint8_t byte = data_[pos_ / 8];
      value = (value << 1) | ((byte >> (7 - pos_ % 8)) & 1u);
      ++pos_;
    }
    return value;
  }
  // Runs longer than 32 bits push their first bits out of the value, which does no harm as only
  // success is asked for.
  bool Skip(int bits) { return Read(bits).has_value() || bits == 0; }

 private:
  const uint8_t* data_;
  size_t size_;
  // Counted in bits: position 10 lies in byte 1.
  size_t pos_ = 0;
};

// Bits of vop_time_increment: enough for resolution - 1, at least one.
int IncrementBits(uint32_t resolution) {
  // For a resolution of 25 this stops at 5 bits, as 32 is the first power of two not below 25.
  // ParseLayer passes a 16-bit value, so the shift stays in range.
  int bits = 1;
  while ((1u << bits) < resolution) ++bits;
  return bits;
}

// Walks the layer header field by field up to the timing, since each optional field shifts all
// that follow. Data that ends early or a cleared marker bit gives nothing instead of a wrong rate.
// A resolution of 25 with a fixed increment of 1 gives 40,000,000 ns.
std::optional<GstClockTime> ParseLayer(BitReader& in) {
  auto bit = [&](int n) { return in.Read(n); };
  // Testing the optional itself asks whether the bits were there, not whether they are nonzero.
  if (!bit(1) || !bit(8)) return std::nullopt;  // random access, object type
  uint32_t verid = 1;
  const auto has_id = bit(1);
  if (!has_id) return std::nullopt;
  if (*has_id) {
    const auto v = bit(4);
    if (!v || !bit(3)) return std::nullopt;
    verid = *v;
  }
  const auto aspect = bit(4);
  if (!aspect) return std::nullopt;
  // Aspect code 15 is followed by an explicit ratio of two 8-bit numbers.
  if (*aspect == 15 && !bit(16)) return std::nullopt;
  const auto control = bit(1);
  if (!control) return std::nullopt;
  if (*control) {
    if (!bit(3)) return std::nullopt;  // chroma format, low delay
    const auto vbv = bit(1);
    if (!vbv) return std::nullopt;
    // The buffer model's fields and their marker bits take 79 bits together.
    if (*vbv && !in.Skip(79)) return std::nullopt;
  }
  const auto shape = bit(2);
  if (!shape) return std::nullopt;
  if (*shape == 3 && verid != 1 && !bit(4)) return std::nullopt;
  const auto marker1 = bit(1);
  const auto resolution = bit(16);
  const auto marker2 = bit(1);
  const auto fixed = bit(1);
  if (!marker1 || !resolution || !marker2 || !fixed || *marker1 != 1 || *marker2 != 1 ||
      *resolution == 0)
    return std::nullopt;
  uint32_t increment = 0;
  if (*fixed) {
    const auto inc = bit(IncrementBits(*resolution));
    if (!inc || *inc == 0) return std::nullopt;
    increment = *inc;
  } else if (*resolution <= 120) {
    // Encoders without a fixed rate code one tick per frame at these
    // resolutions; the NTSC family counts 1001 ticks.
    increment = 1;
  } else if (*resolution % 1000 == 0 && *resolution <= 120000) {
    // A resolution of 30000 gives 1001 / 30000 s, about 33.37 ms a frame.
    increment = 1001;
  } else {
    // With no rate to rely on the stream keeps its timing, as StretchFactor answers 1 for an empty
    // duration.
    return std::nullopt;
  }
  return gst_util_uint64_scale(increment, GST_SECOND, *resolution);
}

}  // namespace

// Searches for the start code 00 00 01 followed by a byte from 20 to 2F hex. The first one found
// decides, even if its header cannot be parsed. Comparing i + 4 with size, rather than i with size
// - 4, keeps input shorter than four bytes from wrapping around.
std::optional<GstClockTime> Mpeg4FrameDuration(const uint8_t* data, size_t size) {
  if (!data) return std::nullopt;
  for (size_t i = 0; i + 4 <= size; ++i) {
    if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
    if (data[i + 3] < 0x20 || data[i + 3] > 0x2f) continue;
    BitReader in(data + i + 4, size - i - 4);
    return ParseLayer(in);
  }
  return std::nullopt;
}

// One frame in four seconds against a coded 40 ms gives 4000 / 40 = 100. The result is either
// exactly 1.0 or at least 2, so callers can compare with 1.0 to mean "leave alone".
double StretchFactor(GstClockTime header_frame, std::optional<GstClockTime> coded_frame) {
  if (!coded_frame || *coded_frame == 0 || header_frame <= GST_SECOND) return 1.0;
  const double factor = double(header_frame) / double(*coded_frame);
  return factor >= 2.0 ? factor : 1.0;
}

namespace {

constexpr qint64 kConfigSearch = 256 * 1024;

// One for each probed pad. The factor is atomic because seeks and queries can come from other
// threads than the one that pushes caps and buffers.
struct Retiming {
  // Set once from the stream's caps, read by both streaming directions.
  std::atomic<double> factor{1.0};
};

// GST_CLOCK_TIME_NONE has to stay as it is, since dividing it would make it an ordinary, huge
// time. At a factor of 100, 4 s becomes 40 ms.
GstClockTime shrink(GstClockTime t, double k) {
  return GST_CLOCK_TIME_IS_VALID(t) ? GstClockTime(std::llround(double(t) / k)) : t;
}
// Negative values, such as -1 for an unknown duration, are markers and not times.
gint64 shrink_signed(gint64 t, double k) { return t < 0 ? t : gint64(std::llround(double(t) / k)); }
gint64 stretch_signed(gint64 t, double k) {
  return t < 0 ? t : gint64(std::llround(double(t) * k));
}

// The start of the file a demuxer reads, enough for its first frames.
QByteArray file_start(GstPad* pad) {
  GstElement* demuxer = gst_pad_get_parent_element(pad);
  if (!demuxer) return {};
  // The parent comes with a reference of its own, which the owner drops on each return below.
  GstElementPtr owner(demuxer);
  GstQueryPtr query(gst_query_new_uri());
  // An element may leave the URI query unanswered; the peer of its sink pad, nearer to the source,
  // is asked next.
  if (!gst_element_query(demuxer, query.get())) {
    GstPadPtr sink(gst_element_get_static_pad(demuxer, "sink"));
    if (!sink || !gst_pad_peer_query(sink.get(), query.get())) return {};
  }
  gchar* raw = nullptr;
  gst_query_parse_uri(query.get(), &raw);
  GCharPtr uri(raw);
  if (!uri) return {};
  GCharPtr path(gst_uri_get_location(uri.get()));
  // Other schemes stop here, so a remote stream is judged by its codec data alone.
  if (!path || !g_str_has_prefix(uri.get(), "file:")) return {};
  return vcl::ReadRegularFile(QString::fromUtf8(path.get()), kConfigSearch).data;
}

// The coded frame duration of an MPEG-4 stream: from its caps' codec data,
// else from the first layer header in the file (AVI keeps it in the first
// frame).
std::optional<GstClockTime> coded_frame_duration(const GstStructure* s, GstPad* pad) {
  const GValue* data = gst_structure_get_value(s, "codec_data");
  GstBuffer* config = data && GST_VALUE_HOLDS_BUFFER(data) ? gst_value_get_buffer(data) : nullptr;
  if (config) {
    GstMapInfo map;
    if (!gst_buffer_map(config, &map, GST_MAP_READ)) return std::nullopt;
    auto coded = Mpeg4FrameDuration(map.data, map.size);
    gst_buffer_unmap(config, &map);
    // Codec data without a usable layer header does not end the search; the file is tried next.
    if (coded) return coded;
  }
  const QByteArray start = file_start(pad);
  return Mpeg4FrameDuration(reinterpret_cast<const uint8_t*>(start.constData()),
                            size_t(start.size()));
}

// Caps with a framerate far below the coded one get the coded rate, and
// decide the factor.
GstEvent* on_caps(GstEvent* event, GstPad* pad, Retiming& r) {
  // Takes over the reference to the event and hands one back: the same event, or a replacement
  // after releasing the old one. The segment and seek handlers do the same.
  GstCaps* caps = nullptr;
  gst_event_parse_caps(event, &caps);
  const GstStructure* s = caps ? gst_caps_get_structure(caps, 0) : nullptr;
  int num = 0, den = 0;
  int version = 0;
  // Only rates below one frame a second go on, which spares ordinary streams the file read.
  if (!s || !gst_structure_has_name(s, "video/mpeg") ||
      !gst_structure_get_int(s, "mpegversion", &version) || version != 4 ||
      !gst_structure_get_fraction(s, "framerate", &num, &den) || num <= 0 || den <= 0 || num >= den)
    return event;
  const auto coded = coded_frame_duration(s, pad);
  // Numerator and denominator are swapped to turn the rate into a duration: 1/4 gives 4 s.
  const double k = StretchFactor(gst_util_uint64_scale(den, GST_SECOND, num), coded);
  if (k == 1.0) return event;
  // Here coded holds a value, as StretchFactor gives 1.0 without one. The factor is stored before
  // the caps travel on, so the segment and buffers that follow them are already scaled.
  r.factor = k;
  int coded_num = 0, coded_den = 0;
  gst_util_double_to_fraction(double(GST_SECOND) / double(*coded), &coded_num, &coded_den);
  // The event's caps may be shared, so the rate is changed on a copy.
  GstCaps* fixed = gst_caps_copy(caps);
  gst_caps_set_simple(fixed, "framerate", GST_TYPE_FRACTION, coded_num, coded_den, nullptr);
  GstEvent* replaced = gst_event_new_caps(fixed);
  gst_caps_unref(fixed);
  gst_event_unref(event);
  GST_WARNING("stretched stream header: timing scaled down %.1f times", k);
  return replaced;
}

GstEvent* on_segment(GstEvent* event, double k) {
  const GstSegment* in = nullptr;
  gst_event_parse_segment(event, &in);
  if (!in || in->format != GST_FORMAT_TIME) return event;
  GstSegment out;
  gst_segment_copy_into(in, &out);
  // These fields are divided alike so that running times worked out from the divided buffer
  // timestamps agree with the segment.
  out.start = shrink(in->start, k);
  out.stop = shrink(in->stop, k);
  out.time = shrink(in->time, k);
  out.position = shrink(in->position, k);
  out.base = shrink(in->base, k);
  out.duration = shrink(in->duration, k);
  GstEvent* replaced = gst_event_new_segment(&out);
  // The sequence number ties the segment to the seek that caused it, so the replacement must carry
  // it on.
  gst_event_set_seqnum(replaced, gst_event_get_seqnum(event));
  gst_event_unref(event);
  return replaced;
}

// Seeks arrive on the corrected timeline while the demuxer works on the stretched one: at a factor
// of 100, a seek to 10 s asks it for 1000 s.
GstEvent* on_seek(GstEvent* event, double k) {
  gdouble rate = 1.0;
  GstFormat format = GST_FORMAT_UNDEFINED;
  GstSeekFlags flags{};
  GstSeekType start_type{}, stop_type{};
  gint64 start = 0, stop = 0;
  gst_event_parse_seek(event, &rate, &format, &flags, &start_type, &start, &stop_type, &stop);
  if (format != GST_FORMAT_TIME) return event;
  GstEvent* replaced = gst_event_new_seek(rate, format, flags, start_type, stretch_signed(start, k),
                                          stop_type, stretch_signed(stop, k));
  gst_event_set_seqnum(replaced, gst_event_get_seqnum(event));
  gst_event_unref(event);
  return replaced;
}

// Rewrites the answer in place. Answers in bytes or other formats hold no time and are left alone.
void on_answered(GstQuery* query, double k) {
  GstFormat format = GST_FORMAT_UNDEFINED;
  switch (GST_QUERY_TYPE(query)) {
    case GST_QUERY_DURATION: {
      gint64 d = 0;
      gst_query_parse_duration(query, &format, &d);
      if (format == GST_FORMAT_TIME) gst_query_set_duration(query, format, shrink_signed(d, k));
      break;
    }
    case GST_QUERY_POSITION: {
      gint64 p = 0;
      gst_query_parse_position(query, &format, &p);
      if (format == GST_FORMAT_TIME) gst_query_set_position(query, format, shrink_signed(p, k));
      break;
    }
    case GST_QUERY_SEEKING: {
      gboolean seekable = FALSE;
      gint64 start = 0, end = 0;
      gst_query_parse_seeking(query, &format, &seekable, &start, &end);
      if (format == GST_FORMAT_TIME)
        gst_query_set_seeking(query, format, seekable, shrink_signed(start, k),
                              shrink_signed(end, k));
      break;
    }
    default:
      break;
  }
}

GstPadProbeReturn on_probe(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
  auto& r = *static_cast<Retiming*>(data);
  const GstPadProbeType type = GST_PAD_PROBE_INFO_TYPE(info);
  if (type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
      // The handler may have released the old event, so the probe info must take whatever it
      // returns.
      info->data = on_caps(event, pad, r);
    } else if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT && r.factor != 1.0) {
      info->data = on_segment(event, r.factor);
    }
    return GST_PAD_PROBE_OK;
  }
  const double k = r.factor;
  if (k == 1.0) return GST_PAD_PROBE_OK;
  if (type & GST_PAD_PROBE_TYPE_BUFFER) {
    // Makes a copy if the buffer is shared and gives up the old reference either way, hence the
    // write back to the probe info below.
    GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_BUFFER_PTS(buffer) = shrink(GST_BUFFER_PTS(buffer), k);
    GST_BUFFER_DTS(buffer) = shrink(GST_BUFFER_DTS(buffer), k);
    GST_BUFFER_DURATION(buffer) = shrink(GST_BUFFER_DURATION(buffer), k);
    info->data = buffer;
  } else if (type & GST_PAD_PROBE_TYPE_EVENT_UPSTREAM) {
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) == GST_EVENT_SEEK) info->data = on_seek(event, k);
  } else if ((type & GST_PAD_PROBE_TYPE_QUERY_UPSTREAM) && (type & GST_PAD_PROBE_TYPE_PULL)) {
    // On a query probe the pull flag marks the pass after the query was answered. On the way in
    // there is no answer to scale yet.
    on_answered(GST_PAD_PROBE_INFO_QUERY(info), k);
  }
  return GST_PAD_PROBE_OK;
}

void on_pad_added(GstElement*, GstPad* pad, gpointer) {
  // A new pad may have no caps yet; then its name alone decides.
  GstCaps* caps = gst_pad_get_current_caps(pad);
  const bool audio =
      caps && g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "audio/");
  if (caps) gst_caps_unref(caps);
  if (audio || !g_str_has_prefix(GST_PAD_NAME(pad), "video")) return;
  // The probe owns the Retiming and deletes it through the destroy callback when the probe is
  // removed.
  gst_pad_add_probe(
      pad,
      GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM |
                      GST_PAD_PROBE_TYPE_EVENT_UPSTREAM | GST_PAD_PROBE_TYPE_QUERY_UPSTREAM),
      on_probe, new Retiming, [](gpointer p) { delete static_cast<Retiming*>(p); });
}

}  // namespace

// Must be called before the demuxer adds its pads, as those already there get no probe.
void RetimeStretchedStreams(GstElement* demuxer) {
  g_signal_connect(demuxer, "pad-added", G_CALLBACK(on_pad_added), nullptr);
}

}  // namespace dshow
