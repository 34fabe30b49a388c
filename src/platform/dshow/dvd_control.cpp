#include "platform/dshow/dvd_control.h"

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <gst/gst.h>
#include <gst/video/navigation.h>
#include <gst/video/video-event.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

#include "platform/dshow/gst_ptr.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/common_interface_defs.h>
#define ZOL_ASAN 1
#endif
#endif

namespace dshow {
namespace {

constexpr int kPollMs = 250;
// Backwards play the source cannot do: a seek back this often.
constexpr int kScanStepMs = 250;
// How much of a title's end fast forward leaves to play at normal speed.
constexpr int64_t kScanEndMs = 1500;
// How long SetState's command waits for the wanted title to start before it fails.
constexpr qint64 kStateWaitMs = 5000;
// A command not back after its source was flushed: flushed again this often.
constexpr int kReflushMs = 1000;
// Turns the milliseconds within a second into a frame number: 480 ms is frame 480 * 25 / 1000 =
// 12.
constexpr int kFramesPerSecond = 25;

struct DvdReaderClose {
  void operator()(dvd_reader_t* dvd) const { DVDClose(dvd); }
};
struct IfoClose {
  void operator()(ifo_handle_t* ifo) const { ifoClose(ifo); }
};
using DvdReaderPtr = std::unique_ptr<dvd_reader_t, DvdReaderClose>;
using IfoPtr = std::unique_ptr<ifo_handle_t, IfoClose>;

// Each half of the byte holds one decimal digit: 0x59 is 5 * 10 + 9 = 59.
int from_bcd(uint8_t v) { return (v >> 4) * 10 + (v & 0x0F); }

// The top two bits of frame_u give the frame rate and the lower six the frames in BCD. With 1
// minute, 30 seconds and frame_u 0xD5, the rate is 30 and the frames 15, so the result is 90000 +
// 500 = 90500 ms.
int64_t time_ms(const dvd_time_t& t) {
  const int fps = (t.frame_u & 0xC0) == 0xC0 ? 30 : 25;
  const int frames = from_bcd(t.frame_u & 0x3F);
  return ((from_bcd(t.hour) * 60 + from_bcd(t.minute)) * 60 + from_bcd(t.second)) * 1000LL +
         frames * 1000LL / fps;
}

// The folder libdvdread opens for a path: the volume's root, whether the
// path names the root, its VIDEO_TS folder or a file in it (any case).
QString volume_root(const QString& path) {
  // A file is replaced by its folder, and a VIDEO_TS folder by its parent:
  // /media/disc/VIDEO_TS/VTS_01_1.VOB leads to /media/disc. A path that does not exist gives an
  // empty string, which ReadDvdVolume takes as no DVD.
  QFileInfo info(path);
  if (info.isFile()) info = QFileInfo(info.absolutePath());
  if (!info.isDir()) return {};
  if (info.fileName().compare("VIDEO_TS", Qt::CaseInsensitive) == 0)
    return QFileInfo(info.absolutePath()).absoluteFilePath();
  return info.absoluteFilePath();
}

bool has_video_ts(const QString& root) {
  const QDir dir(root);
  // The names are listed and compared by hand because Linux file systems usually tell case apart,
  // and a copied disc may hold video_ts/video_ts.ifo.
  for (const QString& entry : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
    if (entry.compare("VIDEO_TS", Qt::CaseInsensitive) == 0) {
      const QDir ts(dir.filePath(entry));
      for (const QString& file : ts.entryList(QDir::Files))
        if (file.compare("VIDEO_TS.IFO", Qt::CaseInsensitive) == 0) return true;
    }
  return false;
}

std::vector<DvdTitle> read_titles(dvd_reader_t* dvd) {
  std::vector<DvdTitle> titles;
  // File number 0 is the disc's own table of titles; the title sets are numbered from 1.
  IfoPtr vmg(ifoOpen(dvd, 0));
  if (!vmg || !vmg->tt_srpt) return titles;
  for (int i = 0; i < vmg->tt_srpt->nr_of_srpts; ++i) {
    const title_info_t& entry = vmg->tt_srpt->title[i];
    DvdTitle title;
    IfoPtr vts(ifoOpen(dvd, entry.title_set_nr));
    // vts_ttn is the title's number within its title set, counted from 1, so it is checked against
    // the set's table before it becomes an index.
    if (vts && vts->vts_ptt_srpt && vts->vts_pgcit && entry.vts_ttn >= 1 &&
        entry.vts_ttn <= vts->vts_ptt_srpt->nr_of_srpts) {
      const ttu_t& ptts = vts->vts_ptt_srpt->title[entry.vts_ttn - 1];
      for (int c = 0; c < ptts.nr_of_ptts; ++c) {
        const ptt_info_t& ptt = ptts.ptt[c];
        // A chapter that points outside the tables ends the list; the chapters read before it are
        // kept.
        if (ptt.pgcn < 1 || ptt.pgcn > vts->vts_pgcit->nr_of_pgci_srp) break;
        const pgc_t* pgc = vts->vts_pgcit->pgci_srp[ptt.pgcn - 1].pgc;
        if (!pgc || ptt.pgn < 1 || ptt.pgn > pgc->nr_of_programs || !pgc->program_map) break;
        if (c == 0) title.length_ms = time_ms(pgc->playback_time);
        // program_map gives the first cell of the chapter's program, counted from 1, and the
        // chapter starts after all cells before it. With cells of 60, 90 and 30 s and a first cell
        // of 3, the start is 150000 ms; with a first cell of 1 it is 0.
        const int first_cell = pgc->program_map[ptt.pgn - 1];
        int64_t start = 0;
        for (int cell = 1; cell < first_cell && cell <= pgc->nr_of_cells; ++cell)
          start += time_ms(pgc->cell_playback[cell - 1].playback_time);
        title.chapter_starts_ms.push_back(start);
      }
    }
    // Each title gets an entry with at least one chapter, even when its title set cannot be read.
    // Otherwise the later titles would move down and title_info would answer for the wrong number.
    if (title.chapter_starts_ms.empty()) title.chapter_starts_ms.push_back(0);
    titles.push_back(std::move(title));
  }
  return titles;
}

// The system's DVD drive, when there is one.
QString system_drive() {
  for (const char* device : {"/dev/dvd", "/dev/sr0"})
    if (QFileInfo::exists(device)) return device;
  return {};
}

// The DVD source's own formats ("title", "chapter") are registered past
// GstFormat's named values, which a GstFormat variable cannot hold: they are
// kept as numbers and become a GstFormat only in the call that takes one.
using FormatNumber = std::underlying_type_t<GstFormat>;

FormatNumber format_of(const char* nick) { return gst_format_get_by_nick(nick); }

std::vector<TDvdNavigator*>& navigators() {
  // Holds plain pointers without owning them: the constructor adds, GraphCleared and the
  // destructor remove. There is no lock, so the command threads must stay away from it.
  static std::vector<TDvdNavigator*> all;
  return all;
}

// The DVD source inside the pipeline.
GstElement* find_source(GstElement* pipeline) {
  // The element returned carries a reference of its own, taken before the iterator's value is
  // reset, and the caller has to release it. Null when the pipeline has no such source.
  GstIterator* it = gst_bin_iterate_recurse(GST_BIN(pipeline));
  GstElement* found = nullptr;
  GValue item = G_VALUE_INIT;
  bool more = true;
  while (more && !found) {
    switch (gst_iterator_next(it, &item)) {
      case GST_ITERATOR_OK: {
        auto* element = GST_ELEMENT(g_value_get_object(&item));
        // The DVD bin makes it without a factory.
        if (g_strcmp0(G_OBJECT_TYPE_NAME(element), "resinDvdSrc") == 0)
          found = GST_ELEMENT(gst_object_ref(element));
        g_value_reset(&item);
        break;
      }
      case GST_ITERATOR_RESYNC:
        // The bin's children changed during the walk, so it starts again from the beginning;
        // nothing has been found yet at this point, so no reference is lost.
        gst_iterator_resync(it);
        break;
      default:
        more = false;
        break;
    }
  }
  g_value_unset(&item);
  gst_iterator_free(it);
  return found;
}

// Whether the DVD source holds a still picture (a menu waiting for the
// user), told by what it sends out.
struct StillWatch {
  GstPadPtr pad;  // the source's output
  std::atomic<bool> held{false};
  std::atomic<bool> reached{false};  // a block went out while it was stopped
};

// Runs on the source's streaming thread while the command thread reads the flags, hence the
// atomics. A picture going out means the still is over; a still-frame event says whether one
// begins or ends. Other events leave the flag as it was.
GstPadProbeReturn watch_output(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto* watch = static_cast<StillWatch*>(data);
  if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
    watch->held = false;
  } else if (GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info)) {
    gboolean still = FALSE;
    if (gst_video_event_parse_still_frame(event, &still)) watch->held = still;
  }
  return GST_PAD_PROBE_OK;
}

// For a blocking probe, returning OK keeps the pad blocked: the source stands still with this
// block until the probe is removed.
GstPadProbeReturn stop_output(GstPad*, GstPadProbeInfo*, gpointer data) {
  static_cast<StillWatch*>(data)->reached = true;
  return GST_PAD_PROBE_OK;
}

// A title or chapter seek leaves the navigator in a still it holds, and
// the source then looks for a block it never finds. A menu call clears the
// still: the source's output is stopped first, so it cannot reach the still
// again before the seek. From a menu this is done even when no still has
// been seen yet: the source may reach it while the seek is on its way.
// Returns the stop, for after the seek.
gulong leave_still(GstElement* pipeline, StillWatch* watch, bool from_menu) {
  // 0 means nothing was stopped and there is no probe to remove. The pad is null when the
  // constructor found no DVD source.
  if (!watch || !watch->pad || !(watch->held || from_menu)) return 0;
  // Cleared before the probe goes in, or a block from an earlier call would end the wait below at
  // once.
  watch->reached = false;
  const gulong stop = gst_pad_add_probe(
      watch->pad.get(), GstPadProbeType(GST_PAD_PROBE_TYPE_BLOCK | GST_PAD_PROBE_TYPE_BUFFER),
      &stop_output, watch, nullptr);
  for (GstNavigationCommand menu :
       {GST_NAVIGATION_COMMAND_DVD_ROOT_MENU, GST_NAVIGATION_COMMAND_DVD_TITLE_MENU}) {
    gst_element_send_event(pipeline, gst_navigation_event_new_command(menu));
    // Waits up to 25 * 20 ms = half a second for the menu's first block. The title menu is tried
    // only when the root menu brought none, so both together take about a second at most.
    for (int i = 0; i < 25 && !watch->reached; ++i) g_usleep(20'000);
    if (watch->reached) break;
  }
  return stop;
}

}  // namespace

int64_t TimeCodeToSeconds(const DVD_HMSF_TIMECODE& time) {
  // The frames are dropped: 1:02:03 and any frame gives 3723.
  return int64_t(time.bHours) * 3600 + int64_t(time.bMinutes) * 60 + time.bSeconds;
}

DVD_HMSF_TIMECODE SecondsToTimeCode(int64_t seconds) {
  DVD_HMSF_TIMECODE time;
  const int64_t hours = seconds / 3600;
  time.bHours = uint8_t(hours);
  const int64_t minutes = (seconds - hours * 3600) / 60;
  time.bMinutes = uint8_t(minutes);
  time.bSeconds = uint8_t(seconds - hours * 3600 - minutes * 60);
  // The seconds say nothing about the frame, so a fixed one is set; the callers here that know the
  // milliseconds overwrite it.
  time.bFrames = 1;
  return time;
}

namespace {

std::optional<DvdVolume> read_volume(const QString& root) {
  DvdReaderPtr dvd(DVDOpen(QFile::encodeName(root).constData()));
  if (!dvd) return std::nullopt;
  DvdVolume volume;
  volume.root = root;
  unsigned char id[16] = {};
  if (DVDDiscID(dvd.get(), id) != -1) volume.disc_id = QByteArray(reinterpret_cast<char*>(id), 16);
  volume.titles = read_titles(dvd.get());
  if (volume.titles.empty()) return std::nullopt;
  return volume;
}

// The disc library trusts the disc's tables, and crafted ones crash it. They
// are read once in a child process first: tables that child cannot read to
// the end in a few seconds are not read here (nor by the DVD source, which
// reads the same tables through the same library).
constexpr int kTablesTimeoutMs = 5000;

bool tables_read_in_child(const QString& root) {
  const pid_t pid = fork();
  if (pid < 0) return true;  // no child to spare: read them here as before
  if (pid == 0) {
#ifdef ZOL_ASAN
    // The child is there to crash on bad tables; its report is not ours.
    __sanitizer_set_report_path("/dev/null");
#endif
    _exit(read_volume(root) ? 0 : 1);
  }
  // Woken as the child ends (a pidfd); without one, checked every millisecond.
  int status = 0;
  const int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
  bool ended = false;
  if (pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    int ready;
    do ready = poll(&p, 1, kTablesTimeoutMs);
    while (ready < 0 && errno == EINTR);
    close(pidfd);
    if (ready > 0) {
      pid_t done;
      do done = waitpid(pid, &status, 0);
      while (done < 0 && errno == EINTR);
      ended = done == pid;
    }
  } else {
    for (int waited_us = 0; waited_us < kTablesTimeoutMs * 1000; waited_us += 1000) {
      const pid_t done = waitpid(pid, &status, WNOHANG);
      if (done == pid) {
        ended = true;
        break;
      }
      if (done < 0 && errno != EINTR) return false;
      usleep(1000);
    }
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    qWarning("dshow: the DVD tables at %s take too long to read", qPrintable(root));
    return false;
  }
  if (WIFSIGNALED(status))
    qWarning("dshow: the DVD tables at %s crash the disc library (signal %d)", qPrintable(root),
             WTERMSIG(status));
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::optional<DvdVolume> ReadDvdVolume(const QString& path) {
  const bool device = path.startsWith("/dev/");
  const QString root = device ? path : volume_root(path);
  if (root.isEmpty() || (!device && !has_video_ts(root))) return std::nullopt;
  if (!tables_read_in_child(root)) return std::nullopt;
  return read_volume(root);
}

HRESULT RenderDvdVideoVolume(TFilterGraph* graph, const QString& path, unsigned,
                             AM_DVD_RENDERSTATUS* status) {
  AM_DVD_RENDERSTATUS ignored;
  if (!status) status = &ignored;
  *status = AM_DVD_RENDERSTATUS{};
  // The graph must already be in DVD mode, as TDvdNavigator::Of finds no navigator in any other
  // mode.
  if (!graph || graph->Mode() != gmDVD) return VFW_E_DVD_RENDERFAIL;
  const QString wanted = path.isEmpty() ? system_drive() : path;
  std::optional<DvdVolume> volume;
  if (!wanted.isEmpty()) volume = ReadDvdVolume(wanted);
  if (!volume) {
    (path.isEmpty() ? status->bDvdVolUnknown : status->bDvdVolInvalid) = true;
    // S_FALSE passes a SUCCEEDED test, so the caller has to look at the status: bDvdVolUnknown
    // when no drive held a DVD, bDvdVolInvalid when the given path is not one.
    return S_FALSE;
  }
  const QString uri = "dvd://" + QString::fromLatin1(QUrl::toPercentEncoding(volume->root, "/"));
  try {
    graph->RenderFile(uri);
  } catch (const EDirectShowError& e) {
    qInfo("dshow: the DVD at %s does not play: %s", qPrintable(volume->root), qPrintable(e.Text()));
    graph->ClearGraph();
    // The two codes below mean that no decoder fitted and are reported as such; other errors count
    // as a general render failure.
    const HRESULT code = e.Code();
    return code == VFW_E_CANNOT_RENDER || code == VFW_E_UNSUPPORTED_STREAM ? VFW_E_DVD_DECNOTENOUGH
                                                                           : VFW_E_DVD_RENDERFAIL;
  }
  status->iNumStreams = graph->VideoStreamCount() + graph->AudioStreamCount();
  // Sound alone does not count as a playing DVD: the graph is emptied again and one failed stream
  // reported.
  if (graph->VideoStreamCount() == 0) {
    status->iNumStreamsFailed = 1;
    graph->ClearGraph();
    return S_FALSE;
  }
  // A child of the graph; it goes when the graph lets go of the DVD.
  new TDvdNavigator(graph, std::move(*volume));
  return S_OK;
}

// ---------------------------------------------------------------------------

// Commands to the pipeline run one after another on a thread of their own.
// The DVD source answers a seek only once it has found its next block, and
// at times it never does: the GUI then waits no longer, a watch thread
// flushes the source to free the command, and a pipeline let go meanwhile
// is stopped here once the command is back.
struct TDvdNavigator::Commands {
  using Clock = std::chrono::steady_clock;
  struct Command {
    Kind kind;
    std::function<bool(GstElement*)> run;
    // Grows by one with each command queued, so comparing it with `done` tells whether the
    // command's turn has passed, even when it was replaced and never ran.
    uint64_t ticket;
  };

  // Guards the queue, the tickets and the flags. The pipeline, source and still are set before the
  // threads start, and the worker lets go of them only after its last command, so a running
  // command uses them without the lock.
  std::mutex mutex;
  std::condition_variable wake, done_cv, watch_cv;
  std::deque<Command> queue;
  uint64_t next_ticket = 1;
  uint64_t done = 0;  // the last command finished (they finish in order)
  bool last_ok = false;
  bool running = false;
  uint64_t running_ticket = 0;
  Clock::time_point started;
  bool no_answer = false;  // the running command was given up
  bool closing = false;
  bool stop_pipeline = false;
  bool worker_gone = false;
  QObject* listener = nullptr;  // told of a command given up
  GstElementPtr pipeline, source;
  std::shared_ptr<StillWatch> still = std::make_shared<StillWatch>();
  gulong still_probe = 0;
  std::thread worker, watch;

  void work() {
    for (;;) {
      Command command;
      {
        std::unique_lock lock(mutex);
        // close() empties the queue and run() accepts nothing after it, so waking up to an empty
        // queue means the end.
        wake.wait(lock, [&] { return closing || !queue.empty(); });
        if (queue.empty()) break;
        command = std::move(queue.front());
        queue.pop_front();
        running = true;
        running_ticket = command.ticket;
        started = Clock::now();
      }
      watch_cv.notify_all();
      // Runs without the lock, so the GUI can still queue, ask busy() or close while the source
      // keeps this call waiting.
      const bool ok = command.run(pipeline.get());
      bool flushed, stopping;
      {
        std::lock_guard lock(mutex);
        flushed = no_answer;
        stopping = closing && stop_pipeline;
      }
      // The source flushed to free the command streams again, unless a later
      // seek did that already or the pipeline stops anyway.
      if (flushed && !stopping && still->pad && GST_PAD_IS_FLUSHING(still->pad.get()))
        gst_element_send_event(source.get(), gst_event_new_flush_stop(TRUE));
      {
        std::lock_guard lock(mutex);
        running = false;
        // Cleared only after the flush has been stopped: until then run() queues without waiting,
        // as the source is not yet ready for the next command.
        no_answer = false;
        done = command.ticket;
        last_ok = ok;
      }
      done_cv.notify_all();
      watch_cv.notify_all();
    }
    bool stop;
    {
      std::lock_guard lock(mutex);
      stop = stop_pipeline;
    }
    // Stopping a pipeline can take long, so it is done on this thread and not on the one that
    // closed the queue.
    if (stop && pipeline) gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    // The probe holds a bare pointer to the StillWatch, so it is removed here while this thread
    // still keeps the watch alive.
    if (still_probe) gst_pad_remove_probe(still->pad.get(), still_probe);
    still->pad.reset();
    pipeline.reset();
    source.reset();
    {
      std::lock_guard lock(mutex);
      worker_gone = true;
    }
    watch_cv.notify_all();
  }

  void watch_commands() {
    std::unique_lock lock(mutex);
    for (;;) {
      watch_cv.wait(lock, [&] { return worker_gone || (running && !no_answer); });
      if (worker_gone) return;
      const uint64_t ticket = running_ticket;
      // Counted from the start of the command, not from this thread's waking. The ticket is
      // compared as well as `running`, since one command may end and the next begin before this
      // thread gets the lock.
      const Clock::time_point deadline = started + std::chrono::milliseconds(kNoAnswerMs);
      if (watch_cv.wait_until(lock, deadline,
                              [&] { return worker_gone || !running || running_ticket != ticket; }))
        continue;
      no_answer = true;
      // Only posted from here: the callback itself runs on the listener's own thread. close()
      // clears the listener under this same lock before the navigator is destroyed, so the pointer
      // is valid while the lock is held.
      if (listener)
        QMetaObject::invokeMethod(
            listener,
            [target = listener] {
              if (auto* dvd = qobject_cast<TDvdNavigator*>(target); dvd && dvd->OnNoAnswer)
                dvd->OnNoAnswer();
            },
            Qt::QueuedConnection);
      qWarning("dshow: the DVD source did not answer a command in %d s; it is flushed",
               kNoAnswerMs / 1000);
      // A flushing source leaves the block it looks for, and the seek returns.
      // The pipeline hands a seek to each of its sinks in turn, so the source
      // is flushed again while the command is not back.
      do {
        // The command is known to be running still, so the worker has not let go of the source.
        // The extra reference keeps it alive while the lock is open, and the lock must be open
        // because the worker needs it to finish the command once the flush frees it.
        GstElement* src = source ? GST_ELEMENT(gst_object_ref(source.get())) : nullptr;
        lock.unlock();
        if (src) {
          gst_element_send_event(src, gst_event_new_flush_start());
          gst_object_unref(src);
        }
        lock.lock();
      } while (!watch_cv.wait_for(lock, std::chrono::milliseconds(kReflushMs), [&] {
        return worker_gone || !running || running_ticket != ticket;
      }));
    }
  }

  // Queues a command (replacing one of the same kind still waiting) and
  // waits for it a bounded time, not at all while the source does not answer.
  bool run(Kind kind, std::function<bool(GstElement*)> fn) {
    std::unique_lock lock(mutex);
    if (closing) return false;
    // During a quick run of seeks only the newest one waits; those it replaces are destroyed
    // unrun. Commands of Kind::Other are never dropped in favour of a later one.
    if (kind != Kind::Other) std::erase_if(queue, [&](const Command& c) { return c.kind == kind; });
    const uint64_t ticket = next_ticket++;
    queue.push_back(Command{kind, std::move(fn), ticket});
    wake.notify_all();
    // False does not mean the command is dropped: it stays queued and runs once the source is free
    // again.
    if (no_answer) return false;
    const bool finished = done_cv.wait_for(lock, std::chrono::milliseconds(kCommandWaitMs),
                                           [&] { return done >= ticket || no_answer; });
    // last_ok belongs to the last command finished, so it counts only when that is this very
    // ticket. A command replaced or overtaken by a later one reports false.
    return finished && done == ticket && last_ok;
  }

  bool busy() {
    std::lock_guard lock(mutex);
    // Waiting commands count too: the position is about to change, so a query now would be out of
    // date.
    return running || !queue.empty();
  }

  bool answering() {
    std::lock_guard lock(mutex);
    return !no_answer;
  }

  // No more commands. True when one still runs: the pipeline is stopped
  // once it is back.
  bool close(bool stop_when_back) {
    bool still_running;
    {
      std::lock_guard lock(mutex);
      // Can be called more than once, as GraphCleared and then the destructor do. A later call
      // without stop_when_back does not take back an earlier request to stop the pipeline.
      closing = true;
      queue.clear();
      listener = nullptr;
      still_running = running;
      if (still_running && stop_when_back) stop_pipeline = true;
    }
    wake.notify_all();
    return still_running;
  }

  // Joins the threads, or leaves them to end with a command not yet back.
  static void finish(std::shared_ptr<Commands> self) {
    // Joining a thread whose command hangs would hang the caller with it. A detached thread is
    // left with its own shared_ptr to Commands, taken in the constructor, so the state lives until
    // the thread ends.
    const bool still_running = self->close(false);
    for (std::thread* t : {&self->worker, &self->watch}) {
      if (!t->joinable()) continue;
      if (still_running)
        t->detach();
      else
        t->join();
    }
  }
};

TDvdNavigator::TDvdNavigator(TFilterGraph* graph, DvdVolume volume)
    : QObject(graph), volume_(std::move(volume)), commands_(std::make_shared<Commands>()) {
  GstElement* pipe = graph->Pipeline();
  commands_->pipeline.reset(GST_ELEMENT(gst_object_ref(pipe)));
  commands_->source.reset(find_source(pipe));
  if (commands_->source) {
    StillWatch* still = commands_->still.get();
    still->pad.reset(gst_element_get_static_pad(commands_->source.get(), "src"));
    if (still->pad)
      commands_->still_probe = gst_pad_add_probe(
          still->pad.get(),
          GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
          &watch_output, still, nullptr);
  }
  commands_->listener = this;
  commands_->worker = std::thread([c = commands_] { c->work(); });
  commands_->watch = std::thread([c = commands_] { c->watch_commands(); });
  navigators().push_back(this);
  SetFilterGraph(graph);
  poll_timer_.setInterval(kPollMs);
  connect(&poll_timer_, &QTimer::timeout, this, &TDvdNavigator::poll);
  poll_timer_.start();
  scan_timer_.setInterval(kScanStepMs);
  connect(&scan_timer_, &QTimer::timeout, this, &TDvdNavigator::scan_step);
}

TDvdNavigator::~TDvdNavigator() {
  std::erase(navigators(), this);
  Commands::finish(commands_);
}

bool TDvdNavigator::Answering() const { return commands_->answering(); }

// True tells the caller that the worker will stop the pipeline itself; on false that is left to
// the caller. The argument is not needed, as Commands holds its own reference.
bool TDvdNavigator::TakeOverPipeline(GstElement*) { return commands_->close(true); }

bool TDvdNavigator::run(Kind kind, std::function<bool(GstElement*)> command) {
  return commands_->run(kind, std::move(command));
}

TDvdNavigator* TDvdNavigator::Of(TFilterGraph* graph) {
  if (!graph || graph->Mode() != gmDVD || !graph->Pipeline()) return nullptr;
  for (TDvdNavigator* n : navigators())
    if (n->FilterGraph() == graph) return n;
  return nullptr;
}

void TDvdNavigator::GraphCleared() {
  // Called while the graph walks its components: leave it later.
  commands_->close(false);
  poll_timer_.stop();
  scan_timer_.stop();
  std::erase(navigators(), this);
  deleteLater();
}

GstElement* TDvdNavigator::pipeline() const {
  return FilterGraph() ? FilterGraph()->Pipeline() : nullptr;
}

// While a command runs, the place last polled: the source is busy.
int TDvdNavigator::current_title() const {
  if (commands_->busy()) return polled_title_;
  gint64 title = -1;
  if (!pipeline() || !gst_element_query_position(pipeline(), GstFormat(format_of("title")), &title))
    return -1;
  return polled_title_ = int(title);
}

int64_t TDvdNavigator::current_ms() const {
  if (commands_->busy()) return polled_ms_;
  gint64 ns = 0;
  if (!pipeline() || !gst_element_query_position(pipeline(), GST_FORMAT_TIME, &ns) || ns < 0)
    return 0;
  return polled_ms_ = ns / GST_MSECOND;
}

const DvdTitle* TDvdNavigator::title_info(int title) const {
  // Titles count from 1. A null result is how the other methods tell a menu, or an unknown
  // position, from a title that plays.
  if (title < 1 || title > int(volume_.titles.size())) return nullptr;
  return &volume_.titles[title - 1];
}

int TDvdNavigator::chapter_at(int title, int64_t ms) const {
  const DvdTitle* info = title_info(title);
  if (!info) return 0;
  const auto& starts = info->chapter_starts_ms;
  // Counts the starts at or before ms, which is the chapter number from 1. With starts 0, 60000
  // and 150000, 59999 gives 1 and 60000 gives 2. The binary search needs the starts in ascending
  // order.
  return int(std::upper_bound(starts.begin(), starts.end(), ms) - starts.begin());
}

namespace {

// On the command thread.
bool do_seek_format(GstElement* pipeline, FormatNumber format, int64_t value,
                    StillWatch* still = nullptr, bool from_menu = false) {
  const gulong stop = leave_still(pipeline, still, from_menu);
  const bool ok = gst_element_seek(pipeline, 1.0, GstFormat(format), GST_SEEK_FLAG_FLUSH,
                                   GST_SEEK_TYPE_SET, value, GST_SEEK_TYPE_NONE, -1);
  if (stop) gst_pad_remove_probe(still->pad.get(), stop);
  if (ok) gst_element_get_state(pipeline, nullptr, nullptr, 2 * GST_SECOND);
  return ok;
}

bool do_seek_time(GstElement* pipeline, int64_t ms, double rate) {
  // The rate is part of the seek, so a change of speed is a seek to the present place. A time
  // before the start is raised to 0, and the open stop position lets it play to the end.
  const bool ok = gst_element_seek(pipeline, rate, GST_FORMAT_TIME,
                                   GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                   GST_SEEK_TYPE_SET, std::max<int64_t>(0, ms) * GST_MSECOND,
                                   GST_SEEK_TYPE_SET, GST_CLOCK_TIME_NONE);
  if (ok) gst_element_get_state(pipeline, nullptr, nullptr, 2 * GST_SECOND);
  return ok;
}

int query_title(GstElement* pipeline) {
  gint64 title = -1;
  if (!gst_element_query_position(pipeline, GstFormat(format_of("title")), &title)) return -1;
  return int(title);
}

}  // namespace

bool TDvdNavigator::seek_format(const char* format_nick, int64_t value) {
  if (!pipeline()) return false;
  scan_timer_.stop();
  speed_ = 1.0;
  const FormatNumber format = format_of(format_nick);
  const bool from_menu = !title_info(current_title());
  return run(Kind::Seek, [format, value, from_menu, still = commands_->still](GstElement* p) {
    return do_seek_format(p, format, value, still.get(), from_menu);
  });
}

bool TDvdNavigator::seek_time(int64_t ms, double rate) {
  if (!pipeline()) return false;
  // Leaves the rewind timer and speed_ alone, because rewind_step seeks through here on each of
  // its ticks.
  return run(Kind::Seek, [ms, rate](GstElement* p) { return do_seek_time(p, ms, rate); });
}

bool TDvdNavigator::send_navigation(std::vector<GstEvent*> events, Kind kind) {
  if (!pipeline()) {
    // The events belong to this method from the call on, so they are released even when there is
    // no pipeline to send them to.
    for (GstEvent* e : events) gst_event_unref(e);
    return false;
  }
  // Events of a command that never runs go with it.
  struct Events {
    std::vector<GstEvent*> list;
    ~Events() {
      for (GstEvent* e : list)
        if (e) gst_event_unref(e);
    }
  };
  // Shared because std::function needs a copyable callable, while each event may be released only
  // once.
  auto owned = std::make_shared<Events>();
  owned->list = std::move(events);
  return run(kind, [owned](GstElement* p) {
    bool ok = true;
    for (GstEvent*& e : owned->list)
      ok = gst_element_send_event(p, std::exchange(e, nullptr)) && ok;
    return ok;
  });
}

HRESULT TDvdNavigator::ShowMenu(DVD_MENU_ID menu, unsigned) {
  scan_timer_.stop();
  speed_ = 1.0;
  const GstNavigationCommand command = menu == DVD_MENU_Title
                                           ? GST_NAVIGATION_COMMAND_DVD_TITLE_MENU
                                           : GST_NAVIGATION_COMMAND_DVD_ROOT_MENU;
  return send_navigation({gst_navigation_event_new_command(command)}) ? S_OK
                                                                      : VFW_E_DVD_INVALIDDOMAIN;
}

HRESULT TDvdNavigator::SelectAtPosition(QPoint point) {
  // Kind::Move lets a new position replace one still waiting, so quick mouse movements do not pile
  // up behind a slow command.
  return send_navigation({gst_navigation_event_new_mouse_move(point.x(), point.y(),
                                                              GST_NAVIGATION_MODIFIER_NONE)},
                         Kind::Move)
             ? S_OK
             : E_FAIL;
}

HRESULT TDvdNavigator::ActivateAtPosition(QPoint point) {
  // The source activates the button under a released first button.
  const double x = point.x(), y = point.y();
  // Move, press and release go as one command, so no other command can come between them.
  const bool ok = send_navigation(
      {gst_navigation_event_new_mouse_move(x, y, GST_NAVIGATION_MODIFIER_NONE),
       gst_navigation_event_new_mouse_button_press(1, x, y, GST_NAVIGATION_MODIFIER_NONE),
       gst_navigation_event_new_mouse_button_release(1, x, y, GST_NAVIGATION_MODIFIER_NONE)});
  return ok ? S_OK : E_FAIL;
}

HRESULT TDvdNavigator::PlayNextChapter(unsigned) {
  const int title = current_title();
  const DvdTitle* info = title_info(title);
  if (!info) return VFW_E_DVD_INVALIDDOMAIN;
  const int next = chapter_at(title, current_ms()) + 1;
  // Next after the last chapter is refused; it does not run on into the next title.
  if (next > int(info->chapter_starts_ms.size())) return VFW_E_DVD_OPERATION_INHIBITED;
  return PlayChapterInTitle(title, next, DVD_CMD_FLAG_None);
}

HRESULT TDvdNavigator::PlayPrevChapter(unsigned) {
  const int title = current_title();
  if (!title_info(title)) return VFW_E_DVD_INVALIDDOMAIN;
  // Goes to the chapter before, however far the present one has played: from anywhere in chapter 3
  // it plays chapter 2.
  const int previous = chapter_at(title, current_ms()) - 1;
  if (previous < 1) return VFW_E_DVD_OPERATION_INHIBITED;
  return PlayChapterInTitle(title, previous, DVD_CMD_FLAG_None);
}

HRESULT TDvdNavigator::PlayTitle(int title, unsigned) {
  if (!title_info(title)) return E_INVALIDARG;
  return seek_format("title", title) ? S_OK : VFW_E_DVD_OPERATION_INHIBITED;
}

HRESULT TDvdNavigator::PlayChapterInTitle(int title, int chapter, unsigned) {
  const DvdTitle* info = title_info(title);
  if (!info || chapter < 1 || chapter > int(info->chapter_starts_ms.size())) return E_INVALIDARG;
  if (!pipeline()) return VFW_E_DVD_OPERATION_INHIBITED;
  scan_timer_.stop();
  speed_ = 1.0;
  const bool other_title = current_title() != title;
  const bool from_menu = !title_info(current_title());
  const bool ok = run(Kind::Seek, [=, still = commands_->still](GstElement* p) {
    if (other_title && !do_seek_format(p, format_of("title"), title, still.get(), from_menu))
      return false;
    return do_seek_format(p, format_of("chapter"), chapter, still.get());
  });
  return ok ? S_OK : VFW_E_DVD_OPERATION_INHIBITED;
}

HRESULT TDvdNavigator::PlayAtTime(const DVD_HMSF_TIMECODE& time, unsigned) {
  const DvdTitle* info = title_info(current_title());
  if (!info) return VFW_E_DVD_INVALIDDOMAIN;
  const int64_t ms = TimeCodeToSeconds(time) * 1000;
  if (ms > info->length_ms) return E_INVALIDARG;
  scan_timer_.stop();
  speed_ = 1.0;
  return seek_time(ms, 1.0) ? S_OK : VFW_E_DVD_OPERATION_INHIBITED;
}

HRESULT TDvdNavigator::PlayForwards(double speed, unsigned) {
  if (!(speed > 0) || !pipeline()) return E_INVALIDARG;
  if (speed == 1.0) {
    scan_timer_.stop();
    if (!seek_time(current_ms(), 1.0)) return VFW_E_DVD_OPERATION_INHIBITED;
    speed_ = 1.0;
    return S_OK;
  }
  // Fast forward is a jump ahead per step, at the normal rate: a title whose
  // end the source met at a fast rate went to its menu at that rate, and the
  // menu's still was never drawn.
  if (!title_info(current_title())) return VFW_E_DVD_INVALIDDOMAIN;
  speed_ = speed;
  if (!scan_timer_.isActive()) scan_timer_.start();
  return S_OK;
}

HRESULT TDvdNavigator::PlayBackwards(double speed, unsigned) {
  if (!(speed > 0) || !pipeline()) return E_INVALIDARG;
  if (!title_info(current_title())) return VFW_E_DVD_INVALIDDOMAIN;
  speed_ = -speed;
  // The source reads forwards only: going back is a seek back per step.
  if (!scan_timer_.isActive()) scan_timer_.start();
  return S_OK;
}

void TDvdNavigator::scan_step() {
  const int64_t now = current_ms();
  const int64_t jump = int64_t(std::llround(std::abs(speed_) * kScanStepMs));
  const DvdTitle* info = title_info(current_title());
  // Forwards, the last stretch of a title plays at normal speed, so its end
  // goes on to what follows as in normal play.
  const bool done = !info || speed_ == 1.0 || (speed_ < 0 && now <= 0) ||
                    (speed_ > 0 && now + jump >= info->length_ms - kScanEndMs);
  if (done) {
    scan_timer_.stop();
    speed_ = 1.0;
    return;
  }
  seek_time(speed_ < 0 ? std::max<int64_t>(0, now - jump) : now + jump, 1.0);
}

HRESULT TDvdNavigator::SetOption(DVD_OPTION_FLAG option, bool on) {
  // The other options are accepted without effect, so callers that set them see no error.
  if (option == DVD_HMSF_TimeCodeEvents) time_events_ = on;
  return S_OK;
}

HRESULT TDvdNavigator::GetCurrentLocation(DVD_PLAYBACK_LOCATION2* location) const {
  if (!location) return E_POINTER;
  if (!pipeline()) return VFW_E_DVD_INVALIDDOMAIN;
  const int title = current_title();
  const int64_t ms = current_ms();
  // Outside a title both the title and the chapter are 0, which GetState uses to tell a menu.
  location->TitleNum = title_info(title) ? title : 0;
  location->ChapterNum = chapter_at(title, ms);
  location->TimeCode = SecondsToTimeCode(ms / 1000);
  location->TimeCode.bFrames = uint8_t(ms % 1000 * kFramesPerSecond / 1000);
  return S_OK;
}

HRESULT TDvdNavigator::GetTotalTitleTime(DVD_HMSF_TIMECODE* total) const {
  if (!total) return E_POINTER;
  const DvdTitle* info = title_info(current_title());
  if (!info) {
    *total = DVD_HMSF_TIMECODE{};
    return VFW_E_DVD_INVALIDDOMAIN;
  }
  *total = SecondsToTimeCode(info->length_ms / 1000);
  total->bFrames = uint8_t(info->length_ms % 1000 * kFramesPerSecond / 1000);
  return S_OK;
}

HRESULT TDvdNavigator::GetCurrentDomain(DVD_DOMAIN* domain) const {
  if (!domain) return E_POINTER;
  if (!pipeline()) return VFW_E_DVD_INVALIDDOMAIN;
  *domain = title_info(current_title()) ? DVD_DOMAIN_Title : DVD_DOMAIN_VideoTitleSetMenu;
  return S_OK;
}

HRESULT TDvdNavigator::GetState(TDvdState* state) const {
  if (!state) return E_POINTER;
  DVD_PLAYBACK_LOCATION2 location;
  if (FAILED(GetCurrentLocation(&location))) return VFW_E_DVD_INVALIDDOMAIN;
  *state = TDvdState{};
  state->disc_id = volume_.disc_id;
  state->title = location.TitleNum;
  state->chapter = location.ChapterNum;
  // Saved in whole seconds, so SetState returns to the start of that second.
  state->seconds = int(TimeCodeToSeconds(location.TimeCode));
  state->domain = location.TitleNum > 0 ? DVD_DOMAIN_Title : DVD_DOMAIN_VideoTitleSetMenu;
  // The source picks its audio and subpicture streams itself.
  state->audio = 0;
  state->subpicture = -1;
  return S_OK;
}

HRESULT TDvdNavigator::SetState(const TDvdState& state, unsigned flags) {
  if (state.disc_id != volume_.disc_id) return E_INVALIDARG;
  if (state.domain != DVD_DOMAIN_Title) return ShowMenu(DVD_MENU_Root, flags);
  const DvdTitle* info = title_info(state.title);
  if (!info || state.seconds < 0 || state.seconds * 1000LL > info->length_ms) return E_INVALIDARG;
  if (!pipeline()) return VFW_E_DVD_OPERATION_INHIBITED;
  scan_timer_.stop();
  speed_ = 1.0;
  const int title = state.title;
  const int64_t ms = state.seconds * 1000LL;
  const bool from_menu = !title_info(current_title());
  const bool ok = run(Kind::Seek, [title, ms, from_menu, still = commands_->still](GstElement* p) {
    if (!do_seek_format(p, format_of("title"), title, still.get(), from_menu)) return false;
    // The title starts on its own time; then the time within it.
    QElapsedTimer waited;
    waited.start();
    while (query_title(p) != title && waited.elapsed() < kStateWaitMs) g_usleep(20'000);
    if (query_title(p) != title) return false;
    return ms <= 0 || do_seek_time(p, ms, 1.0);
  });
  (void)flags;
  return ok ? S_OK : VFW_E_DVD_OPERATION_INHIBITED;
}

HRESULT TDvdNavigator::Step(int frames) {
  if (!pipeline() || frames < 1) return E_INVALIDARG;
  // A pause waits for the pipeline, which a command not answered holds.
  if (!commands_->answering()) return VFW_E_DVD_OPERATION_INHIBITED;
  scan_timer_.stop();
  FilterGraph()->Pause();
  return send_navigation(
             {gst_event_new_step(GST_FORMAT_BUFFERS, guint64(frames), 1.0, TRUE, FALSE)})
             ? S_OK
             : E_FAIL;
}

void TDvdNavigator::poll() {
  // Skipped while a command is queued or runs, as the position would only be the old polled one;
  // the next tick reports the change.
  if (!pipeline() || commands_->busy()) return;
  const int title = current_title();
  const int64_t ms = current_ms();
  if (title != last_title_) {
    // Remembered for menus too, so coming back to the same title is reported again. Resetting the
    // chapter and second makes a new title report both, even when the numbers match the old ones.
    last_title_ = title;
    last_chapter_ = -1;
    last_second_ = -1;
    if (title_info(title) && OnTitleChange) OnTitleChange(title);
  }
  const int chapter = chapter_at(title, ms);
  if (chapter > 0 && chapter != last_chapter_) {
    last_chapter_ = chapter;
    if (OnChapterStart) OnChapterStart(chapter);
  }
  const int second = int(ms / 1000);
  // Several polls fall within one second, and only the first of them is reported.
  if (time_events_ && second != last_second_) {
    last_second_ = second;
    DVD_HMSF_TIMECODE time = SecondsToTimeCode(second);
    time.bFrames = uint8_t(ms % 1000 * kFramesPerSecond / 1000);
    if (OnCurrentHMSFTime) OnCurrentHMSFTime(time);
  }
}

}  // namespace dshow
