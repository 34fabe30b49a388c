/*
 * Finds a filter's kind, falling back to its name, and takes the filter out of its graph at
 * destruction.
 */
#include "platform/dshow/filter.h"

#include <array>

namespace dshow {
namespace {

struct KindName {
  TFilterKind kind;
  const char* name;
};

constexpr std::array kKindNames{
    KindName{fkDeinterlace, "Deinterlace"},
};

}  // namespace

TFilter::~TFilter() { SetFilterGraph(nullptr); }

TFilterKind TFilter::Kind() const {
  // A kind set explicitly wins over the name.
  if (kind_ != fkNone) return kind_;
  for (const auto& k : kKindNames)
    if (name_.compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0) return k.kind;
  return fkNone;
}

}  // namespace dshow
