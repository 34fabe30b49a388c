#pragma once

#include <QMargins>
#include <optional>

class QWidget;

namespace vcl {

// The frame the X window manager has put around a top-level window, as it
// announces it; nothing when there is none or the display is not X.
std::optional<QMargins> WmFrame(const QWidget* window);

}  // namespace vcl
