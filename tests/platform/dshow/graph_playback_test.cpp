// Playing real files through the graph: preroll, picture, end of stream,
// seeking, transport states and rate.
#include <gst/gst.h>
#include <gst/video/gstvideodecoder.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <cmath>

#include "platform/dshow/filtergraph.h"
#include "platform/dshow/pipeline_file.h"
#include "platform/dshow/videowindow.h"
#include "support/media.h"
#include "support/picture.h"

using namespace dshow;
using testsupport::kDecodedTolerance;
using testsupport::NearColour;
using testsupport::WaitUntil;

namespace {

// Builds a graph from a generated three-second clip, drives it, and checks the picture, position,
// rate, state and end-of-file callback it reports. RenderFile leaves the graph paused, so a test
// can inspect the picture or seek before calling Play. Two tests need no file and check tables of
// decoder thread counts and volume values. The last test sends the video through a GStreamer
// element defined here, which delays the change to playing so that Pause arrives while Play is
// still under way.
constexpr int64_t kSecond = 10'000'000;  // 100-ns units

class GraphPlayback : public testing::Test {
 protected:
  // An empty path means the clip could not be made. The fatal assertion in SetUp keeps the test
  // body from running without a file.
  void SetUp() override {
    clip = testsupport::TempClip("bars.avi", 3.0, true, true);
    ASSERT_FALSE(clip.isEmpty());
  }
  QString clip;
};

TEST_F(GraphPlayback, PlaysToTheEndWithPictureAndCompletesOnTheGuiThread) {
  TFilterGraph graph;
  TDSVideoWindowEx2 window;
  window.resize(320, 240);
  window.show();
  // The renderer has to be attached before RenderFile, because a change of renderer takes effect
  // only when the graph is next built.
  window.SetFilterGraph(&graph);

  int completions = 0;
  bool on_gui_thread = false;
  graph.OnGraphComplete = [&] {
    ++completions;
    on_gui_thread = QThread::currentThread() == QCoreApplication::instance()->thread();
  };

  graph.RenderFile(clip);
  EXPECT_TRUE(graph.Active());
  EXPECT_EQ(graph.State(), GraphState::Paused);
  EXPECT_EQ(graph.VideoStreamCount(), 1);
  EXPECT_EQ(graph.AudioStreamCount(), 1);
  EXPECT_NEAR(double(graph.Duration()), 3.0 * kSecond, 0.2 * kSecond);
  EXPECT_TRUE(graph.CanSeek());

  // The prerolled picture is there before playing: SMPTE bars, white
  // on the left, red in the sixth band.
  ASSERT_TRUE(WaitUntil([&] { return !window.CurrentFrame().isNull(); }, 5000));
  const QImage first = window.CurrentFrame();
  EXPECT_EQ(first.size(), QSize(320, 240));
  EXPECT_TRUE(NearColour(first.pixel(10, 40), qRgb(235, 235, 235), kDecodedTolerance))
      << std::hex << first.pixel(10, 40);
  // The picture has seven equal bands, so the centre of the sixth lies at 11/14 of the width: 320
  // * 11 / 14 = 251, inside the band from about 229 to 274.
  EXPECT_TRUE(NearColour(first.pixel(320 * 11 / 14, 40), qRgb(235, 0, 0), kDecodedTolerance))
      << std::hex << first.pixel(320 * 11 / 14, 40);

  ASSERT_TRUE(graph.Play());
  EXPECT_EQ(graph.State(), GraphState::Running);
  ASSERT_TRUE(WaitUntil([&] { return completions > 0; }, 15000));
  EXPECT_TRUE(on_gui_thread);
  // The end must be reported exactly once; a second report would make a player advance twice.
  EXPECT_EQ(completions, 1);
  EXPECT_GT(window.FramesReceived(), 30);  // 75 frames in the clip
  EXPECT_GT(window.FramesPainted(), 1);
  EXPECT_GT(graph.CurrentPosition(), 2 * kSecond);
}

// The expected counts fit one thread per 720 x 576 x 25 = 10,368,000 pixels a second, rounded up.
// 1280x720 at 25 gives 23,040,000, about 2.2 times that, so 3 threads. The core count caps the
// result: 3840x2160 at 60 would need 48 but gets 8. An unknown size takes all cores, and zero
// cores still gives one thread.
TEST(DecoderThreads, GrowWithThePixelRateUpToTheMachinesCores) {
  struct Case {
    int width, height;
    double fps;
    int cpus, threads;
  } cases[] = {
      {640, 360, 25, 16, 1},    {720, 576, 25, 16, 1},  {720, 576, 0, 16, 1},
      {720, 480, 29.97, 16, 1}, {1280, 720, 25, 16, 3}, {1920, 1080, 25, 16, 5},
      {1920, 1080, 60, 16, 12}, {3840, 2160, 60, 8, 8}, {1920, 1080, 25, 1, 1},
      {0, 0, 25, 6, 6},         {1920, 1080, 25, 0, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DecoderThreadsFor(c.width, c.height, c.fps, c.cpus), c.threads)
        << c.width << "x" << c.height << "@" << c.fps << " on " << c.cpus;
}

// A small picture is decoded on one thread, set from the stream's own caps.
TEST_F(GraphPlayback, ASmallPictureIsDecodedOnOneThread) {
  TFilterGraph graph;
  graph.RenderFile(clip);
  ASSERT_TRUE(graph.Active());
  // Starting at -1 keeps a pipeline with no matching decoder from passing as single-threaded.
  int decoders = 0, threads = -1;
  GstIterator* it = gst_bin_iterate_recurse(GST_BIN(graph.Pipeline()));
  GValue item = G_VALUE_INIT;
  while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
    auto* element = GST_ELEMENT(g_value_get_object(&item));
    // Not every video decoder has this property, and reading a missing one only logs a warning, so
    // its presence is checked first.
    if (GST_IS_VIDEO_DECODER(element) &&
        g_object_class_find_property(G_OBJECT_GET_CLASS(element), "max-threads")) {
      ++decoders;
      g_object_get(element, "max-threads", &threads, nullptr);
    }
    // The iterator stores a reference to the element in the value. Resetting drops it and leaves
    // the value ready for the next item.
    g_value_reset(&item);
  }
  g_value_unset(&item);
  gst_iterator_free(it);
  EXPECT_EQ(decoders, 1);
  EXPECT_EQ(threads, 1);
}

TEST_F(GraphPlayback, SeekingPauseAndStopKeepThePositionAndTheRate) {
  TFilterGraph graph;  // no renderer: video goes to a null sink
  graph.RenderFile(clip);

  ASSERT_TRUE(graph.SetCurrentPosition(kSecond * 3 / 2));
  EXPECT_NEAR(double(graph.CurrentPosition()), 1.5 * kSecond, 0.1 * kSecond);

  ASSERT_TRUE(graph.Play());
  // The rate is changed while running, and the position check after the pause shows that this does
  // not send playback back before the 1.5 s seek point.
  ASSERT_TRUE(graph.SetRate(2.0));
  EXPECT_DOUBLE_EQ(graph.Rate(), 2.0);

  ASSERT_TRUE(graph.Pause());
  EXPECT_EQ(graph.State(), GraphState::Paused);
  const int64_t paused_at = graph.CurrentPosition();
  EXPECT_GE(paused_at, kSecond * 3 / 2);

  ASSERT_TRUE(graph.Stop());
  EXPECT_EQ(graph.State(), GraphState::Stopped);
  EXPECT_NEAR(double(graph.CurrentPosition()), double(paused_at), 0.05 * kSecond);
  EXPECT_DOUBLE_EQ(graph.Rate(), 2.0);

  // A GStreamer seek carries a rate of its own, so a position change that did not pass the current
  // one along would drop back to normal speed.
  ASSERT_TRUE(graph.SetCurrentPosition(kSecond / 2));
  EXPECT_NEAR(double(graph.CurrentPosition()), 0.5 * kSecond, 0.1 * kSecond);
  EXPECT_DOUBLE_EQ(graph.Rate(), 2.0);

  // Rates the platform refuses leave the rate alone.
  EXPECT_FALSE(graph.SetRate(0.0));
  EXPECT_FALSE(graph.SetRate(-1.0));
  EXPECT_DOUBLE_EQ(graph.Rate(), 2.0);

  bool complete = false;
  graph.OnGraphComplete = [&] { complete = true; };
  ASSERT_TRUE(graph.Play());
  EXPECT_DOUBLE_EQ(graph.Rate(), 2.0);
  EXPECT_TRUE(WaitUntil([&] { return complete; }, 15000));

  // A new file starts at the normal rate.
  graph.RenderFile(clip);
  EXPECT_DOUBLE_EQ(graph.Rate(), 1.0);
  EXPECT_EQ(graph.CurrentPosition(), 0);
}

TEST_F(GraphPlayback, ClearAndReleaseDropTheFileAndItsEvents) {
  TFilterGraph graph;
  int completions = 0;
  graph.OnGraphComplete = [&] { ++completions; };
  graph.RenderFile(clip);
  // Only a tenth of a second is left to play, so without ClearGraph the end would arrive well
  // within the 500 ms wait below.
  ASSERT_TRUE(graph.SetCurrentPosition(graph.Duration() - kSecond / 10));
  ASSERT_TRUE(graph.Play());
  graph.ClearGraph();
  // Clearing empties the graph but does not deactivate it: it stays active with no streams, and
  // Play then fails instead of starting nothing.
  EXPECT_TRUE(graph.Active());
  EXPECT_EQ(graph.StreamCount(), 0);
  EXPECT_EQ(graph.Duration(), 0);
  EXPECT_FALSE(graph.Play());
  EXPECT_FALSE(graph.CanSeek());

  graph.SetActive(false);
  EXPECT_FALSE(graph.Active());
  graph.SetActive(true);
  EXPECT_TRUE(graph.Active());
  EXPECT_EQ(graph.State(), GraphState::Stopped);

  // The cleared file never reports its end.
  WaitUntil([] { return false; }, 500);
  EXPECT_EQ(completions, 0);
}

// Each step of the slider is a hundredth of a decibel below full volume, and the gain is 10^(dB /
// 20). Position 5000 gives (5000 - 10000) / 100 = -50 dB, and 10^-2.5 = 0.0031623. Positions
// outside 0 to 10000 are clamped.
TEST(GraphVolume, SliderPositionsMapToDecibelsAndGain) {
  struct Case {
    int position;
    double decibels;
    double gain;
  };
  constexpr Case cases[] = {
      {10000, 0.0, 1.0},  {5000, -50.0, 0.0031623}, {9000, -10.0, 0.3162278},
      {8000, -20.0, 0.1}, {1, -99.99, 1.00115e-5},  {0, -100.0, 0.0},
      {-5, -100.0, 0.0},  {20000, 0.0, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    EXPECT_NEAR(VolumeToDecibels(c.position), c.decibels, 1e-9);
    // The tolerance scales with the gain, since a fixed one would be too loose for values near
    // 0.00001. The tiny constant covers the cases whose gain is zero.
    EXPECT_NEAR(VolumeToGain(c.position), c.gain, c.gain * 1e-4 + 1e-12);
  }
  EXPECT_EQ(VolumeToGain(0), 0.0);  // silence, not merely -100 dB

  TFilterGraph graph;
  graph.SetVolume(20000);
  EXPECT_EQ(graph.Volume(), 10000);
  graph.SetVolume(-1);
  EXPECT_EQ(graph.Volume(), 0);
}

}  // namespace

// A pass-through element whose change to playing completes late, as on a
// busy machine: it answers "async" and commits from another thread.
struct SlowStart {
  // GObject casts between the instance and its base type by address, so the parent has to be the
  // first member.
  GstElement parent;
  GstPad* sink;
  GstPad* src;
};
struct SlowStartClass {
  GstElementClass parent_class;
};
// Generates slow_start_get_type and slow_start_parent_class, and ties in slow_start_class_init and
// slow_start_init by name, so renaming either breaks the build.
G_DEFINE_TYPE(SlowStart, slow_start, GST_TYPE_ELEMENT)

constexpr gulong kSlowStartMs = 400;

// Pushing hands over the buffer. Returning the downstream result lets upstream see a flush, an
// error or the end of the stream.
GstFlowReturn slow_start_chain(GstPad*, GstObject* parent, GstBuffer* buffer) {
  return gst_pad_push(reinterpret_cast<SlowStart*>(parent)->src, buffer);
}

// The base class handles the transition first. Only a successful change from paused to playing is
// then turned into an asynchronous one; other transitions keep the base result.
GstStateChangeReturn slow_start_change_state(GstElement* element, GstStateChange transition) {
  const GstStateChangeReturn ret =
      GST_ELEMENT_CLASS(slow_start_parent_class)->change_state(element, transition);
  if (transition != GST_STATE_CHANGE_PAUSED_TO_PLAYING || ret == GST_STATE_CHANGE_FAILURE)
    return ret;
  // Tells the parent bin that this element is still changing state; the async-done message from
  // the thread ends that wait.
  gst_element_post_message(element, gst_message_new_async_start(GST_OBJECT(element)));
  // This reference belongs to the thread, which may outlive the pipeline's own use of the element,
  // and is released at its end.
  gst_object_ref(element);
  g_thread_unref(g_thread_new(
      "slow-start",
      [](gpointer data) -> gpointer {
        auto* e = static_cast<GstElement*>(data);
        g_usleep(kSlowStartMs * 1000);
        // GStreamer requires the state lock while the pending state is committed, so no other
        // state change can run in between.
        GST_STATE_LOCK(e);
        gst_element_continue_state(e, GST_STATE_CHANGE_SUCCESS);
        GST_STATE_UNLOCK(e);
        gst_element_post_message(e, gst_message_new_async_done(GST_OBJECT(e), GST_CLOCK_TIME_NONE));
        gst_object_unref(e);
        return nullptr;
      },
      element));
  return GST_STATE_CHANGE_ASYNC;
}

void slow_start_class_init(SlowStartClass* klass) {
  auto* element_class = GST_ELEMENT_CLASS(klass);
  static GstStaticPadTemplate sink_template =
      GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
  static GstStaticPadTemplate src_template =
      GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);
  gst_element_class_add_static_pad_template(element_class, &sink_template);
  gst_element_class_add_static_pad_template(element_class, &src_template);
  gst_element_class_set_static_metadata(element_class, "Slow start", "Filter", "test", "test");
  element_class->change_state = slow_start_change_state;
}

// The proxy flags forward caps and scheduling queries to the opposite pad, so the neighbours
// negotiate as if directly linked. Allocation queries only travel downstream, so only the sink pad
// forwards them.
void slow_start_init(SlowStart* self) {
  auto* klass = GST_ELEMENT_GET_CLASS(self);
  self->sink = gst_pad_new_from_template(gst_element_class_get_pad_template(klass, "sink"), "sink");
  self->src = gst_pad_new_from_template(gst_element_class_get_pad_template(klass, "src"), "src");
  gst_pad_set_chain_function(self->sink, slow_start_chain);
  GST_PAD_SET_PROXY_CAPS(self->sink);
  GST_PAD_SET_PROXY_ALLOCATION(self->sink);
  GST_PAD_SET_PROXY_SCHEDULING(self->sink);
  GST_PAD_SET_PROXY_CAPS(self->src);
  GST_PAD_SET_PROXY_SCHEDULING(self->src);
  gst_element_add_pad(GST_ELEMENT(self), self->sink);
  gst_element_add_pad(GST_ELEMENT(self), self->src);
}

class SlowStartRenderer : public TVideoRenderer {
 protected:
  GstElement* CreateFilterChain() override {
    return GST_ELEMENT(g_object_new(slow_start_get_type(), nullptr));
  }
};

// A pause asked for right after Play is not overtaken by the change to
// playing still under way: the graph ends paused and the picture holds.
TEST_F(GraphPlayback, PauseRightAfterPlayHoldsWhenPlayingStartsLate) {
  TFilterGraph graph;
  SlowStartRenderer window;
  window.SetFilterGraph(&graph);
  graph.RenderFile(clip);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(graph.Play());
    ASSERT_TRUE(graph.Pause());
    // 800 ms is twice the element's delay, so the late change has had its chance to take effect
    // before the position is sampled. A graph still running would then move about 5,000,000 units
    // in the next 500 ms.
    WaitUntil([] { return false; }, 2 * kSlowStartMs);
    const int64_t held = graph.CurrentPosition();
    WaitUntil([] { return false; }, 500);
    EXPECT_EQ(graph.CurrentPosition(), held);
    EXPECT_EQ(graph.State(), GraphState::Paused);
  }
}
