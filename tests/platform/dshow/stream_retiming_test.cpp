/*
 * Checks the frame duration read out of MPEG-4 stream bytes, and the factor that compares such a
 * duration with the one a container header claims. The first test codes a short clip per rate, so
 * it needs the ffmpeg program on the path. The second is arithmetic on fixed values.
 */
#include "platform/dshow/stream_retiming.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// The start of an MPEG-4 AVI that ffmpeg codes at `rate`.
QByteArray Mpeg4AviStart(const QString& dir, const QString& rate) {
  // All rates share this path, so -y lets a later clip replace the earlier one. Any failure gives
  // empty bytes, which the caller asserts against.
  const QString path = dir + "/clip.avi";
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                          "testsrc=duration=1:size=160x120:rate=" + rate, "-c:v", "mpeg4", path});
  if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) return {};
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.read(64 * 1024) : QByteArray();
}

std::optional<GstClockTime> Duration(const QByteArray& bytes) {
  return dshow::Mpeg4FrameDuration(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                   size_t(bytes.size()));
}

}  // namespace

TEST(StreamRetiming, CodedFrameDurationOfRealStreams) {
  QTemporaryDir dir;
  const struct {
    const char* rate;
    GstClockTime frame;
  } cases[] = {{"25", GST_SECOND / 25}, {"30000/1001", 33'366'667}, {"10", GST_SECOND / 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    const QByteArray start = Mpeg4AviStart(dir.path(), c.rate);
    ASSERT_FALSE(start.isEmpty());
    const auto frame = Duration(start);
    ASSERT_TRUE(frame.has_value());
    EXPECT_NEAR(double(*frame), double(c.frame), 1000.0);

    // A layer header cut anywhere reads as unknown, never past its end.
    const int at = start.indexOf(QByteArray("\x00\x00\x01\x20", 4));
    ASSERT_GE(at, 0);
    // Keeps 0 to 7 bytes from the layer header's start code on, so the code itself or the fields
    // after it are cut short.
    for (int cut = at; cut < at + 8; ++cut) EXPECT_FALSE(Duration(start.left(cut)).has_value());
  }
  EXPECT_FALSE(Duration(QByteArray(4096, '\0')).has_value());
}

// 4 s against 40 ms is a factor of 100; 40 ms against 20 ms is just 2 and stays at 1.
TEST(StreamRetiming, OnlyHeadersFarSlowerThanTheCodedRateAreStretched) {
  EXPECT_DOUBLE_EQ(dshow::StretchFactor(4 * GST_SECOND, GST_SECOND / 25), 100.0);
  EXPECT_EQ(dshow::StretchFactor(4 * GST_SECOND, 4 * GST_SECOND), 1.0);    // a slide show
  EXPECT_EQ(dshow::StretchFactor(GST_SECOND / 25, GST_SECOND / 50), 1.0);  // sane header
  EXPECT_EQ(dshow::StretchFactor(4 * GST_SECOND, std::nullopt), 1.0);
  EXPECT_EQ(dshow::StretchFactor(4 * GST_SECOND, 0), 1.0);
}
