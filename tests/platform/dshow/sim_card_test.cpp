// The simulated TV card's interfaces: semantics, switches and call record.
#include <gtest/gtest.h>

#include <map>

#include "platform/dshow/device_sim.h"
#include "platform/registry/winreg.h"

using namespace dshow;
using dshow::sim::Card;

namespace {

// These tests drive the simulated card through its interfaces and compare return codes, output
// values and the list of recorded calls. The settings sit in the shared object behind Card(),
// while the fixture's device is just one opening of it, so a second opening sees the same routes
// and records into the same list. SetUp must therefore reset the card before a test relies on its
// defaults. The tuner asks the fixture's map for a channel's frequency first, and tests fill that
// map before they tune. A recurring pattern is to make a refused call and then read the state back
// to show it did not move.
class SimCard : public testing::Test {
 protected:
  void SetUp() override {
    Card().Reset();
    // The map is read when a tuning call needs it, so a test may change it after SetUp. The lambda
    // holds this fixture's address, so a later test has to reset the card or install its own
    // look-up before tuning.
    Card().override_lookup = [this](long channel) -> std::optional<uint32_t> {
      auto it = overrides.find(channel);
      if (it == overrides.end()) return std::nullopt;
      return it->second;
    };
    card = sim::OpenCard();
  }

  long video_frequency() {
    // Starts at -1 because 0 is a real answer here: it is what the tuner reports before any
    // channel is tuned.
    long hz = -1;
    EXPECT_EQ(card->TVTuner()->get_VideoFrequency(&hz), S_OK);
    return hz;
  }
  long signal() {
    // -1, 0 and 1 are all defined signal values in DirectShow, so -2 shows a call that returned
    // S_OK without writing.
    long strength = -2;
    EXPECT_EQ(card->TVTuner()->SignalPresent(&strength), S_OK);
    return strength;
  }
  long routed(long output) {
    long input = -2;
    EXPECT_EQ(card->Crossbar()->get_IsRoutedTo(output, &input), S_OK);
    return input;
  }

  std::map<long, uint32_t> overrides;
  std::unique_ptr<CaptureDevice> card;
};

}  // namespace

// Pin numbers run separately for outputs and inputs, so the flag and the index together name a
// pin. Route takes the output first, then the input.
TEST_F(SimCard, CrossbarPinsAndRoutes) {
  IAMCrossbar* xbar = card->Crossbar();
  ASSERT_NE(xbar, nullptr);
  long outputs = 0, inputs = 0;
  ASSERT_EQ(xbar->get_PinCounts(&outputs, &inputs), S_OK);
  EXPECT_EQ(outputs, 2);
  EXPECT_EQ(inputs, 5);
  struct Pin {
    bool is_input;
    long index, related, type;
  };
  // The related pin pairs picture with sound. Tuner video 0 and tuner audio 3 name each other,
  // while composite 1 and S-Video 2 both name line audio 4, which can name only one of them back,
  // input 1.
  const Pin pins[] = {
      {false, 0, 1, PhysConn_Video_VideoDecoder}, {false, 1, 0, PhysConn_Audio_AudioDecoder},
      {true, 0, 3, PhysConn_Video_Tuner},         {true, 1, 4, PhysConn_Video_Composite},
      {true, 2, 4, PhysConn_Video_SVideo},        {true, 3, 0, PhysConn_Audio_Tuner},
      {true, 4, 1, PhysConn_Audio_Line},
  };
  for (const auto& p : pins) {
    // -9 is neither a pin index nor a connector type in the table, so an output left unwritten
    // fails the comparison.
    long related = -9, type = -9;
    ASSERT_EQ(xbar->get_CrossbarPinInfo(p.is_input, p.index, &related, &type), S_OK) << p.index;
    EXPECT_EQ(related, p.related) << p.index;
    EXPECT_EQ(type, p.type) << p.index;
  }
  long related, type;
  // Inputs are 0 to 4, so 5 is the first index past the end.
  EXPECT_EQ(xbar->get_CrossbarPinInfo(true, 5, &related, &type), E_INVALIDARG);
  EXPECT_EQ(xbar->get_CrossbarPinInfo(false, -1, &related, &type), E_INVALIDARG);

  // After a reset both outputs take the tuner: its picture on output 0 and its sound, input 3, on
  // output 1.
  EXPECT_EQ(routed(0), 0);
  EXPECT_EQ(routed(1), 3);
  EXPECT_EQ(xbar->Route(1, 4), S_OK);
  EXPECT_EQ(xbar->Route(0, 2), S_OK);
  // Audio to the video decoder, video to the audio decoder, pins that do
  // not exist: refused, routes unchanged.
  EXPECT_EQ(xbar->CanRoute(0, 3), S_FALSE);
  // The error tells the cases apart: E_FAIL for two existing pins of different kinds, E_INVALIDARG
  // when either pin does not exist.
  EXPECT_EQ(xbar->Route(0, 3), E_FAIL);
  EXPECT_EQ(xbar->Route(1, 1), E_FAIL);
  EXPECT_EQ(xbar->Route(2, 0), E_INVALIDARG);
  EXPECT_EQ(xbar->Route(0, 5), E_INVALIDARG);
  EXPECT_EQ(xbar->get_IsRoutedTo(2, &related), E_INVALIDARG);
  // Still the two routes accepted before the refusals.
  EXPECT_EQ(routed(0), 2);
  EXPECT_EQ(routed(1), 4);

  // The card keeps its routes for the next opening, as hardware does.
  card = sim::OpenCard();
  EXPECT_EQ(routed(0), 2);
  EXPECT_EQ(routed(1), 4);
}

// The decoder holds one standard at a time, and the line count is derived from it.
TEST_F(SimCard, DecoderStandards) {
  IAMAnalogVideoDecoder* dec = card->AnalogVideoDecoder();
  ASSERT_NE(dec, nullptr);
  long available = 0, standard = 0, lines = 0;
  ASSERT_EQ(dec->get_AvailableTVFormats(&available), S_OK);
  EXPECT_EQ(available, sim::kCardStandards);
  ASSERT_EQ(dec->get_TVFormat(&standard), S_OK);
  EXPECT_EQ(standard, AnalogVideo_PAL_B);

  EXPECT_EQ(dec->put_TVFormat(AnalogVideo_SECAM_K), S_OK);
  EXPECT_EQ(dec->put_TVFormat(AnalogVideo_PAL_M), E_INVALIDARG);  // not on this card
  // The constants are bit flags, but the setter wants a single standard: two flags together are
  // refused, and so is no flag at all.
  EXPECT_EQ(dec->put_TVFormat(AnalogVideo_PAL_B | AnalogVideo_PAL_G), E_INVALIDARG);
  EXPECT_EQ(dec->put_TVFormat(0), E_INVALIDARG);
  dec->get_TVFormat(&standard);
  // The three refusals left the last accepted standard in place, which also makes the 625 lines
  // below a SECAM result.
  EXPECT_EQ(standard, AnalogVideo_SECAM_K);
  dec->get_NumberOfLines(&lines);
  EXPECT_EQ(lines, 625);
  EXPECT_EQ(dec->put_TVFormat(AnalogVideo_NTSC_M), S_OK);
  dec->get_NumberOfLines(&lines);
  EXPECT_EQ(lines, 525);
}

TEST_F(SimCard, TunerFindsChannelsThroughTheOverrides) {
  IAMTVTuner* tuner = card->TVTuner();
  ASSERT_NE(tuner, nullptr);
  // Channel 1 lies on a default station and channel 2 on an empty frequency. Channel 3 moves to
  // 175.25 MHz, away from its built-in 55.25 MHz, so the two sources can be told apart. Channel 4,
  // at 2 GHz, is beyond the tuner's reach.
  overrides = {{1, 48'250'000}, {2, 100'000'000}, {3, 175'250'000}, {4, 2'000'000'000}};
  long mode = 0, min = 0, max = 0;
  tuner->get_Mode(&mode);
  EXPECT_EQ(mode, AMTUNER_MODE_TV);
  tuner->ChannelMinMax(&min, &max);
  EXPECT_EQ(min, 1);
  // Other tests use channel 199 as a spare one with an override, so the range has to include it.
  EXPECT_GE(max, 199);
  EXPECT_EQ(signal(), AMTUNER_NOSIGNAL);  // nothing tuned yet

  ASSERT_EQ(tuner->put_Channel(1, 1, 1), S_OK);
  EXPECT_EQ(video_frequency(), 48'250'000);
  EXPECT_EQ(signal(), AMTUNER_SIGNALPRESENT);
  ASSERT_EQ(tuner->put_Channel(2, 1, 1), S_OK);
  EXPECT_EQ(video_frequency(), 100'000'000);
  EXPECT_EQ(signal(), AMTUNER_NOSIGNAL);
  // Without an override the built-in table applies: channel 5 is 175.25 MHz.
  ASSERT_EQ(tuner->put_Channel(5, -1, -1), S_OK);
  EXPECT_EQ(video_frequency(), 175'250'000);
  EXPECT_EQ(signal(), AMTUNER_SIGNALPRESENT);

  // No frequency, out of range, beyond the tuner: refused, tuning kept.
  EXPECT_EQ(tuner->put_Channel(150, 1, 1), E_INVALIDARG);
  // 0 and max + 1 are just outside the range. Channel 150 above is inside it but has neither an
  // override nor a built-in frequency.
  EXPECT_EQ(tuner->put_Channel(0, 1, 1), E_INVALIDARG);
  EXPECT_EQ(tuner->put_Channel(max + 1, 1, 1), E_INVALIDARG);
  // Here the channel and its override both exist; it is the 2 GHz frequency that gets the call
  // refused.
  EXPECT_EQ(tuner->put_Channel(4, 1, 1), E_INVALIDARG);
  long channel = 0, vsub = 0, asub = 0;
  tuner->get_Channel(&channel, &vsub, &asub);
  // Channel 5 was the last accepted one, so none of the four refusals changed the number or the
  // frequency.
  EXPECT_EQ(channel, 5);
  EXPECT_EQ(video_frequency(), 175'250'000);

  // The overrides belong to tuning space 0 on the antenna input.
  tuner->put_TuningSpace(1);
  ASSERT_EQ(tuner->put_Channel(3, 1, 1), S_OK);
  EXPECT_EQ(video_frequency(), 55'250'000);
  tuner->put_TuningSpace(0);
  // Tuning space 0 is back before the input changes, so the cable input alone explains why the
  // override is ignored here.
  tuner->put_InputType(0, TunerInputCable);
  ASSERT_EQ(tuner->put_Channel(3, 1, 1), S_OK);
  EXPECT_EQ(video_frequency(), 55'250'000);
  tuner->put_InputType(0, TunerInputAntenna);
  ASSERT_EQ(tuner->put_Channel(3, 1, 1), S_OK);
  EXPECT_EQ(video_frequency(), 175'250'000);
}

// AutoTune returns S_OK for a channel it can tune, whether or not a station is there; the second
// argument carries that answer.
TEST_F(SimCard, AutoTuneReportsTheConfiguredSignal) {
  IAMTVTuner* tuner = card->TVTuner();
  // Replaces the default stations with two ranges in Hz, both ends included. The second is a
  // single frequency.
  Card().tv_signal = {{60'200'000, 60'300'000}, {63'250'000, 63'250'000}};
  struct Case {
    uint32_t hz;
    long found;
  };
  // Both edges, 60.20 and 60.30 MHz, count as found, and 60.31 MHz is just outside. 48.25 MHz has
  // a station by default but is not in the list set above, so it gives 0.
  const Case cases[] = {{60'250'000, 1}, {60'200'000, 1}, {60'300'000, 1}, {60'310'000, 0},
                        {61'250'000, 0}, {63'250'000, 1}, {48'250'000, 0}};
  for (const auto& c : cases) {
    // One channel number serves all the cases: its override is rewritten before each call, and
    // AutoTune has to pick up the new value.
    overrides[199] = c.hz;
    long found = -1;
    EXPECT_EQ(tuner->AutoTune(199, &found), S_OK);
    EXPECT_EQ(found, c.found) << c.hz;
  }
  long found = -1;
  EXPECT_EQ(tuner->AutoTune(150, &found), E_INVALIDARG);
  // The output went in as -1, so 0 shows that it is cleared even when the call fails.
  EXPECT_EQ(found, 0);
}

// In FM mode the channel argument is the frequency in Hz, and the channel range becomes the band
// limits.
TEST_F(SimCard, FmSection) {
  IAMTVTuner* tuner = card->TVTuner();
  long modes = 0, min = 0, max = 0, mode = 0;
  tuner->get_AvailableModes(&modes);
  EXPECT_EQ(modes, AMTUNER_MODE_TV | AMTUNER_MODE_FM_RADIO);
  EXPECT_EQ(tuner->put_Mode(AMTUNER_MODE_AM_RADIO), E_INVALIDARG);
  ASSERT_EQ(tuner->put_Mode(AMTUNER_MODE_FM_RADIO), S_OK);
  tuner->get_Mode(&mode);
  EXPECT_EQ(mode, AMTUNER_MODE_FM_RADIO);
  tuner->ChannelMinMax(&min, &max);
  EXPECT_EQ(min, 87'500'000);
  EXPECT_EQ(max, 108'000'000);

  struct Case {
    long hz;
    HRESULT result;
    long signal;
  };
  // The band limits themselves can be tuned, but no station is there. S_OK therefore means only
  // that the frequency was accepted.
  const Case cases[] = {
      {101'700'000, S_OK, AMTUNER_SIGNALPRESENT}, {98'000'000, S_OK, AMTUNER_SIGNALPRESENT},
      {100'000'000, S_OK, AMTUNER_NOSIGNAL},      {87'500'000, S_OK, AMTUNER_NOSIGNAL},
      {108'000'000, S_OK, AMTUNER_NOSIGNAL},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(tuner->put_Channel(c.hz, 1, 1), c.result) << c.hz;
    EXPECT_EQ(signal(), c.signal) << c.hz;
    long audio = 0;
    tuner->get_AudioFrequency(&audio);
    EXPECT_EQ(audio, c.hz);
  }
  EXPECT_EQ(tuner->put_Channel(80'000'000, 1, 1), E_INVALIDARG);
  // One hertz above the upper limit, which shows that the limit is exact.
  EXPECT_EQ(tuner->put_Channel(108'000'001, 1, 1), E_INVALIDARG);
  EXPECT_EQ(tuner->put_Channel(-1, 1, 1), E_INVALIDARG);
  // A TV channel number means nothing in FM mode, and back in TV mode the
  // channel range is the channel numbers again.
  EXPECT_EQ(tuner->put_Channel(5, 1, 1), E_INVALIDARG);
  ASSERT_EQ(tuner->put_Mode(AMTUNER_MODE_TV), S_OK);
  tuner->ChannelMinMax(&min, &max);
  EXPECT_EQ(min, 1);
  // No TV channel was tuned in this test, so returning from the radio must not show a signal.
  EXPECT_EQ(signal(), AMTUNER_NOSIGNAL);
}

TEST_F(SimCard, StreamConfigKeepsTheFormatItWasGiven) {
  IAMStreamConfig* config = card->StreamConfig(PIN_CATEGORY_PREVIEW);
  ASSERT_NE(config, nullptr);
  // The two pins have separate configuration objects. The next check passes a GUID that is not a
  // pin category and gets null.
  EXPECT_NE(card->StreamConfig(PIN_CATEGORY_CAPTURE), config);
  EXPECT_EQ(card->StreamConfig(MEDIATYPE_Video), nullptr);
  int count = 0, size = 0;
  ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
  EXPECT_GT(count, 1);
  EXPECT_EQ(size, int(sizeof(VIDEO_STREAM_CONFIG_CAPS)));
  AM_MEDIA_TYPE mt;
  VIDEO_STREAM_CONFIG_CAPS caps;
  ASSERT_EQ(config->GetStreamCaps(0, &mt, &caps), S_OK);
  EXPECT_EQ(mt.majortype, MEDIATYPE_Video);
  EXPECT_EQ(mt.formattype, FORMAT_VideoInfo);
  EXPECT_EQ(DescribeFormat(mt), "YUY2 768x576 400000");
  // Valid indexes end at count - 1. Asking for the next one gives S_FALSE, the end of the list and
  // not an error.
  EXPECT_EQ(config->GetStreamCaps(count, &mt, &caps), S_FALSE);

  // What the player writes: bit count 32 whatever the subtype.
  ASSERT_EQ(config->GetStreamCaps(0, &mt, nullptr), S_OK);
  // This points into mt itself, so the writes below change the format that is passed to SetFormat.
  VIDEOINFOHEADER* vih = mt.VideoInfo();
  ASSERT_NE(vih, nullptr);
  mt.subtype = MEDIASUBTYPE_UYVY;
  vih->bmiHeader.biWidth = 640;
  vih->bmiHeader.biHeight = 480;
  vih->bmiHeader.biBitCount = 32;
  vih->AvgTimePerFrame = 333'333;
  // 640 * 480 * 4 = 1,228,800 bytes, in line with the bit count of 32 although UYVY packs a pixel
  // into 2 bytes. The card must store these values and not correct them.
  vih->bmiHeader.biSizeImage = mt.lSampleSize = 640 * 480 * 4;
  ASSERT_EQ(config->SetFormat(mt), S_OK);
  AM_MEDIA_TYPE got;
  ASSERT_EQ(config->GetFormat(&got), S_OK);
  EXPECT_EQ(got, mt);
  EXPECT_EQ(got.videoInfo.bmiHeader.biBitCount, 32);
  // The other pin keeps its own format.
  card->StreamConfig(PIN_CATEGORY_CAPTURE)->GetFormat(&got);
  EXPECT_EQ(DescribeFormat(got), "YUY2 768x576 400000");

  struct Bad {
    const char* what;
    void (*spoil)(AM_MEDIA_TYPE&);
  };
  // Each entry spoils one field of a copy of the accepted format, so that field alone causes the
  // refusal. Frame times are in 100 ns units: 100,000 is 10 ms, or 100 frames a second.
  const Bad bad[] = {
      {"subtype the card lacks", [](AM_MEDIA_TYPE& m) { m.subtype = MEDIASUBTYPE_Y211; }},
      {"too wide", [](AM_MEDIA_TYPE& m) { m.videoInfo.bmiHeader.biWidth = 4000; }},
      {"no height", [](AM_MEDIA_TYPE& m) { m.videoInfo.bmiHeader.biHeight = 0; }},
      {"100 frames a second", [](AM_MEDIA_TYPE& m) { m.videoInfo.AvgTimePerFrame = 100'000; }},
      {"other format block", [](AM_MEDIA_TYPE& m) { m.formattype = FORMAT_VideoInfo2; }},
      {"audio", [](AM_MEDIA_TYPE& m) { m.majortype = MEDIATYPE_Audio; }},
  };
  for (const auto& b : bad) {
    AM_MEDIA_TYPE spoilt = mt;
    b.spoil(spoilt);
    EXPECT_EQ(config->SetFormat(spoilt), VFW_E_INVALIDMEDIATYPE) << b.what;
  }
  config->GetFormat(&got);
  // None of the refused formats replaced the accepted one.
  EXPECT_EQ(got, mt);
}

TEST_F(SimCard, LackingAnInterface) {
  using sim::Interface;
  struct Case {
    Interface which;
    bool (*missing)(CaptureDevice&);
  };
  const Case cases[] = {
      {Interface::Crossbar, [](CaptureDevice& d) { return d.Crossbar() == nullptr; }},
      {Interface::AnalogVideoDecoder,
       [](CaptureDevice& d) { return d.AnalogVideoDecoder() == nullptr; }},
      {Interface::TVTuner, [](CaptureDevice& d) { return d.TVTuner() == nullptr; }},
      {Interface::StreamConfig,
       [](CaptureDevice& d) {
         // Lacking this interface takes it from both pins, so both have to be null.
         return d.StreamConfig(PIN_CATEGORY_CAPTURE) == nullptr &&
                d.StreamConfig(PIN_CATEGORY_PREVIEW) == nullptr;
       }},
  };
  // Takes away one interface at a time and checks all four on a new opening, so that removing one
  // cannot hide another.
  for (const auto& c : cases) {
    Card().Lack(c.which);
    auto device = sim::OpenCard();
    for (const auto& other : cases)
      EXPECT_EQ(other.missing(*device), other.which == c.which) << int(c.which) << int(other.which);
    Card().Lack(c.which, false);
    // The device opened while the interface was lacking has it again, so the card's setting is
    // consulted at the call and not fixed at opening.
    EXPECT_FALSE(c.missing(*device));
  }
}

TEST_F(SimCard, RefusedCallsFailWithoutEffectAndAreRecorded) {
  // Calls are refused by method name. The card then answers E_FAIL even for arguments it would
  // otherwise accept.
  Card().refused = {"Route", "put_Channel", "GetStreamCaps", "get_TVFormat"};
  EXPECT_EQ(card->Crossbar()->Route(1, 4), E_FAIL);
  EXPECT_EQ(routed(1), 3);
  EXPECT_EQ(card->TVTuner()->put_Channel(5, 1, 1), E_FAIL);
  // 0 means that nothing has been tuned since the reset.
  EXPECT_EQ(video_frequency(), 0);
  AM_MEDIA_TYPE mt;
  EXPECT_EQ(card->StreamConfig(PIN_CATEGORY_CAPTURE)->GetStreamCaps(0, &mt, nullptr), E_FAIL);
  long standard = 0;
  EXPECT_EQ(card->AnalogVideoDecoder()->get_TVFormat(&standard), E_FAIL);
  EXPECT_EQ(card->AnalogVideoDecoder()->put_TVFormat(AnalogVideo_PAL_D), S_OK);
  // Refused setters are still recorded with their arguments, while the two refused getters leave
  // no entry. 32 is the flag value of PAL_D.
  EXPECT_EQ(Card().calls,
            (std::vector<QString>{"Route(1,4)", "put_Channel(5,1,1)", "put_TVFormat(32)"}));
}

TEST_F(SimCard, RecordsTheCallsInOrder) {
  overrides = {{1, 48'250'000}, {199, 60'250'000}};
  card->Crossbar()->Route(1, 3);
  card->AnalogVideoDecoder()->put_TVFormat(AnalogVideo_PAL_B);
  AM_MEDIA_TYPE mt;
  IAMStreamConfig* config = card->StreamConfig(PIN_CATEGORY_PREVIEW);
  config->GetStreamCaps(0, &mt, nullptr);
  // The recorded text has only subtype, size and frame time, so this change does not show in the
  // expected entry.
  mt.videoInfo.bmiHeader.biBitCount = 32;
  config->SetFormat(mt);
  IAMTVTuner* tuner = card->TVTuner();
  tuner->put_Mode(AMTUNER_MODE_TV);
  tuner->put_Channel(1, 1, 1);
  long found = 0, strength = 0, channel, vsub, asub;
  tuner->SignalPresent(&strength);
  tuner->get_Channel(&channel, &vsub, &asub);
  tuner->put_TuningSpace(0);
  tuner->AutoTune(199, &found);
  // A second opening records into the same list.
  sim::OpenCard()->Crossbar()->Route(0, 1);
  // GetStreamCaps, SignalPresent and get_Channel were called as well but are absent: reading calls
  // are not recorded. 16 is PAL_B and mode 1 is TV.
  EXPECT_EQ(Card().calls, (std::vector<QString>{
                              "Route(1,3)",
                              "put_TVFormat(16)",
                              "SetFormat(YUY2 768x576 400000)",
                              "put_Mode(1)",
                              "put_Channel(1,1,1)",
                              "put_TuningSpace(0)",
                              "AutoTune(199)",
                              "Route(0,1)",
                          }));
}

// The card's default look-up reads the tuning overrides from the machine
// hive (the test main gives each test a fresh registry folder).
TEST(SimCardOverrides, ComeFromTheMachineHive) {
  using namespace registry;
  // Also brings back the default look-up in place of the one a fixture installed, which would
  // otherwise bypass the registry.
  Card().Reset();
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                            "Software\\Microsoft\\TV System Services\\TVAutoTune\\TS0-1", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The value name is the channel number and its data the frequency in Hz.
  const DWORD hz = 471'250'000;
  ASSERT_EQ(RegSetValueExA(key, "7", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&hz), sizeof hz),
            ERROR_SUCCESS);
  // A value of another type is no override.
  const char text[] = "48250000";
  // The size includes the terminating zero, as REG_SZ data should.
  ASSERT_EQ(RegSetValueExA(key, "3", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text),
            ERROR_SUCCESS);
  RegCloseKey(key);

  EXPECT_EQ(LookupTuningOverride(7), 471'250'000u);
  // A value of the wrong type and a missing value give the same answer, and both leave the channel
  // to the built-in table.
  EXPECT_EQ(LookupTuningOverride(3), std::nullopt);
  EXPECT_EQ(LookupTuningOverride(8), std::nullopt);

  auto card = sim::OpenCard();
  IAMTVTuner* tuner = card->TVTuner();
  long hz_tuned = 0, found = 0;
  ASSERT_EQ(tuner->put_Channel(7, 1, 1), S_OK);
  tuner->get_VideoFrequency(&hz_tuned);
  EXPECT_EQ(hz_tuned, 471'250'000);
  ASSERT_EQ(tuner->AutoTune(3, &found), S_OK);  // built-in E3, 55.25 MHz
  tuner->get_VideoFrequency(&hz_tuned);
  // AutoTune leaves the tuner on the channel it tried.
  EXPECT_EQ(hz_tuned, 55'250'000);
  EXPECT_EQ(found, 1);
}
