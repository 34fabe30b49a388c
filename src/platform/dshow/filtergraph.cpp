#include "platform/dshow/filtergraph.h"

#include <gst/base/gstbasesink.h>

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/dshow/asfwriter.h"
#include "platform/dshow/avi_repair.h"
#include "platform/dshow/capture_graph.h"
#include "platform/dshow/device.h"
#include "platform/dshow/encoder.h"
#include "platform/dshow/filter.h"
#include "platform/dshow/graph_observer.h"
#include "platform/dshow/gst_ptr.h"
#include "platform/dshow/gst_util.h"
#include "platform/dshow/live_resume.h"
#include "platform/dshow/pipeline_capture.h"
#include "platform/dshow/pipeline_errors.h"
#include "platform/dshow/pipeline_file.h"
#include "platform/dshow/videowindow.h"

namespace dshow {
namespace {

constexpr GstClockTime kPrerollTimeout = 15 * GST_SECOND;
constexpr GstClockTime kSeekTimeout = 5 * GST_SECOND;
constexpr GstClockTime kStateTimeout = 2 * GST_SECOND;
// How often and how long a paused file's sinks are watched.
constexpr int kHoldCheckMs = 200;
constexpr int kHoldChecks = 10;
constexpr GstClockTime kDurationTimeout = GST_SECOND;
// How long a recording may take to write its last frames and its index.
constexpr GstClockTime kFinishTimeout = 10 * GST_SECOND;

// A playing file whose position stands still this long has stalled.
constexpr qint64 kStallMs = 5000;
constexpr int kWatchIntervalMs = 250;
// How often and how long a live pipeline's sources are watched after it
// goes from paused back to playing.
constexpr int kResumeCheckMs = 50;
constexpr int kResumeChecks = 60;
// Below this average bit rate, with frames longer than a second, a video
// file's duration comes from a damaged header rather than from its streams.
constexpr double kMinVideoBytesPerSecond = 1000;

// Used up by the next activation, whichever graph makes it.
std::atomic<bool> fail_next_activation{false};
// While set, graphs report their last known position, which makes a playing file look stalled to
// the watchdog.
std::atomic<bool> position_frozen{false};

// One second is 1,000,000,000 ns or 10,000,000 units. Anything below 100 ns is cut off.
constexpr int64_t to_units(gint64 ns) { return ns / 100; }
constexpr gint64 to_ns(int64_t units) { return units * 100; }

// What the file's sinks have rendered since they were last prerolled. A
// sink counts a frame only once it has left its preroll wait and passed the
// clock, so a count unchanged since the run began means the sink may still
// be on its way out of that wait.
class SinkFlow {
 public:
  explicit SinkFlow(GstElement* pipeline) {
    for (const bool video : {true, false}) {
      GstElement* raw = nullptr;
      g_object_get(pipeline, video ? "video-sink" : "audio-sink", &raw, nullptr);
      GstElementPtr sink(raw);
      if (!sink) continue;
      if (GST_IS_BASE_SINK(sink.get())) {
        add(sink.get(), video);
      } else if (GST_IS_BIN(sink.get())) {
        GstIterator* it = gst_bin_iterate_sinks(GST_BIN(sink.get()));
        GValue item = G_VALUE_INIT;
        while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
          auto* element = GST_ELEMENT(g_value_get_object(&item));
          if (GST_IS_BASE_SINK(element)) add(element, video);
          g_value_reset(&item);
        }
        g_value_unset(&item);
        gst_iterator_free(it);
      }
    }
    reset();
  }

  void reset() {
    for (Sink& s : sinks_) s.at_reset = rendered(s.element.get());
  }

  // Every sink of the kind has rendered since the last reset (none there
  // counts as not).
  bool rendered_since(bool video) const {
    bool any = false;
    for (const Sink& s : sinks_) {
      if (s.video != video) continue;
      if (rendered(s.element.get()) == s.at_reset) return false;
      any = true;
    }
    return any;
  }

  bool any_rendered_since() const {
    return std::any_of(sinks_.begin(), sinks_.end(),
                       [](const Sink& s) { return rendered(s.element.get()) != s.at_reset; });
  }

 private:
  struct Sink {
    GstElementPtr element;
    bool video;
    guint64 at_reset = 0;
  };

  void add(GstElement* element, bool video) {
    sinks_.push_back({GstElementPtr(GST_ELEMENT(gst_object_ref(element))), video});
  }

  static guint64 rendered(GstElement* sink) {
    GstStructure* stats = nullptr;
    g_object_get(sink, "stats", &stats, nullptr);
    guint64 n = 0;
    if (stats) {
      gst_structure_get_uint64(stats, "rendered", &n);
      gst_structure_free(stats);
    }
    return n;
  }

  std::vector<Sink> sinks_;
};

// A failure that came from the audio sink lets RenderFile try once more without sound output.
struct RenderFailure {
  HRESULT code;
  bool from_audio_sink;
};

struct EarlyPreroll {
  QString path;
  bool null_audio = false;
  GstElementPtr pipeline;
  GstElement* audio_sink = nullptr;  // owned by the pipeline
  GstElement* video_sink = nullptr;
  std::shared_ptr<TVideoRenderer::FrameSlot> slot;

  ~EarlyPreroll() {
    TVideoRenderer::ReleaseDetachedSink(slot);
    if (pipeline) gst_element_set_state(pipeline.get(), GST_STATE_NULL);
  }
};

// At most one early preroll exists in the process.
std::unique_ptr<EarlyPreroll>& early_preroll() {
  static std::unique_ptr<EarlyPreroll> early;
  return early;
}

// The early preroll, when it is of this file with the same sound output and
// the window can take its sink; dropped either way.
std::unique_ptr<EarlyPreroll> take_early_preroll(const QString& path, bool null_audio,
                                                 TVideoRenderer* renderer) {
  std::unique_ptr<EarlyPreroll> early = std::move(early_preroll());
  if (!early || early->path != path || early->null_audio != null_audio || !renderer ||
      !renderer->TakesDetachedSink())
    return {};
  return early;
}

}  // namespace

// Asking again for the same path keeps the preroll under way; another path, even an unusable one,
// drops it. Failures are silent here, since RenderFile then builds its own pipeline and reports
// what is wrong.
void PrerollEarly(const QString& path) {
  if (early_preroll() && early_preroll()->path == path) return;
  early_preroll().reset();
  if (path.isEmpty() || is_uri(path) || !QFileInfo(path).isFile()) return;
  const QString uri = uri_for(path);
  if (uri.isEmpty()) return;
  auto early = std::make_unique<EarlyPreroll>();
  early->path = path;
  early->null_audio = null_audio_requested();
  early->audio_sink = make_audio_sink(early->null_audio);
  early->video_sink = TVideoRenderer::CreateDetachedSink(&early->slot);
  if (!early->video_sink) {
    // No pipeline has taken the audio sink yet, so it must be released by hand.
    drop_floating(early->audio_sink);
    return;
  }
  // Built at full gain because the graph's volume is not known here; RenderFile sets it when it
  // takes the pipeline over.
  early->pipeline = make_file_pipeline(uri, early->video_sink, early->audio_sink, 1.0);
  // The change to PAUSED goes on in the background and is not waited for; RenderFile's preroll
  // waits for whatever is left. On failure the destructor of `early` shuts the pipeline down.
  if (!early->pipeline ||
      gst_element_set_state(early->pipeline.get(), GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
    return;
  early_preroll() = std::move(early);
}

void DropEarlyPreroll() { early_preroll().reset(); }

void ProvideEarlyWindow() {
  if (const auto& early = early_preroll())
    TVideoRenderer::ProvideDetachedWindow(early->slot, early->video_sink);
}

// The volume counts hundredths of a decibel up from -100 dB: 10000 gives 0 dB, 9000 gives -10 dB
// and 0 gives -100 dB.
double VolumeToDecibels(int volume) { return (std::clamp(volume, 0, 10000) - 10000) / 100.0; }

// Converts decibels to a linear amplitude: 9000 is -10 dB, so 10^(-0.5), about 0.316. Zero is made
// real silence, where the formula would still give 0.00001.
double VolumeToGain(int volume) {
  if (volume <= 0) return 0.0;
  return std::pow(10.0, VolumeToDecibels(volume) / 20.0);
}

// ---------------------------------------------------------------------------

TGraphComponent::~TGraphComponent() {
  // Just leaves the graph; by now the derived parts are destroyed, so their overrides can no
  // longer be reached from here.
  if (graph_) graph_->detach(this);
}

// The component leaves the old graph and lets go of what it held there before it joins the new
// one. GraphChanged comes last, when the component is already listed in the new graph, and is also
// called when the new graph is null.
void TGraphComponent::SetFilterGraph(TFilterGraph* graph) {
  if (graph_ == graph) return;
  if (graph_) {
    graph_->detach(this);
    GraphCleared();  // what it showed or held belonged to that graph
  }
  graph_ = graph;
  if (graph_) graph_->attach(this);
  GraphChanged();
}

// ---------------------------------------------------------------------------

struct TFilterGraph::Impl {
  TFilterGraph* q;
  TGraphMode mode = gmNormal;
  bool active = false;
  // Not owned, in the order they were attached.
  std::vector<TGraphComponent*> components;

  GstElementPtr pipeline;
  guint bus_watch = 0;
  // Bumped whenever the pipeline goes, so queued events of an old one are dropped.
  quint64 generation = 0;
  quint64 reported_generation = ~quint64(0);  // the pipeline whose error was reported
  QString file_name;
  GraphState state = GraphState::Stopped;
  int volume = 10000;
  double rate = 1.0;
  int n_video = 0, n_audio = 0, n_text = 0;
  mutable int64_t duration = 0;
  mutable bool duration_absurd = false;
  // What the demuxer's length leaves out at the end (ns): an MPEG program
  // stream is measured from its first time stamp to its last frame's start.
  gint64 length_tail = 0;
  mutable int64_t last_position = 0;
  bool seekable = false;
  bool live = false;
  bool at_end = false;
  // A file's sinks since the last run: a sink that has rendered nothing
  // since may not have left its preroll wait yet.
  std::shared_ptr<SinkFlow> flow;
  bool ran = false;
  // Watch of a paused file's sinks, for one that renders on regardless.
  QTimer* hold_timer = nullptr;
  int64_t held_at = 0;
  int hold_checks = 0;

  // Stall watch of a playing file.
  QTimer* watchdog = nullptr;
  // -1 equals no real position, so the first tick takes the current one and starts the clock.
  int64_t watched_position = -1;
  QElapsedTimer standing;

  // Sources of the live pipeline since it went from paused back to playing.
  QTimer* resume_timer = nullptr;
  std::unique_ptr<LiveResume> resume;
  int resume_checks = 0;

  // Capture mode: the builder, and whether the pipeline is the live one
  // built from its streams (at which revision of them).
  std::unique_ptr<TCaptureGraphBuilder> builder;
  bool capture_pipeline = false;
  uint64_t built_revision = 0;

  // The recording of the live pipeline: the file it is for, the name it
  // is written under until complete, and what reached that file.
  QString rec_target, rec_temp;
  std::shared_ptr<std::atomic<quint64>> rec_buffers;
  bool rec_saved = false;
  bool rec_failed = false;     // an error stopped it
  bool rec_disk_full = false;  // the disk filled up: what is written is kept

  // Ends the pipeline; its pending bus messages are ignored from now on.
  void stop_pipeline() {
    ++generation;
    if (bus_watch) {
      g_source_remove(bus_watch);
      bus_watch = 0;
    }
    const bool finished = pipeline && !rec_target.isEmpty() && finish_recording();
    if (pipeline) {
      bool taken = false;
      for (TGraphComponent* c : components) taken = taken || c->TakeOverPipeline(pipeline.get());
      if (!taken) gst_element_set_state(pipeline.get(), GST_STATE_NULL);
      pipeline.reset();
    }
    if (!rec_target.isEmpty()) settle_recording(finished);
    state = GraphState::Stopped;
    n_video = n_audio = n_text = 0;
    stop_watch();
    if (hold_timer) hold_timer->stop();
    stop_resume();
  }

  void start_resume() {
    resume = std::make_unique<LiveResume>(pipeline.get());
    resume_checks = 0;
    resume_timer->start();
  }
  void stop_resume() {
    if (resume_timer) resume_timer->stop();
    resume.reset();
  }
  void check_resume() {
    if (!resume || !pipeline || state != GraphState::Running) return stop_resume();
    const int before = resume->Restarted();
    const bool waiting = resume->Check();
    if (resume->Restarted() != before)
      qInfo("dshow: a live source stalled on resuming; started again");
    if (!waiting || ++resume_checks >= kResumeChecks) stop_resume();
  }

  // End-of-stream through the running pipeline, so the multiplexer writes
  // its index; true once it reached the file's sink (bounded wait).
  bool finish_recording() {
    // A timeout of 0 reads the state without waiting. End-of-stream would not get through a paused
    // pipeline, and without a single buffer there is nothing worth finishing, so these cases skip
    // the long wait.
    GstState current = GST_STATE_NULL;
    gst_element_get_state(pipeline.get(), &current, nullptr, 0);
    if (rec_failed || current != GST_STATE_PLAYING || !rec_buffers || *rec_buffers == 0)
      return false;
    GstBusPtr bus(gst_element_get_bus(pipeline.get()));
    // The pipeline posts its end-of-stream message once its sinks have all received the event, so
    // the message means the file's sink is done.
    gst_element_send_event(pipeline.get(), gst_event_new_eos());
    GstMessagePtr msg(gst_bus_timed_pop_filtered(
        bus.get(), kFinishTimeout, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
    if (!msg) qWarning("dshow: the recording did not finish in time");
    if (msg && GST_MESSAGE_TYPE(msg.get()) == GST_MESSAGE_ERROR) {
      const GstErrorInfo error = ParseErrorMessage(msg.get());
      qWarning("dshow: the recording failed at its end: %s (%s)", error.Text(), error.Details());
    }
    return msg && GST_MESSAGE_TYPE(msg.get()) == GST_MESSAGE_EOS;
  }

  // A complete file takes the recording's name (replacing an earlier one
  // in one step); anything else is removed, so no half file is left.
  void settle_recording(bool finished) {
    rec_saved = false;
    // Kept once the recording had started (its first data written), so a
    // start that fails leaves an earlier file of that name alone.
    if (rec_disk_full && rec_buffers && *rec_buffers >= 2 && QFileInfo(rec_temp).size() > 0) {
      finished = RepairUnfinishedAvi(rec_temp);
      if (!finished)
        qWarning("dshow: cannot finish the cut-off recording %s", qPrintable(rec_temp));
    }
    if (finished && QFileInfo(rec_temp).size() > 0) {
      rec_saved = std::rename(QFile::encodeName(rec_temp).constData(),
                              QFile::encodeName(rec_target).constData()) == 0;
      if (!rec_saved) qWarning("dshow: cannot name the recording %s", qPrintable(rec_target));
    }
    if (!rec_saved) QFile::remove(rec_temp);
    rec_target.clear();
    rec_temp.clear();
    rec_buffers.reset();
    rec_disk_full = false;
  }

  // Watches local files only; live sources, capture and URLs are left out. Each call starts the
  // stall time afresh, so playback has the full five seconds after Play or a seek.
  void start_watch() {
    if (capture_pipeline || live || !pipeline || is_uri(file_name)) return;
    at_end = false;
    watched_position = -1;
    standing.start();
    watchdog->start();
  }
  void stop_watch() {
    if (watchdog) watchdog->stop();
  }

  void watch() {
    if (!pipeline || state != GraphState::Running || at_end) return stop_watch();
    const int64_t position = q->CurrentPosition();
    if (position != watched_position) {
      watched_position = position;
      standing.start();
      return;
    }
    if (standing.elapsed() < kStallMs) return;
    qWarning("dshow: %s stalled at %lld", qPrintable(file_name),
             static_cast<long long>(position / 10'000'000));
    stop_watch();
    if (pause_file()) state = GraphState::Paused;
    post_error(VFW_E_TIMEOUT);
  }

  void release() {
    stop_pipeline();
    file_name.clear();
    duration = 0;
    duration_absurd = false;
    length_tail = 0;
    last_position = 0;
    seekable = false;
    live = false;
    flow.reset();
    ran = false;
    rate = 1.0;
    capture_pipeline = false;
    // The devices go after the pipeline that reads them.
    if (builder) builder->Clear();
    for (TGraphComponent* c : components) c->GraphCleared();
  }

  // The builder exists while the graph is active in capture mode.
  void sync_builder() {
    // To be called after each change of mode or active flag. The pipeline goes before the builder,
    // whose devices it reads.
    const bool wanted = active && mode == gmCapture;
    if (wanted && !builder) builder = std::make_unique<TCaptureGraphBuilder>(q);
    if (!wanted && builder) {
      if (capture_pipeline) drop_capture_pipeline();
      builder.reset();
    }
  }

  // Drops the live pipeline only; the rendered streams stay for the next run.
  void drop_capture_pipeline() {
    stop_pipeline();
    capture_pipeline = false;
    for (TGraphComponent* c : components) c->GraphCleared();
  }

  // One live source per device and kind of stream: a card streams to one
  // reader at a time. Its picture comes in the format of the capture pin
  // when that is rendered, else of the pin that is.
  struct DeviceSource {
    CaptureDevice* device;
    bool video;
    GUID pin;
  };

  // The size a stream of another pin than the one read is scaled to.
  static std::optional<SIZE> branch_size(const DeviceSource& source, const GUID& pin) {
    // Nothing is scaled for sound, for the pin that is read, or when the sizes agree. If the
    // source gives 640x480 for the capture pin and the preview pin wants 320x240, the preview
    // branch is scaled to 320x240.
    if (!source.video || pin == source.pin) return std::nullopt;
    const std::optional<SIZE> wanted = source.device->VideoSize(pin);
    const std::optional<SIZE> given = source.device->VideoSize(source.pin);
    if (!wanted || (given && *given == *wanted)) return std::nullopt;
    return wanted;
  }

  // The live pipeline of the rendered streams, built when the graph runs.
  bool build_capture_pipeline() {
    if (!builder || builder->Streams().empty()) return false;
    bool made = true;
    std::vector<DeviceSource> sources;
    auto source_index = [&](CaptureDevice* device, bool video) {
      for (size_t i = 0; i < sources.size(); ++i)
        if (sources[i].device == device && sources[i].video == video) return i;
      return sources.size();
    };
    for (const TCaptureStream& stream : builder->Streams()) {
      CaptureDevice* device = builder->Device(stream.source);
      if (!device) {
        made = false;
        continue;
      }
      const size_t i = source_index(device, stream.IsVideo());
      if (i == sources.size())
        sources.push_back({device, stream.IsVideo(), stream.category});
      else if (stream.category == PIN_CATEGORY_CAPTURE)
        sources[i].pin = PIN_CATEGORY_CAPTURE;
    }
    std::vector<GstElement*> elements;
    for (const DeviceSource& source : sources) {
      GstElement* e = source.video ? source.device->CreateVideoSource(source.pin)
                                   : source.device->CreateAudioSource();
      made = made && e;
      elements.push_back(e);
    }

    std::vector<CaptureBranch> branches;
    std::vector<TVideoRenderer*> renderers;
    int videos = 0, sounds = 0;
    TASFWriter* writer = nullptr;
    bool writer_video = false, writer_audio = false;
    for (const TCaptureStream& stream : builder->Streams()) {
      CaptureBranch branch;
      branch.video = stream.IsVideo();
      ++(branch.video ? videos : sounds);
      CaptureDevice* device = builder->Device(stream.source);
      if (!device) continue;
      branch.source = source_index(device, branch.video);
      branch.size = branch_size(sources[branch.source], stream.category);
      if (auto* to_writer = dynamic_cast<TASFWriter*>(stream.sink)) {
        writer = to_writer;
        branch.to_writer = true;
        (branch.video ? writer_video : writer_audio) = true;
      } else if (builder->RecordingMux() && stream.sink == builder->RecordingMux()) {
        branch.to_file = true;
        if (!branch.video) branch.audio_format = device->AudioFormat();
        if (stream.intermediate && IsCodecMoniker(stream.intermediate->Moniker())) {
          branch.encoder = MakeEncoderChain(stream.intermediate->Moniker(), branch.video);
          made = made && branch.encoder;
        }
      } else if (branch.video) {
        auto* renderer = dynamic_cast<TVideoRenderer*>(stream.sink);
        branch.transform = stream.intermediate ? stream.intermediate->Kind() : fkNone;
        branch.sink = renderer ? renderer->CreateSink() : nullptr;
        if (renderer) renderers.push_back(renderer);
        made = made && branch.sink;
      } else {
        branch.sink = make_audio_sink(null_audio_requested());
        made = made && branch.sink;
      }
      branches.push_back(branch);
    }
    HRESULT failure = VFW_E_CANNOT_RENDER;
    const QString target = builder->RecordingFile();
    const QString temp = target.isEmpty() ? QString() : temp_name(target);
    GstElement* writer_bin = nullptr;
    if (made && writer) {
      QString why;
      writer_bin = writer->CreateBin(writer_video, writer_audio, &why);
      if (!writer_bin) qWarning("dshow: the broadcast writer: %s", qPrintable(why));
      made = writer_bin != nullptr;
    }
    if (made) {
      pipeline = make_capture_pipeline(std::move(elements), std::move(branches),
                                       VolumeToGain(volume), temp, &failure, writer_bin);
    } else {
      for (GstElement* e : elements) drop_floating(e);
      for (CaptureBranch& b : branches)
        for (GstElement* e : {b.sink, b.encoder}) drop_floating(e);
    }
    if (pipeline && !target.isEmpty()) {
      rec_target = target;
      rec_temp = temp;
      rec_buffers = std::make_shared<std::atomic<quint64>>(0);
      rec_failed = false;
      rec_disk_full = false;
      count_written(rec_buffers);
    }
    if (!pipeline) {
      qWarning("dshow: cannot build the capture pipeline");
      for (TGraphComponent* c : components) c->GraphCleared();
      post_error(failure);
      return false;
    }
    capture_pipeline = true;
    built_revision = builder->Revision();
    n_video = videos;
    n_audio = sounds;
    for (TVideoRenderer* renderer : renderers) renderer->PipelineCreated(pipeline.get());
    GstBusPtr bus(gst_element_get_bus(pipeline.get()));
    bus_watch = gst_bus_add_watch(bus.get(), &Impl::on_bus_message, this);
    return true;
  }

  // Beside the recording until it is complete, named so that one cut short
  // is found: "capture.avi" is written as "capture.partial.avi". One left by
  // an earlier run is not written over.
  static QString temp_name(const QString& target) {
    const QFileInfo info(target);
    const QString suffix = info.suffix();
    const QString base = suffix.isEmpty() ? info.fileName() : info.completeBaseName();
    for (int n = 1;; ++n) {
      QString name = base + ".partial";
      if (n > 1) name += QString::number(n);
      if (!suffix.isEmpty()) name += "." + suffix;
      const QString path = info.dir().filePath(name);
      if (!QFileInfo::exists(path)) return path;
    }
  }

  // Counts the buffers that reach the recording's file.
  void count_written(const std::shared_ptr<std::atomic<quint64>>& counter) {
    // Without this sink the count stays 0, and finish_recording then treats the recording as
    // unfinished.
    GstElementPtr sink(gst_bin_get_by_name(GST_BIN(pipeline.get()), kRecordingSink));
    if (!sink) return;
    GstPadPtr pad(gst_element_get_static_pad(sink.get(), "sink"));
    // The probe owns this copy of the shared pointer and deletes it when it is removed, so the
    // counter lives as long as the pad can use it.
    auto* held = new std::shared_ptr<std::atomic<quint64>>(counter);
    gst_pad_add_probe(
        pad.get(), GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo*, gpointer data) {
          ++**static_cast<std::shared_ptr<std::atomic<quint64>>*>(data);
          return GST_PAD_PROBE_OK;
        },
        held,
        [](gpointer data) { delete static_cast<std::shared_ptr<std::atomic<quint64>>*>(data); });
  }

  // Takes the live pipeline to the state; live sources do not preroll, so
  // nothing is waited for. A pipeline that refuses is dropped.
  bool set_capture_state(GstState target) {
    // A different revision means the streams changed since the build, so the pipeline is built
    // again from the current ones. Dropping it also ends a recording in progress.
    if (capture_pipeline && built_revision != builder->Revision()) drop_capture_pipeline();
    if (!pipeline && !build_capture_pipeline()) return false;
    if (gst_element_set_state(pipeline.get(), target) != GST_STATE_CHANGE_FAILURE) return true;
    HRESULT code = VFW_E_CANNOT_RENDER;
    GstBusPtr bus(gst_element_get_bus(pipeline.get()));
    // Taken straight from the bus, since the bus watch would deliver it only when the main loop
    // runs again, and the drop below removes that watch.
    if (GstMessagePtr msg{gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ERROR)}) {
      const GstErrorInfo error = ParseErrorMessage(msg.get());
      code = hresult_from_gerror(error.error.get());
      qWarning("dshow: the capture pipeline does not start: %s (%s)", error.Text(),
               error.Details());
    }
    // Must come before post_error: dropping raises the generation, which would cancel an error
    // queued earlier.
    drop_capture_pipeline();
    post_error(code);
    return false;
  }

  // Whether Play, Pause and Stop go to the capture pipeline.
  bool runs_capture() const { return builder && (capture_pipeline || !pipeline); }

  void post_error(HRESULT code) {
    // The handler runs later from the event loop, and not at all if the pipeline has been replaced
    // or dropped by then. With `q` as context, Qt also discards the call when the graph is
    // destroyed.
    const quint64 gen = generation;
    QMetaObject::invokeMethod(
        q,
        [this, gen, code] {
          if (gen != generation) return;
          if (q->OnError) q->OnError(error_message(code), code);
        },
        Qt::QueuedConnection);
  }

  // Files and URLs go through playbin in every mode (a URL is rendered in
  // capture mode). A capture graph gets its own builder next to
  // pipeline_file, fed by the recorded capture-graph calls when it runs.
  GstElementPtr build_render_pipeline(const QString& uri, GstElement* audio_sink) {
    return make_file_pipeline(uri, make_video_sink(), audio_sink, VolumeToGain(volume));
  }

  GstElement* make_video_sink() {
    // The pictures go to a null sink when there is no renderer or it gives no sink.
    if (TVideoRenderer* renderer = q->VideoRenderer())
      if (GstElement* sink = renderer->CreateSink()) return sink;
    return make_null_video_sink();
  }

  // Prerolls the pipeline; the failure's code when it cannot.
  std::optional<RenderFailure> preroll(GstElement* audio_sink) {
    // An early preroll that is ready returns success at once; one still under way is waited for
    // here. Errors it posted before are still on the bus, because nothing has read it yet.
    GstBusPtr bus(gst_element_get_bus(pipeline.get()));
    const GstStateChangeReturn ret = gst_element_set_state(pipeline.get(), GST_STATE_PAUSED);
    live = ret == GST_STATE_CHANGE_NO_PREROLL;
    if (ret == GST_STATE_CHANGE_SUCCESS || ret == GST_STATE_CHANGE_NO_PREROLL) return {};
    // After a failure the loop is entered too, to fetch the cause from the bus. The deadline is
    // fixed, so messages that decide nothing do not prolong the wait.
    const GstClockTime deadline = gst_util_get_timestamp() + kPrerollTimeout;
    for (;;) {
      const GstClockTime now = gst_util_get_timestamp();
      if (now >= deadline) return RenderFailure{VFW_E_TIMEOUT, false};
      GstMessagePtr msg(gst_bus_timed_pop_filtered(
          bus.get(), deadline - now,
          GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR | GST_MESSAGE_EOS)));
      if (!msg) {
        if (ret == GST_STATE_CHANGE_FAILURE) return RenderFailure{VFW_E_CANNOT_RENDER, false};
        return RenderFailure{VFW_E_TIMEOUT, false};
      }
      switch (GST_MESSAGE_TYPE(msg.get())) {
        case GST_MESSAGE_ASYNC_DONE:
          // Only the pipeline's own message means that the whole of it has prerolled.
          if (GST_MESSAGE_SRC(msg.get()) == GST_OBJECT(pipeline.get())) return {};
          break;
        case GST_MESSAGE_EOS:
          // An empty stream: nothing to preroll, nothing to show.
          return RenderFailure{VFW_E_UNSUPPORTED_STREAM, false};
        case GST_MESSAGE_ERROR: {
          const GstErrorInfo error = ParseErrorMessage(msg.get());
          // The error may come from an element inside the audio sink when that is a bin, so
          // ancestors are checked as well.
          const bool from_audio =
              audio_sink &&
              (GST_MESSAGE_SRC(msg.get()) == GST_OBJECT(audio_sink) ||
               gst_object_has_as_ancestor(GST_MESSAGE_SRC(msg.get()), GST_OBJECT(audio_sink)));
          qInfo("dshow: cannot render %s: %s (%s)", qPrintable(file_name), error.Text(),
                error.Details());
          return RenderFailure{hresult_from_gerror(error.error.get()), from_audio};
        }
        default:
          break;
      }
    }
  }

  void read_stream_info() {
    g_object_get(pipeline.get(), "n-video", &n_video, "n-audio", &n_audio, "n-text", &n_text,
                 nullptr);
    length_tail = program_stream_tail();
    // Parsers of streams without a length header (plain MP3) estimate it
    // from the data buffered after preroll.
    const GstClockTime deadline = gst_util_get_timestamp() + kDurationTimeout;
    for (query_duration(); duration <= 0 && gst_util_get_timestamp() < deadline; query_duration())
      g_usleep(10'000);
    GstQueryPtr query(gst_query_new_seeking(GST_FORMAT_TIME));
    gboolean seekable_flag = FALSE;
    if (gst_element_query(pipeline.get(), query.get()))
      gst_query_parse_seeking(query.get(), nullptr, &seekable_flag, nullptr, nullptr);
    seekable = seekable_flag;
  }

  // One frame of the video when the file is an MPEG program stream, else 0.
  gint64 program_stream_tail() const {
    if (n_video == 0 || !HasElementOf(GST_BIN(pipeline.get()), "mpegpsdemux")) return 0;
    GstPad* raw = nullptr;
    g_signal_emit_by_name(pipeline.get(), "get-video-pad", 0, &raw);
    GstPadPtr pad(raw);
    GstCapsPtr caps(pad ? gst_pad_get_current_caps(pad.get()) : nullptr);
    int num = 0, den = 0;
    if (!caps ||
        !gst_structure_get_fraction(gst_caps_get_structure(caps.get(), 0), "framerate", &num,
                                    &den) ||
        num <= 0 || den <= 0)
      return 0;
    return gst_util_uint64_scale_int(GST_SECOND, den, num);
  }

  void query_duration() const {
    gint64 ns = 0;
    if (duration_absurd) return;
    if (pipeline && gst_element_query_duration(pipeline.get(), GST_FORMAT_TIME, &ns) && ns > 0) {
      ns += length_tail;
      duration = to_units(ns);
      if (absurd_duration(ns)) {
        qWarning("dshow: %s claims %lld s; its duration is unknown", qPrintable(file_name),
                 static_cast<long long>(ns / GST_SECOND));
        duration_absurd = true;
        duration = 0;
      }
    }
  }

  // A damaged stream header stretches every frame: far too few bytes for
  // the time, and frames that last longer than a second.
  bool absurd_duration(gint64 ns) const {
    // A 5,000,000-byte file claiming 36,000 s has about 139 bytes per second, below the limit of
    // 1000, so its frame rate is looked at. At 1/30 a frame lasts 30 s and the duration is
    // rejected; at 25/1 it is kept. When no usable frame rate is known, the low byte rate alone
    // decides.
    if (n_video == 0 || is_uri(file_name) || capture_pipeline) return false;
    const qint64 bytes = QFileInfo(file_name).size();
    const double seconds = double(ns) / GST_SECOND;
    if (bytes <= 0 || seconds <= 0 || bytes / seconds >= kMinVideoBytesPerSecond) return false;
    GstPad* raw = nullptr;
    // The signal returns a new reference, which `pad` releases.
    g_signal_emit_by_name(pipeline.get(), "get-video-pad", 0, &raw);
    GstPadPtr pad(raw);
    if (!pad) return true;
    GstCapsPtr caps(gst_pad_get_current_caps(pad.get()));
    int num = 0, den = 0;
    if (!caps ||
        !gst_structure_get_fraction(gst_caps_get_structure(caps.get(), 0), "framerate", &num,
                                    &den) ||
        num <= 0 || den <= 0)
      return true;
    return num < den;
  }

  // Takes the pipeline to the state and returns once it is there (bounded),
  // so a later request cannot be overtaken by this one still pending. A
  // change that lost to an older one still completing is asked for again.
  bool change_state(GstState target) {
    const GstClockTime deadline = gst_util_get_timestamp() + kStateTimeout;
    for (;;) {
      if (gst_element_set_state(pipeline.get(), target) == GST_STATE_CHANGE_FAILURE) return false;
      const GstClockTime now = gst_util_get_timestamp();
      GstState current = GST_STATE_VOID_PENDING, pending = GST_STATE_VOID_PENDING;
      // The wait is limited to what is left of the deadline, or 0 once it has passed.
      const GstStateChangeReturn ret = gst_element_get_state(pipeline.get(), &current, &pending,
                                                             now < deadline ? deadline - now : 0);
      if (ret == GST_STATE_CHANGE_FAILURE) return false;
      if (current == target && ret != GST_STATE_CHANGE_ASYNC) return true;
      // True here means accepted rather than reached; callers record the new state either way.
      if (gst_util_get_timestamp() >= deadline) return true;  // still on its way there
    }
  }

  void watch_sink_flow() { flow = std::make_shared<SinkFlow>(pipeline.get()); }

  // Every sink of a stream the file has rendered since the run began.
  bool sinks_left_preroll() const {
    return flow && (n_video == 0 || flow->rendered_since(true)) &&
           (n_audio == 0 || flow->rendered_since(false));
  }

  // Pauses a rendered file. A sink still on its way out of its preroll wait
  // when the pause comes keeps rendering by the clock while the pipeline
  // reads paused; a flushing seek to where it stands prerolls every sink
  // afresh, so the file holds. The seek is made at once where a sink has
  // rendered nothing since the run began, and otherwise as soon as a sink
  // is seen rendering while paused.
  bool pause_file() {
    if (!change_state(GST_STATE_PAUSED)) return false;
    const bool holdable = ran && !at_end && seekable && mode != gmDVD;
    if (holdable && !sinks_left_preroll()) seek(q->CurrentPosition());
    ran = false;
    if (holdable) watch_hold();
    return true;
  }

  void watch_hold() {
    if (!flow) return;
    flow->reset();
    held_at = q->CurrentPosition();
    hold_checks = 0;
    hold_timer->start();
  }

  void check_hold() {
    if (!pipeline || !flow || state == GraphState::Running || ran) return hold_timer->stop();
    if (flow->any_rendered_since()) {
      qDebug("dshow: a sink renders on while paused; it is held again");
      hold_timer->stop();
      seek(held_at);
    } else if (++hold_checks >= kHoldChecks) {
      hold_timer->stop();
    }
  }

  bool seek(int64_t position_units) {
    if (!pipeline) return false;
    const gint64 ns = std::max<gint64>(0, to_ns(position_units));
    // A flushing seek prerolls the sinks afresh: nothing left to watch.
    if (hold_timer) hold_timer->stop();
    const bool ok = gst_element_seek(pipeline.get(), rate, GST_FORMAT_TIME,
                                     GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                     GST_SEEK_TYPE_SET, ns, GST_SEEK_TYPE_SET, -1);
    if (ok) {
      last_position = to_units(ns);
      at_end = false;
      gst_element_get_state(pipeline.get(), nullptr, nullptr, kSeekTimeout);
      // Sinks that prerolled at the new position count afresh.
      if (flow) flow->reset();
    }
    return ok;
  }

  static gboolean on_bus_message(GstBus*, GstMessage* msg, gpointer data) {
    static_cast<Impl*>(data)->handle_message(msg);
    return G_SOURCE_CONTINUE;
  }

  // Runs on the GUI thread (the default GLib main context). The player's
  // handlers run from a queued call, so they may rebuild the graph freely.
  void handle_message(GstMessage* msg) {
    const quint64 gen = generation;
    switch (GST_MESSAGE_TYPE(msg)) {
      case GST_MESSAGE_EOS:
        at_end = true;
        QMetaObject::invokeMethod(
            q,
            [this, gen] {
              if (gen != generation) return;
              if (TGraphObserver* o = GraphObserver(); o && o->GraphComplete()) return;
              if (q->OnGraphComplete) q->OnGraphComplete();
            },
            Qt::QueuedConnection);
        break;
      case GST_MESSAGE_ERROR: {
        const GstErrorInfo error = ParseErrorMessage(msg);
        HRESULT code = hresult_from_gerror(error.error.get());
        qWarning("dshow: error while playing %s: %s (%s)",
                 capture_pipeline ? "the capture graph" : qPrintable(file_name), error.Text(),
                 error.Details());
        if (mode == gmDVD) {
          // The disc's source stops at data it cannot read, and the stream
          // error after it follows from that: one report, of the disc.
          if (reported_generation == generation) break;
          reported_generation = generation;
          if (code != VFW_E_CANNOT_RENDER) code = HR_FILE_CORRUPT;
        }
        if (rec_target.isEmpty() || rec_failed) {
          post_error(code);
          break;
        }
        // A recording that fails ends here and leaves no file behind, but
        // for a full disk, where what was written is kept.
        rec_failed = true;
        rec_disk_full = code == HR_DISK_FULL;
        QMetaObject::invokeMethod(
            q,
            [this, gen, code] {
              if (gen != generation || !capture_pipeline) return;
              drop_capture_pipeline();
              if (q->OnRecordingEnded)
                q->OnRecordingEnded(code);
              else if (q->OnError)
                q->OnError(error_message(code), code);
            },
            Qt::QueuedConnection);
        break;
      }
      case GST_MESSAGE_DURATION_CHANGED:
        query_duration();
        break;
      default:
        break;
    }
  }
};

TFilterGraph::TFilterGraph(QObject* parent) : QObject(parent), d(std::make_unique<Impl>()) {
  d->q = this;
  d->watchdog = new QTimer(this);
  d->watchdog->setInterval(kWatchIntervalMs);
  connect(d->watchdog, &QTimer::timeout, this, [this] { d->watch(); });
  d->hold_timer = new QTimer(this);
  d->hold_timer->setInterval(kHoldCheckMs);
  connect(d->hold_timer, &QTimer::timeout, this, [this] { d->check_hold(); });
  d->resume_timer = new QTimer(this);
  d->resume_timer->setInterval(kResumeCheckMs);
  connect(d->resume_timer, &QTimer::timeout, this, [this] { d->check_resume(); });
}

void TFilterGraph::FailNextActivation() { fail_next_activation = true; }
void TFilterGraph::FreezePosition(bool frozen) { position_frozen = frozen; }

TFilterGraph::~TFilterGraph() {
  // Components hear GraphCleared while they are still attached. Their graph pointers are then
  // cleared, so those that outlive the graph do not call back into it.
  d->release();
  for (TGraphComponent* c : d->components) c->graph_ = nullptr;
  d->components.clear();
}

TGraphMode TFilterGraph::Mode() const { return d->mode; }
void TFilterGraph::SetMode(TGraphMode mode) {
  d->mode = mode;
  // Leaving capture mode drops a live pipeline and the builder; a playing file is not touched.
  d->sync_builder();
}

bool TFilterGraph::Active() const { return d->active; }

void TFilterGraph::SetActive(bool active) {
  // Thrown before anything changes. Deactivating does not use up the flag.
  if (active && fail_next_activation.exchange(false)) throw EDirectShowError(E_FAIL);
  if (!active) d->release();
  d->active = active;
  d->sync_builder();
}

void TFilterGraph::ClearGraph() { d->release(); }

ICaptureGraphBuilder2* TFilterGraph::CaptureGraphBuilder() const { return d->builder.get(); }

QString TFilterGraph::FileName() const { return d->file_name; }

GstElement* TFilterGraph::Pipeline() const {
  // A capture pipeline is not handed out; callers get null as if there were none.
  return d->capture_pipeline ? nullptr : d->pipeline.get();
}

void TFilterGraph::RenderFile(const QString& path) {
  d->active = true;
  d->release();
  d->sync_builder();

  if (!is_uri(path)) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
      const bool dir_missing = !info.absoluteDir().exists();
      throw EDirectShowError(dir_missing ? HR_PATH_NOT_FOUND : HR_FILE_NOT_FOUND);
    }
    if (info.isDir()) throw EDirectShowError(VFW_E_CANNOT_RENDER);
    if (!info.isReadable()) throw EDirectShowError(HR_ACCESS_DENIED);
  }
  const QString uri = uri_for(path);
  if (uri.isEmpty()) throw EDirectShowError(VFW_E_NOT_FOUND);

  bool null_audio = null_audio_requested();
  for (;;) {
    GstElement* audio_sink = nullptr;
    if (auto early = take_early_preroll(path, null_audio, VideoRenderer())) {
      audio_sink = early->audio_sink;
      d->pipeline = std::move(early->pipeline);
      g_object_set(d->pipeline.get(), "volume", VolumeToGain(d->volume), nullptr);
      VideoRenderer()->AdoptSink(early->slot, early->video_sink);
    } else {
      audio_sink = make_audio_sink(null_audio);
      d->pipeline = d->build_render_pipeline(uri, audio_sink);
    }
    if (!d->pipeline) throw EDirectShowError(VFW_E_CANNOT_RENDER);
    d->file_name = path;
    if (TVideoRenderer* renderer = VideoRenderer()) renderer->PipelineCreated(d->pipeline.get());
    const std::optional<RenderFailure> failure = d->preroll(audio_sink);
    if (!failure) break;
    d->release();
    // No usable sound output: play on without sound.
    if (failure->from_audio_sink && !null_audio) {
      null_audio = true;
      continue;
    }
    throw EDirectShowError(failure->code);
  }

  d->read_stream_info();
  if (d->n_video + d->n_audio == 0) {
    d->release();
    throw EDirectShowError(VFW_E_UNSUPPORTED_STREAM);
  }
  d->watch_sink_flow();
  d->file_name = path;
  d->state = GraphState::Paused;
  GstBusPtr bus(gst_element_get_bus(d->pipeline.get()));
  d->bus_watch = gst_bus_add_watch(bus.get(), &Impl::on_bus_message, d.get());
}

bool TFilterGraph::Play() {
  for (TGraphComponent* c : std::vector<TGraphComponent*>(d->components)) c->GraphRunning();
  if (d->runs_capture()) {
    const GstElement* paused = d->state == GraphState::Paused ? d->pipeline.get() : nullptr;
    if (!d->set_capture_state(GST_STATE_PLAYING)) return false;
    d->state = GraphState::Running;
    if (paused && paused == d->pipeline.get()) d->start_resume();
    return true;
  }
  if (!d->pipeline) return false;
  if (d->flow) d->flow->reset();
  d->ran = true;
  if (!d->change_state(GST_STATE_PLAYING)) return false;
  d->state = GraphState::Running;
  d->start_watch();
  return true;
}

// Runs `change` while the capture pipeline is down in READY, then brings it back to playing or
// paused. With no capture pipeline, a stopped one or one that refuses READY, `change` simply runs.
// The result is that of `change`; a failed restart is only logged.
HRESULT TFilterGraph::RestartCapture(const std::function<HRESULT()>& change) {
  if (!d->capture_pipeline || !d->pipeline || d->state == GraphState::Stopped) return change();
  GstElement* pipeline = d->pipeline.get();
  if (gst_element_set_state(pipeline, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) return change();
  gst_element_get_state(pipeline, nullptr, nullptr, GST_CLOCK_TIME_NONE);
  const HRESULT hr = change();
  const GstState back = d->state == GraphState::Running ? GST_STATE_PLAYING : GST_STATE_PAUSED;
  if (gst_element_set_state(pipeline, back) == GST_STATE_CHANGE_FAILURE)
    qWarning("dshow: the capture pipeline does not start again after a device change");
  return hr;
}

bool TFilterGraph::Pause() {
  if (d->runs_capture()) {
    if (!d->set_capture_state(GST_STATE_PAUSED)) return false;
    d->state = GraphState::Paused;
    return true;
  }
  if (!d->pipeline) return false;
  if (!d->pause_file()) return false;
  d->state = GraphState::Paused;
  return true;
}

bool TFilterGraph::Stop() {
  // A file being written gets end-of-stream first; TV only shows.
  if (d->capture_pipeline && !d->rec_target.isEmpty()) {
    d->drop_capture_pipeline();
    return true;
  }
  if (d->capture_pipeline) {
    if (gst_element_set_state(d->pipeline.get(), GST_STATE_READY) == GST_STATE_CHANGE_FAILURE)
      return false;
    d->state = GraphState::Stopped;
    return true;
  }
  if (!d->pipeline) {
    d->state = GraphState::Stopped;
    return d->active;
  }
  if (!d->pause_file()) return false;
  d->state = GraphState::Stopped;
  return true;
}

GraphState TFilterGraph::State() const { return d->state; }

// A paused recording does not count.
bool TFilterGraph::Recording() const {
  return d->capture_pipeline && d->pipeline && !d->rec_target.isEmpty() &&
         d->state == GraphState::Running;
}

uint64_t TFilterGraph::RecordedBuffers() const {
  // The counter goes when the recording is settled, so this is 0 afterwards.
  return d->rec_buffers ? d->rec_buffers->load() : 0;
}

bool TFilterGraph::RecordingSaved() const { return d->rec_saved; }

int TFilterGraph::Volume() const { return d->volume; }

void TFilterGraph::SetVolume(int volume) {
  // Kept without a pipeline too; the next one starts at this volume.
  d->volume = std::clamp(volume, 0, 10000);
  if (d->capture_pipeline)
    set_capture_volume(d->pipeline.get(), VolumeToGain(d->volume));
  else if (d->pipeline)
    g_object_set(d->pipeline.get(), "volume", VolumeToGain(d->volume), nullptr);
}

// The rate the sinks play at, as the platform reads it back from the graph.
double TFilterGraph::Rate() const {
  if (!d->pipeline || d->capture_pipeline) return d->rate;
  GstQueryPtr query(gst_query_new_segment(GST_FORMAT_TIME));
  gdouble rate = 0;
  if (gst_element_query(d->pipeline.get(), query.get()))
    gst_query_parse_segment(query.get(), &rate, nullptr, nullptr, nullptr);
  return rate > 0 ? rate : d->rate;
}

bool TFilterGraph::SetRate(double rate) {
  // Written as a negation so that NaN is refused along with zero and negative rates.
  if (!(rate > 0.0) || !std::isfinite(rate)) return false;
  if (!d->pipeline || d->capture_pipeline) return false;
  const double old = d->rate;
  // Set before the seek, which reads it, and put back if the seek fails.
  d->rate = rate;
  if (rate == old) return true;
  if (!d->seek(CurrentPosition())) {
    d->rate = old;
    return false;
  }
  return true;
}

int64_t TFilterGraph::Duration() const {
  if (d->capture_pipeline) return 0;
  // Asks again as long as the duration is unknown.
  if (d->duration <= 0) d->query_duration();
  return d->duration;
}

int64_t TFilterGraph::StopPosition() const { return Duration(); }

int64_t TFilterGraph::CurrentPosition() const {
  if (d->capture_pipeline) return 0;
  gint64 ns = 0;
  if (position_frozen) return d->last_position;
  if (d->pipeline && gst_element_query_position(d->pipeline.get(), GST_FORMAT_TIME, &ns) &&
      ns >= 0) {
    d->last_position = to_units(ns);
    // The sinks' clock can run a little past the last frame at the end.
    if (d->duration > 0) d->last_position = std::min(d->last_position, d->duration);
  }
  return d->last_position;
}

bool TFilterGraph::SetCurrentPosition(int64_t position) {
  if (d->capture_pipeline || !d->seek(position)) return false;
  // The watchdog stops itself at the end of the file, so a seek back into it must start it again.
  if (d->state == GraphState::Running) d->start_watch();
  return true;
}

bool TFilterGraph::CanSeek() const { return d->pipeline && !d->capture_pipeline && d->seekable; }

int TFilterGraph::VideoStreamCount() const { return d->n_video; }
int TFilterGraph::AudioStreamCount() const { return d->n_audio; }
int TFilterGraph::StreamCount() const { return d->n_video + d->n_audio + d->n_text; }

const std::vector<TGraphComponent*>& TFilterGraph::Components() const { return d->components; }

TVideoRenderer* TFilterGraph::VideoRenderer() const {
  // Searched from the back, so the renderer attached last wins.
  for (auto it = d->components.rbegin(); it != d->components.rend(); ++it)
    if (auto* renderer = dynamic_cast<TVideoRenderer*>(*it)) return renderer;
  return nullptr;
}

void TFilterGraph::attach(TGraphComponent* component) {
  // Removed first, so a component is not listed twice; attaching it again moves it to the end.
  detach(component);
  d->components.push_back(component);
}

void TFilterGraph::detach(TGraphComponent* component) {
  // Erased before the pipeline is dropped, so a component in its destructor is not among those
  // told about it.
  std::erase(d->components, component);
  // A running capture pipeline through it stops; the other streams stay.
  if (d->builder && d->builder->ComponentDetached(component) && d->capture_pipeline)
    d->drop_capture_pipeline();
}

}  // namespace dshow
