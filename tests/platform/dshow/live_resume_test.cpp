#include "platform/dshow/live_resume.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/dshow/gst_util.h"
#include "support/media.h"

using dshow::GstElementPtr;
using dshow::GstPadPtr;
using dshow::LiveResume;
using testsupport::WaitUntil;

namespace {

GstPadProbeReturn count_buffer(GstPad*, GstPadProbeInfo*, gpointer data) {
  ++*static_cast<std::atomic<int>*>(data);
  return GST_PAD_PROBE_OK;
}

struct Counted {
  GstPadPtr pad;
  std::atomic<int> buffers{0};
  void watch(GstElement* pipeline, const char* name) {
    GstElementPtr src = dshow::ChildByName(pipeline, name);
    pad.reset(gst_element_get_static_pad(src.get(), "src"));
    gst_pad_add_probe(pad.get(), GST_PAD_PROBE_TYPE_BUFFER, count_buffer, &buffers, nullptr);
  }
  bool flows() {
    const int seen = buffers;
    return WaitUntil([&] { return buffers > seen + 2; }, 10'000);
  }
};

}  // namespace

// A live source whose thread paused its task after the pipeline played
// again sends nothing more until it is started again; a source that sends
// is left alone.
TEST(LiveResume, StalledSourceIsStartedAgainOnceAndOneThatSendsIsLeftAlone) {
  GstElementPtr pipeline(gst_parse_launch(
      "videotestsrc name=video is-live=true ! video/x-raw,width=64,height=48 ! fakesink "
      "audiotestsrc name=audio is-live=true ! fakesink",
      nullptr));
  ASSERT_TRUE(pipeline);
  Counted video, audio;
  video.watch(pipeline.get(), "video");
  audio.watch(pipeline.get(), "audio");
  ASSERT_NE(gst_element_set_state(pipeline.get(), GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
  ASSERT_TRUE(video.flows());

  // The stall: playing, with the video's streaming task paused.
  ASSERT_TRUE(gst_pad_pause_task(video.pad.get()));
  {
    LiveResume resume(pipeline.get());
    const int stalled_at = video.buffers;
    EXPECT_TRUE(audio.flows());
    EXPECT_EQ(video.buffers, stalled_at);

    resume.Check();
    EXPECT_EQ(resume.Restarted(), 1);
    EXPECT_TRUE(video.flows());
    EXPECT_FALSE(resume.Check());  // everything has sent since
    EXPECT_EQ(resume.Restarted(), 1);
  }
  EXPECT_TRUE(video.flows());  // the watch's probes went with it
  gst_element_set_state(pipeline.get(), GST_STATE_NULL);
}
