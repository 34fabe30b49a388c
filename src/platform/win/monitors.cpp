#include "platform/win/monitors.h"

#include <QGuiApplication>
#include <QScreen>
#include <optional>

namespace win {
namespace {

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

void SetMonitorsForTesting(std::vector<QRect> rects) { test_monitors() = std::move(rects); }

void ClearMonitorsForTesting() { test_monitors().reset(); }

}  // namespace win
