#pragma once

#include <QMargins>
#include <optional>

class QWidget;

namespace vcl {

// The frame the X window manager has put around a top-level window, as it
// announces it; nothing when there is none or the display is not X.
std::optional<QMargins> WmFrame(const QWidget* window);

// The frame the window manager will put around a window not yet shown,
// asked of it ahead of the map; nothing when it does not answer within ms.
std::optional<QMargins> RequestWmFrame(const QWidget* window, int ms);

}  // namespace vcl
