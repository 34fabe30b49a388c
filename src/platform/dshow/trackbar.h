#pragma once

#include <QSlider>
#include <QTimer>
#include <cstdint>
#include <functional>

#include "platform/dshow/filtergraph.h"

namespace dshow {

// The seek bar: a horizontal slider bound to a graph. Its timer moves it to
// the graph's position while the user is not dragging it, and fires
// OnTimer on each tick while the graph is active; moving it by hand (drag
// and release, click, keys) or setting Position seeks the graph.
// Positions of the slider are milliseconds of the media.
class TDSTrackBar : public QSlider, public TGraphComponent {
  Q_OBJECT
 public:
  explicit TDSTrackBar(QWidget* parent = nullptr);
  ~TDSTrackBar() override;

  int Position() const { return value(); }
  // Moves the bar and seeks the graph there.
  void SetPosition(int position);

  int TimerInterval() const { return timer_.interval(); }
  void SetTimerInterval(int ms);
  bool TimerEnabled() const { return timer_.isActive(); }
  void SetTimerEnabled(bool enabled);

  // Each tick while bound to an active graph: current and stop positions
  // in 100-ns units.
  std::function<void(int64_t current, int64_t stop)> OnTimer;

 protected:
  void GraphCleared() override;

 private:
  void tick();
  void seek_to_value();
  void set_value_quietly(int value);

  QTimer timer_;
  bool updating_ = false;
};

}  // namespace dshow
