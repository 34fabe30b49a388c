/*
 * Answers which monitors the desktop has and how a point or a window lies among them. Every query
 * goes through monitors(), which builds a new list for each call, from the fixed test list when
 * one is set and otherwise from Qt's screens. A count and an index used in separate calls can
 * therefore belong to different lists. PullOntoScreen relies on MonitorAt to choose a target, and
 * MonitorAt on distance().
 */
#include "platform/win/monitors.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <optional>

namespace win {
namespace {

// Unset means the real screens are used; a set but empty vector means a desktop without monitors.
std::optional<std::vector<QRect>>& test_monitors() {
  static std::optional<std::vector<QRect>> rects;
  return rects;
}

std::vector<QRect> system_monitors() {
  std::vector<QRect> rects;
  if (!qGuiApp) return rects;
  const QList<QScreen*> screens = QGuiApplication::screens();
  QScreen* primary = QGuiApplication::primaryScreen();
  if (primary) rects.push_back(primary->geometry());
  for (QScreen* s : screens)
    if (s != primary) rects.push_back(s->geometry());
  return rects;
}

std::vector<QRect> monitors() { return test_monitors() ? *test_monitors() : system_monitors(); }

}  // namespace

int MonitorCount() { return static_cast<int>(monitors().size()); }

QRect MonitorRect(int i) {
  const std::vector<QRect> rects = monitors();
  if (i < 0 || i >= static_cast<int>(rects.size())) return {};
  return rects[static_cast<size_t>(i)];
}

namespace {

// Horizontal plus vertical gap, 0 inside. right() and bottom() are the last pixels inside, so for
// a 100 by 100 monitor at the origin the point (109, 50) gives 10 + 0.
int distance(const QRect& r, QPoint p) {
  const int dx = p.x() < r.left() ? r.left() - p.x() : p.x() > r.right() ? p.x() - r.right() : 0;
  const int dy = p.y() < r.top() ? r.top() - p.y() : p.y() > r.bottom() ? p.y() - r.bottom() : 0;
  return dx + dy;
}

}  // namespace

QRect MonitorAt(QPoint point) {
  QRect best;
  int best_distance = 0;
  for (const QRect& r : monitors()) {
    const int d = distance(r, point);
    // The strict comparison keeps the earlier monitor on a tie.
    if (best.isEmpty() || d < best_distance) {
      best = r;
      best_distance = d;
    }
  }
  return best;
}

QRect PullOntoScreen(const QRect& rect) {
  // The strip a user grabs to move a window: its top, a little way in.
  const QRect strip(rect.left(), rect.top(), std::max(1, rect.width()),
                    std::min(rect.height(), 20));
  // One monitor alone must show 20 pixels of the strip's width, or all of a narrower strip.
  for (const QRect& r : monitors())
    if (r.intersects(strip) && r.intersected(strip).width() >= std::min(strip.width(), 20))
      return rect;
  const QRect monitor = MonitorAt(rect.center());
  if (monitor.isEmpty()) return rect;
  QRect moved = rect;
  moved.setWidth(std::min(rect.width(), monitor.width()));
  moved.setHeight(std::min(rect.height(), monitor.height()));
  // The size was cut to the monitor first, so the upper bound can't fall below the lower. For x
  // from 0 to 1919 and a width of 800, left stays within 0 to 1120.
  moved.moveLeft(std::clamp(rect.left(), monitor.left(), monitor.right() + 1 - moved.width()));
  moved.moveTop(std::clamp(rect.top(), monitor.top(), monitor.bottom() + 1 - moved.height()));
  return moved;
}

void SetMonitorsForTesting(std::vector<QRect> rects) { test_monitors() = std::move(rects); }

void ClearMonitorsForTesting() { test_monitors().reset(); }

}  // namespace win
