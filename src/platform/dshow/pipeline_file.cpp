#include "platform/dshow/pipeline_file.h"

#include <gst/audio/gstaudiodecoder.h>
#include <gst/video/gstvideodecoder.h>

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "platform/backends.h"
#include "platform/dshow/stream_retiming.h"

namespace dshow {

bool null_audio_requested() { return platform::IsTest(platform::Slot::AudioOutput); }

GstElement* make_audio_sink(bool null_audio) {
  GstElement* sink = nullptr;
  if (!null_audio) sink = gst_element_factory_make("autoaudiosink", "audio-sink");
  // Also reached when autoaudiosink cannot be created, so the result is null only if fakesink
  // fails too.
  if (!sink) {
    sink = gst_element_factory_make("fakesink", "audio-sink");
    // With sync on, the sink waits for each buffer's time on the clock; without it, sound would be
    // consumed as fast as it is decoded.
    if (sink) g_object_set(sink, "sync", TRUE, nullptr);
  }
  return sink;
}

GstElement* make_null_video_sink() {
  GstElement* sink = gst_element_factory_make("fakesink", "video-sink");
  if (sink) g_object_set(sink, "sync", TRUE, nullptr);
  return sink;
}

bool is_uri(const QString& path_or_uri) {
  const int colon = path_or_uri.indexOf(QLatin1String("://"));
  if (colon < 2) return false;  // also keeps "c://" style drive letters out
  return gst_uri_is_valid(path_or_uri.toUtf8().constData());
}

QString uri_for(const QString& path_or_uri) {
  if (is_uri(path_or_uri)) return path_or_uri;
  const QString absolute = QFileInfo(path_or_uri).absoluteFilePath();
  GError* raw = nullptr;
  GCharPtr uri(gst_filename_to_uri(QFile::encodeName(absolute).constData(), &raw));
  GErrorPtr error(raw);
  if (!uri) return {};
  return QString::fromUtf8(uri.get());
}

// 1280x720 at 25 is 2.2 times the one-thread rate and gets 3 threads; 1920x1080 at 30 is exactly 6
// times and gets 6, or 4 on a machine with 4 cores.
int DecoderThreadsFor(int width, int height, double frames_per_second, int cpus) {
  constexpr double kOneThread = 720.0 * 576.0 * 25.0;  // PAL standard definition
  if (width <= 0 || height <= 0) return std::max(1, cpus);
  const double rate = frames_per_second > 0 ? frames_per_second : 25.0;
  const double threads = std::ceil(double(width) * double(height) * rate / kOneThread);
  // The inner max keeps the upper bound from falling below 1, which std::clamp requires.
  return int(std::clamp(threads, 1.0, double(std::max(1, cpus))));
}

namespace {

// The thread count is read when the decoder opens its codec for new caps,
// so it is set from the caps on their way in.
GstPadProbeReturn on_decoder_caps(GstPad*, GstPadProbeInfo* info, gpointer decoder) {
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  // The probe sees every downstream event; each path returns OK, so the event still reaches the
  // decoder.
  if (GST_EVENT_TYPE(event) != GST_EVENT_CAPS) return GST_PAD_PROBE_OK;
  GstCaps* caps = nullptr;
  gst_event_parse_caps(event, &caps);
  const GstStructure* s = caps && gst_caps_get_size(caps) ? gst_caps_get_structure(caps, 0) : nullptr;
  int width = 0, height = 0, fps_n = 0, fps_d = 1;
  if (!s || !gst_structure_get_int(s, "width", &width) ||
      !gst_structure_get_int(s, "height", &height))
    return GST_PAD_PROBE_OK;  // the decoder's own choice
  // A missing rate or a zero denominator becomes 0, which DecoderThreadsFor reads as 25.
  if (!gst_structure_get_fraction(s, "framerate", &fps_n, &fps_d) || fps_d == 0) fps_n = 0;
  const int threads =
      DecoderThreadsFor(width, height, fps_n ? double(fps_n) / fps_d : 0.0,
                        int(g_get_num_processors()));
  g_object_set(decoder, "max-threads", threads, nullptr);
  return GST_PAD_PROBE_OK;
}

void size_decoder_threads(GstElement* decoder) {
  GstPadPtr pad(gst_element_get_static_pad(decoder, "sink"));
  if (!pad) return;
  gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, on_decoder_caps,
                    decoder, nullptr);
}

// Decoders play on through damaged frames, as other players do, instead of
// giving up after a few; AVI streams with stretched headers are retimed.
void on_element_added(GstBin*, GstBin*, GstElement* element, gpointer) {
  GstElementFactory* factory = gst_element_get_factory(element);
  if (factory && g_strcmp0(GST_OBJECT_NAME(factory), "avidemux") == 0)
    RetimeStretchedStreams(element);
  // The property is looked up first because g_object_set warns about a name the element lacks.
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), "max-errors") &&
      (GST_IS_VIDEO_DECODER(element) || GST_IS_AUDIO_DECODER(element)))
    g_object_set(element, "max-errors", -1, nullptr);
  if (GST_IS_VIDEO_DECODER(element) &&
      g_object_class_find_property(G_OBJECT_GET_CLASS(element), "max-threads"))
    size_decoder_threads(element);
}

}  // namespace

GstElementPtr make_file_pipeline(const QString& uri, GstElement* video_sink, GstElement* audio_sink,
                                 double volume) {
  GstElementPtr bin = adopt_floating(gst_element_factory_make("playbin", "graph"));
  // Ownership of the sinks passes in even on failure, so they are released here.
  if (!bin) {
    drop_floating(video_sink);
    drop_floating(audio_sink);
    return {};
  }
  g_object_set(bin.get(), "uri", uri.toUtf8().constData(), "volume", volume, nullptr);
  if (video_sink) g_object_set(bin.get(), "video-sink", video_sink, nullptr);
  if (audio_sink) g_object_set(bin.get(), "audio-sink", audio_sink, nullptr);
  // Connected before the pipeline is handed out, since playbin creates its demuxer and decoders
  // only when its state is raised.
  g_signal_connect(bin.get(), "deep-element-added", G_CALLBACK(on_element_added), nullptr);
  return bin;
}

}  // namespace dshow
