#pragma once

#include <QPoint>
#include <QRect>
#include <vector>

namespace win {

// The monitors of the desktop, in the order the system lists them (the
// primary one first), each as its rectangle on the virtual desktop.
int MonitorCount();
// An empty rectangle for an index beyond the monitors present.
QRect MonitorRect(int i);

// The monitor holding `point`, else the one nearest to it; empty when
// there is no monitor.
QRect MonitorAt(QPoint point);
// `rect` moved (not resized, unless it is larger) onto the monitor nearest
// to it when no part of its top strip lies on any monitor.
QRect PullOntoScreen(const QRect& rect);

// Tests stand a fixed set of monitors in for the real ones.
void SetMonitorsForTesting(std::vector<QRect> rects);
void ClearMonitorsForTesting();

}  // namespace win
