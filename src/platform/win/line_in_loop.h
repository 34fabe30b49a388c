#pragma once

#include <QString>

#include "platform/dshow/gst_ptr.h"

namespace win {

// Stands in for a line input on a card whose sound comes only through its
// own capture device: a low-latency loop from that device to the default
// sound output (the null sink under the test sound backend). "sim" names the
// simulated card's sound.
class TLineInLoop {
 public:
  TLineInLoop() = default;
  ~TLineInLoop();
  TLineInLoop(const TLineInLoop&) = delete;
  TLineInLoop& operator=(const TLineInLoop&) = delete;

  // Starts the loop from `device` (restarts it for another device); false
  // with `error` set when it cannot run.
  bool Start(const QString& device, QString& error);
  // Stops it; stopping a stopped loop does nothing.
  void Stop();
  bool Running() const { return pipeline_ != nullptr; }
  QString Device() const { return device_; }

 private:
  dshow::GstElementPtr pipeline_;
  QString device_;
};

}  // namespace win
