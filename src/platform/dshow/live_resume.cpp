/*
 * Finds the live sources of a pipeline, puts a buffer probe on each one's "src" pad and restarts a
 * streaming task left paused. The probe sets a shared flag from the streaming thread, while
 * Check() reads that flag, returns without waiting and restarts a task at most once per source.
 */
#include "platform/dshow/live_resume.h"

#include <gst/base/gstbasesrc.h>

#include "platform/dshow/gst_util.h"

namespace dshow {

namespace {

using Flag = std::shared_ptr<std::atomic<bool>>;

GstPadProbeReturn on_buffer(GstPad*, GstPadProbeInfo*, gpointer data) {
  (*static_cast<Flag*>(data))->store(true);
  return GST_PAD_PROBE_OK;
}

// The paused streaming task of the pad, if it has one.
GstObjectPtr<GstTask> paused_task(GstPad* pad) {
  // The pad's object lock guards its task pointer; the reference taken under it keeps the task
  // alive after unlocking.
  GST_OBJECT_LOCK(pad);
  GstTask* task = GST_PAD_TASK(pad);
  if (task) gst_object_ref(task);
  GST_OBJECT_UNLOCK(pad);
  GstObjectPtr<GstTask> owned(task);
  if (owned && gst_task_get_state(task) != GST_TASK_PAUSED) owned.reset();
  return owned;
}

}  // namespace

LiveResume::LiveResume(GstElement* pipeline) {
  if (!pipeline || !GST_IS_BIN(pipeline)) return;
  std::vector<GstElementPtr> live;
  AnyElementOf(GST_BIN(pipeline), [&live](GstElement* element) {
    if (GST_IS_BASE_SRC(element) && gst_base_src_is_live(GST_BASE_SRC(element)))
      live.emplace_back(GST_ELEMENT(gst_object_ref(element)));
    return false;
  });
  for (GstElementPtr& element : live) {
    Source s;
    s.pad.reset(gst_element_get_static_pad(element.get(), "src"));
    if (!s.pad) continue;
    s.element = std::move(element);
    s.sent = std::make_shared<std::atomic<bool>>(false);
    // The probe owns its own heap copy of the shared pointer, so the flag outlives the Source if a
    // callback is still running.
    s.probe = gst_pad_add_probe(
        s.pad.get(), GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
        on_buffer, new Flag(s.sent), [](gpointer data) { delete static_cast<Flag*>(data); });
    sources_.push_back(std::move(s));
  }
}

LiveResume::~LiveResume() {
  for (Source& s : sources_)
    if (s.probe) gst_pad_remove_probe(s.pad.get(), s.probe);
}

bool LiveResume::Check() {
  bool waiting = false;
  for (Source& s : sources_) {
    if (s.sent->load()) continue;
    GstState current = GST_STATE_VOID_PENDING;
    // A zero timeout reads the state without blocking.
    gst_element_get_state(s.element.get(), &current, nullptr, 0);
    if (!s.restarted && current == GST_STATE_PLAYING) {
      if (GstObjectPtr<GstTask> task = paused_task(s.pad.get())) {
        s.restarted = true;
        ++restarted_;
        gst_task_start(task.get());
      }
    }
    // A restarted source no longer counts as waiting, even before its first buffer.
    if (!s.restarted) waiting = true;
  }
  return waiting;
}

}  // namespace dshow
