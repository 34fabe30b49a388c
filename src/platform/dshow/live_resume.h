#pragma once

// A live pipeline going from paused back to playing. A live source paused
// while its thread waited for the clock pauses its own streaming task on
// the way out, and that can come after the next Play started the task
// again: the source then sends nothing more. Each source is watched until
// a buffer leaves it; one whose task stands paused before that is started
// again, once.

#include <gst/gst.h>

#include <atomic>
#include <memory>
#include <vector>

#include "platform/dshow/gst_ptr.h"

namespace dshow {

class LiveResume {
 public:
  explicit LiveResume(GstElement* pipeline);
  ~LiveResume();
  LiveResume(const LiveResume&) = delete;
  LiveResume& operator=(const LiveResume&) = delete;

  // Starts a stalled source again; true while some source has sent nothing.
  bool Check();
  // How many stalled sources were started again.
  int Restarted() const { return restarted_; }

 private:
  struct Source {
    GstElementPtr element;
    GstPadPtr pad;
    gulong probe = 0;
    std::shared_ptr<std::atomic<bool>> sent;
    bool restarted = false;
  };
  std::vector<Source> sources_;
  int restarted_ = 0;
};

}  // namespace dshow
