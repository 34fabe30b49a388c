/*
 * Keeps a slider and a graph's position in step both ways. Each tick copies the graph's stop and
 * current positions into the slider, and a move by the user goes back through seek_to_value. The
 * updating_ flag tells the two apart: without it a tick that changes the value would itself seek
 * the graph.
 */
#include "platform/dshow/trackbar.h"

#include <algorithm>
#include <limits>

namespace dshow {
namespace {

constexpr int64_t kUnitsPerMs = 10'000;

// Cuts fractions and clamps to what a slider can hold: 15,000,000 units give 1500, a negative
// position 0.
int to_ms(int64_t units) {
  return int(std::clamp<int64_t>(units / kUnitsPerMs, 0, std::numeric_limits<int>::max()));
}

}  // namespace

TDSTrackBar::TDSTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
  setRange(0, 0);
  setPageStep(10'000);
  setSingleStep(1'000);
  timer_.setInterval(1000);
  connect(&timer_, &QTimer::timeout, this, &TDSTrackBar::tick);
  connect(this, &QSlider::sliderReleased, this, &TDSTrackBar::seek_to_value);
  connect(this, &QSlider::valueChanged, this, [this] {
    // During a drag the seek waits for sliderReleased.
    if (!updating_ && !isSliderDown()) seek_to_value();
  });
  timer_.start();
}

TDSTrackBar::~TDSTrackBar() { SetFilterGraph(nullptr); }

void TDSTrackBar::SetPosition(int position) {
  set_value_quietly(position);
  seek_to_value();
}

void TDSTrackBar::SetTimerInterval(int ms) { timer_.setInterval(std::max(1, ms)); }

void TDSTrackBar::SetTimerEnabled(bool enabled) {
  if (enabled)
    timer_.start();
  else
    timer_.stop();
}

void TDSTrackBar::set_value_quietly(int v) {
  updating_ = true;
  setValue(v);
  updating_ = false;
}

void TDSTrackBar::tick() {
  TFilterGraph* graph = FilterGraph();
  if (!graph || !graph->Active()) return;
  const int64_t stop = graph->StopPosition();
  const int64_t current = graph->CurrentPosition();
  if (!isSliderDown()) {
    // Lowering the maximum can pull the value down and emit valueChanged, so this needs the flag
    // too.
    updating_ = true;
    setMaximum(to_ms(stop));
    updating_ = false;
    set_value_quietly(to_ms(current));
  }
  if (OnTimer) OnTimer(current, stop);
}

void TDSTrackBar::seek_to_value() {
  TFilterGraph* graph = FilterGraph();
  if (graph && graph->CanSeek()) graph->SetCurrentPosition(int64_t(value()) * kUnitsPerMs);
}

void TDSTrackBar::GraphCleared() {
  updating_ = true;
  setRange(0, 0);
  updating_ = false;
}

}  // namespace dshow
