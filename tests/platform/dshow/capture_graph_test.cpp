// The capture graph: the builder of a graph in capture mode, the device
// interfaces it finds, the streams it renders and the live pipeline they
// become, on the simulated TV card.
#include "platform/dshow/capture_graph.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <cstdlib>
#include <memory>

#include "platform/dshow/asfwriter.h"
#include "platform/dshow/device_sim.h"
#include "platform/dshow/filter.h"
#include "platform/dshow/filtergraph.h"
#include "platform/dshow/videowindow.h"
#include "support/folders.h"
#include "support/media.h"
#include "support/picture.h"

using namespace dshow;
using dshow::sim::Card;
using testsupport::NearColour;
using testsupport::WaitUntil;

namespace {

// Colours are written as 0xAARRGGBB with full alpha, the form centre() returns. With the channels
// set up below, channel 1 gives the red picture and channel 2 the green one.
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00;

// Finds the simulated card by its id and not by position, so other devices in the list do no harm.
// Without a match the moniker is a default one, which SetUp checks for with IsNull.
TMoniker card_moniker() {
  const TSysDevEnum devices(QString::fromLatin1(CLSID_VideoInputDeviceCategory));
  for (int i = 0; i < devices.CountFilters(); ++i)
    if (devices.GetMoniker(i).id == QLatin1String(sim::kCardId)) return devices.GetMoniker(i);
  return {};
}

// Samples the middle pixel of the current frame, (160, 120) for a 320x240 one. Alpha is forced to
// FF, so a real pixel can never be 0 and that value is free to mean that there is no frame yet.
uint32_t centre(const TVideoRenderer& window) {
  const QImage frame = window.CurrentFrame();
  if (frame.isNull()) return 0;
  return frame.pixel(frame.width() / 2, frame.height() / 2) | 0xFF000000u;
}

// The window paints frames whose centre has the colour (bounded wait).
bool shows(const TVideoRenderer& window, uint32_t colour) {
  // The colour decides after a retune, because the painted count is already above zero by then.
  // The count matters at the start, where a frame that was received but never drawn must not pass.
  return WaitUntil(
      [&] {
        return window.FramesPainted() > 0 &&
               NearColour(centre(window), colour, testsupport::kRawTolerance);
      },
      10'000);
}

// The first video stream of a file as ffprobe reads it.
struct FileVideo {
  // The frames field holds the number of packets ffprobe read from the stream, without decoding
  // them. All zeros stand for a file that could not be probed.
  int width = 0, height = 0, frames = 0;
};

// Expects one line such as "320,240,57". Empty output splits into a single empty field, so a
// missing tool or an unreadable file ends in the zero result and fails the size checks of the
// caller.
FileVideo probe_video(const QString& file) {
  QProcess p;
  p.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
                      "stream=width,height,nb_read_packets", "-of", "csv=p=0", file});
  p.waitForFinished(20000);
  const QStringList fields = QString::fromUtf8(p.readAllStandardOutput()).trimmed().split(',');
  if (fields.size() != 3) return {};
  return {fields[0].toInt(), fields[1].toInt(), fields[2].toInt()};
}

// Holds one graph, the capture filter on the simulated card and a visible window. SetUp leaves the
// graph in its initial mode and inactive, so a test that needs the builder calls activate() first,
// and only then can builder(), tuner() and the render helpers be used.
class CaptureGraph : public testing::Test {
 protected:
  void SetUp() override {
    // The card is reached through a free function and is shared by the tests of this process, so
    // it is reset before the channel lookup is installed.
    Card().Reset();
    // Channel 1 and 2 are the first two stations.
    Card().override_lookup = [](long channel) -> std::optional<uint32_t> {
      if (channel == 1) return 48'250'000;
      if (channel == 2) return 55'250'000;
      // Any other channel has no entry in this lookup, so the tests tune to 1 and 2 only.
      return std::nullopt;
    };
    const TMoniker moniker = card_moniker();
    ASSERT_FALSE(moniker.IsNull());
    video.SetMoniker(moniker);
    // The name is what makes this filter usable as an intermediate: the checks below refuse one
    // called "Something" in the same place. It has no moniker, so it also serves as a filter
    // without a device.
    deinterlace.SetName(QStringLiteral("Deinterlace"));
    window = std::make_unique<TDSVideoWindowEx2>();
    window->resize(320, 240);
    // Qt sends no paint events to a hidden widget, and many tests wait for FramesPainted to rise.
    window->show();
  }

  // As the player enters TV mode: a fresh graph in capture mode with the
  // capture filter and the renderer.
  ICaptureGraphBuilder2* activate(TVideoRenderer* renderer = nullptr) {
    // The mode is set and the old content dropped while the components join an inactive graph.
    // Activation comes last because the builder exists only once the graph is both active and in
    // capture mode; asked for earlier it would be null. A renderer passed in takes the place of
    // the fixture's window, which then stays out of the graph.
    graph.SetMode(gmCapture);
    graph.ClearGraph();
    graph.SetActive(false);
    video.SetFilterGraph(&graph);
    (renderer ? renderer : window.get())->SetFilterGraph(&graph);
    graph.SetActive(true);
    return graph.CaptureGraphBuilder();
  }

  // Gives access to what the interface does not offer: Graph(), Streams() and IsDeviceOpen(). The
  // cast of a null builder is null, so callers need an active graph in capture mode.
  TCaptureGraphBuilder* builder() const {
    return dynamic_cast<TCaptureGraphBuilder*>(graph.CaptureGraphBuilder());
  }

  // Looks the tuner up anew at each call, so tests can retune without keeping a pointer across a
  // clear. A function with a return value cannot use ASSERT, so a failed lookup is recorded and
  // null is returned.
  IAMTVTuner* tuner() {
    IAMTVTuner* t = nullptr;
    EXPECT_EQ(graph.CaptureGraphBuilder()->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, &video, &t),
              S_OK);
    return t;
  }

  // Preview to the renderer and the capture pin into the file, as the
  // player records with preview on.
  void render_preview_and_recording(TVideoRenderer* renderer, const QString& file) {
    // SetOutputFileName has to come before the second RenderStream, since it supplies the mux that
    // stream ends in. An ASSERT here leaves only this helper, which is why its caller wraps it in
    // ASSERT_NO_FATAL_FAILURE.
    ICaptureGraphBuilder2* b = graph.CaptureGraphBuilder();
    ASSERT_EQ(b->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, &video, nullptr, renderer),
              S_OK);
    TGraphComponent *mux = nullptr, *sink = nullptr;
    ASSERT_EQ(b->SetOutputFileName(&MEDIASUBTYPE_Avi, file, &mux, &sink), S_OK);
    ASSERT_EQ(b->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, &video, nullptr, mux), S_OK);
  }

  // The pin's format at 320x240 through the stream configuration found.
  void set_small_format(const GUID& pin) {
    // Starts from the first format the pin offers and changes only width and height, so the other
    // fields keep values the pin itself gave. Each pin has its own configuration, so the other pin
    // keeps its size. The tests call this before they render the stream.
    IAMStreamConfig* config = nullptr;
    ASSERT_EQ(graph.CaptureGraphBuilder()->FindInterface(&pin, &MEDIATYPE_Video, &video, &config),
              S_OK);
    AM_MEDIA_TYPE mt;
    ASSERT_EQ(config->GetStreamCaps(0, &mt, nullptr), S_OK);
    mt.videoInfo.bmiHeader.biWidth = 320;
    mt.videoInfo.bmiHeader.biHeight = 240;
    ASSERT_EQ(config->SetFormat(mt), S_OK);
  }

  // Members are destroyed in reverse order: the window and the filters go first and the graph they
  // were joined to goes last. Keep the graph declared ahead of them.
  TFilterGraph graph;
  TFilter video{QStringLiteral("VideoFilter")};
  TFilter deinterlace;
  std::unique_ptr<TDSVideoWindowEx2> window;
};

// Walks through mode and activity one change at a time. Either condition alone gives no builder,
// clearing the content does not remove it, and leaving capture mode removes it even though the
// graph stays active.
TEST_F(CaptureGraph, BuilderExistsWhileActiveInCaptureMode) {
  EXPECT_EQ(graph.CaptureGraphBuilder(), nullptr);
  graph.SetMode(gmCapture);
  EXPECT_EQ(graph.CaptureGraphBuilder(), nullptr);  // not active yet
  graph.SetActive(true);
  ASSERT_NE(graph.CaptureGraphBuilder(), nullptr);
  EXPECT_EQ(builder()->Graph(), &graph);
  graph.ClearGraph();
  EXPECT_NE(graph.CaptureGraphBuilder(), nullptr);  // still active in capture mode
  graph.SetActive(false);
  EXPECT_EQ(graph.CaptureGraphBuilder(), nullptr);
  graph.SetActive(true);
  EXPECT_NE(graph.CaptureGraphBuilder(), nullptr);
  graph.SetMode(gmNormal);
  EXPECT_EQ(graph.CaptureGraphBuilder(), nullptr);
  graph.SetMode(gmDVD);
  EXPECT_EQ(graph.CaptureGraphBuilder(), nullptr);
}

// Checks which interface is found from which starting point, that a failed lookup leaves a null
// pointer, and that the device opens on demand and closes with the graph's content.
TEST_F(CaptureGraph, FindInterfaceOnTheCard) {
  ICaptureGraphBuilder2* b = activate();
  ASSERT_NE(b, nullptr);
  TFilter stranger;  // the card, but not in this graph
  stranger.SetMoniker(video.Moniker());
  TFilter unknown;  // a device that is not there
  // This filter does join the graph, so the lookup gets past the membership check and fails on the
  // device itself, with a different code from the stranger's.
  unknown.SetMoniker({QStringLiteral("sim"), QStringLiteral("no-such-card"), QStringLiteral("x")});
  unknown.SetFilterGraph(&graph);
  deinterlace.SetFilterGraph(&graph);

  enum Which { Crossbar, Decoder, Tuner, Config };
  struct Case {
    const char* what;
    // FindInterface is chosen by the type of its out pointer, which a table row cannot hold, so
    // the row names the interface and the lambda below turns that into the typed call.
    Which which;
    const GUID* category;
    const GUID* media_type;
    TFilter* filter;
    HRESULT expected;
  };
  // The lacking table further down takes rows 0, 3, 5 and 8 by index. A row inserted before those
  // shifts them and would test the wrong interface, so new rows belong at the end.
  const Case cases[] = {
      {"crossbar upstream", Crossbar, &LOOK_UPSTREAM_ONLY, nullptr, &video, S_OK},
      {"crossbar anywhere", Crossbar, nullptr, nullptr, &video, S_OK},
      {"crossbar on a pin", Crossbar, &PIN_CATEGORY_PREVIEW, nullptr, &video, E_NOINTERFACE},
      {"tuner upstream", Tuner, &LOOK_UPSTREAM_ONLY, nullptr, &video, S_OK},
      {"tuner downstream", Tuner, &LOOK_DOWNSTREAM_ONLY, nullptr, &video, E_NOINTERFACE},
      {"decoder, preview", Decoder, &PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, &video, S_OK},
      {"decoder, capture", Decoder, &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, &video, S_OK},
      {"decoder upstream", Decoder, &LOOK_UPSTREAM_ONLY, nullptr, &video, E_NOINTERFACE},
      {"config, preview", Config, &PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, &video, S_OK},
      {"config, capture", Config, &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, &video, S_OK},
      {"config, interleaved", Config, &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Interleaved, &video, S_OK},
      {"config, sound", Config, &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, &video, E_NOINTERFACE},
      {"config, no pin", Config, nullptr, &MEDIATYPE_Video, &video, E_NOINTERFACE},
      {"no filter", Crossbar, &LOOK_UPSTREAM_ONLY, nullptr, nullptr, E_INVALIDARG},
      {"filter of no graph", Tuner, &LOOK_UPSTREAM_ONLY, nullptr, &stranger, E_INVALIDARG},
      {"filter without device", Config, &PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, &deinterlace,
       E_INVALIDARG},
      {"device not there", Crossbar, &LOOK_UPSTREAM_ONLY, nullptr, &unknown,
       VFW_E_NO_CAPTURE_HARDWARE},
  };
  // The found pointers are only compared, never called through, so a void pointer is enough to
  // hold them.
  auto find = [&](const Case& c, void** out) -> HRESULT {
    switch (c.which) {
      case Crossbar:
        return b->FindInterface(c.category, c.media_type, c.filter,
                                reinterpret_cast<IAMCrossbar**>(out));
      case Decoder:
        return b->FindInterface(c.category, c.media_type, c.filter,
                                reinterpret_cast<IAMAnalogVideoDecoder**>(out));
      case Tuner:
        return b->FindInterface(c.category, c.media_type, c.filter,
                                reinterpret_cast<IAMTVTuner**>(out));
      case Config:
        return b->FindInterface(c.category, c.media_type, c.filter,
                                reinterpret_cast<IAMStreamConfig**>(out));
    }
    // Reached only by a value outside the enum. No row expects E_FAIL, so it would show up as a
    // failed check.
    return E_FAIL;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    void* out = &graph;  // not null before the call
    EXPECT_EQ(find(c, &out), c.expected);
    // A failed call must also write null. Since out starts as the address of the graph, a call
    // that returned an error without touching it would be caught here.
    EXPECT_EQ(out == nullptr, c.expected != S_OK);
    if (c.expected == S_OK) {
      // The same interface every time in this activation.
      void* again = nullptr;
      find(c, &again);
      EXPECT_EQ(again, out);
    }
  }
  IAMStreamConfig *preview = nullptr, *capture = nullptr;
  b->FindInterface(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, &video, &preview);
  b->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, &video, &capture);
  // Preview and capture pins must not share a configuration object, or setting one pin to 320x240
  // would resize the other as well.
  EXPECT_NE(preview, capture);
  EXPECT_EQ(
      b->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, &video, static_cast<IAMTVTuner**>(nullptr)),
      E_POINTER);

  // A card without one of them.
  const struct {
    sim::Interface lack;
    Case c;
  } lacking[] = {
      {sim::Interface::Crossbar, cases[0]},
      {sim::Interface::AnalogVideoDecoder, cases[5]},
      {sim::Interface::TVTuner, cases[3]},
      {sim::Interface::StreamConfig, cases[8]},
  };
  // Each row repeats a lookup that succeeded above with just that interface taken away, and gives
  // it back at the end so that the next row lacks only its own. The device is already open here,
  // so the lack has to take effect without reopening it.
  for (const auto& l : lacking) {
    SCOPED_TRACE(l.c.what);
    Card().Lack(l.lack);
    void* out = &graph;
    EXPECT_EQ(find(l.c, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    Card().Lack(l.lack, false);
  }
  // Looking things up changes nothing on the card.
  EXPECT_TRUE(Card().calls.empty());

  // Clearing and deactivating close the device.
  EXPECT_TRUE(builder()->IsDeviceOpen(&video));
  graph.ClearGraph();
  EXPECT_FALSE(builder()->IsDeviceOpen(&video));
  IAMCrossbar* crossbar = nullptr;
  // The builder fetched before the clear is still usable and the filter still belongs to the
  // graph; only the device was closed.
  EXPECT_EQ(b->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, &video, &crossbar), S_OK);
  EXPECT_TRUE(builder()->IsDeviceOpen(&video));  // opened again on demand
  graph.SetActive(false);
  EXPECT_EQ(graph.CaptureGraphBuilder(), nullptr);
}

// One way to show live TV. The pin points at a global GUID constant, so copying a case is
// harmless.
struct LiveCase {
  // Also becomes the suffix of the test name, so it must be unique and hold only letters, digits
  // and underscores.
  const char* what;
  bool overlay;
  bool use_deinterlace;
  const GUID* pin;
};

class LivePicture : public CaptureGraph, public testing::WithParamInterface<LiveCase> {};

// Follows one live stream through its whole life: tune, render, play, retune, stop, play, pause,
// play and clear.
TEST_P(LivePicture, ShowsTheTunedStationAndFollowsRetuning) {
  const LiveCase& p = GetParam();
  TVideoWindow vmr;
  vmr.resize(320, 240);
  vmr.show();
  TVideoRenderer* renderer = p.overlay ? static_cast<TVideoRenderer*>(window.get()) : &vmr;
  ICaptureGraphBuilder2* b = activate(renderer);
  ASSERT_NE(b, nullptr);
  set_small_format(*p.pin);
  ASSERT_EQ(tuner()->put_Mode(AMTUNER_MODE_TV), S_OK);
  ASSERT_EQ(tuner()->put_Channel(1, 1, 1), S_OK);
  // Asked of the card first, so that a wrong picture later points at the pipeline and not at the
  // tuning.
  EXPECT_EQ(Card().ExpectedPictureColour(), kRed);

  TFilter* intermediate = nullptr;
  if (p.use_deinterlace) {
    deinterlace.SetFilterGraph(&graph);
    intermediate = &deinterlace;
  }
  ASSERT_EQ(b->RenderStream(p.pin, &MEDIATYPE_Video, &video, intermediate, renderer), S_OK);
  EXPECT_EQ(renderer->FramesPainted(), 0);  // nothing runs before Play
  ASSERT_TRUE(graph.Play());
  EXPECT_EQ(graph.State(), GraphState::Running);
  ASSERT_TRUE(shows(*renderer, kRed));
  EXPECT_EQ(renderer->CurrentFrame().size(), QSize(320, 240));
  EXPECT_EQ(graph.VideoStreamCount(), 1);
  // A live stream has no length and no position: both stay 0 while frames are flowing, and a seek
  // is refused with false.
  EXPECT_EQ(graph.Duration(), 0);
  EXPECT_EQ(graph.CurrentPosition(), 0);
  EXPECT_FALSE(graph.CanSeek());
  EXPECT_FALSE(graph.SetCurrentPosition(10'000'000));

  // Tuned while it runs, through an interface looked up afresh.
  ASSERT_EQ(tuner()->put_Channel(2, 1, 1), S_OK);
  EXPECT_EQ(Card().ExpectedPictureColour(), kGreen);
  EXPECT_TRUE(shows(*renderer, kGreen));

  // Stopped and run again: the same stream comes back.
  EXPECT_TRUE(graph.Stop());
  EXPECT_EQ(graph.State(), GraphState::Stopped);
  // The baseline for the restart: with 40 frames received before, the wait ends at 43. Frames from
  // before the stop cannot satisfy it.
  const int received = renderer->FramesReceived();
  ASSERT_TRUE(graph.Play());
  EXPECT_TRUE(WaitUntil([&] { return renderer->FramesReceived() > received + 2; }, 10'000));
  EXPECT_TRUE(graph.Pause());
  EXPECT_EQ(graph.State(), GraphState::Paused);
  ASSERT_TRUE(graph.Play());
  // The picture was last green, so red here proves that frames made after the pause reach the
  // window.
  ASSERT_EQ(tuner()->put_Channel(1, 1, 1), S_OK);
  EXPECT_TRUE(shows(*renderer, kRed));

  // Cleared: no picture, no device, nothing left to run.
  graph.ClearGraph();
  EXPECT_TRUE(renderer->CurrentFrame().isNull());
  EXPECT_FALSE(builder()->IsDeviceOpen(&video));
  EXPECT_FALSE(graph.Play());
  EXPECT_EQ(graph.VideoStreamCount(), 0);
}

// Not every combination, but between them the three cases use both renderers, both pins, and the
// path with and without deinterlacing.
INSTANTIATE_TEST_SUITE_P(
    Renderers, LivePicture,
    testing::Values(LiveCase{"overlay", true, false, &PIN_CATEGORY_PREVIEW},
                    LiveCase{"vmr_deinterlaced", false, true, &PIN_CATEGORY_PREVIEW},
                    LiveCase{"overlay_capture_pin_deinterlaced", true, true,
                             &PIN_CATEGORY_CAPTURE}),
    [](const testing::TestParamInfo<LiveCase>& info) { return std::string(info.param.what); });

TEST_F(CaptureGraph, RenderStreamIsCheckedAndFailedCallsRecordNothing) {
  ICaptureGraphBuilder2* b = activate();
  ASSERT_NE(b, nullptr);
  TFilter stranger;
  stranger.SetMoniker(video.Moniker());
  TFilter unknown;
  unknown.SetMoniker({QStringLiteral("sim"), QStringLiteral("no-such-card"), QStringLiteral("x")});
  unknown.SetFilterGraph(&graph);
  // In the graph, but with no device and no known name, so it serves both as a source without a
  // device and as an unknown intermediate.
  TFilter other(QStringLiteral("Something"));
  other.SetFilterGraph(&graph);
  TFilter loose_deinterlace(QStringLiteral("Deinterlace"));  // not in the graph
  TVideoWindow loose_window;
  TASFWriter loose_writer;  // not in the graph
  deinterlace.SetFilterGraph(&graph);

  const GUID* preview = &PIN_CATEGORY_PREVIEW;
  const GUID* vids = &MEDIATYPE_Video;
  struct Case {
    const char* what;
    const GUID* category;
    const GUID* media_type;
    TGraphComponent* source;
    TGraphComponent* intermediate;
    TGraphComponent* sink;
    HRESULT expected;
  };
  // Most rows spoil one argument of an otherwise valid call, so the code returned can be tied to
  // that argument. A null sink is an error for video, while the sound stream rendered below
  // accepts it.
  const Case cases[] = {
      {"no source", preview, vids, nullptr, nullptr, window.get(), E_INVALIDARG},
      {"renderer as source", preview, vids, window.get(), nullptr, window.get(), E_INVALIDARG},
      {"source of no graph", preview, vids, &stranger, nullptr, window.get(), E_INVALIDARG},
      {"source without device", preview, vids, &other, nullptr, window.get(), E_INVALIDARG},
      {"device not there", preview, vids, &unknown, nullptr, window.get(),
       VFW_E_NO_CAPTURE_HARDWARE},
      {"no such pin", &LOOK_UPSTREAM_ONLY, vids, &video, nullptr, window.get(), E_FAIL},
      {"no sink", preview, vids, &video, nullptr, nullptr, E_INVALIDARG},
      {"sink of no graph", preview, vids, &video, nullptr, &loose_window, E_INVALIDARG},
      {"source as sink", preview, vids, &video, nullptr, &video, E_INVALIDARG},
      {"writer of no graph", preview, vids, &video, nullptr, &loose_writer, E_INVALIDARG},
      {"unknown intermediate", preview, vids, &video, &other, window.get(), E_INVALIDARG},
      {"intermediate of no graph", preview, vids, &video, &loose_deinterlace, window.get(),
       E_INVALIDARG},
      {"sound to a window", nullptr, &MEDIATYPE_Audio, &video, nullptr, window.get(), E_INVALIDARG},
      {"sound through deinterlacing", nullptr, &MEDIATYPE_Audio, &video, &deinterlace, nullptr,
       E_INVALIDARG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(b->RenderStream(c.category, c.media_type, c.source, c.intermediate, c.sink),
              c.expected);
  }
  // One check after the loop covers all rows, because a stream wrongly recorded by any of them
  // would still be listed.
  EXPECT_TRUE(builder()->Streams().empty());
  EXPECT_FALSE(graph.Play());  // nothing to run
  EXPECT_EQ(window->FramesReceived(), 0);

  // A stream renders once; the sound goes to the sound output beside it.
  ASSERT_EQ(b->RenderStream(preview, vids, &video, &deinterlace, window.get()), S_OK);
  // Refused although this call leaves out the deinterlacing: a different route does not make the
  // same pin's stream a new one.
  EXPECT_EQ(b->RenderStream(preview, vids, &video, nullptr, window.get()), VFW_E_ALREADY_CONNECTED);
  ASSERT_EQ(b->RenderStream(nullptr, &MEDIATYPE_Audio, &video, nullptr, nullptr), S_OK);
  EXPECT_EQ(builder()->Streams().size(), 2u);
  ASSERT_TRUE(graph.Play());
  EXPECT_EQ(graph.VideoStreamCount(), 1);
  EXPECT_EQ(graph.AudioStreamCount(), 1);
  EXPECT_TRUE(WaitUntil([&] { return window->FramesPainted() > 0; }, 10'000));

  // The renderer leaves: the pipeline through it goes, the sound stream stays.
  window->SetFilterGraph(nullptr);
  EXPECT_EQ(builder()->Streams().size(), 1u);
  // Taking the renderer away stops the whole graph, so the remaining sound stream needs another
  // Play.
  EXPECT_EQ(graph.State(), GraphState::Stopped);
  ASSERT_TRUE(graph.Play());
  EXPECT_EQ(graph.VideoStreamCount(), 0);
  EXPECT_EQ(graph.AudioStreamCount(), 1);
}

// A renderer that spoils the pipelines built around it: one that cannot
// start, or an error while it runs.
class SpoilingWindow : public TVideoWindow {
 public:
  // Only kCannotStart acts inside the hook. For kErrorWhileRunning the pipeline is built normally
  // and the test posts the error itself, through the pointer kept here. That pointer holds no
  // reference and is replaced each time a pipeline is created.
  enum { kNone, kCannotStart, kErrorWhileRunning } spoil = kNone;
  GstElement* pipeline = nullptr;

 protected:
  void PipelineCreated(GstElement* created) override {
    pipeline = created;
    if (spoil == kCannotStart) {
      // A file source with a missing file fails when the pipeline changes state, even though it is
      // linked to nothing. The bin takes over the new element's floating reference, so there is
      // nothing to release here.
      GstElement* src = gst_element_factory_make("filesrc", nullptr);
      g_object_set(src, "location", "/nonexistent/zol-capture-test", nullptr);
      gst_bin_add(GST_BIN(created), src);
    }
  }
};

TEST_F(CaptureGraph, PipelineErrorsReachOnError) {
  SpoilingWindow spoiling;
  spoiling.show();
  ICaptureGraphBuilder2* b = activate(&spoiling);
  ASSERT_NE(b, nullptr);
  std::vector<HRESULT> errors;
  QString text;
  graph.OnError = [&](const QString& t, HRESULT code) {
    errors.push_back(code);
    text = t;
  };
  ASSERT_EQ(b->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, &video, nullptr, &spoiling),
            S_OK);

  spoiling.spoil = SpoilingWindow::kCannotStart;
  EXPECT_FALSE(graph.Play());
  EXPECT_NE(graph.State(), GraphState::Running);
  // Waits although Play has already returned false, since the report to OnError may come later
  // than the return value.
  ASSERT_TRUE(WaitUntil([&] { return !errors.empty(); }, 5000));
  EXPECT_EQ(errors[0], HR_FILE_NOT_FOUND);
  EXPECT_EQ(text, ErrorText(HR_FILE_NOT_FOUND) + " ($80070002).");

  // The streams stay; the next run builds afresh.
  spoiling.spoil = SpoilingWindow::kErrorWhileRunning;
  ASSERT_TRUE(graph.Play());
  ASSERT_TRUE(WaitUntil([&] { return spoiling.FramesPainted() > 0; }, 10'000));
  // Posted only after a frame was painted, so the error hits a running pipeline, and the pointer
  // is the one from the second build. The bus takes the message as if an element had failed in
  // mid-stream.
  gst_element_post_message(
      spoiling.pipeline,
      gst_message_new_error(GST_OBJECT(spoiling.pipeline),
                            g_error_new_literal(GST_STREAM_ERROR, GST_STREAM_ERROR_FORMAT, "bad"),
                            nullptr));
  // Waits for a count of exactly two, which also requires that the first failure was reported just
  // once.
  ASSERT_TRUE(WaitUntil([&] { return errors.size() == 2; }, 5000));
  EXPECT_EQ(errors[1], VFW_E_UNSUPPORTED_STREAM);
  graph.ClearGraph();
}

// Switches one graph between a file, live TV and a file again, to show that neither kind of
// content leaves something behind that spoils the other.
TEST_F(CaptureGraph, FilesPlayInAndAfterCaptureMode) {
  const QString clip = testsupport::TempClip("clip.avi", 2.0, true, true);
  ASSERT_FALSE(clip.isEmpty());
  ICaptureGraphBuilder2* b = activate();
  ASSERT_NE(b, nullptr);

  // A file rendered in capture mode plays as in normal mode.
  graph.RenderFile(clip);
  EXPECT_GT(graph.Duration(), 0);
  EXPECT_TRUE(graph.CanSeek());
  ASSERT_TRUE(graph.Play());
  EXPECT_TRUE(WaitUntil([&] { return graph.CurrentPosition() > 2'000'000; }, 10'000));

  // Live TV, then back to normal mode and a file.
  graph.ClearGraph();
  ASSERT_EQ(b->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, &video, nullptr, window.get()),
            S_OK);
  ASSERT_TRUE(graph.Play());
  ASSERT_TRUE(WaitUntil([&] { return window->FramesPainted() > 0; }, 10'000));
  graph.SetMode(gmNormal);
  EXPECT_EQ(graph.CaptureGraphBuilder(), nullptr);
  EXPECT_FALSE(graph.Play());  // the live pipeline went with the builder
  graph.ClearGraph();
  graph.SetActive(false);
  graph.SetActive(true);
  graph.RenderFile(clip);
  ASSERT_TRUE(graph.Play());
  EXPECT_TRUE(WaitUntil([&] { return graph.CurrentPosition() > 2'000'000; }, 10'000));
  EXPECT_GT(graph.Duration(), 0);
  EXPECT_TRUE(graph.CanSeek());
  // The window never left the graph, so it shows the file's picture after having shown live TV.
  EXPECT_FALSE(window->CurrentFrame().isNull());
}

struct SharedCase {
  const char* what;
  const GUID* small_pin;  // the pin set to 320x240; the other keeps 768x576
  // The sizes expected in the window and in the file: for small_preview the window gets 320x240
  // while the file is recorded at 768x576.
  QSize preview, recorded;
};

class SharedCard : public CaptureGraph, public testing::WithParamInterface<SharedCase> {};

// The card streams to one reader, so preview and recording are fed by the
// one picture it gives, each at its own pin's size; both follow the tuner.
TEST_P(SharedCard, PreviewAndRecordingRunTogetherAtTheirPinsSizes) {
  const SharedCase& c = GetParam();
  ASSERT_NE(activate(), nullptr);
  set_small_format(*c.small_pin);
  ASSERT_EQ(tuner()->put_Mode(AMTUNER_MODE_TV), S_OK);
  ASSERT_EQ(tuner()->put_Channel(1, 1, 1), S_OK);
  const QString file = QDir(testsupport::TempDir()).filePath("shared.avi");
  ASSERT_NO_FATAL_FAILURE(render_preview_and_recording(window.get(), file));
  std::vector<QString> errors;
  graph.OnError = [&](const QString& text, HRESULT) { errors.push_back(text); };

  ASSERT_TRUE(graph.Play());
  ASSERT_TRUE(graph.Recording());
  EXPECT_TRUE(shows(*window, kRed));
  EXPECT_EQ(window->CurrentFrame().size(), c.preview);
  ASSERT_EQ(tuner()->put_Channel(2, 1, 1), S_OK);
  EXPECT_TRUE(shows(*window, kGreen));
  // Waits after the retune until well over the ten frames required below have gone to the file,
  // leaving room for buffers that do not end up as a packet.
  EXPECT_TRUE(WaitUntil([&] { return graph.RecordedBuffers() > 25; }, 10'000));
  EXPECT_TRUE(graph.Stop());
  EXPECT_TRUE(graph.RecordingSaved());
  // Probed only after Stop, when the file has been completed; an AVI still being written has no
  // final header.
  const FileVideo recorded = probe_video(file);
  EXPECT_EQ(QSize(recorded.width, recorded.height), c.recorded);
  EXPECT_GT(recorded.frames, 10);
  // The streamed text is evaluated only when the check fails, and then the list has an entry, so
  // front() is never called on an empty vector.
  EXPECT_TRUE(errors.empty()) << errors.front().toStdString();
}

// The second case is the first with the pins swapped, so a size applied to the card as a whole
// would fail in at least one of them.
INSTANTIATE_TEST_SUITE_P(
    Sizes, SharedCard,
    testing::Values(SharedCase{"small_preview", &PIN_CATEGORY_PREVIEW, {320, 240}, {768, 576}},
                    SharedCase{"small_recording", &PIN_CATEGORY_CAPTURE, {768, 576}, {320, 240}}),
    [](const testing::TestParamInfo<SharedCase>& info) { return std::string(info.param.what); });

// A card another program streams from is reported as in use, not as missing.
TEST_F(CaptureGraph, CardStreamingElsewhereIsReportedInUse) {
  auto other = sim::OpenCard();
  // The smart pointer owns the pipeline, and the pipeline owns source and sink once they are
  // added, so those two stay plain pointers.
  GstElementPtr elsewhere = adopt_floating(gst_pipeline_new(nullptr));
  GstElement* source = other->CreateVideoSource(PIN_CATEGORY_PREVIEW);
  GstElement* sink = gst_element_factory_make("fakesink", nullptr);
  gst_bin_add_many(GST_BIN(elsewhere.get()), source, sink, nullptr);
  ASSERT_TRUE(gst_element_link(source, sink));
  // Only failure is ruled out, because a live pipeline may answer that the change is still under
  // way or that it has no preroll.
  ASSERT_NE(gst_element_set_state(elsewhere.get(), GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
  ASSERT_TRUE(WaitUntil([] { return Card().Streaming(); }, 5000));
  // Streaming means frames: the card is held from the first one on, and a
  // busy machine can start the other source before it comes.
  ASSERT_TRUE(WaitUntil(
      [&] {
        // Stays null until the first buffer reaches the sink. Reading the property hands over a
        // reference, which is dropped at once because only its presence matters.
        GstSample* last = nullptr;
        g_object_get(sink, "last-sample", &last, nullptr);
        if (last) gst_sample_unref(last);
        return last != nullptr;
      },
      5000));

  ICaptureGraphBuilder2* b = activate();
  std::vector<HRESULT> errors;
  graph.OnError = [&](const QString&, HRESULT code) { errors.push_back(code); };
  ASSERT_EQ(b->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, &video, nullptr, window.get()),
            S_OK);
  // The result is left unchecked: a busy card may show only when the source starts, and the test
  // relies on the reported error.
  graph.Play();
  ASSERT_TRUE(WaitUntil([&] { return !errors.empty(); }, 10'000));
  EXPECT_EQ(errors.front(), HR_DEVICE_BUSY);
  EXPECT_EQ(window->FramesPainted(), 0);
  graph.ClearGraph();
  // GStreamer wants a pipeline in the NULL state before its last reference goes, and this also
  // ends the streaming from the shared card.
  gst_element_set_state(elsewhere.get(), GST_STATE_NULL);
}

}  // namespace
