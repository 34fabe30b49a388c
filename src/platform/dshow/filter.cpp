#include "platform/dshow/filter.h"

namespace dshow {

TFilter::~TFilter() { SetFilterGraph(nullptr); }

}  // namespace dshow
