/*
 * Asks the X server for the _NET_FRAME_EXTENTS property of a window and converts it to Qt margins.
 */
#include "platform/vcl/wm_frame.h"

#include <QGuiApplication>
#include <QWidget>

// After Qt: Xlib's macros clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace vcl {

std::optional<QMargins> WmFrame(const QWidget* window) {
  // Tested before winId() is used, since that call would create the native window.
  if (!window || !window->testAttribute(Qt::WA_WState_Created)) return std::nullopt;
  if (QGuiApplication::platformName() != "xcb") return std::nullopt;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  Display* display = x11 ? x11->display() : nullptr;
  if (!display) return std::nullopt;
  static const Atom extents = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, window->winId(), extents, 0, 4, False, XA_CARDINAL,
                                        &type, &format, &count, &after, &data);
  std::optional<QMargins> frame;
  if (status == Success && data && format == 32 && count == 4) {
    // Xlib returns format 32 data as an array of long, even where a long has 64 bits.
    const auto* v = reinterpret_cast<const long*>(data);  // left, right, top, bottom
    // QMargins takes left, top, right, bottom, so the values 1, 2, 30, 4 become (1, 30, 2, 4).
    frame = QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
  }
  if (data) XFree(data);
  return frame;
}

}  // namespace vcl
