#include "platform/dshow/videowindow.h"

#include <gst/app/gstappsink.h>
#include <gst/video/colorbalance.h>
#include <gst/video/video.h>
#include <gst/video/videooverlay.h>
#include <xcb/xcb.h>

#include <QBitmap>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QRegularExpression>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "platform/dshow/graph_observer.h"
#include "platform/dshow/gst_ptr.h"
#include "platform/dshow/pipeline_file.h"
#include "platform/dshow/rgb_convert.h"
#include "platform/dshow/subtitle_filter.h"
#include "platform/dshow/video_output.h"
#include "platform/win/screensaver.h"
#include "platform/win/window_type.h"

namespace dshow {

// Hand-over point between the streaming thread and the window. The
// pipeline's callbacks keep it alive; the window disconnects it when it
// stops listening, after which frames are dropped.
struct TVideoRenderer::FrameSlot {
  std::mutex mutex;
  TVideoRenderer* target = nullptr;
  QImage image;
  // Painted output: the frame comes in the decoder's format and is
  // converted here, shrunk first (in that format, and nearest pixel, as the
  // painter draws) to the size the window last drew the picture at:
  // converting and drawing the full frame costs more. `sample` keeps the
  // decoded frame for a copy at full size.
  QSize paint_size;
  QSize frame_size;  // the decoded frame's
  GstSample* sample = nullptr;
  double aspect = 0;
  qint64 time = -1;  // the frame's stream time
  bool pending = false;
  bool detached = false;  // no window yet: the latest frame waits here
  // Atomic because FramesReceived reads it without taking the mutex.
  std::atomic<int> received{0};

  // Native output: the last frame before the cut, with its caps; frames
  // that reached the sink, and whether its window is on screen.
  GstBuffer* last = nullptr;
  GstCaps* caps = nullptr;
  std::atomic<int> painted{0};
  std::atomic<bool> shown{false};
  // A detached native sink waits for its window at its first caps.
  std::condition_variable window_ready;
  bool has_window = false;
  bool cancelled = false;
  // How the native picture is cut and scaled, kept here so that new caps
  // are met on the streaming thread before their first frame goes on:
  // the window's mode, zoom and picture area, and what was set from them.
  GstElement* crop = nullptr;  // in the bin the probes are on
  GstElement* size = nullptr;
  bool scale_in_pipeline = false;
  int mode = 1, zoom = 0;
  QSize area;
  QSize laid_frame;
  double laid_aspect = 0;
  // The decoded format: the picture is scaled in it, and converted after.
  GstVideoFormat laid_format = GST_VIDEO_FORMAT_UNKNOWN;
  QRect cut{0, 0, 0, 0};
  QSize scaled_to;
  GstVideoFormat scaled_format = GST_VIDEO_FORMAT_UNKNOWN;
  // After a change the window paints the picture itself until a frame cut
  // and scaled anew reaches the sink: the count of frames taken at the change.
  std::atomic<int> bridge_after{-1};

  // The window changed what the picture should be cut and scaled to; it is
  // set as the next frame comes, on the streaming thread: a caps change made
  // from elsewhere would meet a frame already past the scaler.
  bool relayout_pending = false;

  // Native output: whether the window wants to hear of every frame (it
  // draws over the picture or lays it out anew); else a look a few times a
  // second does, and a change of the frame's size, aspect or format.
  bool every_frame = true;
  bool news = false;
  std::chrono::steady_clock::time_point told{};

  // Whether the cut or the scale for `frame` differs from what is set; with
  // `apply` (on the streaming thread only), sets it. With the mutex held.
  bool lay_out_for(const QSize& frame, double aspect, bool apply);

  void deliver(GstSamplePtr sample);
  void took(GstPad* pad, GstBuffer* buffer);

  // The streaming thread's converters: shrink (same format, smaller) and
  // to the window's BGRx, each kept while its formats hold.
  struct Converter {
    GstVideoConverter* converter = nullptr;
    GstVideoInfo in{}, out{};
    // To the window's format at the same size, where swscale takes it.
    RgbConverter rgb;
    ~Converter();
    bool convert(const GstVideoInfo& from, const GstVideoInfo& to, GstVideoFrame* src,
                 GstVideoFrame* dest, bool nearest);
  };
  Converter shrinker, painter;
  GstBuffer* shrunk = nullptr;  // the shrunk frame, reused

  void drop_sample() {
    if (sample) gst_sample_unref(sample);
    sample = nullptr;
  }

  void drop_last() {
    if (last) gst_buffer_unref(last);
    if (caps) gst_caps_unref(caps);
    last = nullptr;
    caps = nullptr;
  }

  void disconnect() {
    std::lock_guard lock(mutex);
    target = nullptr;
    image = QImage();
    drop_sample();
    drop_last();
  }

  ~FrameSlot() {
    drop_last();
    drop_sample();
    if (shrunk) gst_buffer_unref(shrunk);
  }
};

// Subtitle cues reach the window as the parser gives them, ahead of their time.
struct TVideoRenderer::TextSlot {
  std::mutex mutex;
  TVideoRenderer* target = nullptr;

  void disconnect() {
    std::lock_guard lock(mutex);
    target = nullptr;
  }
};

namespace {

// Display width / height of frames of `info`.
double frame_aspect_of(const GstVideoInfo& info) {
  const int par_n = std::max(1, GST_VIDEO_INFO_PAR_N(&info));
  const int par_d = std::max(1, GST_VIDEO_INFO_PAR_D(&info));
  const int height = GST_VIDEO_INFO_HEIGHT(&info);
  return height > 0 ? double(GST_VIDEO_INFO_WIDTH(&info)) * par_n / (double(height) * par_d) : 0;
}

// `info` at another size, or in the window's BGRx: the converter takes the
// same rate and field order on both sides.
GstVideoInfo resized_info(const GstVideoInfo& info, GstVideoFormat format, int width, int height) {
  GstVideoInfo out;
  gst_video_info_set_format(&out, format, width, height);
  GST_VIDEO_INFO_FPS_N(&out) = GST_VIDEO_INFO_FPS_N(&info);
  GST_VIDEO_INFO_FPS_D(&out) = GST_VIDEO_INFO_FPS_D(&info);
  GST_VIDEO_INFO_INTERLACE_MODE(&out) = GST_VIDEO_INFO_INTERLACE_MODE(&info);
  if (format == GST_VIDEO_INFO_FORMAT(&info)) {
    out.colorimetry = info.colorimetry;
    out.chroma_site = info.chroma_site;
  }
  return out;
}

// `frame` converted into a new image of its size; null when it cannot be.
QImage to_image(GstVideoFrame* frame, TVideoRenderer::FrameSlot::Converter& converter) {
  const GstVideoInfo& in = frame->info;
  const int width = GST_VIDEO_INFO_WIDTH(&in), height = GST_VIDEO_INFO_HEIGHT(&in);
  if (RgbConverter::Takes(in) && width > 0 && height > 0) {
    const int stride = RgbConverter::StrideFor(width);
    if (auto* data = static_cast<uchar*>(std::malloc(RgbConverter::SizeFor(width, height)))) {
      QImage image(data, width, height, stride, QImage::Format_RGB32, std::free, data);
      if (converter.rgb.Convert(frame, data, stride)) return image;
    }
  }
  QImage image(width, height, QImage::Format_RGB32);
  if (image.isNull()) return {};
  GstVideoInfo out = resized_info(in, GST_VIDEO_FORMAT_BGRx, image.width(), image.height());
  GST_VIDEO_INFO_PLANE_STRIDE(&out, 0) = int(image.bytesPerLine());
  GstBuffer* target = gst_buffer_new_wrapped_full(GstMemoryFlags(0), image.bits(),
                                                  image.sizeInBytes(), 0, image.sizeInBytes(),
                                                  nullptr, nullptr);
  GstVideoFrame to;
  bool done = false;
  if (gst_video_frame_map(&to, &out, target, GST_MAP_WRITE)) {
    done = converter.convert(in, out, frame, &to, false);
    gst_video_frame_unmap(&to);
  }
  gst_buffer_unref(target);
  return done ? image : QImage();
}

}  // namespace

TVideoRenderer::FrameSlot::Converter::~Converter() {
  if (converter) gst_video_converter_free(converter);
}

bool TVideoRenderer::FrameSlot::Converter::convert(const GstVideoInfo& from,
                                                    const GstVideoInfo& to, GstVideoFrame* src,
                                                    GstVideoFrame* dest, bool nearest) {
  if (!converter || !gst_video_info_is_equal(&from, &in) || !gst_video_info_is_equal(&to, &out)) {
    if (converter) gst_video_converter_free(converter);
    GstStructure* config = gst_structure_new(
        "config", GST_VIDEO_CONVERTER_OPT_RESAMPLER_METHOD, GST_TYPE_VIDEO_RESAMPLER_METHOD,
        nearest ? GST_VIDEO_RESAMPLER_METHOD_NEAREST : GST_VIDEO_RESAMPLER_METHOD_CUBIC,
        GST_VIDEO_CONVERTER_OPT_THREADS, G_TYPE_UINT, 1u, nullptr);
    in = from;
    out = to;
    converter = gst_video_converter_new(&in, &out, config);
  }
  if (!converter) return false;
  gst_video_converter_frame(converter, src, dest);
  return true;
}

namespace {

using Slot = std::shared_ptr<TVideoRenderer::FrameSlot>;

// Where a buffer at `at` stands in the stream (ns), -1 when unknown.
qint64 stream_time(const GstSegment* segment, GstClockTime at) {
  if (!segment || segment->format != GST_FORMAT_TIME || !GST_CLOCK_TIME_IS_VALID(at)) return -1;
  const guint64 time = gst_segment_to_stream_time(segment, GST_FORMAT_TIME, at);
  return GST_CLOCK_TIME_IS_VALID(time) ? qint64(time) : -1;
}

qint64 stream_time(GstSample* sample, GstClockTime at) {
  return stream_time(gst_sample_get_segment(sample), at);
}

}  // namespace

// Called on a streaming thread.
void TVideoRenderer::FrameSlot::deliver(GstSamplePtr sample) {
  if (!sample) return;
  GstCaps* frame_caps = gst_sample_get_caps(sample.get());
  GstBuffer* buffer = gst_sample_get_buffer(sample.get());
  GstVideoInfo info;
  if (!frame_caps || !buffer || !gst_video_info_from_caps(&info, frame_caps)) return;
  const QSize decoded(GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info));
  QSize to;
  {
    std::lock_guard lock(mutex);
    to = paint_size;
  }
  QImage frame;
  GstVideoFrame from;
  if (!gst_video_frame_map(&from, &info, buffer, GST_MAP_READ)) return;
  if (to.isValid() && to.width() <= decoded.width() && to.height() <= decoded.height() &&
      to != decoded) {
    const GstVideoInfo small =
        resized_info(info, GST_VIDEO_INFO_FORMAT(&info), to.width(), to.height());
    if (shrunk && gst_buffer_get_size(shrunk) < small.size) gst_buffer_replace(&shrunk, nullptr);
    // Room past the last line: the converter after reads whole blocks of pixels.
    if (!shrunk) shrunk = gst_buffer_new_allocate(nullptr, small.size + 64, nullptr);
    GstVideoFrame mid;
    if (shrunk && gst_video_frame_map(&mid, &small, shrunk, GST_MAP_READWRITE)) {
      if (shrinker.convert(info, small, &from, &mid, true)) frame = to_image(&mid, painter);
      gst_video_frame_unmap(&mid);
    }
  }
  if (frame.isNull()) frame = to_image(&from, painter);
  gst_video_frame_unmap(&from);
  if (frame.isNull()) return;
  const double frame_aspect = frame_aspect_of(info);
  const qint64 frame_time = stream_time(sample.get(), GST_BUFFER_PTS(buffer));
  ++received;
  if (TGraphObserver* o = GraphObserver()) o->FrameReceived();
  std::lock_guard lock(mutex);
  if (!target && !detached) return;
  image = std::move(frame);
  frame_size = decoded;
  drop_sample();
  this->sample = sample.release();
  aspect = frame_aspect;
  time = frame_time;
  if (!target || pending) return;
  pending = true;
  TVideoRenderer* window = target;
  QMetaObject::invokeMethod(
      window, [window] { window->take_frame(); }, Qt::QueuedConnection);
}

namespace {

// The preroll frame gives the window a picture while the pipeline is still paused.
GstFlowReturn on_new_preroll(GstAppSink* sink, gpointer data) {
  (*static_cast<Slot*>(data))->deliver(GstSamplePtr(gst_app_sink_pull_preroll(sink)));
  return GST_FLOW_OK;
}

GstFlowReturn on_new_sample(GstAppSink* sink, gpointer data) {
  (*static_cast<Slot*>(data))->deliver(GstSamplePtr(gst_app_sink_pull_sample(sink)));
  // Reports success even if the frame was dropped, so the stream runs on when no window listens.
  return GST_FLOW_OK;
}

// The sink's callbacks own a heap copy of the shared pointer. GStreamer runs this when it discards
// them, which gives up the pipeline's share of the slot.
void free_slot(gpointer data) { delete static_cast<Slot*>(data); }

// filter (optional) ! videoconvert ! appsink, its frames handed to `slot`.
GstElement* make_sink_bin(const Slot& slot, GstElement* filter) {
  GstElement* bin = gst_bin_new("video-renderer");
  GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
  GstElement* sink = gst_element_factory_make("appsink", "frames");
  if (!convert || !sink) {
    for (GstElement* e : {filter, convert, sink, bin}) drop_floating(e);
    return nullptr;
  }
  // The decoder's own format where the window converts it itself.
  GstCapsPtr caps(gst_caps_from_string(
      "video/x-raw, format=(string){ I420, YV12, NV12, NV21, Y42B, Y444, YUY2, UYVY, BGRx, BGRA, "
      "RGBx, RGBA, xRGB, ARGB }"));
  g_object_set(sink, "caps", caps.get(), "sync", TRUE, "max-buffers", 1, "drop", TRUE, "qos", TRUE,
               "enable-last-sample", FALSE, nullptr);
  GstAppSinkCallbacks callbacks{};
  callbacks.new_preroll = &on_new_preroll;
  callbacks.new_sample = &on_new_sample;
  gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new Slot(slot), &free_slot);

  gst_bin_add_many(GST_BIN(bin), convert, sink, nullptr);
  GstElement* first = convert;
  if (filter) {
    gst_bin_add(GST_BIN(bin), filter);
    gst_element_link(filter, convert);
    first = filter;
  }
  gst_element_link(convert, sink);
  GstPadPtr pad(gst_element_get_static_pad(first, "sink"));
  gst_element_add_pad(bin, gst_ghost_pad_new("sink", pad.get()));
  return bin;
}

constexpr const char* kBalanceName = "balance";
constexpr const char* kCropName = "crop";
constexpr const char* kSizeName = "size";
constexpr const char* kShowName = "show";

GstPadProbeReturn on_decoded(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
  (*static_cast<Slot*>(data))->took(pad, GST_PAD_PROBE_INFO_BUFFER(info));
  return GST_PAD_PROBE_OK;
}

QSize caps_size(GstCaps* caps) {
  GstVideoInfo info;
  if (!caps || !gst_video_info_from_caps(&info, caps)) return {};
  return {GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info)};
}

GstPadProbeReturn on_shown(GstPad* pad, GstPadProbeInfo*, gpointer data) {
  auto& slot = *static_cast<Slot*>(data);
  ++slot->painted;
  if (const int after = slot->bridge_after; after >= 0 && slot->received > after) {
    slot->bridge_after = -1;
    std::lock_guard lock(slot->mutex);
    if (TVideoRenderer* window = slot->target)
      QMetaObject::invokeMethod(window, "EndBridge", Qt::QueuedConnection);
  }
  if (TGraphObserver* o = GraphObserver(); o && slot->shown) {
    GstCapsPtr caps(gst_pad_get_current_caps(pad));
    const QSize size = caps_size(caps.get());
    o->FramePainted(size.width(), size.height());
  }
  return GST_PAD_PROBE_OK;
}

// What the bin takes, answered to what comes before it, with any size: the
// sink prefers its window's size, and a scaler upstream would scale to it
// before the crop sees the frames.
GstPadProbeReturn on_caps_asked(GstPad*, GstPadProbeInfo* info, gpointer) {
  GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
  if (GST_QUERY_TYPE(query) != GST_QUERY_CAPS) return GST_PAD_PROBE_OK;
  GstCaps* result = nullptr;
  gst_query_parse_caps_result(query, &result);
  if (!result || gst_caps_is_any(result)) return GST_PAD_PROBE_OK;
  // Asked often while the stream's decoder is chosen: no caps simplify here,
  // only what an earlier structure already holds left out.
  GstCaps* any_size = gst_caps_new_empty();
  for (guint i = 0; i < gst_caps_get_size(result); ++i) {
    GstStructure* s = gst_structure_copy(gst_caps_get_structure(result, i));
    gst_structure_set(s, "width", GST_TYPE_INT_RANGE, 1, G_MAXINT, "height", GST_TYPE_INT_RANGE, 1,
                      G_MAXINT, "pixel-aspect-ratio", GST_TYPE_FRACTION_RANGE, 1, G_MAXINT,
                      G_MAXINT, 1, nullptr);
    GstCapsFeatures* features = gst_caps_get_features(result, i);
    any_size = gst_caps_merge_structure_full(any_size, s,
                                             features ? gst_caps_features_copy(features) : nullptr);
  }
  gst_query_set_caps_result(query, any_size);
  gst_caps_unref(any_size);
  return GST_PAD_PROBE_OK;
}

// The first caps wait until the window is there: without one the sink
// would open a window of its own.
GstPadProbeReturn on_first_caps(GstPad*, GstPadProbeInfo* info, gpointer data) {
  if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) != GST_EVENT_CAPS) return GST_PAD_PROBE_OK;
  auto& slot = *static_cast<Slot*>(data);
  std::unique_lock lock(slot->mutex);
  slot->window_ready.wait_for(lock, std::chrono::seconds(10),
                              [&] { return slot->has_window || slot->cancelled; });
  return GST_PAD_PROBE_REMOVE;
}

void add_probe(GstElement* element, GstPadProbeType type, GstPadProbeCallback callback,
               const Slot& slot) {
  GstPadPtr pad(gst_element_get_static_pad(element, "sink"));
  if (pad) gst_pad_add_probe(pad.get(), type, callback, new Slot(slot), &free_slot);
}

// filter (optional) ! videocrop ! scaler ! size caps ! videoconvert ! sink
// drawing into a window of ours. The crop takes the zoom and the crop
// mode's cut; XImage scales to the window's size in the pipeline, in the
// decoded format (cheaper than scaling the converted picture), XVideo in the
// server.
GstElement* make_native_bin(const Slot& slot, GstElement* filter, TVideoOutput output,
                            bool wait_for_window) {
  GstElement* bin = gst_bin_new("video-renderer");
  GstElement* crop = gst_element_factory_make("videocrop", kCropName);
  const bool xv = output == TVideoOutput::XVideo;
  GstElement* scale = xv ? nullptr : gst_element_factory_make("videoconvertscale", nullptr);
  GstElement* size = gst_element_factory_make("capsfilter", kSizeName);
  GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
  GstElement* show = gst_element_factory_make(xv ? "xvimagesink" : "ximagesink", kShowName);
  if (!crop || (!xv && !scale) || !size || !convert || !show) {
    for (GstElement* e : {filter, crop, scale, size, convert, show, bin}) drop_floating(e);
    return nullptr;
  }
  g_object_set(show, "handle-events", FALSE, "enable-last-sample", FALSE, "force-aspect-ratio",
               FALSE, nullptr);
  gst_bin_add_many(GST_BIN(bin), crop, size, convert, show, nullptr);
  GstElement* first = crop;
  if (filter) {
    gst_bin_add(GST_BIN(bin), filter);
    gst_element_link(filter, crop);
    first = filter;
  }
  if (scale) {
    // It rangifies the format and the size upstream: what comes before it
    // keeps the decoded size, so the crop sees the frames as decoded.
    g_object_set(scale, "add-borders", FALSE, nullptr);
    gst_bin_add(GST_BIN(bin), scale);
    gst_element_link_many(crop, scale, size, nullptr);
  } else {
    gst_element_link(crop, size);
  }
  gst_element_link_many(size, convert, show, nullptr);
  slot->crop = crop;
  slot->size = size;
  slot->scale_in_pipeline = !xv;
  add_probe(crop, GST_PAD_PROBE_TYPE_BUFFER, &on_decoded, slot);
  if (scale) {
    GstPadPtr pad(gst_element_get_static_pad(crop, "sink"));
    gst_pad_add_probe(pad.get(),
                      GstPadProbeType(GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM | GST_PAD_PROBE_TYPE_PULL),
                      &on_caps_asked, nullptr, nullptr);
  }
  add_probe(show, GST_PAD_PROBE_TYPE_BUFFER, &on_shown, slot);
  if (wait_for_window)
    add_probe(show, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &on_first_caps, slot);
  GstPadPtr pad(gst_element_get_static_pad(first, "sink"));
  gst_element_add_pad(bin, gst_ghost_pad_new("sink", pad.get()));
  return bin;
}

// Sends what Qt has queued to the X server, so a window it made or moved is
// there for the sink's own connection.
void flush_x() {
  if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
    xcb_flush(x11->connection());
}

// Where a frame of display aspect `aspect` goes in `area` under an aspect
// mode and digital zoom, and which part of the frame is shown.
void lay_out(int mode, int zoom, const QSize& frame, double aspect, const QRect& area,
             QRectF* source, QRect* target) {
  if (aspect <= 0) aspect = frame.height() > 0 ? double(frame.width()) / frame.height() : 1;
  // Digital zoom cuts the same share off every side.
  const double keep = (100 - zoom) / 100.0;
  const QSizeF shown(std::max(1.0, frame.width() * keep), std::max(1.0, frame.height() * keep));
  QRectF src(QPointF((frame.width() - shown.width()) / 2, (frame.height() - shown.height()) / 2),
             shown);
  switch (mode) {
    case rmStretched:
      *source = src;
      *target = area;
      return;
    case rmLetterBox:
    default: {
      const QSize fitted =
          QSizeF(aspect * 1000, 1000).scaled(QSizeF(area.size()), Qt::KeepAspectRatio).toSize();
      *target = QRect(QPoint(area.x() + (area.width() - fitted.width()) / 2,
                             area.y() + (area.height() - fitted.height()) / 2),
                      fitted);
      *source = src;
      return;
    }
    case rmCrop: {
      // Fill the window, cutting the picture's excess in one direction.
      *target = area;
      if (area.width() <= 0 || area.height() <= 0) {
        *source = src;
        return;
      }
      const double window_aspect = double(area.width()) / area.height();
      const double pixel_aspect = aspect * frame.height() / std::max(1, frame.width());
      const double src_aspect = src.width() * pixel_aspect / src.height();
      if (src_aspect > window_aspect) {
        const double w = src.height() * window_aspect / pixel_aspect;
        src = QRectF(src.center().x() - w / 2, src.y(), w, src.height());
      } else {
        const double h = src.width() * pixel_aspect / window_aspect;
        src = QRectF(src.x(), src.center().y() - h / 2, src.width(), h);
      }
      *source = src;
      return;
    }
  }
}

}  // namespace

bool TVideoRenderer::FrameSlot::lay_out_for(const QSize& frame, double aspect, bool apply) {
  if (apply) {
    laid_frame = frame;
    laid_aspect = aspect;
  }
  if (frame.isEmpty() || area.isEmpty()) return false;
  QRectF source;
  QRect target;
  lay_out(mode, zoom, frame, aspect, QRect(QPoint(0, 0), area), &source, &target);
  if (target.isEmpty()) return false;
  const int w = frame.width(), h = frame.height();
  const int left = std::clamp(int(std::lround(source.left())), 0, w - 1);
  const int top = std::clamp(int(std::lround(source.top())), 0, h - 1);
  const int right = std::clamp(w - int(std::lround(source.right())), 0, w - 1 - left);
  const int bottom = std::clamp(h - int(std::lround(source.bottom())), 0, h - 1 - top);
  bool changed = false;
  const QRect now(QPoint(left, top), QPoint(right, bottom));
  if (crop && now != cut) {
    changed = true;
    if (apply) {
      cut = now;
      g_object_set(crop, "left", left, "top", top, "right", right, "bottom", bottom, nullptr);
    }
  }
  if (size && scale_in_pipeline &&
      (target.size() != scaled_to || laid_format != scaled_format)) {
    changed = true;
    if (!apply) return changed;
    scaled_to = target.size();
    scaled_format = laid_format;
    GstCapsPtr to(gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, target.width(), "height",
                                      G_TYPE_INT, target.height(), "pixel-aspect-ratio",
                                      GST_TYPE_FRACTION, 1, 1, nullptr));
    if (scaled_format != GST_VIDEO_FORMAT_UNKNOWN)
      gst_caps_set_simple(to.get(), "format", G_TYPE_STRING,
                          gst_video_format_to_string(scaled_format), nullptr);
    g_object_set(size, "caps", to.get(), nullptr);
  }
  return changed;
}

// Called on a streaming thread, for every frame of a native output.
void TVideoRenderer::FrameSlot::took(GstPad* pad, GstBuffer* buffer) {
  if (!buffer) return;
  GstCaps* current = gst_pad_get_current_caps(pad);
  qint64 frame_time = -1;
  if (GstEvent* event = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0)) {
    const GstSegment* segment = nullptr;
    gst_event_parse_segment(event, &segment);
    frame_time = stream_time(segment, GST_BUFFER_PTS(buffer));
    gst_event_unref(event);
  }
  ++received;
  if (TGraphObserver* o = GraphObserver()) o->FrameReceived();
  std::lock_guard lock(mutex);
  if (!target && !detached) {
    if (current) gst_caps_unref(current);
    return;
  }
  gst_buffer_replace(&last, buffer);
  if (caps) gst_caps_unref(caps);
  caps = current;
  time = frame_time;
  GstVideoInfo info;
  if (caps && gst_video_info_from_caps(&info, caps)) {
    const QSize frame(GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info));
    const double aspect = frame_aspect_of(info);
    const GstVideoFormat format = GST_VIDEO_INFO_FORMAT(&info);
    if (frame != laid_frame || aspect != laid_aspect || format != laid_format ||
        relayout_pending) {
      laid_format = format;
      lay_out_for(frame, aspect, true);
      relayout_pending = false;
      news = true;
    }
  }
  if (!target || pending) return;
  const auto now = std::chrono::steady_clock::now();
  if (!every_frame && !news && now - told < std::chrono::milliseconds(250)) return;
  told = now;
  news = false;
  pending = true;
  TVideoRenderer* window = target;
  QMetaObject::invokeMethod(
      window, [window] { window->take_native_frame(); }, Qt::QueuedConnection);
}

// The child X window the sink draws into. Qt neither paints nor clears it,
// and the pointer goes through it to the renderer.
namespace {
// Makes `w` a child X window of its own (its ancestors stay Qt's), one the
// pointer goes through; `on_screen`: Qt does not paint it at all.
void make_pass_through_window(QWidget* w, bool on_screen) {
  w->setAttribute(Qt::WA_DontCreateNativeAncestors);
  w->setAttribute(Qt::WA_NativeWindow);
  w->setAttribute(Qt::WA_NoSystemBackground);
  w->setAttribute(Qt::WA_TransparentForMouseEvents);
  if (on_screen) {
    w->setAttribute(Qt::WA_PaintOnScreen);
    w->setAttribute(Qt::WA_OpaquePaintEvent);
  }
  w->winId();
  if (QWindow* window = w->windowHandle()) window->setFlag(Qt::WindowTransparentForInput);
}
}  // namespace

class TVideoRenderer::Surface : public QWidget {
 public:
  explicit Surface(QWidget* parent) : QWidget(parent) { make_pass_through_window(this, true); }
  TVideoRenderer* owner() const { return qobject_cast<TVideoRenderer*>(parentWidget()); }
  QPaintEngine* paintEngine() const override { return nullptr; }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (TVideoRenderer* r = owner()) r->surface_exposed();
  }
  void showEvent(QShowEvent*) override {
    if (TVideoRenderer* r = owner(); r && r->slot_) r->slot_->shown = true;
  }
  void hideEvent(QHideEvent*) override {
    if (TVideoRenderer* r = owner(); r && r->slot_) r->slot_->shown = false;
  }
  bool event(QEvent* event) override {
    // Qt made the window anew (a move to another top-level): the sink follows.
    if (event->type() == QEvent::WinIdChange)
      if (TVideoRenderer* r = owner()) r->surface_remade();
    return QWidget::event(event);
  }
};

// Texts over the native picture: a child window above it, shaped to what
// it draws.
class TVideoRenderer::Caption : public QWidget {
 public:
  explicit Caption(QWidget* parent) : QWidget(parent) { make_pass_through_window(this, false); }
  QImage image;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.drawImage(0, 0, image);
  }
};

struct TVideoRenderer::NativeChain {
  GstElementPtr show;
  guintptr handle = 0;
  QString caption_key;  // what the caption shows
};

namespace {
TVideoRenderer::Surface* early_surface = nullptr;  // made for a detached sink, not yet taken
}

// ---------------------------------------------------------------------------

TVideoRenderer::TVideoRenderer(QWidget* parent) : QWidget(parent) {
  // Tells Qt not to clear the widget before painting. In return paintEvent has to cover every
  // pixel, which it does by filling the bars around the picture, or the whole area when there is
  // no frame.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAutoFillBackground(false);
  setMinimumSize(16, 16);
  cursor_timer_.setSingleShot(true);
  connect(&cursor_timer_, &QTimer::timeout, this, [this] {
    if (mode_ == kFullScreen) setCursor(Qt::BlankCursor);
  });
  idle_timer_.setSingleShot(true);
  // In full screen each frame taken restarts this timer, so the screen saver is released two
  // seconds after the last one, for example when playback pauses.
  idle_timer_.setInterval(2000);
  connect(&idle_timer_, &QTimer::timeout, this, [this] { hold_screen_saver(false); });
}

TVideoRenderer::~TVideoRenderer() {
  hold_screen_saver(false);
  // Out of the stage first: the stage would delete its children with it.
  if (stage_) setParent(nullptr);
  if (text_slot_) text_slot_->disconnect();
  if (slot_) slot_->disconnect();
  SetFilterGraph(nullptr);
}

double TVideoRenderer::PaintedFrameRate() const {
  // While frames are painted the clock restarts about once a second; more than two seconds without
  // a restart means that painting has stopped and the stored rate is stale.
  if (!rate_clock_.isValid() || rate_clock_.elapsed() > 2000) return 0;
  return painted_rate_;
}

void TVideoRenderer::count_paint(int total) {
  if (!rate_clock_.isValid()) {
    rate_clock_.start();
    rate_base_ = total - 1;
  }
  const qint64 ms = rate_clock_.elapsed();
  if (ms >= 1000) {
    painted_rate_ = (total - rate_base_) * 1000.0 / double(ms);
    rate_base_ = total;
    rate_clock_.restart();
  }
}

void TVideoRenderer::leave_home(WindowMode mode, const QRect& monitor) {
  if (mode_ == kNormal) {
    home_ = parentWidget();
    home_geometry_ = geometry();
  }
  // The picture moves into a window made for the mode. Its own X window
  // stays a child window: a window manager that has held a top-level hands
  // it back only when it gets round to it, and a window reparented before
  // then is taken back to the root as a stray top-level.
  Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint;
  flags |= mode == kFullScreen ? Qt::WindowStaysOnTopHint : Qt::WindowStaysOnBottomHint;
  auto stage = std::make_unique<QWidget>(nullptr, flags);
  stage->setWindowTitle(window()->windowTitle());
  QPalette black = stage->palette();
  black.setColor(QPalette::Window, Qt::black);
  stage->setPalette(black);
  stage->setAutoFillBackground(true);
  auto* fill = new QVBoxLayout(stage.get());
  fill->setContentsMargins(0, 0, 0, 0);
  stage->setGeometry(monitor);
  stage->winId();
  if (mode == kDesktop) win::SetDesktopWindowType(stage.get());
  QScreen* screen = nullptr;
  for (QScreen* s : QGuiApplication::screens())
    if (s->geometry() == monitor) screen = s;
  if (stage->windowHandle() && screen) stage->windowHandle()->setScreen(screen);
  hide();
  setParent(stage.get());
  fill->addWidget(this);
  show();
  mode_ = mode;
  // The stage of a mode left for this one goes once the picture is out of it.
  stage_ = std::move(stage);
  // A whole real screen is the window manager's full screen; a part of one
  // (a monitor the system lists inside a larger screen) is covered as it is.
  if (mode == kFullScreen && screen)
    stage_->showFullScreen();
  else
    stage_->show();
  // Qt writes the window's type again as it maps it.
  if (mode == kDesktop) win::SetDesktopWindowType(stage_.get());
  setMouseTracking(mode == kFullScreen);
  unsetCursor();
  if (mode == kFullScreen && AutoHideCursor > 0) cursor_timer_.start(AutoHideCursor);
  stage_->raise();
  stage_->activateWindow();
}

QWidget* TVideoRenderer::Stage() const { return stage_.get(); }

void TVideoRenderer::StartFullScreen(const QRect& monitor) { leave_home(kFullScreen, monitor); }

void TVideoRenderer::StartDesktopPlayback(const QRect& monitor) { leave_home(kDesktop, monitor); }

void TVideoRenderer::NormalPlay() {
  if (mode_ == kNormal) return;
  mode_ = kNormal;
  cursor_timer_.stop();
  unsetCursor();
  setMouseTracking(false);
  hold_screen_saver(false);
  hide();
  setParent(home_, Qt::Widget);
  setGeometry(home_geometry_);
  show();
  stage_.reset();
}

void TVideoRenderer::hold_screen_saver(bool hold) {
  // Repeated requests are ignored, so take_frame can ask on every frame without overwriting the
  // cookie that the release needs.
  if (hold == inhibited_) return;
  inhibited_ = hold;
  if (hold)
    inhibit_cookie_ = win::InhibitScreenSaver("Video plays full screen");
  else
    win::UninhibitScreenSaver(inhibit_cookie_);
}

QImage TVideoRenderer::CurrentFrame() const {
  GstBuffer* buffer = nullptr;
  GstCapsPtr caps;
  if (!native_active_) {
    // Painted: the frame as taken, at full size.
    if (frame_.isNull() || frame_.size() == decoded_size_ || !decoded_) return frame_;
    buffer = gst_buffer_ref(gst_sample_get_buffer(decoded_.get()));
    caps.reset(gst_caps_ref(gst_sample_get_caps(decoded_.get())));
  } else {
    // As the window knows it: from the first frame it has taken.
    if (!slot_ || native_size_.isEmpty()) return {};
    std::lock_guard lock(slot_->mutex);
    if (!slot_->last || !slot_->caps) return {};
    buffer = gst_buffer_ref(slot_->last);
    caps.reset(gst_caps_ref(slot_->caps));
  }
  if (buffer == native_frame_of_) {
    gst_buffer_unref(buffer);
    return native_frame_;
  }
  // A copy in the window's format, converted from the decoder's.
  QImage image;
  GstVideoInfo in;
  GstVideoFrame from;
  if (gst_video_info_from_caps(&in, caps.get()) && in.width > 0 && in.height > 0 &&
      gst_video_frame_map(&from, &in, buffer, GST_MAP_READ)) {
    FrameSlot::Converter converter;
    image = to_image(&from, converter);
    gst_video_frame_unmap(&from);
  }
  native_frame_ = image;
  native_frame_of_ = buffer;
  gst_buffer_unref(buffer);
  return native_frame_;
}

int TVideoRenderer::FramesPainted() const {
  if (!native_active_) return painted_;
  return painted_before_ + (slot_ ? slot_->painted.load() : 0);
}
int TVideoRenderer::FramesReceived() const { return slot_ ? slot_->received.load() : 0; }

QColor TVideoRenderer::Color() const { return color_; }
void TVideoRenderer::SetColor(const QColor& color) {
  color_ = color;
  update();
}

QSize TVideoRenderer::frame_size() const {
  return native_active_ ? native_size_ : frame_.isNull() ? QSize() : decoded_size_;
}

QRect TVideoRenderer::VideoRect() const {
  if (frame_size().isEmpty()) return rect();
  QRectF source;
  QRect target;
  Layout(frame_size(), frame_aspect_, rect(), &source, &target);
  return target;
}

std::optional<QPoint> TVideoRenderer::MapToVideo(QPoint window_point) const {
  const QSize frame = frame_size();
  if (frame.isEmpty()) return std::nullopt;
  QRectF source;
  QRect target;
  Layout(frame, frame_aspect_, rect(), &source, &target);
  if (target.isEmpty() || !target.contains(window_point)) return std::nullopt;
  const double x =
      source.x() + (window_point.x() - target.x() + 0.5) * source.width() / target.width();
  const double y =
      source.y() + (window_point.y() - target.y() + 0.5) * source.height() / target.height();
  return QPoint(std::clamp(int(x), 0, frame.width() - 1),
                std::clamp(int(y), 0, frame.height() - 1));
}

GstElement* TVideoRenderer::CreateFilterChain() { return nullptr; }

void TVideoRenderer::PipelineCreated(GstElement* pipeline) { attach_subtitles(pipeline); }

namespace {

using TextSlotPtr = std::shared_ptr<TVideoRenderer::TextSlot>;

// The parser gives Pango markup: the text without its tags and entities.
QString plain_text(const QString& markup) {
  static const QRegularExpression tags(QStringLiteral("<[^>]*>"));
  QString text = markup;
  text.remove(tags);
  text.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&apos;", "'");
  static const QRegularExpression numeric(QStringLiteral("&#(x?)([0-9a-fA-F]+);"));
  for (auto m = numeric.match(text); m.hasMatch(); m = numeric.match(text, m.capturedStart())) {
    bool ok = false;
    // "&#39;" is read in base 10 and "&#x27;" in base 16, both giving an apostrophe. A number that
    // does not parse, such as hex letters without the x, is removed.
    const uint code = m.captured(2).toUInt(&ok, m.captured(1).isEmpty() ? 10 : 16);
    text.replace(m.capturedStart(), m.capturedLength(),
                 ok ? QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1) : QString());
  }
  // Has to come last: replaced earlier, "&amp;lt;" would first become "&lt;" and then "<", though
  // the text meant a literal "&lt;".
  text.replace("&amp;", "&");
  return text.trimmed();
}

void free_text_slot(gpointer data) { delete static_cast<TextSlotPtr*>(data); }

}  // namespace

void TVideoRenderer::attach_subtitles(GstElement* pipeline) {
  if (text_slot_) text_slot_->disconnect();
  text_slot_.reset();
  cues_.clear();
  subtitle_.clear();
  TFilterGraph* graph = FilterGraph();
  if (!graph || !pipeline) return;
  TVobSubFilter* filter = nullptr;
  for (TGraphComponent* c : graph->Components())
    if (auto* f = dynamic_cast<TVobSubFilter*>(c); f && !f->FileName().isEmpty()) filter = f;
  if (!filter || !g_object_class_find_property(G_OBJECT_GET_CLASS(pipeline), "suburi")) return;

  GstElement* sink = gst_element_factory_make("appsink", "subtitles");
  if (!sink) return;
  text_slot_ = std::make_shared<TextSlot>();
  text_slot_->target = this;
  GstCapsPtr caps(gst_caps_new_empty_simple("text/x-raw"));
  // The cues are taken as soon as they are parsed, each shown with the frames
  // of its time. A sparse stream: the sink must not hold up the preroll.
  g_object_set(sink, "caps", caps.get(), "sync", FALSE, "async", FALSE, "enable-last-sample", FALSE,
               nullptr);
  static constexpr auto take = [](GstAppSink* appsink, gpointer data, bool preroll) {
    GstSamplePtr sample(preroll ? gst_app_sink_pull_preroll(appsink)
                                : gst_app_sink_pull_sample(appsink));
    GstBuffer* buffer = sample ? gst_sample_get_buffer(sample.get()) : nullptr;
    if (!buffer) return GST_FLOW_OK;
    const qint64 start = stream_time(sample.get(), GST_BUFFER_PTS(buffer));
    if (start < 0) return GST_FLOW_OK;
    const GstClockTime duration = GST_BUFFER_DURATION(buffer);
    const qint64 end = GST_CLOCK_TIME_IS_VALID(duration)
                           ? stream_time(sample.get(), GST_BUFFER_PTS(buffer) + duration)
                           : start + 5 * qint64(GST_SECOND);
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return GST_FLOW_OK;
    const QString text =
        plain_text(QString::fromUtf8(reinterpret_cast<const char*>(map.data), int(map.size)));
    gst_buffer_unmap(buffer, &map);
    auto& slot = *static_cast<TextSlotPtr*>(data);
    std::lock_guard lock(slot->mutex);
    if (TVideoRenderer* window = slot->target)
      QMetaObject::invokeMethod(
          window, [window, start, end, text] { window->add_cue(start, end, text); },
          Qt::QueuedConnection);
    return GST_FLOW_OK;
  };
  GstAppSinkCallbacks callbacks{};
  callbacks.new_preroll = [](GstAppSink* s, gpointer data) { return take(s, data, true); };
  callbacks.new_sample = [](GstAppSink* s, gpointer data) { return take(s, data, false); };
  gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new TextSlotPtr(text_slot_),
                             &free_text_slot);
  g_object_set(pipeline, "suburi", uri_for(filter->ShownFile()).toUtf8().constData(), "text-sink",
               sink, nullptr);
}

void TVideoRenderer::add_cue(qint64 start, qint64 end, const QString& text) {
  if (!text_slot_) return;
  // A seek gives the cue it lands in again, cut to start there.
  for (const Cue& cue : cues_)
    if (cue.start == start && cue.end == end && cue.text == text) return;
  cues_.push_back({start, end, text});
  pick_subtitle();
}

// The text of the cue that began last among those the shown frame falls in.
void TVideoRenderer::pick_subtitle() {
  QString text;
  qint64 latest = -1;
  if (frame_time_ >= 0)
    for (const Cue& cue : cues_)
      if (cue.start <= frame_time_ && frame_time_ < cue.end && cue.start >= latest) {
        latest = cue.start;
        text = cue.text;
      }
  if (text == subtitle_) return;
  subtitle_ = text;
  if (native_active_)
    update_caption();
  else
    update();
}

void TVideoRenderer::paint_subtitle(QPainter& painter, const QRect& video_rect) {
  if (subtitle_.isEmpty() || !FilterGraph()) return;
  // Starting from hidden means that nothing is drawn without a TVobSubFilter in the graph. With
  // several, the last one decides.
  bool hidden = true;
  for (TGraphComponent* c : FilterGraph()->Components())
    if (auto* f = dynamic_cast<TVobSubFilter*>(c)) hidden = f->Hidden();
  if (hidden) return;
  QFont font = painter.font();
  // A fourteenth of the picture's height, so 51 pixels for a height of 720, but at least 12.
  font.setPixelSize(std::max(12, video_rect.height() / 14));
  font.setBold(true);
  const QRect box = video_rect.adjusted(8, 0, -8, -video_rect.height() / 20);
  QPainterPath path;
  const QFontMetrics metrics(font);
  const QStringList lines = subtitle_.split('\n');
  // Baseline of the first line, chosen so that the last line ends at the bottom of the box: with
  // three lines the first sits two line spacings higher.
  int y = box.bottom() - metrics.descent() - (int(lines.size()) - 1) * metrics.lineSpacing();
  for (const QString& line : lines) {
    const int x = box.left() + (box.width() - metrics.horizontalAdvance(line)) / 2;
    path.addText(x, y, font, line);
    y += metrics.lineSpacing();
  }
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // The outline is stroked first because it is centred on the glyph edges; drawn after the fill it
  // would cover part of the white.
  painter.strokePath(path, QPen(Qt::black, std::max(2, font.pixelSize() / 8)));
  painter.fillPath(path, Qt::white);
  painter.restore();
}

// The frames of the sink made last stop coming here; those it showed still count.
void TVideoRenderer::let_go_of_slot() {
  if (!slot_) return;
  painted_before_ += slot_->painted;
  slot_->disconnect();
}

GstElement* TVideoRenderer::CreateSink() {
  let_go_of_slot();
  slot_ = std::make_shared<FrameSlot>();
  slot_->target = this;
  // A subtitle file's texts still go with the painted picture.
  native_active_ = native_ && !shows_subtitle_file();
  if (!native_active_) {
    if (surface_) surface_->hide();
    if (caption_) caption_->hide();
    return make_sink_bin(slot_, CreateFilterChain());
  }
  GstElement* bin = make_native_bin(slot_, CreateFilterChain(), OverlayOutput(), false);
  if (bin) adopt_native(bin);
  return bin;
}

GstElement* TVideoRenderer::CreateDetachedSink(std::shared_ptr<FrameSlot>* slot) {
  *slot = std::make_shared<FrameSlot>();
  (*slot)->detached = true;
  GstElement* balance = gst_element_factory_make("videobalance", kBalanceName);
  if (OverlayOutput() == TVideoOutput::Painted) return make_sink_bin(*slot, balance);
  return make_native_bin(*slot, balance, OverlayOutput(), true);
}

void TVideoRenderer::ProvideDetachedWindow(const std::shared_ptr<FrameSlot>& slot,
                                           GstElement* sink) {
  if (!slot || !sink || early_surface || !qGuiApp) return;
  GstElementPtr show(gst_bin_get_by_name(GST_BIN(sink), kShowName));
  if (!show) return;
  early_surface = new Surface(nullptr);
  flush_x();
  gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(show.get()), early_surface->winId());
  std::lock_guard lock(slot->mutex);
  slot->has_window = true;
  slot->window_ready.notify_all();
}

void TVideoRenderer::ReleaseDetachedSink(const std::shared_ptr<FrameSlot>& slot) {
  if (slot) {
    std::lock_guard lock(slot->mutex);
    slot->cancelled = true;
    slot->window_ready.notify_all();
  }
  // Not taken by a window: the window goes too (while Qt still runs).
  if (slot && slot->detached && early_surface && qGuiApp) {
    delete early_surface;
    early_surface = nullptr;
  }
}

void TVideoRenderer::AdoptSink(std::shared_ptr<FrameSlot> slot, GstElement* sink) {
  let_go_of_slot();
  slot_ = std::move(slot);
  GstElementPtr show(sink ? gst_bin_get_by_name(GST_BIN(sink), kShowName) : nullptr);
  native_active_ = native_ && show;
  if (native_active_) adopt_native(sink);
  std::lock_guard lock(slot_->mutex);
  slot_->target = this;
  slot_->detached = false;
  slot_->has_window = true;
  slot_->window_ready.notify_all();
  if ((slot_->image.isNull() && !slot_->last) || slot_->pending) return;
  slot_->pending = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (native_active_)
          take_native_frame();
        else
          take_frame();
      },
      Qt::QueuedConnection);
}

// The sink bin's elements, and the window they draw into.
void TVideoRenderer::adopt_native(GstElement* bin) {
  chain_ = std::make_unique<NativeChain>();
  chain_->show.reset(gst_bin_get_by_name(GST_BIN(bin), kShowName));
  if (!surface_ && early_surface) {
    surface_ = std::exchange(early_surface, nullptr);
    surface_->setParent(this);
    chain_->handle = surface_->winId();
  }
  if (!surface_) surface_ = new Surface(this);
  if (!caption_) caption_ = new Caption(this);
  surface_->hide();
  caption_->hide();
  native_size_ = QSize();
  bridging_ = false;
  {
    std::lock_guard lock(slot_->mutex);
    LayoutMode(&slot_->mode, &slot_->zoom);
    slot_->area = size();
  }
  if (chain_->show && chain_->handle != surface_->winId()) {
    flush_x();
    chain_->handle = surface_->winId();
    gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(chain_->show.get()), chain_->handle);
  }
}

void TVideoRenderer::take_native_frame() {
  if (!slot_) return;
  QSize size;
  double aspect = 0;
  {
    std::lock_guard lock(slot_->mutex);
    slot_->pending = false;
    GstVideoInfo info;
    if (!slot_->caps || !gst_video_info_from_caps(&info, slot_->caps)) return;
    size = QSize(GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info));
    aspect = frame_aspect_of(info);
    frame_time_ = slot_->time;
  }
  const bool moved = size != native_size_ || aspect != frame_aspect_ ||
                     (surface_ && surface_->isHidden());
  native_size_ = size;
  frame_aspect_ = aspect;
  if (moved) Relayout();
  pick_subtitle();
  if (text_slot_ || OnPaintOverlay) update_caption();
  count_paint(FramesPainted());
  if (mode_ == kFullScreen && NoScreenSaver) {
    hold_screen_saver(true);
    idle_timer_.start();
  }
  want_every_frame();
}

void TVideoRenderer::want_every_frame() {
  if (!slot_) return;
  const bool every = text_slot_ || OnPaintOverlay || bridging_ || !surface_ ||
                     surface_->isHidden() || native_size_.isEmpty();
  std::lock_guard lock(slot_->mutex);
  slot_->every_frame = every;
}

void TVideoRenderer::Relayout() {
  if (!native_active_ || !surface_ || !chain_ || !slot_) return;
  update();
  QRectF source;
  QRect target;
  if (!native_size_.isEmpty()) Layout(native_size_, frame_aspect_, rect(), &source, &target);
  if (target.isEmpty()) {
    surface_->hide();
    caption_->hide();
    want_every_frame();
    return;
  }
  bool changed = false;
  {
    std::lock_guard lock(slot_->mutex);
    LayoutMode(&slot_->mode, &slot_->zoom);
    slot_->area = size();
    changed = slot_->lay_out_for(native_size_, frame_aspect_, false);
    // The picture shown was cut and scaled for the old place: painted here
    // until a frame made for the new one reaches the sink.
    if (changed) {
      slot_->relayout_pending = true;
      slot_->bridge_after = slot_->received.load();
    }
  }
  surface_->setGeometry(target);
  if (changed) bridging_ = true;
  if (bridging_) {
    surface_->hide();
  } else {
    const bool was_shown = slot_->shown;
    surface_->show();
    surface_->lower();
    // From here the sink's frames are on screen, the one it holds first.
    if (isVisible() && !was_shown)
      if (TGraphObserver* o = GraphObserver()) o->FramePainted(target.width(), target.height());
  }
  chain_->caption_key.clear();
  update_caption();
  flush_x();
  if (!bridging_ && chain_->show) gst_video_overlay_expose(GST_VIDEO_OVERLAY(chain_->show.get()));
  want_every_frame();
}

void TVideoRenderer::EndBridge() {
  if (!bridging_ || !surface_ || !slot_ || slot_->bridge_after >= 0) return;
  bridging_ = false;
  Relayout();
}

void TVideoRenderer::surface_remade() {
  if (!chain_ || !chain_->show || !surface_ || chain_->handle == surface_->winId()) return;
  flush_x();
  chain_->handle = surface_->winId();
  gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(chain_->show.get()), chain_->handle);
  gst_video_overlay_expose(GST_VIDEO_OVERLAY(chain_->show.get()));
}

// The surface came on screen or was uncovered: the sink draws the picture again.
void TVideoRenderer::surface_exposed() {
  if (!chain_ || !chain_->show) return;
  flush_x();
  gst_video_overlay_expose(GST_VIDEO_OVERLAY(chain_->show.get()));
}

void TVideoRenderer::update_caption() {
  if (!caption_ || !surface_) return;
  const QRect area = surface_->isVisible() ? surface_->geometry() : QRect();
  bool hidden = true;
  if (TFilterGraph* graph = FilterGraph())
    for (TGraphComponent* c : graph->Components())
      if (auto* f = dynamic_cast<TVobSubFilter*>(c)) hidden = f->Hidden();
  const QString key = QString("%1|%2|%3,%4,%5,%6")
                          .arg(hidden || area.isEmpty() ? QString() : subtitle_)
                          .arg(bool(OnPaintOverlay))
                          .arg(area.x())
                          .arg(area.y())
                          .arg(area.width())
                          .arg(area.height());
  if (chain_ && key == chain_->caption_key && !OnPaintOverlay) return;
  if (chain_) chain_->caption_key = key;
  QImage image;
  if (!area.isEmpty()) {
    image = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const QRect local(QPoint(0, 0), area.size());
    paint_subtitle(painter, local);
    if (OnPaintOverlay) OnPaintOverlay(painter, local);
  }
  const QRegion shape =
      image.isNull() ? QRegion() : QRegion(QBitmap::fromImage(image.createAlphaMask()));
  if (shape.isEmpty()) {
    caption_->hide();
    return;
  }
  caption_->image = image;
  caption_->setGeometry(area);
  caption_->setMask(shape);
  caption_->show();
  caption_->raise();
  caption_->update();
}

bool TVideoRenderer::shows_subtitle_file() const {
  if (TFilterGraph* graph = FilterGraph())
    for (TGraphComponent* c : graph->Components())
      if (auto* f = dynamic_cast<TVobSubFilter*>(c); f && !f->FileName().isEmpty()) return true;
  return false;
}

void TVideoRenderer::take_frame() {
  if (!slot_) return;
  {
    std::lock_guard lock(slot_->mutex);
    slot_->pending = false;
    if (slot_->image.isNull()) return;
    frame_ = slot_->image;
    decoded_size_ = slot_->frame_size;
    decoded_.reset(slot_->sample ? gst_sample_ref(slot_->sample) : nullptr);
    frame_aspect_ = slot_->aspect;
    frame_time_ = slot_->time;
  }
  pick_subtitle();
  if (mode_ == kFullScreen && NoScreenSaver) {
    hold_screen_saver(true);
    idle_timer_.start();
  }
  update();
}

void TVideoRenderer::GraphCleared() {
  if (slot_) slot_->disconnect();
  if (text_slot_) text_slot_->disconnect();
  text_slot_.reset();
  cues_.clear();
  subtitle_.clear();
  frame_ = QImage();
  decoded_.reset();
  decoded_size_ = QSize();
  frame_time_ = -1;
  native_size_ = QSize();
  native_frame_ = QImage();
  native_frame_of_ = nullptr;
  bridging_ = false;
  if (surface_) surface_->hide();
  if (caption_) caption_->hide();
  update();
}

void TVideoRenderer::LayoutMode(int* mode, int* zoom) const {
  *mode = rmLetterBox;
  *zoom = 0;
}

void TVideoRenderer::Layout(const QSize& frame, double aspect, const QRect& area, QRectF* source,
                            QRect* target) const {
  int mode = rmLetterBox, zoom = 0;
  LayoutMode(&mode, &zoom);
  lay_out(mode, zoom, frame, aspect, area, source, target);
}

// The frame in its place; the window's colour on what `bars` holds beside it.
void TVideoRenderer::paint_picture(QPainter& painter, const QImage& frame, const QRegion& bars) {
  QRectF source;
  QRect target;
  const bool own = !frame_.isNull() && frame.cacheKey() == frame_.cacheKey();
  const QSize size = own ? decoded_size_ : frame.size();
  Layout(size, frame_aspect_, rect(), &source, &target);
  // Only the bars beside the picture: a full-screen fill under it would
  // cost as much as the picture itself.
  for (const QRect& bar : bars.subtracted(target)) painter.fillRect(bar, color_);
  const bool whole = source == QRectF(QPointF(0, 0), QSizeF(size));
  if (own) want_paint_size(whole ? target.size() : QSize());
  if (whole && frame.size() == target.size()) {
    painter.drawImage(target.topLeft(), frame);
  } else {
    // A frame shrunk for another size (the window changed since): what the
    // cut takes of it.
    const double sx = double(frame.width()) / std::max(1, size.width());
    const double sy = double(frame.height()) / std::max(1, size.height());
    const QRectF cut(source.x() * sx, source.y() * sy, source.width() * sx, source.height() * sy);
    painter.drawImage(QRectF(target), frame, cut);
  }
  if (TGraphObserver* o = GraphObserver()) o->FramePainted(target.width(), target.height());
}

// The size the next frames come at: the picture's while it shows the whole
// painted frame (the slot shrinks only frames larger than it), else none.
void TVideoRenderer::want_paint_size(const QSize& size) {
  if (!slot_ || native_active_) return;
  std::lock_guard lock(slot_->mutex);
  slot_->paint_size = size;
}

void TVideoRenderer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (native_active_) {
    // Only the bars while the surface shows the picture.
    QRegion bars(rect());
    if (surface_ && surface_->isVisible()) bars -= surface_->geometry();
    if (const QImage frame = bridging_ ? CurrentFrame() : QImage(); !frame.isNull())
      paint_picture(painter, frame, bars);
    else
      for (const QRect& bar : bars) painter.fillRect(bar, color_);
    return;
  }
  if (frame_.isNull()) {
    painter.fillRect(rect(), color_);
  } else {
    ++painted_;
    count_paint(painted_);
    paint_picture(painter, frame_, QRegion(rect()));
  }
  if (!frame_.isNull()) paint_subtitle(painter, VideoRect());
  if (OnPaintOverlay) OnPaintOverlay(painter, VideoRect());
}

void TVideoRenderer::mouseDoubleClickEvent(QMouseEvent* event) {
  if (OnDblClick) OnDblClick();
  QWidget::mouseDoubleClickEvent(event);
}

void TVideoRenderer::mousePressEvent(QMouseEvent* event) {
  if (OnMouseDown) {
    const QPoint at = event->position().toPoint();
    OnMouseDown(event->button(), event->modifiers(), at.x(), at.y());
  }
  QWidget::mousePressEvent(event);
}

void TVideoRenderer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Relayout();
}

void TVideoRenderer::mouseMoveEvent(QMouseEvent* event) {
  if (mode_ == kFullScreen) {
    unsetCursor();
    if (AutoHideCursor > 0) cursor_timer_.start(AutoHideCursor);
  }
  QWidget::mouseMoveEvent(event);
}

// ---------------------------------------------------------------------------

struct TDSVideoWindowEx2::BalanceElement {
  // A reference of its own, so the balance can be set while the pipeline runs; null while no sink
  // with a videobalance is in use.
  GstElementPtr element;
};

TDSVideoWindowEx2::TDSVideoWindowEx2(QWidget* parent)
    : TVideoRenderer(parent), balance_element_(std::make_unique<BalanceElement>()) {
  SetNativeOutput(OverlayOutput() != TVideoOutput::Painted);
}

// Defined here, where BalanceElement is a complete type, because the owning pointer has to delete
// it.
TDSVideoWindowEx2::~TDSVideoWindowEx2() = default;

void TDSVideoWindowEx2::SetAspectRatio(TRatioMode mode) {
  aspect_mode_ = mode;
  update();
  Relayout();
}

void TDSVideoWindowEx2::SetDigitalZoom(int zoom) {
  zoom_ = std::clamp(zoom, 0, 99);
  update();
  Relayout();
}

void TDSVideoWindowEx2::SetColorControl(const TColorControl& values) {
  // Contrast and saturation of 10,000 become the neutral 1.0, and a hue of 180 becomes the upper
  // limit 1.0. With ColorEnable off the saturation is 0, which leaves a grey picture.
  color_control_ = values;
  // 750 is the overlay's black level: no change of the picture's brightness.
  SetVideoBalance({.brightness = (values.Brightness - 750) / 10000.0,
                   .contrast = values.Contrast / 10000.0,
                   .hue = values.Hue / 180.0,
                   .saturation = values.ColorEnable ? values.Saturation / 10000.0 : 0.0});
}

void TDSVideoWindowEx2::SetVideoBalance(const TVideoBalance& balance) {
  // Remembered even when there is no element to set, because PipelineCreated applies it to the
  // next pipeline.
  balance_ = balance;
  apply_balance();
}

namespace {

// Sets the four channels of a colour balance (the pipeline's, which it
// passes on to our videobalance, or the element's own) by their share of
// each channel's range.
void set_channels(GstColorBalance* target, const TVideoBalance& balance) {
  // Each value becomes a share from 0 to 1. Brightness and hue run from -1 to 1, contrast and
  // saturation from 0 to 2, so their neutral values 0 and 1 all land on 0.5, the middle of a
  // channel's range.
  const struct {
    const char* label;
    double share;
  } shares[] = {
      {"BRIGHTNESS", (std::clamp(balance.brightness, -1.0, 1.0) + 1.0) / 2.0},
      {"CONTRAST", std::clamp(balance.contrast, 0.0, 2.0) / 2.0},
      {"HUE", (std::clamp(balance.hue, -1.0, 1.0) + 1.0) / 2.0},
      {"SATURATION", std::clamp(balance.saturation, 0.0, 2.0) / 2.0},
  };
  for (const GList* l = gst_color_balance_list_channels(target); l; l = l->next) {
    auto* channel = static_cast<GstColorBalanceChannel*>(l->data);
    for (const auto& s : shares) {
      // Looks for the name inside the label, so a label with a prefix, such as XV_BRIGHTNESS,
      // matches too.
      if (!g_strrstr(channel->label, s.label)) continue;
      const int value = channel->min_value +
                        int(std::lround(s.share * (channel->max_value - channel->min_value)));
      gst_color_balance_set_value(target, channel, value);
    }
  }
}

}  // namespace

void TDSVideoWindowEx2::apply_balance() {
  GstElement* element = balance_element_->element.get();
  if (element && GST_IS_COLOR_BALANCE(element)) set_channels(GST_COLOR_BALANCE(element), balance_);
}

void TDSVideoWindowEx2::AdoptSink(std::shared_ptr<FrameSlot> slot, GstElement* sink) {
  TVideoRenderer::AdoptSink(std::move(slot), sink);
  // The look-up returns a new reference, which balance_element_ then owns.
  balance_element_->element.reset(sink ? gst_bin_get_by_name(GST_BIN(sink), kBalanceName)
                                       : nullptr);
}

GstElement* TDSVideoWindowEx2::CreateFilterChain() {
  GstElement* balance = gst_element_factory_make("videobalance", kBalanceName);
  // The bin takes over the element's floating reference; this extra one keeps the element valid
  // for apply_balance however long the bin lives.
  balance_element_->element.reset(balance ? GST_ELEMENT(gst_object_ref(balance)) : nullptr);
  return balance;
}

// playbin takes over the colour balance it finds in its video sink and sets
// it from its own values as it starts, so the values go through playbin.
// Other pipelines leave our own videobalance alone: it takes the values itself.
void TDSVideoWindowEx2::PipelineCreated(GstElement* pipeline) {
  TVideoRenderer::PipelineCreated(pipeline);
  if (pipeline && GST_IS_COLOR_BALANCE(pipeline))
    set_channels(GST_COLOR_BALANCE(pipeline), balance_);
  else
    apply_balance();
}

void TDSVideoWindowEx2::LayoutMode(int* mode, int* zoom) const {
  *mode = aspect_mode_;
  *zoom = zoom_;
}

void TDSVideoWindowEx2::GraphCleared() {
  balance_element_->element.reset();
  TVideoRenderer::GraphCleared();
}

// ---------------------------------------------------------------------------

TVideoWindow::TVideoWindow(QWidget* parent) : TVideoRenderer(parent) {}
TVideoWindow::~TVideoWindow() = default;

}  // namespace dshow
