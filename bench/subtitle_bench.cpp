// Subtitle benchmark: a script of 30,000 Dialogue lines (a long karaoke
// film) made ready for the subtitle parser by the subtitle filter, side by
// side with GStreamer's own parser reading the same texts as SubRip
// (filesrc ! subparse ! fakesink). Median of a few runs each.

#include <gst/gst.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

#include "bench_support.h"
#include "platform/dshow/ssa_cues.h"
#include "platform/dshow/subtitle_filter.h"

namespace {

constexpr int kRuns = 5;
constexpr int kLines = 30'000;

// Turns centiseconds into H:MM:SS.cc, the hours unpadded. The last script line starts at 29,999 *
// 20 = 599,980, which gives 1:39:59.80.
QString time_of(int cs) {
  return QString("%1:%2:%3.%4")
      .arg(cs / 360000)
      .arg(cs / 6000 % 60, 2, 10, QChar('0'))
      .arg(cs / 100 % 60, 2, 10, QChar('0'))
      .arg(cs % 100, 2, 10, QChar('0'));
}

QByteArray script() {
  QByteArray out =
      "[Script Info]\r\nScriptType: v4.00+\r\n\r\n[Events]\r\n"
      "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n";
  for (int i = 0; i < kLines; ++i)
    out += QString(
               "Dialogue: 0,%1,%2,Default,,0,0,0,,{\\k20}Line {\\k30}number %3, with "
               "a comma\\Nand a second line\r\n")
               .arg(time_of(i * 20), time_of(i * 20 + 35))
               .arg(i)
               .toUtf8();
  return out;
}

bool write_file(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Times the whole life of a pipeline, from building it to taking it down, since the clock is read
// only on return. Gives -1 when it cannot be built, reports an error or has not ended within 60 s.
double subparse_ms(const QString& path) {
  QElapsedTimer timer;
  timer.start();
  GError* error = nullptr;
  // With sync=false the sink does not wait for each cue's time, so parsing is measured and not 100
  // minutes of playback.
  GstElement* pipeline = gst_parse_launch(
      QString("filesrc location=\"%1\" ! subparse ! fakesink sync=false").arg(path).toUtf8(),
      &error);
  if (!pipeline) {
    if (error) g_error_free(error);
    return -1;
  }
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* msg = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND,
                                               GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  const bool ok = msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS;
  if (msg) gst_message_unref(msg);
  gst_object_unref(bus);
  // An element must be back in the NULL state before its last reference goes.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  return ok ? double(timer.nsecsElapsed()) / 1e6 : -1;
}

}  // namespace

int main(int argc, char** argv) {
  gst_init(&argc, &argv);
  QCoreApplication app(argc, argv);
  QTemporaryDir dir;
  const QString ass = dir.filePath("long.ass"), srt = dir.filePath("long.srt");
  const QByteArray bytes = script();
  if (!write_file(ass, bytes)) return 1;
  // Parsed once outside the timing; the SubRip file is written from these cues, so subparse reads
  // the same texts.
  const dshow::SsaScript parsed = dshow::ParseSubStation(dshow::SubtitleText(bytes));
  if (!write_file(srt, dshow::SubRipOf(parsed.cues))) return 1;

  std::vector<double> filter, gst;
  for (int run = 0; run < kRuns; ++run) {
    dshow::TVobSubFilter vobsub;
    QElapsedTimer timer;
    timer.start();
    vobsub.put_FileName(ass);
    // A shown file other than the script means the filter put its own copy in place; otherwise the
    // run counts as -1.
    filter.push_back(vobsub.ShownFile() != ass ? double(timer.nsecsElapsed()) / 1e6 : -1);
    gst.push_back(subparse_ms(srt));
  }
  std::printf("subtitles: script of %d lines (%.1f MiB, %zu cues shown)\n", kLines,
              double(bytes.size()) / (1 << 20), parsed.cues.size());
  std::printf("  subtitle filter, script to SubRip copy: %8.1f ms\n", bench::Median(filter));
  std::printf("  gst subparse reading that SubRip copy:  %8.1f ms\n", bench::Median(gst));
  return 0;
}
