// Device enumeration and opening by moniker.
#include "platform/dshow/devices.h"

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>

#include "platform/backends.h"
#include "platform/dshow/device.h"
#include "platform/dshow/device_sim.h"
#include "platform/dshow/device_v4l2.h"

using namespace dshow;

namespace {

// Reads the category through the index interface and checks on the way that FriendlyName(i)
// matches the name inside GetMoniker(i). Tests that compare whole lists therefore cover that
// pairing too.
std::vector<TMoniker> list(const char* category) {
  TSysDevEnum e{QString::fromLatin1(category)};
  std::vector<TMoniker> out;
  for (int i = 0; i < e.CountFilters(); ++i) {
    out.push_back(e.GetMoniker(i));
    EXPECT_EQ(e.FriendlyName(i), out.back().friendly_name);
  }
  return out;
}

// Each comparison adds 0 or 1, so the backends sim, v4l2, sim would count 2 for "sim".
int count_backend(const std::vector<TMoniker>& devices, const char* backend) {
  int n = 0;
  for (const auto& m : devices) n += m.backend == QLatin1String(backend);
  return n;
}

}  // namespace

TEST(Devices, SimulatedDevicesComeFirst) {
  // The switch has to be set before this test runs. Stopping here reports a missing switch as such
  // and not as missing devices.
  ASSERT_EQ(qgetenv("ZOL_SIMULATED_DEVICES"), "1");
  const auto video = list(CLSID_VideoInputDeviceCategory);
  ASSERT_FALSE(video.empty());
  EXPECT_EQ(video[0].friendly_name, "ZOL Simulated TV Card");
  EXPECT_EQ(video[0].backend, "sim");
  // Real hardware may follow the simulated entry, so only the simulated ones are counted and the
  // total is left open.
  EXPECT_EQ(count_backend(video, "sim"), 1);
  const auto audio = list(CLSID_AudioInputDeviceCategory);
  ASSERT_FALSE(audio.empty());
  EXPECT_EQ(audio[0].friendly_name, "ZOL Simulated Microphone");
  EXPECT_EQ(count_backend(audio, "sim"), 1);

  // The category GUID is matched without regard to case; an index outside
  // the list gives a null moniker.
  TSysDevEnum lower(QString::fromLatin1(CLSID_VideoInputDeviceCategory).toLower());
  EXPECT_EQ(lower.CountFilters(), int(video.size()));
  EXPECT_TRUE(lower.GetMoniker(lower.CountFilters()).IsNull());
  EXPECT_TRUE(lower.GetMoniker(-1).IsNull());
  EXPECT_TRUE(lower.FriendlyName(99).isEmpty());
  EXPECT_EQ(TSysDevEnum("{00000000-0000-0000-0000-000000000000}").CountFilters(), 0);

  // Enumerating twice gives the same order.
  EXPECT_EQ(list(CLSID_VideoInputDeviceCategory), video);
  EXPECT_EQ(list(CLSID_AudioInputDeviceCategory), audio);
}

TEST(Devices, NoSimulatedDevicesWithoutTheSwitch) {
  // The choice outlives this test, so the last line puts Test back for the tests that run later.
  // The checks between are EXPECT, not ASSERT, so a wrong count cannot skip that step.
  platform::Select(platform::Slot::CaptureDevices, platform::Choice::Real);
  EXPECT_EQ(count_backend(list(CLSID_VideoInputDeviceCategory), "sim"), 0);
  EXPECT_EQ(count_backend(list(CLSID_AudioInputDeviceCategory), "sim"), 0);
  platform::Select(platform::Slot::CaptureDevices, platform::Choice::Test);
}

// Installed encoders the AVI multiplexer takes, by long name, with
// uncompressed last.
TEST(Devices, CompressorsAreEncodersTheMuxTakes) {
  const auto video = list(CLSID_VideoCompressorCategory);
  const auto audio = list(CLSID_AudioCompressorCategory);
  // Two entries mean the uncompressed one plus at least one encoder, so the inner loop below runs
  // at least once for each list.
  ASSERT_GE(video.size(), 2u);
  ASSERT_GE(audio.size(), 2u);
  // Inside this loop the name list means the vector and hides the helper function; after the loop
  // it means the helper again.
  for (const auto& list : {video, audio}) {
    // Stops before the last entry, "raw", which is checked on its own below because it is held to
    // neither the factory lookup nor the name order.
    for (size_t i = 0; i + 1 < list.size(); ++i) {
      const auto& m = list[i];
      SCOPED_TRACE(m.id.toStdString());
      EXPECT_EQ(m.backend, "gst");
      // The lookup returns a reference the caller owns, given back by the unref below. ASSERT
      // keeps a null factory from reaching the metadata call.
      GstElementFactory* f = gst_element_factory_find(m.id.toUtf8().constData());
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(m.friendly_name,
                gst_element_factory_get_metadata(f, GST_ELEMENT_METADATA_LONGNAME));
      gst_object_unref(f);
      // An encoder's moniker is valid in its list but names no capture device, so opening it gives
      // null.
      EXPECT_EQ(OpenCaptureDevice(m), nullptr);
      if (i > 0) {
        EXPECT_LE(list[i - 1].friendly_name.compare(m.friendly_name, Qt::CaseInsensitive), 0);
      }
    }
    EXPECT_EQ(list.back().id, "raw");
  }
  // Matches on id, here the GStreamer factory name, so the checks do not depend on the displayed
  // text.
  auto has = [](const auto& list, const char* id) {
    return std::any_of(list.begin(), list.end(), [id](const auto& m) { return m.id == id; });
  };
  // These two need the libav and LAME plugins installed; on a machine without them the test fails
  // whatever the enumeration does.
  EXPECT_TRUE(has(video, "avenc_mpeg4"));
  EXPECT_TRUE(has(audio, "lamemp3enc"));
  // Encoders whose output an AVI cannot carry are not offered.
  EXPECT_FALSE(has(video, "theoraenc") || has(video, "vp8enc") || has(audio, "vorbisenc"));
  EXPECT_EQ(list(CLSID_VideoCompressorCategory), video);  // a stable order
}

TEST(Devices, OpenByMoniker) {
  const TSysDevEnum video(CLSID_VideoInputDeviceCategory);
  // Index 0 is the simulated card, as SimulatedDevicesComeFirst checks, so the expectations do not
  // depend on the machine's hardware.
  auto card = OpenCaptureDevice(video.GetMoniker(0));
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->Moniker(), video.GetMoniker(0));
  EXPECT_TRUE(card->HasVideo());
  EXPECT_NE(card->Crossbar(), nullptr);
  EXPECT_NE(card->TVTuner(), nullptr);

  const TSysDevEnum audio(CLSID_AudioInputDeviceCategory);
  auto mic = OpenCaptureDevice(audio.GetMoniker(0));
  ASSERT_NE(mic, nullptr);
  EXPECT_FALSE(mic->HasVideo());
  EXPECT_TRUE(mic->HasAudio());
  // A sound-only device answers requests for video parts with null and does not throw, so callers
  // must test the pointer.
  EXPECT_EQ(mic->Crossbar(), nullptr);
  EXPECT_EQ(mic->StreamConfig(PIN_CATEGORY_CAPTURE), nullptr);
  EXPECT_EQ(mic->CreateVideoSource(PIN_CATEGORY_CAPTURE), nullptr);
  GstElement* src = mic->CreateAudioSource();
  ASSERT_NE(src, nullptr);
  // No bin takes this source, so the test claims it: ref_sink turns the floating reference into an
  // owned one and the unref drops it.
  gst_object_unref(gst_object_ref_sink(src));

  EXPECT_EQ(OpenCaptureDevice(TMoniker{}), nullptr);
  // The braces fill backend, id and friendly name in that order.
  EXPECT_EQ(OpenCaptureDevice({"sim", "nothing", "x"}), nullptr);
  EXPECT_EQ(OpenCaptureDevice({"dv", "0", "x"}), nullptr);
  EXPECT_EQ(OpenCaptureDevice({"v4l2", "/nonexistent/video0", "x"}), nullptr);
  EXPECT_EQ(OpenCaptureDevice({"v4l2", "", "x"}), nullptr);
}

TEST(Devices, V4l2EnumerationSkipsWhatIsNotACaptureNode) {
  EXPECT_TRUE(v4l2::EnumerateCaptureDevices("/nonexistent-dev-folder").empty());
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Plain files named like nodes, and /dev/null under a node's name.
  for (const char* name : {"video0", "video1x", "videoX", "radio0"}) {
    // Opening for writing creates the file, and f closes it at the end of each round.
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  // /dev/null is a real character device and the link's name fits the node pattern, so neither
  // name nor file type is enough to rule it out.
  ASSERT_TRUE(QFile::link("/dev/null", dir.filePath("video7")));
  EXPECT_TRUE(v4l2::EnumerateCaptureDevices(dir.path()).empty());
  // These monikers are built by hand and bypass the enumeration, so opening has to reject such
  // nodes by itself.
  EXPECT_EQ(OpenCaptureDevice({"v4l2", dir.filePath("video7"), "x"}), nullptr);
  EXPECT_EQ(OpenCaptureDevice({"v4l2", dir.filePath("video0"), "x"}), nullptr);
}
