/*
 * Holds one process-wide observer pointer; attaching replaces the previous one, and null detaches.
 */
#include "platform/dshow/graph_observer.h"

namespace dshow {
namespace {

TGraphObserver* g_observer = nullptr;

}  // namespace

TGraphObserver* GraphObserver() { return g_observer; }

void AttachGraphObserver(TGraphObserver* observer) { g_observer = observer; }

}  // namespace dshow
