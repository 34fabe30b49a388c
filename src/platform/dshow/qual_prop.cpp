#include "platform/dshow/qual_prop.h"

#include "platform/dshow/videowindow.h"

namespace dshow {

namespace {
constexpr int kSampleMs = 200;
constexpr qint64 kWindowMs = 2000;
}  // namespace

IQualProp::IQualProp(QObject* parent) : QObject(parent) {
  timer_.setInterval(kSampleMs);
  connect(&timer_, &QTimer::timeout, this, [this] { sample(); });
  clock_.start();
}

void IQualProp::Watch(TVideoRenderer* renderer) {
  if (renderer == renderer_ && (renderer == nullptr || timer_.isActive())) return;
  renderer_ = renderer;
  samples_.clear();
  if (!renderer) {
    timer_.stop();
    return;
  }
  sample();
  timer_.start();
}

void IQualProp::sample() {
  if (!renderer_) return;
  const qint64 now = clock_.elapsed();
  samples_.push_back({now, renderer_->FramesPainted()});
  while (samples_.size() > 2 && now - samples_[1].ms >= kWindowMs) samples_.pop_front();
}

bool IQualProp::get_AvgFrameRate(int* rate) const {
  if (!renderer_) return false;
  *rate = 0;
  if (samples_.empty()) return true;
  const Sample& first = samples_.front();
  const qint64 now = clock_.elapsed();
  const qint64 ms = now - first.ms;
  if (ms <= 0) return true;
  const int frames = renderer_->FramesPainted() - first.frames;
  *rate = int(qint64(frames) * 100 * 1000 / ms);
  return true;
}

}  // namespace dshow
