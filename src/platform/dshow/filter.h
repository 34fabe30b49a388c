#pragma once

#include <QString>

#include "platform/dshow/devices.h"
#include "platform/dshow/filtergraph.h"

namespace dshow {

// A filter component: a device or codec named by its moniker, taking part
// in the graph it is pointed at (capture sources, codecs, deinterlacing,
// a file source).
class TFilter : public TGraphComponent {
 public:
  TFilter() = default;
  explicit TFilter(const QString& name) : name_(name) {}
  ~TFilter() override;

  // The component's name, for messages.
  QString Name() const { return name_; }
  void SetName(const QString& name) { name_ = name; }

  // The device or codec; a null moniker when none is chosen.
  const TMoniker& Moniker() const { return moniker_; }
  void SetMoniker(const TMoniker& moniker) { moniker_ = moniker; }
  void ClearMoniker() { moniker_ = TMoniker{}; }
  bool HasMoniker() const { return !moniker_.IsNull(); }

 private:
  QString name_;
  TMoniker moniker_;
};

}  // namespace dshow
