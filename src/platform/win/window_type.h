#pragma once

#include <QString>

class QWidget;

namespace win {

// Marks a created top-level window as the desktop's own (_NET_WM_WINDOW_TYPE
// _DESKTOP): no frame, below every other window, icons and windows above it.
// Does nothing off X11.
void SetDesktopWindowType(QWidget* window);

// The names of the atoms a window property lists (_NET_WM_STATE:
// "_NET_WM_STATE_BELOW ..."); empty off X11 or before the window exists.
QString WindowAtoms(const QWidget* window, const char* property);

}  // namespace win
