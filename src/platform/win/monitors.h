#pragma once

#include <QRect>
#include <vector>

namespace win {

// The monitors of the desktop, in the order the system lists them (the
// primary one first), each as its rectangle on the virtual desktop.
int MonitorCount();
// An empty rectangle for an index beyond the monitors present.
QRect MonitorRect(int i);

// Tests stand a fixed set of monitors in for the real ones.
void SetMonitorsForTesting(std::vector<QRect> rects);
void ClearMonitorsForTesting();

}  // namespace win
