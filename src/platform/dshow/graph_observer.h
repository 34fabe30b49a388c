#pragma once

// An observer of every graph of the process, told of its events before the
// player's handlers are (the playback benchmark's report attaches one).

namespace dshow {

class TGraphObserver {
 public:
  virtual ~TGraphObserver() = default;
  // A video renderer painted a frame, the picture `width` x `height` on screen
  // (on the GUI thread, or a streaming thread where a sink draws it).
  virtual void FramePainted(int /*width*/, int /*height*/) {}
  // A video renderer received a decoded frame (called on a streaming thread).
  virtual void FrameReceived() {}
  // A graph reached the end of its stream; true takes the event, and the
  // graph's OnGraphComplete is not fired.
  virtual bool GraphComplete() { return false; }
};

// The observer attached, or null. Not owned.
TGraphObserver* GraphObserver();
void AttachGraphObserver(TGraphObserver* observer);

}  // namespace dshow
