// The V4L2 device over a fake card at the system-call seam: a PCI card of
// the bt878 kind and a USB stick.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include "platform/dshow/device.h"
#include "platform/dshow/device_v4l2.h"
#include "support/fake_v4l2.h"

using namespace dshow;
using fakev4l2::FakeV4l2;
using Writes = std::vector<std::string>;

namespace {

// Each test gets its own fake, so routes, formats and recorded writes do not carry over. Calls are
// judged by the writes they make, such as "S_INPUT 1", as well as by their result.
class V4l2DeviceTest : public testing::Test {
 protected:
  // Node 1 is no capture device, so the list has to go from 0 to 2. The radio node is tied to the
  // bttv card by passing that card's path.
  void SetUp() override {
    bttv_ = fake_.AddVideoNode(0, fakev4l2::BttvCard());
    fake_.AddOtherNode(1);  // the bt878's VBI node
    radio_ = fake_.AddRadioNode(0, bttv_);
    stick_ = fake_.AddVideoNode(2, fakev4l2::UsbStickCard());
  }

  // Drops whatever opening wrote, so that the next TakeWrites shows just what the test itself
  // caused.
  std::unique_ptr<CaptureDevice> Open(const QString& path) {
    auto device = v4l2::OpenDevice({QStringLiteral("v4l2"), path, QString()});
    fake_.TakeWrites();
    return device;
  }

  // Devices are locals of the test bodies and so are destroyed before this member, which keeps the
  // fake in place while they close.
  FakeV4l2 fake_;
  QString bttv_, radio_, stick_;
};

// The VBI and radio nodes must not be listed, as they give no picture. Looking at a node must not
// leave it open, hence the handle count.
TEST_F(V4l2DeviceTest, ListsTheCapturingNodesByNumberAndClosesThem) {
  const auto monikers = v4l2::EnumerateCaptureDevices(fake_.Folder());
  ASSERT_EQ(monikers.size(), 2u);
  EXPECT_EQ(monikers[0].backend, "v4l2");
  EXPECT_EQ(monikers[0].id, bttv_);
  EXPECT_EQ(monikers[0].friendly_name, "BT878 video (Hauppauge (bt878))");
  EXPECT_EQ(monikers[1].id, stick_);
  EXPECT_EQ(monikers[1].friendly_name, "Pinnacle PCTV USB Stick");
  EXPECT_EQ(fake_.OpenHandles(), 0);

  // What the list leaves out is also refused by path: the radio, the VBI node and a number that
  // does not exist. A refusal must close what it opened, which the second count checks.
  EXPECT_EQ(v4l2::OpenDevice({QStringLiteral("v4l2"), radio_, QString()}), nullptr);
  EXPECT_EQ(v4l2::OpenDevice({QStringLiteral("v4l2"), fake_.Folder() + "/video1", QString()}),
            nullptr);
  EXPECT_EQ(v4l2::OpenDevice({QStringLiteral("v4l2"), fake_.Folder() + "/video9", QString()}),
            nullptr);
  EXPECT_EQ(fake_.OpenHandles(), 0);
}

// Output 0 is the picture and output 1 the sound. Routes name crossbar pins, not the card's own
// inputs: on the stick, sound pins 2 and 3 become S_AUDIO 0 and 1. The bttv card has no audio
// inputs to choose from, so routing its sound pin 3 succeeds and writes nothing.
TEST_F(V4l2DeviceTest, CrossbarOrderAndRoutes) {
  struct Route {
    long output, input;
    Writes writes;
  };
  struct Case {
    const char* name;
    QString path;
    std::vector<long> pins;
    // For each pin the index of its partner, -1 for none: on the stick, composite at 1 and line
    // sound at 3 name each other.
    std::vector<long> related;
    std::vector<Route> routes;
  };
  const Case cases[] = {
      {"bttv",
       bttv_,
       {PhysConn_Video_Tuner, PhysConn_Video_Composite, PhysConn_Video_SVideo,
        PhysConn_Audio_Tuner},
       {3, -1, -1, 0},
       // The card switches its sound with the video input.
       {{0, 1, {"S_INPUT 1"}}, {0, 2, {"S_INPUT 2"}}, {1, 3, {}}, {0, 0, {"S_INPUT 0"}}}},
      {"stick",
       stick_,
       {PhysConn_Video_Tuner, PhysConn_Video_Composite, PhysConn_Audio_Tuner, PhysConn_Audio_Line},
       {2, 3, 0, 1},
       {{0, 1, {"S_INPUT 1"}}, {1, 3, {"S_AUDIO 1"}}, {1, 2, {"S_AUDIO 0"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto device = Open(c.path);
    ASSERT_TRUE(device);
    IAMCrossbar* crossbar = device->Crossbar();
    ASSERT_TRUE(crossbar);
    long outputs = 0, inputs = 0;
    ASSERT_EQ(crossbar->get_PinCounts(&outputs, &inputs), S_OK);
    EXPECT_EQ(outputs, 2);
    std::vector<long> pins, related;
    for (long i = 0; i < inputs; ++i) {
      long r = 0, type = 0;
      ASSERT_EQ(crossbar->get_CrossbarPinInfo(true, i, &r, &type), S_OK);
      pins.push_back(type);
      related.push_back(r);
    }
    EXPECT_EQ(pins, c.pins);
    EXPECT_EQ(related, c.related);
    long routed = -1;
    ASSERT_EQ(crossbar->get_IsRoutedTo(0, &routed), S_OK);
    EXPECT_EQ(routed, 0);  // the card's current input
    // The routes run in order on one device, so the bttv list's last step, back to pin 0, is a
    // real change and has to write S_INPUT 0.
    for (const auto& r : c.routes) {
      SCOPED_TRACE(r.input);
      EXPECT_EQ(crossbar->Route(r.output, r.input), S_OK);
      EXPECT_EQ(fake_.TakeWrites(), r.writes);
    }
    // The last pin in both lists carries sound, so output 0 cannot take it, and the refusal must
    // come without a write.
    EXPECT_NE(crossbar->Route(0, long(c.pins.size()) - 1), S_OK);  // audio to video
    EXPECT_EQ(fake_.TakeWrites(), Writes{});
  }
}

// A standard is written as the V4L2 bits the card has for it. PAL_D is D, D1 and K, 0x20 + 0x40 +
// 0x80 = 0xe0. NTSC_M is 0x9000 on the bttv card, M plus the Korean form, but 0x1000 on the stick.
// PAL_B with PAL_G is refused although both are available, because a set takes a single standard.
TEST_F(V4l2DeviceTest, Standards) {
  struct Set {
    long standard;
    HRESULT hr;
    Writes writes;
  };
  struct Case {
    const char* name;
    QString path;
    long available;
    std::vector<Set> sets;
  };
  const long pal = AnalogVideo_PAL_B | AnalogVideo_PAL_D | AnalogVideo_PAL_G | AnalogVideo_PAL_H |
                   AnalogVideo_PAL_I;
  const long secam = AnalogVideo_SECAM_B | AnalogVideo_SECAM_D | AnalogVideo_SECAM_G |
                     AnalogVideo_SECAM_H | AnalogVideo_SECAM_K | AnalogVideo_SECAM_K1 |
                     AnalogVideo_SECAM_L | AnalogVideo_SECAM_L1;
  const Case cases[] = {
      {"bttv",
       bttv_,
       pal | secam | AnalogVideo_NTSC_M | AnalogVideo_NTSC_M_J,
       {{AnalogVideo_PAL_D, S_OK, {"S_STD 0xe0"}},
        {AnalogVideo_SECAM_K, S_OK, {"S_STD 0x100000"}},
        {AnalogVideo_NTSC_M, S_OK, {"S_STD 0x9000"}},
        {AnalogVideo_PAL_M, E_INVALIDARG, {}},
        {AnalogVideo_PAL_B | AnalogVideo_PAL_G, E_INVALIDARG, {}}}},
      // The stick's inputs give none: its standard list does.
      {"stick",
       stick_,
       AnalogVideo_PAL_B | AnalogVideo_PAL_G | AnalogVideo_NTSC_M,
       {{AnalogVideo_PAL_G, S_OK, {"S_STD 0x4"}},
        {AnalogVideo_NTSC_M, S_OK, {"S_STD 0x1000"}},
        {AnalogVideo_SECAM_L, E_INVALIDARG, {}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto device = Open(c.path);
    ASSERT_TRUE(device);
    IAMAnalogVideoDecoder* decoder = device->AnalogVideoDecoder();
    ASSERT_TRUE(decoder);
    long available = 0;
    ASSERT_EQ(decoder->get_AvailableTVFormats(&available), S_OK);
    EXPECT_EQ(available, c.available);
    for (const auto& s : c.sets) {
      SCOPED_TRACE(s.standard);
      // Read first because a refused set has to leave this standard in force.
      long before = 0;
      ASSERT_EQ(decoder->get_TVFormat(&before), S_OK);
      EXPECT_EQ(decoder->put_TVFormat(s.standard), s.hr);
      EXPECT_EQ(fake_.TakeWrites(), s.writes);
      long now = 0, lines = 0;
      ASSERT_EQ(decoder->get_TVFormat(&now), S_OK);
      EXPECT_EQ(now, s.hr == S_OK ? s.standard : before);
      ASSERT_EQ(decoder->get_NumberOfLines(&lines), S_OK);
      // The two NTSC forms have 525 lines, the PAL and SECAM standards accepted here 625. After a
      // refusal this looks at the standard still in force, not the one asked for.
      EXPECT_EQ(lines, now & (AnalogVideo_NTSC_M | AnalogVideo_NTSC_M_J) ? 525 : 625);
    }
  }
}

// TV channels are numbers, while a radio channel is the frequency in hertz. 48.25 MHz is 772 units
// of 62.5 kHz on the bttv card but 772000 units of 62.5 Hz on the stick; 101.7 MHz is 1627200 of
// the latter.
TEST_F(V4l2DeviceTest, TuningWritesTheTunersUnitsAndReadsTheSignal) {
  struct Case {
    const char* name;
    QString path;
    long mode;
    long channel;
    Writes writes;
    long signal;
  };
  // Channel 2 is 48.25 MHz and has a station; channel 5 (175.25 MHz) none.
  const Case cases[] = {
      {"bttv ch 2", bttv_, AMTUNER_MODE_TV, 2, {"S_FREQUENCY tv 772"}, AMTUNER_SIGNALPRESENT},
      {"bttv ch 5", bttv_, AMTUNER_MODE_TV, 5, {"S_FREQUENCY tv 2804"}, AMTUNER_NOSIGNAL},
      {"stick ch 2", stick_, AMTUNER_MODE_TV, 2, {"S_FREQUENCY tv 772000"}, AMTUNER_SIGNALPRESENT},
      {"stick ch 5", stick_, AMTUNER_MODE_TV, 5, {"S_FREQUENCY tv 2804000"}, AMTUNER_NOSIGNAL},
      // The bt878's FM radio is its own node, in 62.5 Hz units.
      {"bttv fm",
       bttv_,
       AMTUNER_MODE_FM_RADIO,
       101'700'000,
       {"S_FREQUENCY radio 1627200"},
       AMTUNER_SIGNALPRESENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto device = Open(c.path);
    ASSERT_TRUE(device);
    IAMTVTuner* tuner = device->TVTuner();
    ASSERT_TRUE(tuner);
    ASSERT_EQ(tuner->put_Mode(c.mode), S_OK);
    EXPECT_EQ(tuner->put_Channel(c.channel, 1, 1), S_OK);
    // Covers both calls above, so choosing the mode must write nothing and the channel must write
    // its frequency once.
    EXPECT_EQ(fake_.TakeWrites(), c.writes);
    // Starts at -2 because -1 is a DirectShow answer of its own, for a tuner that cannot tell the
    // strength.
    long signal = -2;
    ASSERT_EQ(tuner->SignalPresent(&signal), S_OK);
    EXPECT_EQ(signal, c.signal);
    if (c.mode == AMTUNER_MODE_TV) {
      long locked = -1;
      ASSERT_EQ(device->AnalogVideoDecoder()->get_HorizontalLocked(&locked), S_OK);
      EXPECT_EQ(locked, c.signal == AMTUNER_SIGNALPRESENT ? 1 : 0);
    }
  }
  // The stick has no radio.
  auto stick = Open(stick_);
  long modes = 0;
  ASSERT_EQ(stick->TVTuner()->get_AvailableModes(&modes), S_OK);
  EXPECT_EQ(modes, long(AMTUNER_MODE_TV));
  EXPECT_NE(stick->TVTuner()->put_Mode(AMTUNER_MODE_FM_RADIO), S_OK);
}

// Gives one string a capability, smallest size to largest, such as "YUY2 48x32-768x576". An entry
// that cannot be read is left out, and a failed count leaves 0 and an empty list, so both show up
// as a mismatch.
QStringList subtypes(IAMStreamConfig* config) {
  QStringList names;
  int count = 0, size = 0;
  config->GetNumberOfCapabilities(&count, &size);
  for (int i = 0; i < count; ++i) {
    AM_MEDIA_TYPE mt;
    VIDEO_STREAM_CONFIG_CAPS caps;
    if (config->GetStreamCaps(i, &mt, &caps) == S_OK)
      names << QStringLiteral("%1 %2x%3-%4x%5")
                   .arg(SubtypeName(mt.subtype))
                   .arg(caps.MinOutputSize.cx)
                   .arg(caps.MinOutputSize.cy)
                   .arg(caps.MaxOutputSize.cx)
                   .arg(caps.MaxOutputSize.cy);
  }
  return names;
}

// The first capability with its subtype replaced, as the TV start sets it.
AM_MEDIA_TYPE first_with(IAMStreamConfig* config, const GUID& subtype, int width, int height,
                         REFERENCE_TIME avg) {
  AM_MEDIA_TYPE mt;
  VIDEO_STREAM_CONFIG_CAPS caps;
  config->GetStreamCaps(0, &mt, &caps);
  mt.subtype = subtype;
  // Points into the format block that GetStreamCaps filled, so the edits below change mt itself.
  VIDEOINFOHEADER* vih = mt.VideoInfo();
  vih->bmiHeader.biWidth = width;
  vih->bmiHeader.biHeight = height;
  // Stays 32 for each subtype, although YUY2 and UYVY have 16 bits a pixel, so SetFormat has to go
  // by the subtype and put up with the mismatch.
  vih->bmiHeader.biBitCount = 32;
  vih->AvgTimePerFrame = avg;
  return mt;
}

TEST_F(V4l2DeviceTest, FormatsOfferedAndSet) {
  auto bttv = Open(bttv_);
  auto stick = Open(stick_);
  IAMStreamConfig* pci = bttv->StreamConfig(PIN_CATEGORY_PREVIEW);
  IAMStreamConfig* usb = stick->StreamConfig(PIN_CATEGORY_CAPTURE);
  ASSERT_TRUE(pci && usb);
  // Y41P, which GStreamer has no raw format for, is not offered.
  EXPECT_EQ(subtypes(pci), (QStringList{"YUY2 48x32-768x576", "UYVY 48x32-768x576",
                                        "Y800 48x32-768x576", "I420 48x32-768x576"}));
  // The stick has fixed sizes, so each is an entry whose smallest and largest agree; the bttv card
  // gives one range per format.
  EXPECT_EQ(subtypes(usb), (QStringList{"YUY2 720x576-720x576", "YUY2 360x288-360x288"}));

  struct Case {
    const char* name;
    IAMStreamConfig* config;
    GUID subtype;
    int width, height;
    HRESULT hr;
    Writes writes;
  };
  const Case cases[] = {
      {"bttv YUY2", pci, MEDIASUBTYPE_YUY2, 768, 576, S_OK, {"S_FMT YUYV 768x576"}},
      {"bttv UYVY", pci, MEDIASUBTYPE_UYVY, 640, 480, S_OK, {"S_FMT UYVY 640x480"}},
      {"bttv Y41P", pci, MEDIASUBTYPE_Y41P, 768, 576, VFW_E_INVALIDMEDIATYPE, {}},
      {"bttv Y211", pci, MEDIASUBTYPE_Y211, 768, 576, VFW_E_INVALIDMEDIATYPE, {}},
      {"bttv AYUV", pci, MEDIASUBTYPE_AYUV, 768, 576, VFW_E_INVALIDMEDIATYPE, {}},
      {"stick YUY2", usb, MEDIASUBTYPE_YUY2, 720, 576, S_OK, {"S_FMT YUYV 720x576", "S_PARM 1/25"}},
      {"stick too big", usb, MEDIASUBTYPE_YUY2, 768, 576, VFW_E_INVALIDMEDIATYPE, {}},
      {"stick Y41P", usb, MEDIASUBTYPE_Y41P, 720, 576, VFW_E_INVALIDMEDIATYPE, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // 400'000 units of 100 ns are 40 ms a frame, which the stick gets as S_PARM 1/25; the bttv
    // card is sent no frame time. Refused formats must leave the last accepted one in place, which
    // is why the preview still reports 640x480 afterwards.
    EXPECT_EQ(c.config->SetFormat(first_with(c.config, c.subtype, c.width, c.height, 400'000)),
              c.hr);
    EXPECT_EQ(fake_.TakeWrites(), c.writes);
  }
  // The picture each pin gives is the size the driver took for it.
  EXPECT_EQ(bttv->VideoSize(PIN_CATEGORY_PREVIEW), (SIZE{640, 480}));
  // No format was set on this pin, so it has no size, whatever the preview pin of the same card
  // has.
  EXPECT_EQ(bttv->VideoSize(PIN_CATEGORY_CAPTURE), std::nullopt);
  EXPECT_EQ(stick->VideoSize(PIN_CATEGORY_CAPTURE), (SIZE{720, 576}));
}

// Creating the video source is what turns the sound on. The route and the mode set before it must
// leave the mute at 1, and their writes are dropped so that the unmute stands alone.
TEST_F(V4l2DeviceTest, ThePictureUnmutesTheCard) {
  fakev4l2::Card& card = fake_.CardAt(bttv_);
  auto device = Open(bttv_);
  // Opening and setting up leave the card's sound alone.
  ASSERT_EQ(device->Crossbar()->Route(0, 1), S_OK);
  ASSERT_EQ(device->TVTuner()->put_Mode(AMTUNER_MODE_TV), S_OK);
  fake_.TakeWrites();
  ASSERT_EQ(card.FindControl(V4L2_CID_AUDIO_MUTE)->value, 1);

  GstElement* source = device->CreateVideoSource(PIN_CATEGORY_PREVIEW);
  ASSERT_TRUE(source);
  // A new GStreamer element has a floating reference. Sinking it makes that reference owned, so
  // the unref can release it.
  gst_object_unref(gst_object_ref_sink(source));
  EXPECT_EQ(fake_.TakeWrites(), Writes{"S_CTRL mute=0"});
  EXPECT_EQ(card.FindControl(V4L2_CID_AUDIO_MUTE)->value, 0);

  // Already unmuted: nothing more is written; a card without the control
  // gets no write either.
  source = device->CreateVideoSource(PIN_CATEGORY_CAPTURE);
  ASSERT_TRUE(source);
  gst_object_unref(gst_object_ref_sink(source));
  auto stick = Open(stick_);
  source = stick->CreateVideoSource(PIN_CATEGORY_PREVIEW);
  ASSERT_TRUE(source);
  gst_object_unref(gst_object_ref_sink(source));
  EXPECT_EQ(fake_.TakeWrites(), Writes{});
}

TEST_F(V4l2DeviceTest, PictureControlsAreTheCardsControls) {
  auto device = Open(bttv_);
  IAMVideoProcAmp* amp = device->VideoProcAmp();
  ASSERT_TRUE(amp);
  struct Offered {
    long property;
    long max, value;
    const char* written;
  };
  for (const Offered& c :
       {Offered{VideoProcAmp_Brightness, 65535, 32768, "S_CTRL brightness=1000"},
        Offered{VideoProcAmp_Contrast, 65535, 27648, "S_CTRL contrast=1000"},
        Offered{VideoProcAmp_Hue, 65535, 32768, "S_CTRL hue=1000"},
        Offered{VideoProcAmp_Saturation, 65535, 32768, "S_CTRL saturation=1000"}}) {
    SCOPED_TRACE(VideoProcAmpPropertyName(c.property).toStdString());
    // The outputs checked below start at something other than the expected answer, so one that a
    // call leaves unset fails.
    long min = -1, max = -1, step = 0, def = -1, caps = 0, value = -1, flags = 0;
    ASSERT_EQ(amp->GetRange(c.property, &min, &max, &step, &def, &caps), S_OK);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, c.max);
    EXPECT_EQ(step, 1);
    EXPECT_EQ(caps, VideoProcAmp_Flags_Manual);
    ASSERT_EQ(amp->Get(c.property, &value, &flags), S_OK);
    EXPECT_EQ(value, c.value);
    // 1000 differs from the starting value of all four controls, so reading it back shows that the
    // write took.
    ASSERT_EQ(amp->Set(c.property, 1000, VideoProcAmp_Flags_Manual), S_OK);
    EXPECT_EQ(fake_.TakeWrites(), Writes{c.written});
    ASSERT_EQ(amp->Get(c.property, &value, &flags), S_OK);
    EXPECT_EQ(value, 1000);
    // Outside the range nothing reaches the card.
    EXPECT_EQ(amp->Set(c.property, 65536, VideoProcAmp_Flags_Manual), E_INVALIDARG);
    // 65536 and -1 lie one step outside the range on either side; they are refused, not clamped to
    // its ends.
    EXPECT_EQ(amp->Set(c.property, -1, VideoProcAmp_Flags_Manual), E_INVALIDARG);
    EXPECT_EQ(fake_.TakeWrites(), Writes{});
  }
  // A control the card lacks; the mute is no picture control.
  long min, max, step, def, caps;
  EXPECT_EQ(amp->GetRange(VideoProcAmp_Gamma, &min, &max, &step, &def, &caps),
            E_PROP_ID_UNSUPPORTED);
  EXPECT_EQ(amp->Set(VideoProcAmp_Gamma, 1, VideoProcAmp_Flags_Manual), E_PROP_ID_UNSUPPORTED);
  EXPECT_EQ(amp->Set(42, 1, VideoProcAmp_Flags_Manual), E_PROP_ID_UNSUPPORTED);

  // The stick has no picture controls at all.
  EXPECT_EQ(Open(stick_)->VideoProcAmp(), nullptr);
}

// Drivers refuse input and standard changes while the picture streams: the
// change is made again around a restart of the stream, once.
TEST_F(V4l2DeviceTest, BusyChangesAreMadeAroundARestartOfThePicture) {
  fakev4l2::Card& card = fake_.CardAt(bttv_);
  auto device = Open(bttv_);
  card.streaming = true;

  // Nobody to restart the picture: the refusal is the result.
  EXPECT_EQ(device->Crossbar()->Route(0, 1), HR_DEVICE_BUSY);
  EXPECT_EQ(device->AnalogVideoDecoder()->put_TVFormat(AnalogVideo_NTSC_M), HR_DEVICE_BUSY);
  // A refused change leaves no write behind, and the route read back below is still the old one.
  EXPECT_EQ(fake_.TakeWrites(), Writes{});
  long routed = -1;
  device->Crossbar()->get_IsRoutedTo(0, &routed);
  EXPECT_EQ(routed, 0);

  std::vector<std::string> restarts;
  // Plays the part of the program that owns the stream: it ends streaming, runs the change it is
  // given, starts again and hands back the change's result, which becomes that of Route or
  // put_TVFormat. Without the return value a failed change would pass as done.
  device->SetStreamRestart([&](const std::function<HRESULT()>& change) {
    restarts.push_back("ready");
    card.streaming = false;
    const HRESULT hr = change();
    card.streaming = true;
    restarts.push_back("playing");
    return hr;
  });
  EXPECT_EQ(device->Crossbar()->Route(0, 1), S_OK);
  EXPECT_EQ(device->AnalogVideoDecoder()->put_TVFormat(AnalogVideo_NTSC_M), S_OK);
  EXPECT_EQ(fake_.TakeWrites(), (Writes{"S_INPUT 1", "S_STD 0x9000"}));
  // One pair for the route and one for the standard; a further pair would mean another restart for
  // a change already made.
  EXPECT_EQ(restarts, (std::vector<std::string>{"ready", "playing", "ready", "playing"}));
  device->Crossbar()->get_IsRoutedTo(0, &routed);
  EXPECT_EQ(routed, 1);
  long standard = 0;
  device->AnalogVideoDecoder()->get_TVFormat(&standard);
  EXPECT_EQ(standard, AnalogVideo_NTSC_M);

  // Not streaming: no restart; other refusals are not retried.
  card.streaming = false;
  restarts.clear();
  EXPECT_EQ(device->Crossbar()->Route(0, 2), S_OK);
  EXPECT_EQ(device->AnalogVideoDecoder()->put_TVFormat(AnalogVideo_PAL_M), E_INVALIDARG);
  EXPECT_EQ(restarts, std::vector<std::string>{});
}

}  // namespace

// AutoTune has to wait out the lock time, or channel 2 would read as empty. Channel 5 in between
// makes the last try start from a frequency without a station, so an answer left over from the
// first cannot pass.
TEST_F(V4l2DeviceTest, AutoTuneWaitsForTheTunerToLockBeforeReadingTheSignal) {
  // The card's tuner shows its station only 100 ms after a new frequency.
  fake_.CardAt(bttv_).lock_ms = 100;
  auto device = Open(bttv_);
  ASSERT_TRUE(device);
  IAMTVTuner* tuner = device->TVTuner();
  ASSERT_TRUE(tuner);
  const struct {
    long channel;
    long found;
  } cases[] = {{2, 1}, {5, 0}, {2, 1}};  // 48.25 MHz has the station, 175.25 MHz none
  for (const auto& c : cases) {
    SCOPED_TRACE(c.channel);
    long found = -1;
    ASSERT_EQ(tuner->AutoTune(c.channel, &found), S_OK);
    EXPECT_EQ(found, c.found);
    const std::vector<std::string> writes = fake_.TakeWrites();
    // Waiting must not set the frequency again, since a new frequency starts the lock time over.
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].rfind("S_FREQUENCY tv ", 0), 0u);
  }
}
