#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/dshow/filtergraph.h"
#include "platform/dshow/gst_ptr.h"

typedef struct _GstElement GstElement;
class QPainter;

namespace dshow {

// A video window fed by the graph it is attached to, over a background of
// the window's colour (black). Painted: decoded frames come from an appsink
// (BGRx) and are painted, scaled, on the GUI thread. Native (the overlay
// renderer where X is there): the sink draws into a child X window laid
// over the picture's place, and texts over the picture go in a shaped
// window above it.
class TVideoRenderer : public QWidget, public TGraphComponent {
  Q_OBJECT
 public:
  explicit TVideoRenderer(QWidget* parent = nullptr);
  ~TVideoRenderer() override;

  // The last frame received, at its decoded size (null before the first one
  // or after a clear).
  QImage CurrentFrame() const;
  // Whether the picture goes to a native output.
  bool Native() const { return native_active_; }
  // Frames painted on screen / received from the pipeline since creation.
  int FramesPainted() const;
  int FramesReceived() const;

  // The subtitle line due at the picture shown (empty when none is); drawn
  // over it unless the subtitle filter hides it.
  QString SubtitleText() const { return subtitle_; }

  // Paints per second, measured over the last whole second (0 while idle).
  double PaintedFrameRate() const;

  QColor Color() const;
  void SetColor(const QColor& color);

  // Full screen and desktop playback: the window leaves its place and
  // covers `monitor` (virtual-desktop pixels) in a window of its own, the
  // stage, above all others for full screen, below all others (the
  // desktop's type) for desktop playback. NormalPlay puts it back where it
  // was.
  void StartFullScreen(const QRect& monitor);
  void StartDesktopPlayback(const QRect& monitor);
  void NormalPlay();
  bool FullScreen() const { return mode_ == kFullScreen; }
  bool DesktopPlayback() const { return mode_ == kDesktop; }
  // The top-level window that shows the picture in those modes; null in normal play.
  QWidget* Stage() const;
  // In full screen the cursor hides after this many ms without a move (0: never).
  int AutoHideCursor = 3000;
  // The screen saver is held off while frames arrive in full screen.
  bool NoScreenSaver = true;

  // Where the picture lies in the window, for the current frame.
  QRect VideoRect() const;
  // A point of the window in the picture's own pixels (under the aspect
  // mode and zoom in use); none off the picture or before the first frame.
  std::optional<QPoint> MapToVideo(QPoint window_point) const;

  std::function<void()> OnDblClick;
  std::function<void(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)>
      OnMouseDown;
  // Draws the on-screen texts over the picture (after each frame paint).
  std::function<void(QPainter& painter, const QRect& video_rect)> OnPaintOverlay;

  // Called by the graph while it builds: a new (floating) video sink bin
  // whose frames reach this window.
  GstElement* CreateSink();
  // Called by the graph once the pipeline around that sink exists, before
  // it prerolls.
  virtual void PipelineCreated(GstElement* pipeline);

  // Hand-over of frames and subtitle texts from the streaming threads (internal).
  struct FrameSlot;
  struct TextSlot;
  class Surface;
  class Caption;
  struct NativeChain;

  // A sink made before any window exists, with the overlay window's chain,
  // so the file named at start prerolls while the windows are made. Its
  // first frame waits in `slot` for the window that takes the sink over.
  static GstElement* CreateDetachedSink(std::shared_ptr<FrameSlot>* slot);
  // Whether this window can take over such a sink as it is.
  virtual bool TakesDetachedSink() const { return false; }
  virtual void AdoptSink(std::shared_ptr<FrameSlot> slot, GstElement* sink);
  // A native detached sink waits for a window as its first frame comes:
  // once Qt runs, this gives it one, which the window that adopts the sink
  // takes over.
  static void ProvideDetachedWindow(const std::shared_ptr<FrameSlot>& slot, GstElement* sink);
  // The detached sink is given up: nothing waits for a window any more.
  static void ReleaseDetachedSink(const std::shared_ptr<FrameSlot>& slot);

 protected:
  // Elements put before the colour conversion (e.g. colour balance); none
  // by default. Returns a floating element or null.
  virtual GstElement* CreateFilterChain();
  // Where a frame of display aspect `aspect` goes in `area`, and which part
  // of the frame is shown, under the window's aspect mode and zoom.
  void Layout(const QSize& frame, double aspect, const QRect& area, QRectF* source,
              QRect* target) const;
  // The aspect mode (a TRatioMode) and digital zoom; letter box, none by default.
  virtual void LayoutMode(int* mode, int* zoom) const;
  void GraphCleared() override;
  bool shows_subtitle_file() const;
  // Set by a renderer that shows its picture natively where it can.
  void SetNativeOutput(bool native) { native_ = native; }
  // The picture's place or cut changed: lay the native output out again.
  void Relayout();
  // A frame cut and scaled for the new place reached the sink (internal).
  Q_INVOKABLE void EndBridge();

  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:

  enum WindowMode { kNormal, kFullScreen, kDesktop };
  void take_frame();
  void leave_home(WindowMode mode, const QRect& monitor);
  void hold_screen_saver(bool hold);
  void count_paint(int total);
  void attach_subtitles(GstElement* pipeline);
  void add_cue(qint64 start, qint64 end, const QString& text);
  void pick_subtitle();
  void paint_subtitle(QPainter& painter, const QRect& video_rect);
  void take_native_frame();
  void want_every_frame();
  void let_go_of_slot();
  void paint_picture(QPainter& painter, const QImage& frame, const QRegion& bars);
  void want_paint_size(const QSize& size);
  void adopt_native(GstElement* bin);
  void surface_exposed();
  void surface_remade();
  void update_caption();
  QSize frame_size() const;

  WindowMode mode_ = kNormal;
  QPointer<QWidget> home_;  // the parent it came from
  std::unique_ptr<QWidget> stage_;
  QRect home_geometry_;
  QTimer cursor_timer_;
  QTimer idle_timer_;  // no frame for a while: the screen saver may run again
  uint32_t inhibit_cookie_ = 0;
  bool inhibited_ = false;
  std::shared_ptr<TextSlot> text_slot_;
  // The subtitle file's cues met so far, in stream time (ns), by start.
  struct Cue {
    qint64 start, end;
    QString text;
  };
  std::vector<Cue> cues_;
  QString subtitle_;
  QElapsedTimer rate_clock_;
  double painted_rate_ = 0;

  std::shared_ptr<FrameSlot> slot_;
  QImage frame_;              // painted output: the frame to draw, maybe shrunk
  QSize decoded_size_;        // its size as decoded
  GstSamplePtr decoded_;      // and as decoded, for a copy at full size
  double frame_aspect_ = 0;  // display width / height
  qint64 frame_time_ = -1;   // its stream time (ns), -1 when unknown
  int painted_ = 0;
  int painted_before_ = 0;  // native output: frames shown by the sinks before the current one
  int rate_base_ = 0;
  QColor color_ = Qt::black;

  bool native_ = false;         // the window can show natively
  bool native_active_ = false;  // the sink it made last does
  bool bridging_ = false;  // the window paints the picture while the sink catches up
  Surface* surface_ = nullptr;  // children, made with the first native sink
  Caption* caption_ = nullptr;
  std::unique_ptr<NativeChain> chain_;
  QSize native_size_;  // the decoded frame's size, native output
  mutable QImage native_frame_;  // CurrentFrame's copy of the last frame, and which one it is
  mutable const void* native_frame_of_ = nullptr;
};

enum TRatioMode { rmStretched = 0, rmLetterBox = 1, rmCrop = 2 };

// Colour balance in videobalance's own ranges: brightness -1..1,
// contrast 0..2, hue -1..1, saturation 0..2.
struct TVideoBalance {
  double brightness = 0.0;
  double contrast = 1.0;
  double hue = 0.0;
  double saturation = 1.0;
  bool operator==(const TVideoBalance&) const = default;
};

// The overlay's colour controls in the platform's ranges: brightness
// 0..10000, contrast and saturation 0..20000, hue -180..180.
struct TColorControl {
  int Brightness = 750;
  int Contrast = 10000;
  int Hue = 0;
  int Saturation = 10000;
  bool ColorEnable = true;
  bool operator==(const TColorControl&) const = default;
};

// Which colour controls the overlay has (all of them: the colour balance
// stands in for the hardware's).
struct TDSVideoWindowEx2Caps {
  bool CanControlBrigtness = true;
  bool CanControlContrast = true;
  bool CanControlHue = true;
  bool CanControlSaturation = true;
  bool CanControlColorEnabled = true;
};

// The overlay renderer: aspect modes, digital zoom, colour balance.
class TDSVideoWindowEx2 : public TVideoRenderer {
  Q_OBJECT
 public:
  explicit TDSVideoWindowEx2(QWidget* parent = nullptr);
  ~TDSVideoWindowEx2() override;

  TRatioMode AspectRatio() const { return aspect_mode_; }
  void SetAspectRatio(TRatioMode mode);

  // 0..99: the share of the picture cut away around its centre, in percent.
  int DigitalZoom() const { return zoom_; }
  void SetDigitalZoom(int zoom);

  // The colour controls, applied through the colour balance; the defaults
  // are those of the window's layout.
  TColorControl ColorControl() const { return color_control_; }
  void SetColorControl(const TColorControl& values);
  void RestoreDefaults() { SetColorControl(TColorControl{}); }
  TDSVideoWindowEx2Caps Caps;

  TVideoBalance VideoBalance() const { return balance_; }
  // Applies at once to a running picture and to every later build.
  void SetVideoBalance(const TVideoBalance& balance);

  bool TakesDetachedSink() const override { return !shows_subtitle_file(); }
  void AdoptSink(std::shared_ptr<FrameSlot> slot, GstElement* sink) override;

 protected:
  GstElement* CreateFilterChain() override;
  void LayoutMode(int* mode, int* zoom) const override;
  void GraphCleared() override;
  void PipelineCreated(GstElement* pipeline) override;

 private:
  struct BalanceElement;
  void apply_balance();

  TRatioMode aspect_mode_ = rmLetterBox;
  int zoom_ = 0;
  TVideoBalance balance_;
  TColorControl color_control_;
  std::unique_ptr<BalanceElement> balance_element_;  // the videobalance of the last build
};

// The plain renderer: the picture fitted into the window, aspect kept.
class TVideoWindow : public TVideoRenderer {
  Q_OBJECT
 public:
  explicit TVideoWindow(QWidget* parent = nullptr);
  ~TVideoWindow() override;
};

}  // namespace dshow
