/*
 * Multiplies the watched renderer's painted rate by 100 and rounds to nearest, so 29.97 becomes
 * 2997; without a renderer, rate stays unwritten.
 */
#include "platform/dshow/qual_prop.h"

#include <cmath>

#include "platform/dshow/videowindow.h"

namespace dshow {

IQualProp::IQualProp(QObject* parent) : QObject(parent) {}

void IQualProp::Watch(TVideoRenderer* renderer) { renderer_ = renderer; }

bool IQualProp::get_AvgFrameRate(int* rate) const {
  if (!renderer_) return false;
  *rate = int(std::lround(renderer_->PaintedFrameRate() * 100));
  return true;
}

}  // namespace dshow
