#include "platform/dshow/videowindow.h"

#include <gst/app/gstappsink.h>
#include <gst/video/colorbalance.h>
#include <gst/video/video.h>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QRegularExpression>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "platform/dshow/graph_observer.h"
#include "platform/dshow/gst_ptr.h"
#include "platform/dshow/pipeline_file.h"
#include "platform/dshow/subtitle_filter.h"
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
  double aspect = 0;
  bool pending = false;
  bool detached = false;  // no window yet: the latest frame waits here
  std::atomic<int> received{0};

  void deliver(GstSamplePtr sample);

  void disconnect() {
    std::lock_guard lock(mutex);
    target = nullptr;
    image = QImage();
  }
};

// Subtitle texts reach the window as they fall due on the pipeline's clock.
struct TVideoRenderer::TextSlot {
  std::mutex mutex;
  TVideoRenderer* target = nullptr;

  void disconnect() {
    std::lock_guard lock(mutex);
    target = nullptr;
  }
};

namespace {

struct MappedFrame {
  GstVideoFrame frame;
};

void unmap_frame(void* info) {
  auto* mapped = static_cast<MappedFrame*>(info);
  gst_video_frame_unmap(&mapped->frame);
  delete mapped;
}

// A QImage over the sample's buffer (no copy); the buffer stays mapped for
// as long as the image lives.
QImage image_from_sample(GstSample* sample, double* aspect) {
  GstCaps* caps = gst_sample_get_caps(sample);
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  GstVideoInfo info;
  if (!caps || !buffer || !gst_video_info_from_caps(&info, caps)) return {};
  auto* mapped = new MappedFrame;
  if (!gst_video_frame_map(&mapped->frame, &info, buffer, GST_MAP_READ)) {
    delete mapped;
    return {};
  }
  const int width = GST_VIDEO_INFO_WIDTH(&info);
  const int height = GST_VIDEO_INFO_HEIGHT(&info);
  const int par_n = std::max(1, GST_VIDEO_INFO_PAR_N(&info));
  const int par_d = std::max(1, GST_VIDEO_INFO_PAR_D(&info));
  *aspect = height > 0 ? double(width) * par_n / (double(height) * par_d) : 0;
  return QImage(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped->frame, 0)), width,
                height, GST_VIDEO_FRAME_PLANE_STRIDE(&mapped->frame, 0), QImage::Format_RGB32,
                &unmap_frame, mapped);
}

using Slot = std::shared_ptr<TVideoRenderer::FrameSlot>;

}  // namespace

// Called on a streaming thread.
void TVideoRenderer::FrameSlot::deliver(GstSamplePtr sample) {
  if (!sample) return;
  double frame_aspect = 0;
  QImage frame = image_from_sample(sample.get(), &frame_aspect);
  if (frame.isNull()) return;
  ++received;
  if (TGraphObserver* o = GraphObserver()) o->FrameReceived();
  std::lock_guard lock(mutex);
  if (!target) {
    if (detached) {
      image = std::move(frame);
      aspect = frame_aspect;
    }
    return;
  }
  image = std::move(frame);
  aspect = frame_aspect;
  if (pending) return;
  pending = true;
  TVideoRenderer* window = target;
  QMetaObject::invokeMethod(
      window, [window] { window->take_frame(); }, Qt::QueuedConnection);
}

namespace {

GstFlowReturn on_new_preroll(GstAppSink* sink, gpointer data) {
  (*static_cast<Slot*>(data))->deliver(GstSamplePtr(gst_app_sink_pull_preroll(sink)));
  return GST_FLOW_OK;
}

GstFlowReturn on_new_sample(GstAppSink* sink, gpointer data) {
  (*static_cast<Slot*>(data))->deliver(GstSamplePtr(gst_app_sink_pull_sample(sink)));
  return GST_FLOW_OK;
}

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
  GstCapsPtr caps(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", nullptr));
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

}  // namespace

// ---------------------------------------------------------------------------

TVideoRenderer::TVideoRenderer(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAutoFillBackground(false);
  setMinimumSize(16, 16);
  cursor_timer_.setSingleShot(true);
  connect(&cursor_timer_, &QTimer::timeout, this, [this] {
    if (mode_ == kFullScreen) setCursor(Qt::BlankCursor);
  });
  idle_timer_.setSingleShot(true);
  idle_timer_.setInterval(2000);
  connect(&idle_timer_, &QTimer::timeout, this, [this] { hold_screen_saver(false); });
}

TVideoRenderer::~TVideoRenderer() {
  hold_screen_saver(false);
  if (text_slot_) text_slot_->disconnect();
  if (slot_) slot_->disconnect();
  SetFilterGraph(nullptr);
}

double TVideoRenderer::PaintedFrameRate() const {
  if (!rate_clock_.isValid() || rate_clock_.elapsed() > 2000) return 0;
  return painted_rate_;
}

void TVideoRenderer::count_paint() {
  if (!rate_clock_.isValid()) {
    rate_clock_.start();
    rate_paints_ = 0;
  }
  ++rate_paints_;
  const qint64 ms = rate_clock_.elapsed();
  if (ms >= 1000) {
    painted_rate_ = rate_paints_ * 1000.0 / double(ms);
    rate_paints_ = 0;
    rate_clock_.restart();
  }
}

void TVideoRenderer::leave_home(WindowMode mode, const QRect& monitor) {
  if (mode_ == kNormal) {
    home_ = parentWidget();
    home_geometry_ = geometry();
  }
  hide();
  Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint;
  flags |= mode == kFullScreen ? Qt::WindowStaysOnTopHint : Qt::WindowStaysOnBottomHint;
  setParent(nullptr, flags);
  mode_ = mode;
  setGeometry(monitor);
  winId();
  if (mode == kDesktop) win::SetDesktopWindowType(this);
  QScreen* screen = nullptr;
  for (QScreen* s : QGuiApplication::screens())
    if (s->geometry() == monitor) screen = s;
  if (windowHandle() && screen) windowHandle()->setScreen(screen);
  // A whole real screen is the window manager's full screen; a part of one
  // (a monitor the system lists inside a larger screen) is covered as it is.
  if (mode == kFullScreen && screen)
    showFullScreen();
  else
    show();
  // Qt writes the window's type again as it maps it.
  if (mode == kDesktop) win::SetDesktopWindowType(this);
  setMouseTracking(mode == kFullScreen);
  unsetCursor();
  if (mode == kFullScreen && AutoHideCursor > 0) cursor_timer_.start(AutoHideCursor);
  raise();
  activateWindow();
}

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
}

void TVideoRenderer::hold_screen_saver(bool hold) {
  if (hold == inhibited_) return;
  inhibited_ = hold;
  if (hold)
    inhibit_cookie_ = win::InhibitScreenSaver("Video plays full screen");
  else
    win::UninhibitScreenSaver(inhibit_cookie_);
}

QImage TVideoRenderer::CurrentFrame() const { return frame_; }
int TVideoRenderer::FramesPainted() const { return painted_; }
int TVideoRenderer::FramesReceived() const { return slot_ ? slot_->received.load() : 0; }

QColor TVideoRenderer::Color() const { return color_; }
void TVideoRenderer::SetColor(const QColor& color) {
  color_ = color;
  update();
}

QRect TVideoRenderer::VideoRect() const {
  if (frame_.isNull()) return rect();
  QRectF source;
  QRect target;
  Layout(frame_.size(), frame_aspect_, rect(), &source, &target);
  return target;
}

std::optional<QPoint> TVideoRenderer::MapToVideo(QPoint window_point) const {
  if (frame_.isNull()) return std::nullopt;
  QRectF source;
  QRect target;
  Layout(frame_.size(), frame_aspect_, rect(), &source, &target);
  if (target.isEmpty() || !target.contains(window_point)) return std::nullopt;
  const double x =
      source.x() + (window_point.x() - target.x() + 0.5) * source.width() / target.width();
  const double y =
      source.y() + (window_point.y() - target.y() + 0.5) * source.height() / target.height();
  return QPoint(std::clamp(int(x), 0, frame_.width() - 1),
                std::clamp(int(y), 0, frame_.height() - 1));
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
    const uint code = m.captured(2).toUInt(&ok, m.captured(1).isEmpty() ? 10 : 16);
    text.replace(m.capturedStart(), m.capturedLength(),
                 ok ? QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1) : QString());
  }
  text.replace("&amp;", "&");
  return text.trimmed();
}

void free_text_slot(gpointer data) { delete static_cast<TextSlotPtr*>(data); }

}  // namespace

void TVideoRenderer::attach_subtitles(GstElement* pipeline) {
  if (text_slot_) text_slot_->disconnect();
  text_slot_.reset();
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
  // A sparse stream: the sink must not hold up the preroll waiting for text.
  g_object_set(sink, "caps", caps.get(), "sync", TRUE, "async", FALSE, "enable-last-sample", FALSE,
               nullptr);
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = [](GstAppSink* appsink, gpointer data) {
    GstSamplePtr sample(gst_app_sink_pull_sample(appsink));
    GstBuffer* buffer = sample ? gst_sample_get_buffer(sample.get()) : nullptr;
    if (!buffer) return GST_FLOW_OK;
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return GST_FLOW_OK;
    const QString text =
        plain_text(QString::fromUtf8(reinterpret_cast<const char*>(map.data), int(map.size)));
    gst_buffer_unmap(buffer, &map);
    const GstClockTime duration = GST_BUFFER_DURATION(buffer);
    const int ms = GST_CLOCK_TIME_IS_VALID(duration) ? int(duration / GST_MSECOND) : 5000;
    auto& slot = *static_cast<TextSlotPtr*>(data);
    std::lock_guard lock(slot->mutex);
    if (TVideoRenderer* window = slot->target)
      QMetaObject::invokeMethod(
          window, [window, text, ms] { window->show_subtitle(text, ms); }, Qt::QueuedConnection);
    return GST_FLOW_OK;
  };
  gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new TextSlotPtr(text_slot_),
                             &free_text_slot);
  g_object_set(pipeline, "suburi", uri_for(filter->ShownFile()).toUtf8().constData(), "text-sink",
               sink, nullptr);
}

void TVideoRenderer::show_subtitle(const QString& text, int duration_ms) {
  subtitle_ = text;
  const int serial = ++subtitle_serial_;
  QTimer::singleShot(std::max(1, duration_ms), this, [this, serial] {
    if (serial != subtitle_serial_) return;
    subtitle_.clear();
    update();
  });
  update();
}

void TVideoRenderer::paint_subtitle(QPainter& painter, const QRect& video_rect) {
  if (subtitle_.isEmpty() || !FilterGraph()) return;
  bool hidden = true;
  for (TGraphComponent* c : FilterGraph()->Components())
    if (auto* f = dynamic_cast<TVobSubFilter*>(c)) hidden = f->Hidden();
  if (hidden) return;
  QFont font = painter.font();
  font.setPixelSize(std::max(12, video_rect.height() / 14));
  font.setBold(true);
  const QRect box = video_rect.adjusted(8, 0, -8, -video_rect.height() / 20);
  QPainterPath path;
  const QFontMetrics metrics(font);
  const QStringList lines = subtitle_.split('\n');
  int y = box.bottom() - metrics.descent() - (int(lines.size()) - 1) * metrics.lineSpacing();
  for (const QString& line : lines) {
    const int x = box.left() + (box.width() - metrics.horizontalAdvance(line)) / 2;
    path.addText(x, y, font, line);
    y += metrics.lineSpacing();
  }
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.strokePath(path, QPen(Qt::black, std::max(2, font.pixelSize() / 8)));
  painter.fillPath(path, Qt::white);
  painter.restore();
}

GstElement* TVideoRenderer::CreateSink() {
  if (slot_) slot_->disconnect();
  slot_ = std::make_shared<FrameSlot>();
  slot_->target = this;
  return make_sink_bin(slot_, CreateFilterChain());
}

GstElement* TVideoRenderer::CreateDetachedSink(std::shared_ptr<FrameSlot>* slot) {
  *slot = std::make_shared<FrameSlot>();
  (*slot)->detached = true;
  return make_sink_bin(*slot, gst_element_factory_make("videobalance", kBalanceName));
}

void TVideoRenderer::AdoptSink(std::shared_ptr<FrameSlot> slot, GstElement*) {
  if (slot_) slot_->disconnect();
  slot_ = std::move(slot);
  std::lock_guard lock(slot_->mutex);
  slot_->target = this;
  slot_->detached = false;
  if (slot_->image.isNull() || slot_->pending) return;
  slot_->pending = true;
  QMetaObject::invokeMethod(
      this, [this] { take_frame(); }, Qt::QueuedConnection);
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
    frame_aspect_ = slot_->aspect;
  }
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
  subtitle_.clear();
  frame_ = QImage();
  update();
}

void TVideoRenderer::Layout(const QSize& frame, double aspect, const QRect& area, QRectF* source,
                            QRect* target) const {
  *source = QRectF(QPointF(0, 0), QSizeF(frame));
  if (aspect <= 0) aspect = frame.height() > 0 ? double(frame.width()) / frame.height() : 1;
  QSize fitted =
      QSizeF(aspect * 1000, 1000).scaled(QSizeF(area.size()), Qt::KeepAspectRatio).toSize();
  *target = QRect(QPoint(area.x() + (area.width() - fitted.width()) / 2,
                         area.y() + (area.height() - fitted.height()) / 2),
                  fitted);
}

void TVideoRenderer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (frame_.isNull()) {
    painter.fillRect(rect(), color_);
  } else {
    QRectF source;
    QRect target;
    Layout(frame_.size(), frame_aspect_, rect(), &source, &target);
    // Only the bars beside the picture: a full-screen fill under it would
    // cost as much as the picture itself.
    for (const QRect& bar : QRegion(rect()).subtracted(target)) painter.fillRect(bar, color_);
    painter.drawImage(QRectF(target), frame_, source);
    ++painted_;
    count_paint();
    if (TGraphObserver* o = GraphObserver()) o->FramePainted(target.width(), target.height());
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

void TVideoRenderer::mouseMoveEvent(QMouseEvent* event) {
  if (mode_ == kFullScreen) {
    unsetCursor();
    if (AutoHideCursor > 0) cursor_timer_.start(AutoHideCursor);
  }
  QWidget::mouseMoveEvent(event);
}

// ---------------------------------------------------------------------------

struct TDSVideoWindowEx2::BalanceElement {
  GstElementPtr element;
};

TDSVideoWindowEx2::TDSVideoWindowEx2(QWidget* parent)
    : TVideoRenderer(parent), balance_element_(std::make_unique<BalanceElement>()) {}

TDSVideoWindowEx2::~TDSVideoWindowEx2() = default;

void TDSVideoWindowEx2::SetAspectRatio(TRatioMode mode) {
  aspect_mode_ = mode;
  update();
}

void TDSVideoWindowEx2::SetDigitalZoom(int zoom) {
  zoom_ = std::clamp(zoom, 0, 99);
  update();
}

void TDSVideoWindowEx2::SetColorControl(const TColorControl& values) {
  color_control_ = values;
  // 750 is the overlay's black level: no change of the picture's brightness.
  SetVideoBalance({.brightness = (values.Brightness - 750) / 10000.0,
                   .contrast = values.Contrast / 10000.0,
                   .hue = values.Hue / 180.0,
                   .saturation = values.ColorEnable ? values.Saturation / 10000.0 : 0.0});
}

void TDSVideoWindowEx2::SetVideoBalance(const TVideoBalance& balance) {
  balance_ = balance;
  apply_balance();
}

namespace {

// Sets the four channels of a colour balance (the pipeline's, which it
// passes on to our videobalance, or the element's own) by their share of
// each channel's range.
void set_channels(GstColorBalance* target, const TVideoBalance& balance) {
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
  balance_element_->element.reset(sink ? gst_bin_get_by_name(GST_BIN(sink), kBalanceName)
                                       : nullptr);
}

GstElement* TDSVideoWindowEx2::CreateFilterChain() {
  GstElement* balance = gst_element_factory_make("videobalance", kBalanceName);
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

void TDSVideoWindowEx2::GraphCleared() {
  balance_element_->element.reset();
  TVideoRenderer::GraphCleared();
}

void TDSVideoWindowEx2::Layout(const QSize& frame, double aspect, const QRect& area, QRectF* source,
                               QRect* target) const {
  if (aspect <= 0) aspect = frame.height() > 0 ? double(frame.width()) / frame.height() : 1;
  // Digital zoom cuts the same share off every side.
  const double keep = (100 - zoom_) / 100.0;
  const QSizeF shown(std::max(1.0, frame.width() * keep), std::max(1.0, frame.height() * keep));
  QRectF src(QPointF((frame.width() - shown.width()) / 2, (frame.height() - shown.height()) / 2),
             shown);
  switch (aspect_mode_) {
    case rmStretched:
      *source = src;
      *target = area;
      return;
    case rmLetterBox:
      TVideoRenderer::Layout(frame, aspect, area, source, target);
      *source = src;
      return;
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

// ---------------------------------------------------------------------------

TVideoWindow::TVideoWindow(QWidget* parent) : TVideoRenderer(parent) {}
TVideoWindow::~TVideoWindow() = default;

}  // namespace dshow
