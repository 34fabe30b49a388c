// The video format set on a capture pin of the simulated card.
#include "capture/capture_format.h"

#include <gtest/gtest.h>

#include "platform/dshow/device_sim.h"
#include "platform/dshow/filter.h"
#include "platform/dshow/filtergraph.h"
#include "support/player.h"

using namespace dshow;
using dshow::sim::Card;
using testsupport::Dialogs;

namespace {

// Expected box text for a failure that carries no HRESULT of its own, which a case states by
// leaving shown at S_OK.
constexpr const char* kDivisionByZero = "Division by zero";

// One row of the table: the arguments for SetCaptureFormat, then what must follow. Rows are filled
// by position, so a new field in the middle shifts the values of every row that reaches past it.
struct FormatCase {
  const char* name;
  int color_index;
  int width, height;
  uint16_t bit_count;
  unsigned fps;
  bool capture_pin = false;
  // Put into Card().refused under exactly this name before the call; null leaves the card
  // accepting.
  const char* refused = nullptr;  // a call the card refuses
  // Success: what the pin holds afterwards.
  GUID subtype = MEDIASUBTYPE_YUY2;
  // Bytes of one picture, with the width rounded up to a multiple of four: 766 counts as 768, so
  // 768 x 576 x 4 bytes = 1,769,472.
  uint32_t image_size = 0;
  // In units of 100 ns, cut to a whole number: 10,000,000 / 25 = 400,000 and 10,000,000 / 30 =
  // 333,333.
  REFERENCE_TIME frame_time = 0;
  // Failure: the result, and the result whose error text the box shows
  // (S_OK: "Division by zero").
  HRESULT failure = S_OK;
  HRESULT shown = S_OK;
  bool reaches_card = true;  // false: refused before the card is asked
};

// Failing rows spell out an empty subtype and two zeros only to reach the failure fields.
// ImageSizeBeyond32Bits is the first size too large: 65536 x 16384 x 4 = 4,294,967,296, one more
// than 32 bits hold. The smallest int is written as -2147483647 - 1 because 2147483648 is not an
// int literal.
const FormatCase kCases[] = {
    {"Yuy2Pal", 5, 768, 576, 32, 25, false, nullptr, MEDIASUBTYPE_YUY2, 1'769'472, 400'000},
    {"WidthRoundedUpToFour", 5, 766, 576, 32, 25, false, nullptr, MEDIASUBTYPE_YUY2, 1'769'472,
     400'000},
    {"ThirtyFpsIntegerDivision", 5, 768, 576, 32, 30, false, nullptr, MEDIASUBTYPE_YUY2, 1'769'472,
     333'333},
    {"UyvySixteenBits", 1, 640, 480, 16, 25, false, nullptr, MEDIASUBTYPE_UYVY, 614'400, 400'000},
    {"IndexOutsideTableKeepsSubtype", 8, 320, 240, 32, 25, false, nullptr, MEDIASUBTYPE_YUY2,
     307'200, 400'000},
    {"CapturePin", 6, 384, 288, 32, 25, true, nullptr, MEDIASUBTYPE_YVYU, 442'368, 400'000},
    {"ZeroFps", 5, 768, 576, 32, 0, false, nullptr, {}, 0, 0, E_FAIL},
    {"SubtypeTheCardLacks",
     3,
     768,
     576,
     32,
     25,
     false,
     nullptr,
     {},
     0,
     0,
     E_FAIL,
     VFW_E_INVALIDMEDIATYPE},
    {"SetFormatRefused", 5, 768, 576, 32, 25, false, "SetFormat", {}, 0, 0, E_FAIL, E_FAIL},
    {"CapabilitiesRefused",
     5,
     768,
     576,
     32,
     25,
     false,
     "GetNumberOfCapabilities",
     {},
     0,
     0,
     E_FAIL,
     E_FAIL},
    {"CapsRefused", 5, 768, 576, 32, 25, false, "GetStreamCaps", {}, 0, 0, E_FAIL, E_FAIL},
    // Sizes no device takes: no pixels, or an image size beyond 32 bits.
    // clang-format off
    {"LargestWidth", 5, 2147483647, 576, 32, 25, false, nullptr, {}, 0, 0, E_FAIL, VFW_E_INVALIDMEDIATYPE, false},
    {"ImageSizeBeyond32Bits", 5, 65536, 16384, 32, 25, false, nullptr, {}, 0, 0, E_FAIL, VFW_E_INVALIDMEDIATYPE, false},
    {"ZeroWidth", 5, 0, 576, 32, 25, false, nullptr, {}, 0, 0, E_FAIL, VFW_E_INVALIDMEDIATYPE, false},
    {"NegativeWidth", 5, -2147483647 - 1, 576, 32, 25, false, nullptr, {}, 0, 0, E_FAIL, VFW_E_INVALIDMEDIATYPE, false},
    {"NegativeHeight", 5, 768, -2147483647 - 1, 32, 25, false, nullptr, {}, 0, 0, E_FAIL, VFW_E_INVALIDMEDIATYPE, false},
    // clang-format on
};

class CaptureFormat : public testing::TestWithParam<FormatCase> {
 protected:
  void SetUp() override {
    // The card and the record of dialogs are shared by all cases, so a refusal or box left by one
    // would change the next.
    Card().Reset();
    Dialogs().Clear();
    filter.SetMoniker({"sim", sim::kCardId, sim::kCardName});
    graph.SetMode(gmCapture);
    filter.SetFilterGraph(&graph);
    graph.SetActive(true);
    // A fatal failure here keeps the test body from running, so the body can use the builder
    // without checking it.
    ASSERT_NE(graph.CaptureGraphBuilder(), nullptr);
  }
  // Detaches while both objects are alive; the members are destroyed afterwards, filter before
  // graph.
  void TearDown() override { filter.SetFilterGraph(nullptr); }

  // The one error box shown, given no caption: the system titles it "Error".
  QString error_box() const {
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value; the empty check below then guards the index.
    EXPECT_EQ(Dialogs().Asked().size(), 1u);
    if (Dialogs().Asked().empty()) return {};
    const vcl::DialogRequest& box = Dialogs().Asked()[0];
    EXPECT_EQ(box.icon, vcl::MsgIcon::Error);
    EXPECT_EQ(box.caption, "Error");
    return box.text;
  }

  TFilterGraph graph;
  TFilter filter{"VideoFilter"};
};

TEST_P(CaptureFormat, WritesTheFormatOrShowsWhyNot) {
  const FormatCase& c = GetParam();
  if (c.refused) Card().refused.insert(c.refused);
  // A copy, unlike the reference `pin` below, so a refused call can be shown to have left the
  // format as it was.
  const AM_MEDIA_TYPE before = c.capture_pin ? Card().capture_format : Card().preview_format;
  const HRESULT hr = SetCaptureFormat(
      graph.CaptureGraphBuilder(), c.capture_pin ? PIN_CATEGORY_CAPTURE : PIN_CATEGORY_PREVIEW,
      &filter, c.width, c.height, c.bit_count, c.fps, c.color_index);
  const AM_MEDIA_TYPE& pin = c.capture_pin ? Card().capture_format : Card().preview_format;

  if (c.failure != S_OK) {
    EXPECT_EQ(hr, c.failure);
    EXPECT_EQ(pin, before);
    EXPECT_EQ(error_box(), c.shown == S_OK ? QString(kDivisionByZero) : ErrorText(c.shown));
    if (c.fps == 0 || !c.reaches_card) {
      // Calls are counted from SetUp on, so this also relies on building and activating the graph
      // recording none.
      EXPECT_TRUE(Card().calls.empty());  // it never divides, or never asks
    }
    return;
  }
  EXPECT_EQ(hr, S_OK);
  EXPECT_TRUE(Dialogs().Asked().empty());
  ASSERT_TRUE(pin.HasVideoInfo());
  EXPECT_EQ(pin.subtype, c.subtype);
  EXPECT_EQ(pin.lSampleSize, c.image_size);
  EXPECT_EQ(pin.videoInfo.bmiHeader.biSizeImage, c.image_size);
  // The width stays as asked, 766 in WidthRoundedUpToFour; the rounding shows only in the image
  // size.
  EXPECT_EQ(pin.videoInfo.bmiHeader.biWidth, c.width);
  EXPECT_EQ(pin.videoInfo.bmiHeader.biHeight, c.height);
  EXPECT_EQ(pin.videoInfo.bmiHeader.biBitCount, c.bit_count);
  EXPECT_EQ(pin.videoInfo.AvgTimePerFrame, c.frame_time);
  // The other pin keeps its own format.
  const AM_MEDIA_TYPE& other = c.capture_pin ? Card().preview_format : Card().capture_format;
  EXPECT_NE(other, pin);
}

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CaptureFormat, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CaptureFormatLookup, FailsWithTheLookupsErrorWithoutStreamConfiguration) {
  Card().Reset();
  // Must follow Reset and precede the lookup, which is to fail for want of this interface.
  Card().Lack(sim::Interface::StreamConfig);
  Dialogs().Clear();
  TFilterGraph graph;
  TFilter filter{"VideoFilter"};
  filter.SetMoniker({"sim", sim::kCardId, sim::kCardName});
  graph.SetMode(gmCapture);
  filter.SetFilterGraph(&graph);
  graph.SetActive(true);
  IAMStreamConfig* config = nullptr;
  // The same lookup made directly gives the HRESULT whose text the box must show, so no particular
  // code is fixed here.
  const HRESULT lookup = graph.CaptureGraphBuilder()->FindInterface(
      &PIN_CATEGORY_PREVIEW, &MEDIATYPE_Interleaved, &filter, &config);
  ASSERT_TRUE(FAILED(lookup));

  EXPECT_EQ(SetCaptureFormat(graph.CaptureGraphBuilder(), PIN_CATEGORY_PREVIEW, &filter, 768, 576,
                             32, 25, 5),
            E_FAIL);
  ASSERT_EQ(Dialogs().Asked().size(), 1u);
  EXPECT_EQ(Dialogs().Asked()[0].text, ErrorText(lookup));
  EXPECT_TRUE(Card().calls.empty());
  // Without a builder nothing is called either.
  Dialogs().Clear();
  // With a null builder only the result and the single box are checked, not the box's text.
  EXPECT_EQ(SetCaptureFormat(nullptr, PIN_CATEGORY_PREVIEW, &filter, 768, 576, 32, 25, 5), E_FAIL);
  EXPECT_EQ(Dialogs().Asked().size(), 1u);
  filter.SetFilterGraph(nullptr);
}

}  // namespace
