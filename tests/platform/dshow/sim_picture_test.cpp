// The simulated card's live picture follows the tuner, input and standard.
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <cstdlib>
#include <functional>
#include <set>
#include <vector>

#include "platform/dshow/device_sim.h"
#include "support/picture.h"

using namespace dshow;
using dshow::sim::Card;
using dshow::sim::Picture;

namespace {

// These tests check the simulated picture and sound in two ways: by asking the card what it should
// be showing, and by running its sources in GStreamer pipelines and reading what arrives. Tuning,
// routing and the video standard change shared card state, which sources already running have to
// follow. Frames made before a change may still be queued, so colour checks poll instead of
// trusting the next frame. Pipelines have to be stopped before they are released, and an input
// must be given up before another reader can use it. Colours are written as 0xAARRGGBB.
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

class SimPicture : public testing::Test {
 protected:
  void SetUp() override {
    Card().Reset();
    Card().override_lookup = [](long channel) -> std::optional<uint32_t> {
      // Only these three channels are overridden. Channel 5, used for the blue station, falls
      // through to the built-in table.
      switch (channel) {
        case 1:
          return 48'250'000;  // first station
        case 2:
          return 55'250'000;  // second station
        case 3:
          return 100'000'000;  // nothing there
      }
      return std::nullopt;
    };
    card = sim::OpenCard();
  }
  void TearDown() override {
    // Tests that never start a pipeline leave this null. GStreamer requires the NULL state before
    // the last reference goes, and reaching it also ends the streaming threads.
    if (pipeline) {
      gst_element_set_state(pipeline, GST_STATE_NULL);
      gst_object_unref(pipeline);
    }
  }

  Picture tune(long channel) {
    EXPECT_EQ(card->TVTuner()->put_Channel(channel, 1, 1), S_OK);
    // This is computed from the card's settings, so it needs no running pipeline.
    return Card().ExpectedPicture();
  }

  // source ! videoconvert ! RGBx appsink, running.
  GstAppSink* start(const GUID& pin) {
    pipeline = gst_pipeline_new(nullptr);
    GstElement* src = card->CreateVideoSource(pin);
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    EXPECT_TRUE(src && convert && sink);
    GstCaps* caps = gst_caps_from_string("video/x-raw,format=RGBx");
    // Without sync frames are handed over as they arrive, not held for the clock. With room for 2
    // and drop on, a slow test loses the oldest frames and never blocks the source.
    g_object_set(sink, "caps", caps, "sync", FALSE, "max-buffers", 2, "drop", TRUE, nullptr);
    gst_caps_unref(caps);
    // The bin takes over the three elements, so the returned sink is borrowed and lasts only as
    // long as the pipeline.
    gst_bin_add_many(GST_BIN(pipeline), src, convert, sink, nullptr);
    EXPECT_TRUE(gst_element_link_many(src, convert, sink, nullptr));
    // A live source may answer ASYNC or NO_PREROLL here, so only an outright failure counts.
    EXPECT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    return GST_APP_SINK(sink);
  }

  struct Frame {
    int width = 0, height = 0, fps_n = 0, fps_d = 0;
    uint32_t centre = 0;          // 0xFFRRGGBB
    std::vector<uint8_t> pixels;  // RGBx rows
  };

  static std::optional<Frame> pull(GstAppSink* sink) {
    // Waits up to one second; a timeout gives no frame.
    GstSample* sample = gst_app_sink_try_pull_sample(sink, GST_SECOND);
    if (!sample) return std::nullopt;
    Frame f;
    GstStructure* s = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
    gst_structure_get_int(s, "width", &f.width);
    gst_structure_get_int(s, "height", &f.height);
    gst_structure_get_fraction(s, "framerate", &f.fps_n, &f.fps_d);
    GstMapInfo map;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
      // RGBx has 4 bytes a pixel, so rows need no padding: 320 pixels make 1280 bytes. In a
      // 320x240 frame the centre is at 1280 * 120 + 160 * 4 = 154,240.
      const size_t stride = GST_ROUND_UP_4(size_t(f.width) * 4);
      const uint8_t* p = map.data + stride * size_t(f.height / 2) + size_t(f.width / 2) * 4;
      // The fourth byte of RGBx carries no alpha, so full opacity is put in to match the colour
      // constants.
      f.centre = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
      // Copied because the mapped memory is gone after the unmap.
      f.pixels.assign(map.data, map.data + map.size);
      gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return f;
  }

  // Polls frames until the centre shows the colour (bounded).
  static bool shows(GstAppSink* sink, uint32_t colour) {
    // Allows 10 seconds in all. A pull that times out is just another round, not a failure.
    const QDeadlineTimer deadline(10'000);
    while (!deadline.hasExpired()) {
      const auto frame = pull(sink);
      if (frame && testsupport::NearColour(frame->centre, colour, testsupport::kRawTolerance))
        return true;
    }
    return false;
  }

  void set_preview_format(int width, int height) {
    AM_MEDIA_TYPE mt;
    IAMStreamConfig* config = card->StreamConfig(PIN_CATEGORY_PREVIEW);
    // Starts from the card's first capability, so only size and rate differ from a format it
    // offers. 333,333 units of 100 ns is about 30 frames a second.
    config->GetStreamCaps(0, &mt, nullptr);
    mt.videoInfo.bmiHeader.biWidth = width;
    mt.videoInfo.bmiHeader.biHeight = height;
    mt.videoInfo.AvgTimePerFrame = 333'333;
    ASSERT_EQ(config->SetFormat(mt), S_OK);
  }

  std::unique_ptr<CaptureDevice> card;
  GstElement* pipeline = nullptr;
};

}  // namespace

TEST_F(SimPicture, ExpectedPictureFollowsInputTunerAndStandard) {
  EXPECT_EQ(Card().ExpectedPicture(), (Picture{sim::kPatternSnow, 0}));  // not tuned
  EXPECT_EQ(tune(1), (Picture{sim::kPatternSolid, kRed}));
  EXPECT_EQ(tune(2), (Picture{sim::kPatternSolid, kGreen}));
  EXPECT_EQ(tune(3), (Picture{sim::kPatternSnow, 0}));
  EXPECT_EQ(tune(5), (Picture{sim::kPatternSolid, kBlue}));  // built-in 175.25 MHz

  card->Crossbar()->Route(0, sim::kInputComposite);
  EXPECT_EQ(Card().ExpectedPicture().pattern, sim::kPatternSmpte);
  card->Crossbar()->Route(0, sim::kInputSVideo);
  EXPECT_EQ(Card().ExpectedPicture().pattern, sim::kPatternSmpte75);
  card->Crossbar()->Route(0, sim::kInputTunerVideo);
  // The tuner kept channel 5 while the other inputs were routed, so its blue returns without
  // tuning again.
  EXPECT_EQ(Card().ExpectedPictureColour(), kBlue);

  // The radio shows no picture.
  card->TVTuner()->put_Mode(AMTUNER_MODE_FM_RADIO);
  card->TVTuner()->put_Channel(98'000'000, 1, 1);
  EXPECT_EQ(Card().ExpectedPicture().pattern, sim::kPatternSnow);
  // The radio station is still heard although the picture is snow.
  EXPECT_GT(Card().ExpectedToneHz(), 0);
  card->TVTuner()->put_Mode(AMTUNER_MODE_TV);

  // A station sending SECAM only loses its colour under PAL.
  Card().tv_signal = {{48'250'000, 48'250'000, AnalogVideo_SECAM_D | AnalogVideo_SECAM_K}};
  const Picture pal = tune(1);
  EXPECT_EQ(pal.pattern, sim::kPatternSolid);
  // Red has a brightness of 0.299 * 255, about 76 or 0x4C, repeated in all three channels.
  EXPECT_EQ(pal.argb, 0xFF4C4C4Cu);  // red in grey
  card->AnalogVideoDecoder()->put_TVFormat(AnalogVideo_SECAM_K);
  // Changing the decoder's standard is enough; the station is not tuned again.
  EXPECT_EQ(Card().ExpectedPictureColour(), kRed);

  // The tone follows the station and the audio route, also in a live source.
  auto* audio = static_cast<GstElement*>(gst_object_ref_sink(card->CreateAudioSource()));
  ASSERT_NE(audio, nullptr);
  // The look-up returns a reference of its own, which needs its own unref.
  GstElement* tone_src = gst_bin_get_by_name(GST_BIN(audio), "tone");
  ASSERT_NE(tone_src, nullptr);
  auto live_tone = [&] {
    double freq = 0;
    g_object_get(tone_src, "freq", &freq, nullptr);
    return freq;
  };
  const double tone = Card().ExpectedToneHz();
  EXPECT_GT(tone, 0);
  EXPECT_EQ(live_tone(), tone);
  card->Crossbar()->Route(1, sim::kInputLineAudio);
  EXPECT_NE(Card().ExpectedToneHz(), tone);
  // The element was made before the route changed, so the card must have updated its frequency in
  // place.
  EXPECT_EQ(live_tone(), Card().ExpectedToneHz());
  gst_object_unref(tone_src);
  gst_object_unref(audio);
}

TEST_F(SimPicture, LivePictureChangesWithTheTunedStation) {
  // Set before the source is created, because the first frame is expected to have this size
  // already.
  set_preview_format(320, 240);
  tune(1);

  GstAppSink* sink = start(PIN_CATEGORY_PREVIEW);
  const auto first = pull(sink);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->width, 320);
  EXPECT_EQ(first->height, 240);
  EXPECT_EQ(first->fps_n, 30);
  EXPECT_EQ(first->fps_d, 1);
  EXPECT_TRUE(shows(sink, kRed));

  // Tuned while running: the picture follows.
  EXPECT_EQ(tune(2).argb, kGreen);
  EXPECT_TRUE(shows(sink, kGreen));
  // A detour through composite must not leave the source stuck on that picture.
  card->Crossbar()->Route(0, sim::kInputComposite);
  card->Crossbar()->Route(0, sim::kInputTunerVideo);
  EXPECT_EQ(tune(5).argb, kBlue);
  EXPECT_TRUE(shows(sink, kBlue));
}

TEST_F(SimPicture, SourceForAnotherOpeningFollowsTheSameCard) {
  // The player opens the card again for each graph; a source made by one
  // opening follows tunes made through another.
  GstAppSink* sink = start(PIN_CATEGORY_CAPTURE);
  auto other = sim::OpenCard();
  other->TVTuner()->put_Channel(2, 1, 1);
  EXPECT_TRUE(shows(sink, kGreen));
  // Drops the opening that made the source. The stream has to go on and still follow the other
  // opening.
  card.reset();
  other->TVTuner()->put_Channel(1, 1, 1);
  EXPECT_TRUE(shows(sink, kRed));
  // Capture pin default format.
  const auto frame = pull(sink);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 768);
  EXPECT_EQ(frame->height, 576);
}

TEST_F(SimPicture, NoSignalShowsMovingSnow) {
  // Before any tuning, and on a frequency without a station.
  for (long channel : {0L, 3L}) {
    SCOPED_TRACE(channel);
    // 0 stands for the untuned card: the call is skipped, since channel 0 would be refused.
    if (channel) tune(channel);
    ASSERT_EQ(Card().ExpectedPicture().pattern, sim::kPatternSnow);
    set_preview_format(160, 120);
    GstAppSink* sink = start(PIN_CATEGORY_PREVIEW);
    const auto first = pull(sink);
    const auto second = pull(sink);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->pixels, second->pixels);  // it moves
    std::set<uint8_t> levels;
    uint64_t sum = 0;
    // Steps over 4 bytes at a time and so takes the first colour byte of each pixel.
    for (size_t i = 0; i < first->pixels.size(); i += 4) {
      levels.insert(first->pixels[i]);
      sum += first->pixels[i];
    }
    // Snow should use many of the 256 levels. The next line sets a minimum of 64 for their
    // average.
    EXPECT_GT(levels.size(), 100u);                    // not one colour
    EXPECT_GT(sum / (first->pixels.size() / 4), 64u);  // not dark
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    // The pin streams to one reader, so this pipeline must be gone before the second pass starts
    // its own. Clearing the pointer keeps TearDown from releasing it again.
    pipeline = nullptr;
  }
}

TEST_F(SimPicture, QuickChannelChangesWhileThePictureRuns) {
  // Each change reaches the source while it draws its frames.
  GstAppSink* sink = start(PIN_CATEGORY_CAPTURE);
  // Makes sure the source is already drawing before the changes begin.
  ASSERT_TRUE(pull(sink));
  QDeadlineTimer deadline(1500);
  long changes = 0;
  while (!deadline.hasExpired()) {
    // Runs through channels 1, 2 and 3, that is red, green and snow.
    card->TVTuner()->put_Channel(1 + changes % 3, 1, 1);
    if (++changes % 64 == 0) card->Crossbar()->Route(0, sim::kInputComposite + changes % 2);
    // Ends each round on the tuner, so the final check for green depends only on the last tune.
    card->Crossbar()->Route(0, sim::kInputTunerVideo);
  }
  tune(2);
  EXPECT_TRUE(shows(sink, kGreen));
}

namespace {

// A live source into an appsink, playing; owned by the test.
struct Reader {
  GstElement* pipeline = nullptr;
  GstAppSink* sink = nullptr;

  explicit Reader(GstElement* source) {
    pipeline = gst_pipeline_new(nullptr);
    GstElement* appsink = gst_element_factory_make("appsink", nullptr);
    // No caps are set, so the same reader works for picture and sound.
    g_object_set(appsink, "sync", FALSE, "max-buffers", 2, "drop", TRUE, nullptr);
    gst_bin_add_many(GST_BIN(pipeline), source, appsink, nullptr);
    EXPECT_TRUE(gst_element_link(source, appsink));
    sink = GST_APP_SINK(appsink);
    EXPECT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
  }
  ~Reader() { Stop(); }
  void Stop() {
    // Makes a second call harmless, so the destructor can follow an explicit Stop.
    if (!pipeline) return;
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    pipeline = nullptr;
  }
  bool Flows() {
    // The sink belongs to the pipeline, so this may be called only before Stop.
    GstSample* sample = gst_app_sink_try_pull_sample(sink, 2 * GST_SECOND);
    if (sample) gst_sample_unref(sample);
    return sample != nullptr;
  }
  // The error the pipeline posted (bounded wait), or null.
  GError* Error() {
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* msg = gst_bus_timed_pop_filtered(bus, 2 * GST_SECOND, GST_MESSAGE_ERROR);
    gst_object_unref(bus);
    if (!msg) return nullptr;
    GError* error = nullptr;
    gst_message_parse_error(msg, &error, nullptr);
    gst_message_unref(msg);
    // The caller owns the error and frees it with g_error_free.
    return error;
  }
};

}  // namespace

// As a real card or sound input, each input of the simulated devices streams
// to one reader: a second source that starts while the first streams is
// refused as busy and gives nothing; once the first stopped, another streams.
TEST_F(SimPicture, SecondReaderOfAnInputIsRefusedAsBusy) {
  auto microphone = sim::OpenMicrophone();
  // These are functions because each reader needs a new source element, which its pipeline then
  // owns.
  const struct {
    const char* what;
    std::function<GstElement*()> source;
  } inputs[] = {
      {"preview pin", [&] { return card->CreateVideoSource(PIN_CATEGORY_PREVIEW); }},
      {"capture pin", [&] { return card->CreateVideoSource(PIN_CATEGORY_CAPTURE); }},
      {"card sound", [&] { return card->CreateAudioSource(); }},
      {"microphone", [&] { return microphone->CreateAudioSource(); }},
  };
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.what);
    Reader first(input.source());
    // The first reader must be streaming before the second starts, so that it is clear which one
    // holds the input.
    ASSERT_TRUE(first.Flows());
    // The constructor expects the state change itself not to fail, so the refusal has to arrive as
    // an error message on the bus.
    Reader second(input.source());
    GError* error = second.Error();
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(g_error_matches(error, GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_BUSY))
        << error->message;
    g_error_free(error);
    EXPECT_FALSE(second.Flows());
    EXPECT_TRUE(first.Flows());  // the first reader goes on
    first.Stop();
    second.Stop();
    Reader third(input.source());
    EXPECT_TRUE(third.Flows());
  }
  // The card's picture and its sound are separate inputs.
  Reader picture(card->CreateVideoSource(PIN_CATEGORY_PREVIEW));
  Reader sound(card->CreateAudioSource());
  EXPECT_TRUE(picture.Flows());
  EXPECT_TRUE(sound.Flows());
}
