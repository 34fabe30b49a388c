// DVD benchmark on a DVD folder made here (dvdauthor), side by side in one
// run:
//  - from PlayDVD to the first picture painted, against playbin with the
//    same dvd:// URI as gst-launch-1.0 runs it, to its first picture at the
//    video sink;
//  - from a Next Chapter command to the new chapter's first picture, against
//    the same chapter seek on that playbin.
// Sound goes to a synchronised null sink on both sides. Median of a few runs.

#include <gst/gst.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUrl>
#include <atomic>
#include <cstdio>
#include <vector>

#include "app/main_form.h"
#include "app/program.h"
#include "bench_support.h"
#include "platform/dshow/dvd_control.h"
#include "platform/dshow/filtergraph.h"
#include "platform/dshow/videowindow.h"
#include "support/dvd.h"

namespace {

// Times the player and a bare playbin on one DVD folder, the two sides taking turns over five
// rounds. In a round a side starts the disc, is brought to title 1, then makes a chapter move, and
// its times go into vectors that main owns. A side stops at its first failed wait, so a vector can
// end up shorter than the number of rounds. The player is driven through Form1, which must exist
// before the first round; playbin is built afresh for each round.
constexpr int kRuns = 5;

int painted() { return Form1->DSVideoWindowEx1->FramesPainted(); }

// Our side: the main window's DVD start, then a chapter command.
bool measure_player(const QString& ifo, std::vector<double>* start_ms,
                    std::vector<double>* chapter_ms) {
  // The last round's graph is cleared before the clock starts, so that work stays out of the
  // figure. The frame count is then compared with a snapshot, so frames painted in earlier rounds
  // cannot end the wait.
  Form1->FilterGraph1->ClearGraph();
  Form1->FilterGraph1->SetActive(false);
  const int before = painted();
  QElapsedTimer clock;
  clock.start();
  Form1->PlayDVD(ifo);
  if (!bench::WaitFor([&] { return painted() > before; }, 20000)) return false;
  start_ms->push_back(clock.nsecsElapsed() / 1e6);

  // Title 1 is requested, and its first chapter awaited, before the second clock starts. The
  // command is thus timed from chapter 1 in each round, to match the bare side's seek to chapter
  // 2.
  dshow::TDvdNavigator* dvd = dshow::TDvdNavigator::Of(Form1->FilterGraph1);
  if (!dvd || dshow::FAILED(dvd->PlayTitle(1, dshow::DVD_CMD_FLAG_None))) return false;
  if (!bench::WaitFor(
          [&] {
            dshow::DVD_PLAYBACK_LOCATION2 at;
            dvd->GetCurrentLocation(&at);
            return at.TitleNum == 1 && at.ChapterNum == 1;
          },
          10000))
    return false;
  const int shown = painted();
  clock.restart();
  Form1->NextChapter1Click(nullptr);
  if (!bench::WaitFor([&] { return painted() > shown; }, 10000)) return false;
  chapter_ms->push_back(clock.nsecsElapsed() / 1e6);
  return true;
}

// Written by the streaming thread that emits the handoff and read by the main thread, hence
// atomic. It lives on measure_bare's stack, so the pipeline has to reach the NULL state before
// that function returns.
struct BareRun {
  std::atomic<int> frames{0};
};

void on_handoff(GstElement*, GstBuffer*, gpointer data) { ++static_cast<BareRun*>(data)->frames; }

// Asks for the position in the title format, looked up by name because it is not one of
// GStreamer's built-in formats. The result stays -1 when the query goes unanswered, so a caller
// polling for a title keeps waiting.
int64_t title_now(GstElement* pipeline) {
  gint64 v = -1;
  gst_element_query_position(pipeline, gst_format_get_by_nick("title"), &v);
  return v;
}

// The bare side: playbin as gst-launch-1.0 builds it for the URI.
bool measure_bare(const QString& uri, std::vector<double>* start_ms,
                  std::vector<double>* chapter_ms) {
  const bool have_x = !qEnvironmentVariableIsEmpty("DISPLAY");
  const QString description =
      QString(
          "playbin uri=%1 audio-sink=\"fakesink sync=true\" video-sink=\"identity "
          "name=first signal-handoffs=true ! videoconvert ! %2\"")
          .arg(uri, have_x ? "ximagesink sync=true" : "fakesink sync=true");
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
  if (!pipeline || error) {
    if (error) g_error_free(error);
    return false;
  }
  BareRun run;
  GstElement* sink = nullptr;
  g_object_get(pipeline, "video-sink", &sink, nullptr);
  GstElement* first = sink ? gst_bin_get_by_name(GST_BIN(sink), "first") : nullptr;
  if (first) g_signal_connect(first, "handoff", G_CALLBACK(on_handoff), &run);
  QElapsedTimer clock;
  clock.start();
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  bool ok = bench::WaitFor([&] { return run.frames > 0; }, 20000);
  if (ok) start_ms->push_back(clock.nsecsElapsed() / 1e6);
  if (ok) {
    gst_element_seek_simple(pipeline, gst_format_get_by_nick("title"), GST_SEEK_FLAG_FLUSH, 1);
    ok = bench::WaitFor([&] { return title_now(pipeline) == 1; }, 10000);
    // The condition is never true, so this lets playback run for 300 ms before the chapter clock
    // starts.
    bench::WaitFor([] { return false; }, 300);
  }
  if (ok) {
    clock.restart();
    const int shown = run.frames;
    gst_element_seek_simple(pipeline, gst_format_get_by_nick("chapter"), GST_SEEK_FLAG_FLUSH, 2);
    // A flushing seek makes the sinks preroll again; this waits up to two seconds for that, inside
    // the timed span.
    gst_element_get_state(pipeline, nullptr, nullptr, 2 * GST_SECOND);
    ok = bench::WaitFor([&] { return run.frames > shown; }, 10000);
    if (ok) chapter_ms->push_back(clock.nsecsElapsed() / 1e6);
  }
  gst_element_set_state(pipeline, GST_STATE_NULL);
  if (first) gst_object_unref(first);
  if (sink) gst_object_unref(sink);
  gst_object_unref(pipeline);
  return ok;
}

void row(const char* name, const std::vector<double>& values, int runs) {
  if (values.empty()) {
    std::printf("  %-52s  skipped\n", name);
    return;
  }
  std::printf("  %-52s  %10.0f ms  (%zu/%d runs)\n", name, bench::Median(values), values.size(),
              runs);
}

void ratio(const char* name, const std::vector<double>& ours, const std::vector<double>& bare,
           const char* aim) {
  if (ours.empty() || bare.empty()) return;
  std::printf("  %-52s  x%.2f%s\n", name, bench::Median(ours) / bench::Median(bare), aim);
}

}  // namespace

int main(int argc, char** argv) {
  QTemporaryDir dir(QDir::tempPath() + "/zoldvdbench-XXXXXX");
  if (!bench::UseSandbox(dir)) return 1;
  const auto app = bench::StartPlayerRuntime(argc, argv);
  const testsupport::DvdFixture disc = testsupport::MakeDvd(dir.filePath("disc"));
  if (disc.root.isEmpty()) {
    std::fprintf(stderr, "dvd_bench: could not make the DVD folder (dvdauthor, spumux, ffmpeg)\n");
    return 1;
  }
  // The slashes stay as they are and other special characters are escaped: a space becomes %20,
  // which also keeps the unquoted uri= value in one piece when the pipeline description is parsed.
  const QString uri = "dvd://" + QString::fromLatin1(QUrl::toPercentEncoding(disc.root, "/"));
  CreateForms();
  Form1->show();

  std::vector<double> ours_start, ours_chapter, bare_start, bare_chapter;
  for (int i = 0; i < kRuns; ++i) {
    // The results are not checked here: a failed round adds no time, and the rows print how many
    // rounds counted.
    measure_player(disc.video_ts_ifo, &ours_start, &ours_chapter);
    measure_bare(uri, &bare_start, &bare_chapter);
  }
  Form1->FilterGraph1->SetActive(false);

  std::printf("DVD benchmark: dvdauthor folder, 720x576 MPEG-2, median of %d runs\n", kRuns);
  row("zolplayer: PlayDVD to the first picture", ours_start, kRuns);
  row("playbin uri=dvd://: start to the first picture", bare_start, kRuns);
  row("zolplayer: Next Chapter to its first picture", ours_chapter, kRuns);
  row("playbin uri=dvd://: chapter seek to its first picture", bare_chapter, kRuns);
  ratio("zolplayer / playbin, first picture", ours_start, bare_start, " (aim: within x1.2)");
  ratio("zolplayer / playbin, chapter", ours_chapter, bare_chapter, "");
  DestroyForms();
  return 0;
}
