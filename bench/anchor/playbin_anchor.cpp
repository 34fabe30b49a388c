// The playback benchmark's bare anchor: playbin with a given video sink and
// sound to a synchronised fakesink, and nothing else in the process (no
// widget toolkit). It writes "first_frame_ms <n>" (from process start, as
// the player times itself) when the first picture reaches the video sink,
// and prints nothing per buffer. Exit status 0 at the end of the stream.
//
//   playbin_anchor <uri> "<video sink bin description>"
#include <gst/gst.h>

#include <atomic>
#include <cstdio>

#include "platform/dshow/process_clock.h"

namespace {

std::atomic<bool> first_seen{false};

GstPadProbeReturn on_buffer(GstPad*, GstPadProbeInfo*, gpointer) {
  if (!first_seen.exchange(true)) {
    std::printf("first_frame_ms %lld\n", dshow::MsSinceProcessStart());
    std::fflush(stdout);
  }
  return GST_PAD_PROBE_REMOVE;
}

// The last element of the bin: the one that shows the picture.
GstElement* shown_by(GstElement* bin) {
  GstElement* last = nullptr;
  GstIterator* it = gst_bin_iterate_sinks(GST_BIN(bin));
  GValue item = G_VALUE_INIT;
  if (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
    last = GST_ELEMENT(g_value_dup_object(&item));
    g_value_unset(&item);
  }
  gst_iterator_free(it);
  return last;
}

}  // namespace

int main(int argc, char** argv) {
  gst_init(&argc, &argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: playbin_anchor <uri> <video sink description>\n");
    return 2;
  }
  GError* error = nullptr;
  GstElement* video = gst_parse_bin_from_description(argv[2], TRUE, &error);
  GstElement* audio = gst_element_factory_make("fakesink", nullptr);
  GstElement* playbin = gst_element_factory_make("playbin", nullptr);
  if (!video || !audio || !playbin) {
    std::fprintf(stderr, "playbin_anchor: %s\n", error ? error->message : "missing elements");
    return 2;
  }
  g_object_set(audio, "sync", TRUE, nullptr);
  if (GstElement* sink = shown_by(video)) {
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    if (pad) {
      gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &on_buffer, nullptr, nullptr);
      gst_object_unref(pad);
    }
    gst_object_unref(sink);
  }
  g_object_set(playbin, "uri", argv[1], "video-sink", video, "audio-sink", audio, nullptr);
  gst_element_set_state(playbin, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(playbin);
  GstMessage* msg = gst_bus_timed_pop_filtered(
      bus, GST_CLOCK_TIME_NONE, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  const bool ok = msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS;
  if (msg && !ok) {
    GError* err = nullptr;
    gst_message_parse_error(msg, &err, nullptr);
    std::fprintf(stderr, "playbin_anchor: %s\n", err ? err->message : "error");
    if (err) g_error_free(err);
  }
  if (msg) gst_message_unref(msg);
  gst_element_set_state(playbin, GST_STATE_NULL);
  gst_object_unref(bus);
  gst_object_unref(playbin);
  return ok ? 0 : 1;
}
