/*
 * Encodes live input or a media file to ASF and hands the one resulting byte stream to network
 * viewers and a copy on disk. Joining a graph picks the profile, lists the sinks and opens the
 * server; then CreateBin serves live input, while GraphRunning plays a file in a pipeline of its
 * own. Both build their chains in make_encoders, which ends in an appsink whose callback writes to
 * a shared Output on the streaming thread. Output borrows the server, so finish_copy must detach
 * it before the server is freed. finish_copy also gives the finished copy its real name.
 */
#include "platform/dshow/asfwriter.h"

#include <gst/app/gstappsink.h>
#include <gst/pbutils/pbutils.h>
#include <gst/video/video.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QUrl>
#include <cstdio>

#include "platform/backends.h"
#include "platform/dshow/gst_util.h"
#include "platform/net/wm_stream_server.h"

namespace dshow {
namespace {

constexpr const char* kMuxName = "asf-writer-mux";
constexpr guint64 kEncoderQueueNs = 3 * GST_SECOND;

// Gives null when the plugin is not installed. A new element has a floating reference, which a bin
// takes over when the element is added; until then a failing caller must drop it.
GstElement* make(const char* factory, const char* name = nullptr) {
  return gst_element_factory_make(factory, name);
}

// Takes over the caller's reference to the caps. The filter holds its own, so the unref is right
// whether or not the filter could be made.
GstElement* caps_filter(GstCaps* caps) {
  GstElement* filter = make("capsfilter");
  if (filter) g_object_set(filter, "caps", caps, nullptr);
  gst_caps_unref(caps);
  return filter;
}

// Zero switches off the limits on buffers and bytes, leaving three seconds of encoded data as the
// bound. The multiplexer waits for data on each of its inputs, so the stream that is ahead needs
// room to wait for the other.
GstElement* encoder_queue() {
  GstElement* q = make("queue");
  if (q)
    g_object_set(q, "max-size-buffers", 0u, "max-size-bytes", 0u, "max-size-time", kEncoderQueueNs,
                 nullptr);
  return q;
}

// A live input never waits for the encoder: frames beyond the queue are
// dropped. A file is decoded at its own pace instead.
GstElement* input_queue(bool paced) {
  GstElement* q = make("queue");
  // Leak mode 2 discards the oldest waiting buffer, so a slow encoder goes on with recent input.
  // The queue's default limits on bytes and time still apply beside the 50 buffers.
  if (q && !paced) g_object_set(q, "leaky", 2, "max-size-buffers", 50u, nullptr);
  return q;
}

// With sync on, identity holds each buffer until its time on the clock. Without it a file would be
// sent as fast as it can be decoded; live input already arrives in real time.
GstElement* pace(bool paced) {
  GstElement* e = make("identity");
  if (e) g_object_set(e, "sync", gboolean(paced), nullptr);
  return e;
}

// The multiplexer orders its inputs by their raw timestamps, while a video
// encoder moves its output segment far ahead (room for negative decoding
// times): every input reaches it in running time, in a segment from 0.
GstPadProbeReturn to_running_time(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
  // Each probed pad has a segment of its own, so audio and video stamps are converted
  // independently.
  auto* segment = static_cast<GstSegment*>(data);
  if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) != GST_EVENT_SEGMENT) return GST_PAD_PROBE_OK;
    const GstSegment* given = nullptr;
    gst_event_parse_segment(event, &given);
    // The parsed segment points into the event, so it must be copied before the event is released.
    // The probe then owns the event's place and fills it with a segment starting at 0.
    gst_segment_copy_into(given, segment);
    GstSegment zero;
    gst_segment_init(&zero, GST_FORMAT_TIME);
    gst_event_unref(event);
    GST_PAD_PROBE_INFO_DATA(info) = gst_event_new_segment(&zero);
    return GST_PAD_PROBE_OK;
  }
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  if (!buffer || segment->format != GST_FORMAT_TIME) return GST_PAD_PROBE_OK;
  // This may return a different buffer and give up the old one, so the result has to be stored
  // back in the probe info below.
  buffer = gst_buffer_make_writable(buffer);
  // With a segment starting at 3600 s and base 0, a stamp of 3602 s becomes 2 s. A stamp outside
  // the segment becomes GST_CLOCK_TIME_NONE.
  if (GST_BUFFER_PTS_IS_VALID(buffer))
    GST_BUFFER_PTS(buffer) =
        gst_segment_to_running_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
  if (GST_BUFFER_DTS_IS_VALID(buffer))
    GST_BUFFER_DTS(buffer) =
        gst_segment_to_running_time(segment, GST_FORMAT_TIME, GST_BUFFER_DTS(buffer));
  GST_PAD_PROBE_INFO_DATA(info) = buffer;
  (void)pad;
  return GST_PAD_PROBE_OK;
}

// The probe sits on the element's output and owns the segment, which is freed with it. Until a
// segment event arrives the fresh segment starts at 0 and leaves stamps as they are.
void feed_in_running_time(GstElement* element) {
  GstPadPtr pad(gst_element_get_static_pad(element, "src"));
  auto* segment = gst_segment_new();
  gst_segment_init(segment, GST_FORMAT_TIME);
  gst_pad_add_probe(
      pad.get(), GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
      to_running_time, segment, [](gpointer p) { gst_segment_free(static_cast<GstSegment*>(p)); });
}

// Holds the encoder's output to its bit rate. The encoder's own rate control
// cannot go below its coarsest quantiser, which on a hard picture (snow) is
// many times the rate asked for: a picture is encoded only while the output
// is within its budget (what went unspent is kept for at most a second), and
// a key frame is asked for once the last one is a key interval old, so that
// a viewer who joins finds one as often as the encoder's own interval gives.
struct RateHold {
  // Input and output probes may run on different threads. The lock is not recursive, but take has
  // returned before the picture enters the encoder, so output made during that same push can lock
  // it again.
  QMutex lock;
  double bits_per_ns = 0;
  GstClockTime interval = GST_SECOND;  // between key frames
  GstClockTime first = GST_CLOCK_TIME_NONE, last_taken = GST_CLOCK_TIME_NONE,
               last_key = GST_CLOCK_TIME_NONE;
  double spent = 0;  // bits out of the encoder so far
  bool key_asked = false;

  // Whether the picture at `pts` is encoded, and whether it must be a key frame.
  std::pair<bool, bool> take(GstClockTime pts) {
    QMutexLocker hold(&lock);
    // Budget time runs from the earliest stamp seen, which also keeps the unsigned subtraction
    // below from wrapping.
    if (first == GST_CLOCK_TIME_NONE || pts < first) first = pts;
    const double earned = bits_per_ns * double(pts - first);
    const double kept = bits_per_ns * double(GST_SECOND);
    // At 500,000 bit/s, 4 s earn 2,000,000 bits. If 1,200,000 were spent, the figure is raised to
    // 1,500,000, so one second's worth remains for a burst. If 2,100,000 were spent, pictures are
    // refused until 4.2 s.
    if (spent < earned - kept) spent = earned - kept;
    if (spent > earned) return {false, false};
    last_taken = pts;
    // No key frame is asked for before the first one has come out, nor again while a request is
    // open. Testing pts > last_key first keeps the unsigned difference from wrapping.
    const bool key = !key_asked && last_key != GST_CLOCK_TIME_NONE && pts > last_key &&
                     pts - last_key >= interval;
    if (key) key_asked = true;
    return {true, key};
  }
  // The encoder's output for the picture taken last.
  void encoded(gsize bytes, bool key) {
    QMutexLocker hold(&lock);
    // A picture of 10,000 bytes costs 80,000 bits, which takes 0.16 s to earn at 500,000 bit/s.
    spent += 8.0 * double(bytes);
    if (key) {
      last_key = last_taken;
      key_asked = false;
    }
  }
};

// Ties a RateHold to the encoder by two probes: the one on its input decides through take, the one
// on its output reports through encoded. The frame rate must not be 0, as it divides here; 25
// frames at 25 fps give an interval of one second.
void hold_rate(GstElement* encoder, int bitrate, int key_interval_frames, int fps) {
  auto* state = new RateHold;
  state->bits_per_ns = bitrate / 1e9;
  state->interval = gst_util_uint64_scale(GST_SECOND, guint64(key_interval_frames), guint64(fps));
  GstPadPtr in(gst_element_get_static_pad(encoder, "sink"));
  GstPadPtr out(gst_element_get_static_pad(encoder, "src"));
  gst_pad_add_probe(
      in.get(), GST_PAD_PROBE_TYPE_BUFFER,
      [](GstPad* pad, GstPadProbeInfo* info, gpointer data) {
        GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        if (!buffer || !GST_BUFFER_PTS_IS_VALID(buffer)) return GST_PAD_PROBE_OK;
        const auto [encode, key] = static_cast<RateHold*>(data)->take(GST_BUFFER_PTS(buffer));
        // Pictures are dropped before encoding, because dropping encoded ones would leave later
        // pictures referring to data the viewer lacks.
        if (!encode) return GST_PAD_PROBE_DROP;
        // The event enters the encoder's own input ahead of this buffer, so it applies to this
        // picture.
        if (key)
          gst_pad_send_event(pad, gst_video_event_new_downstream_force_key_unit(
                                      GST_CLOCK_TIME_NONE, GST_CLOCK_TIME_NONE,
                                      GST_CLOCK_TIME_NONE, FALSE, 0));
        return GST_PAD_PROBE_OK;
      },
      state, [](gpointer p) { delete static_cast<RateHold*>(p); });
  // The second probe borrows the state; the first one frees it, hence no destroy function here.
  gst_pad_add_probe(
      out.get(), GST_PAD_PROBE_TYPE_BUFFER,
      [](GstPad*, GstPadProbeInfo* info, gpointer data) {
        if (GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info))
          static_cast<RateHold*>(data)->encoded(
              gst_buffer_get_size(buffer),
              !GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT));
        return GST_PAD_PROBE_OK;
      },
      state, nullptr);
}

// Exposes the input of a chain's first element as a named pad of the bin, so that a source outside
// the bin can be linked to it. Gives false when the pad cannot be made or added.
bool ghost(GstBin* bin, GstElement* first, const char* name) {
  GstPadPtr target(gst_element_get_static_pad(first, "sink"));
  GstPad* pad = gst_ghost_pad_new(name, target.get());
  return pad && gst_element_add_pad(GST_ELEMENT(bin), pad);
}

// "c:\test.asf" names a drive: the file goes to the home folder.
QString local_path(const QString& name) {
  // "c:\radio\a.asf" becomes radio/a.asf in the home folder. Names without a drive keep their
  // folder and get forward slashes; the size test guards the look at the third character.
  QString path = name;
  if (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/'))
    return QDir::home().filePath(path.mid(3).replace('\\', '/'));
  return path.replace('\\', '/');
}

}  // namespace

// What the streaming thread writes into: the viewers and the copy on disk.
struct TASFWriter::Output {
  // Makes close wait for a write in progress; a sample that arrives later finds both targets null
  // and is discarded.
  QMutex lock;
  // Borrowed from the writer, which must call close before it frees the server.
  net::WMStreamServer* server = nullptr;
  std::FILE* copy = nullptr;

  void write(const QByteArray& bytes) {
    QMutexLocker hold(&lock);
    if (server) server->Feed(bytes);
    if (copy) std::fwrite(bytes.constData(), 1, size_t(bytes.size()), copy);
  }
  // Detaches both; true when the copy was written without error.
  bool close() {
    QMutexLocker hold(&lock);
    server = nullptr;
    bool ok = true;
    if (copy) ok = std::fflush(copy) == 0 && !std::ferror(copy) && std::fclose(copy) == 0;
    copy = nullptr;
    return ok;
  }
};

TASFWriter::TASFWriter() = default;

// The order matters: the pipeline stops and Output lets go of the server before the server is
// freed.
TASFWriter::~TASFWriter() {
  SetFilterGraph(nullptr);
  stop_file_pipeline();
  finish_copy();
  server_.reset();
}

// The name is kept even outside a graph, and GraphChanged looks it up on joining one. Inside a
// graph, an unknown name leaves the current streams in place until then.
void TASFWriter::SetProfile(const QString& name) {
  profile_ = name;
  if (!FilterGraph()) return;
  if (auto profile = SystemProfile(name)) current_ = *profile;
}

// A custom profile counts while the writer is in a graph; outside one it is ignored. Joining a
// graph sets the streams from the profile name again, so this has to be called after joining.
void TASFWriter::ConfigureFilterUsingProfile(const AsfProfile& profile) {
  if (FilterGraph()) current_ = profile;
}

// make_encoders reads the list when it builds, so a sink has to be removed before that. Later
// sinks move down: after removing 0 from file and network, the network sink is 0. The server stays
// open but is given no data.
HRESULT TASFWriter::RemoveSink(int index) {
  if (index < 0 || index >= SinkCount()) return E_INVALIDARG;
  sinks_.erase(sinks_.begin() + index);
  return S_OK;
}

bool TASFWriter::NetworkSinkOpen() const { return server_ && server_->IsOpen(); }

int TASFWriter::ListeningPort() const { return NetworkSinkOpen() ? server_->Port() : 0; }

QString TASFWriter::FilePath() const { return local_path(file_name_); }

// Runs the same teardown for joining and leaving; with no graph it stops there. finish_copy comes
// before the server is reset because Output still points to it.
void TASFWriter::GraphChanged() {
  stop_file_pipeline();
  file_input_.clear();
  finish_copy();
  if (server_) {
    server_->Close();
    server_.reset();
  }
  sinks_.clear();
  network_error_.clear();
  streaming_ = false;
  if (!FilterGraph()) return;

  // An unknown name gives a profile without streams, which make_encoders later refuses with an
  // error text.
  current_ = SystemProfile(profile_).value_or(AsfProfile{profile_, {}});
  if (!file_name_.isEmpty()) sinks_.push_back(AsfSinkKind::File);
  if (port_ > 0 && max_users_ > 0) {
    // If the port cannot be opened, the reason stays in network_error_ and the server is dropped,
    // while a file sink already listed still works.
    server_ = std::make_unique<net::WMStreamServer>();
    const QHostAddress address =
        platform::ListenAddress(platform::Slot::BroadcastServer, QHostAddress(QHostAddress::Any));
    if (server_->Open(address, quint16(port_), max_users_, &network_error_)) {
      sinks_.push_back(AsfSinkKind::Network);
    } else {
      qWarning("dshow: the broadcast's network sink: %s", qPrintable(network_error_));
      server_.reset();
    }
  }
}

// Ends the current broadcast but, unlike GraphChanged, keeps the server, the sink list and the
// file input.
void TASFWriter::GraphCleared() {
  stop_file_pipeline();
  finish_copy();
  if (server_) server_->EndStream();
  streaming_ = false;
}

// Can be called repeatedly: without an Output it returns at once. Closing comes first so that no
// thread writes during the rename. An empty or failed copy is deleted, and a file already under
// the target name is then left as it was.
void TASFWriter::finish_copy() {
  if (!output_) return;
  const bool written = output_->close();
  output_.reset();
  if (copy_temp_.isEmpty()) return;
  const QString target = FilePath();
  bool named = false;
  if (written && QFileInfo(copy_temp_).size() > 0)
    named = std::rename(QFile::encodeName(copy_temp_).constData(),
                        QFile::encodeName(target).constData()) == 0;
  if (!named) {
    qWarning("dshow: the broadcast's copy %s was not kept", qPrintable(target));
    QFile::remove(copy_temp_);
  }
  copy_temp_.clear();
}

// Builds one chain for each stream that both the input and the profile have, and joins them in a
// multiplexer that ends in an appsink. video and audio receive the first element of their chain,
// or null, for the caller to connect. On failure the caller must drop the bin, which owns what was
// added to it.
GstElement* TASFWriter::make_encoders(GstBin* bin, bool video_input, bool audio_input, bool paced,
                                      GstElement** video, GstElement** audio, QString* error) {
  *video = *audio = nullptr;
  const AsfStream* v = video_input ? current_.Video() : nullptr;
  const AsfStream* a = audio_input ? current_.Audio() : nullptr;
  if (!v && !a) {
    if (error) *error = "the profile " + current_.name + " has none of the streams rendered";
    return nullptr;
  }
  GstElement* mux = make("asfmux", kMuxName);
  GstElement* sink = make("appsink");
  // Neither element is in the bin yet, so whichever one was made has to be dropped by hand.
  if (!mux || !sink) {
    drop_floating(mux);
    drop_floating(sink);
    if (error) *error = "the ASF multiplexer is not installed";
    return nullptr;
  }
  // A streamable file is written without an index or duration, since earlier bytes have already
  // gone to viewers. The preroll is in milliseconds.
  g_object_set(mux, "streamable", TRUE, "preroll", guint64(1000), nullptr);
  // Pacing is done at the chains' start, so the sink neither waits for the clock nor holds up the
  // state change for a first buffer. Zero means no limit on waiting samples.
  g_object_set(sink, "sync", FALSE, "async", FALSE, "max-buffers", 0u, nullptr);
  gst_bin_add_many(bin, mux, sink, nullptr);
  gst_element_link(mux, sink);

  if (v) {
    GstElement* encoder = make(v->encoder);
    if (!encoder) {
      if (error) *error = QString("the video encoder %1 is not installed").arg(v->encoder);
      return nullptr;
    }
    // A profile without a frame rate gets 25, which also keeps hold_rate from dividing by zero.
    // The same number is the key interval in frames, so key frames are about a second apart.
    const int fps = v->fps > 0 ? v->fps : 25;
    g_object_set(encoder, "bitrate", glong(v->bitrate), "gop-size", gint(fps), nullptr);
    hold_rate(encoder, v->bitrate, fps, fps);
    GstElement* rate = make("videorate");
    // Thins out faster input, for example 50 fps to 25. The caps below name no frame rate, so
    // slower input is not filled up.
    if (rate) g_object_set(rate, "max-rate", gint(fps), nullptr);
    // The queue leads the chain so that scaling and encoding run on its own thread and not on the
    // one delivering the frames.
    GstElement* first = input_queue(paced);
    GstElement* last = encoder_queue();
    const bool linked = AddChain(
        bin,
        {first, pace(paced), make("videoconvert"), make("videoscale"), rate,
         caps_filter(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", "width",
                                         G_TYPE_INT, v->width, "height", G_TYPE_INT, v->height,
                                         "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr)),
         encoder, last});
    if (!linked || !gst_element_link(last, mux)) {
      if (error) *error = "the video encoder cannot be linked";
      return nullptr;
    }
    feed_in_running_time(last);
    *video = first;
  }
  if (a) {
    GstElement* encoder = make(a->encoder);
    if (!encoder) {
      if (error) *error = QString("the audio encoder %1 is not installed").arg(a->encoder);
      return nullptr;
    }
    // Audio relies on the encoder's own rate control and gets no hold_rate, whose dropped buffers
    // would be heard as gaps.
    g_object_set(encoder, "bitrate", glong(a->bitrate), nullptr);
    GstElement* first = input_queue(paced);
    GstElement* last = encoder_queue();
    const bool linked = AddChain(
        bin, {first, pace(paced), make("audioconvert"), make("audioresample"),
              caps_filter(gst_caps_new_simple("audio/x-raw", "rate", G_TYPE_INT, a->rate,
                                              "channels", G_TYPE_INT, a->channels, nullptr)),
              encoder, last});
    if (!linked || !gst_element_link(last, mux)) {
      if (error) *error = "the audio encoder cannot be linked";
      return nullptr;
    }
    feed_in_running_time(last);
    *audio = first;
  }

  // Every sink is fed from the multiplexer's one output.
  output_ = std::make_shared<Output>();
  // A server whose sink was removed from the list gets nothing.
  output_->server = server_ && HasNetworkSink() ? server_.get() : nullptr;
  if (HasFileSink()) {
    const QFileInfo target(FilePath());
    // "test.asf" is first written as ".test.asf.part" in the same folder, so finish_copy can
    // rename it within one file system.
    copy_temp_ = target.dir().filePath("." + target.fileName() + ".part");
    output_->copy = std::fopen(QFile::encodeName(copy_temp_).constData(), "wb");
    if (!output_->copy) {
      qWarning("dshow: cannot write the broadcast's copy %s", qPrintable(copy_temp_));
      // The broadcast goes on without its copy; the empty name tells finish_copy there is nothing
      // to rename or delete.
      copy_temp_.clear();
    }
  }
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = [](GstAppSink* appsink, gpointer data) {
    GstSamplePtr sample(gst_app_sink_pull_sample(appsink));
    GstBuffer* buffer = sample ? gst_sample_get_buffer(sample.get()) : nullptr;
    GstMapInfo map;
    if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
      // QByteArray takes its own copy of the bytes, so the buffer can be unmapped straight after.
      static_cast<std::shared_ptr<Output>*>(data)->get()->write(
          QByteArray(reinterpret_cast<const char*>(map.data), qsizetype(map.size)));
      gst_buffer_unmap(buffer, &map);
    }
    // A failed write to the copy does not stop the stream; the file's error flag is looked at when
    // Output is closed.
    return GST_FLOW_OK;
  };
  // The callback holds its own share of Output, so a late sample still finds it after finish_copy
  // has reset the writer's share.
  gst_app_sink_set_callbacks(
      GST_APP_SINK(sink), &callbacks, new std::shared_ptr<Output>(output_),
      [](gpointer data) { delete static_cast<std::shared_ptr<Output>*>(data); });
  return mux;
}

bool TASFWriter::HasFileSink() const {
  for (AsfSinkKind s : sinks_)
    if (s == AsfSinkKind::File) return true;
  return false;
}

bool TASFWriter::HasNetworkSink() const {
  for (AsfSinkKind s : sinks_)
    if (s == AsfSinkKind::Network) return true;
  return false;
}

// Makes the live, unpaced bin with a pad named "video" or "audio" for each chain built. The
// previous copy is finished first, because make_encoders replaces output_ and may open the same
// temporary name. Each failure path calls finish_copy again to close the new Output and remove its
// empty file.
GstElement* TASFWriter::CreateBin(bool video_input, bool audio_input, QString* error) {
  finish_copy();
  streaming_ = false;
  GstElement* bin = gst_bin_new("asf-writer");
  GstElement *video = nullptr, *audio = nullptr;
  if (!make_encoders(GST_BIN(bin), video_input, audio_input, false, &video, &audio, error)) {
    drop_floating(bin);
    finish_copy();
    return nullptr;
  }
  if ((video && !ghost(GST_BIN(bin), video, "video")) ||
      (audio && !ghost(GST_BIN(bin), audio, "audio"))) {
    drop_floating(bin);
    finish_copy();
    if (error) *error = "the writer's inputs cannot be made";
    return nullptr;
  }
  streaming_ = true;
  return bin;
}

namespace {

// Shared between create_file_bin and on_decoded_pad. A chain's pointer turns null once a decoded
// stream has taken it.
struct FileInputs {
  GstElement* video = nullptr;  // the first element of each chain, in the bin
  GstElement* audio = nullptr;
  GstElement* bin = nullptr;
};

void on_decoded_pad(GstElement*, GstPad* pad, gpointer data) {
  auto* inputs = static_cast<FileInputs*>(data);
  GstCapsPtr caps(gst_pad_get_current_caps(pad));
  // A new pad may not have settled its caps yet; the query then tells what it can produce.
  if (!caps) caps.reset(gst_pad_query_caps(pad, nullptr));
  const gchar* name = caps && gst_caps_get_size(caps.get())
                          ? gst_structure_get_name(gst_caps_get_structure(caps.get(), 0))
                          : "";
  GstElement* target = nullptr;
  // The swap hands out each chain once. With two audio tracks the first goes to the encoder and
  // the second to a fakesink, as does a video stream when the profile has no video.
  if (g_str_has_prefix(name, "video/")) std::swap(target, inputs->video);
  if (g_str_has_prefix(name, "audio/")) std::swap(target, inputs->audio);
  if (!target) {
    GstElement* discard = gst_element_factory_make("fakesink", nullptr);
    g_object_set(discard, "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add(GST_BIN(inputs->bin), discard);
    // The bin is already starting or running, while a new element begins in the NULL state and
    // would not accept data.
    gst_element_sync_state_with_parent(discard);
    target = discard;
  }
  GstPadPtr sink(gst_element_get_static_pad(target, "sink"));
  gst_pad_link(pad, sink.get());
}

// The streams a file holds; both false when it cannot be read.
std::pair<bool, bool> file_streams(const QString& path) {
  GErrorPtr error;
  GError* raw = nullptr;
  // Discovery blocks the calling thread, for at most about five seconds.
  GObjectPtr<GstDiscoverer> discoverer(gst_discoverer_new(5 * GST_SECOND, &raw));
  error.reset(raw);
  if (!discoverer) return {false, false};
  // GLib expects the error pointer to be null before a call; the previous error now belongs to the
  // smart pointer.
  raw = nullptr;
  GObjectPtr<GstDiscovererInfo> info(gst_discoverer_discover_uri(
      discoverer.get(), QUrl::fromLocalFile(path).toEncoded().constData(), &raw));
  error.reset(raw);
  if (!info) return {false, false};
  GList* videos = gst_discoverer_info_get_video_streams(info.get());
  GList* audios = gst_discoverer_info_get_audio_streams(info.get());
  const std::pair<bool, bool> found{videos != nullptr, audios != nullptr};
  gst_discoverer_stream_info_list_free(videos);
  gst_discoverer_stream_info_list_free(audios);
  return found;
}

}  // namespace

GstElement* TASFWriter::create_file_bin(const QString& path, QString* error) {
  // The streams are found before building, because a chain that never receives data would keep the
  // multiplexer waiting.
  const auto [has_video, has_audio] = file_streams(path);
  if (!has_video && !has_audio) {
    if (error) *error = "cannot read " + path;
    return nullptr;
  }
  finish_copy();
  streaming_ = false;
  GstElement* bin = gst_bin_new("asf-writer-file");
  auto* inputs = new FileInputs;
  inputs->bin = bin;
  // The bin owns the struct from here on, so it lasts as long as the decoder's signal can need it
  // and is freed on the failure path too.
  g_object_set_data_full(G_OBJECT(bin), "inputs", inputs,
                         [](gpointer p) { delete static_cast<FileInputs*>(p); });
  GstElement* decoder = make("uridecodebin");
  if (!decoder || !make_encoders(GST_BIN(bin), has_video, has_audio, true, &inputs->video,
                                 &inputs->audio, error)) {
    // The decoder joins the bin only after success, so it needs dropping separately.
    drop_floating(decoder);
    drop_floating(bin);
    finish_copy();
    // make_encoders gives its own reason, so an empty text means the decoder was what failed.
    if (error && error->isEmpty()) *error = "the file decoder is not installed";
    return nullptr;
  }
  g_object_set(decoder, "uri", QUrl::fromLocalFile(path).toEncoded().constData(), nullptr);
  gst_bin_add(GST_BIN(bin), decoder);
  g_signal_connect(decoder, "pad-added", G_CALLBACK(on_decoded_pad), inputs);
  streaming_ = true;
  return bin;
}

// Notes the path without opening it; GraphRunning reads the file. A graph takes one file input,
// and GraphChanged clears it.
HRESULT TASFWriter::AddFileInput(const QString& path) {
  if (!FilterGraph()) return E_INVALIDARG;
  if (!file_input_.isEmpty()) return VFW_E_ALREADY_CONNECTED;
  if (path.isEmpty()) return E_INVALIDARG;
  file_input_ = path;
  return S_OK;
}

// Does nothing without a file input or while its pipeline exists, so a repeated call does not
// restart the file. After the end the pipeline is gone but the path remains, and the next call
// plays the file from the start.
void TASFWriter::GraphRunning() {
  if (file_input_.isEmpty() || file_pipeline_) return;
  QString why;
  GstElement* bin = create_file_bin(file_input_, &why);
  if (!bin) {
    qWarning("dshow: the broadcast writer cannot read %s: %s", qPrintable(file_input_),
             qPrintable(why));
    return;
  }
  file_pipeline_ = adopt_floating(gst_pipeline_new("asf-writer-file"));
  gst_bin_add(GST_BIN(file_pipeline_.get()), bin);
  GstBusPtr bus(gst_element_get_bus(file_pipeline_.get()));
  // The watch holds a bare pointer to this writer, so stop_file_pipeline must remove it before the
  // writer goes away.
  file_bus_watch_ = gst_bus_add_watch(bus.get(), &TASFWriter::on_file_bus, this);
  if (gst_element_set_state(file_pipeline_.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    qWarning("dshow: the broadcast writer cannot play %s", qPrintable(file_input_));
    stop_file_pipeline();
    streaming_ = false;
  }
}

// End of file and error finish the same way, with an error logged first. The watch id is cleared
// beforehand so that stop_file_pipeline does not remove the source now being dispatched.
gboolean TASFWriter::on_file_bus(GstBus*, GstMessage* message, gpointer data) {
  auto* writer = static_cast<TASFWriter*>(data);
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS:
    case GST_MESSAGE_ERROR:
      if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        qWarning("dshow: the broadcast of %s failed: %s", qPrintable(writer->file_input_),
                 error ? error->message : "?");
        if (error) g_error_free(error);
      }
      // The file has been sent: the viewers get the end of the stream.
      writer->file_bus_watch_ = 0;  // this watch ends with the return
      // The pipeline stops first, so the last bytes have reached the copy and the viewers before
      // the copy is closed and the stream is ended.
      writer->stop_file_pipeline();
      writer->finish_copy();
      if (writer->server_) writer->server_->EndStream();
      return G_SOURCE_REMOVE;
    default:
      return G_SOURCE_CONTINUE;
  }
}

// Can be called when nothing is running. The watch goes first so that no message arrives for a
// pipeline being taken down.
void TASFWriter::stop_file_pipeline() {
  if (file_bus_watch_) {
    g_source_remove(file_bus_watch_);
    file_bus_watch_ = 0;
  }
  if (!file_pipeline_) return;
  // Going to NULL stops the streaming threads, which GStreamer requires before the last reference
  // is released.
  gst_element_set_state(file_pipeline_.get(), GST_STATE_NULL);
  file_pipeline_.reset();
}

}  // namespace dshow
