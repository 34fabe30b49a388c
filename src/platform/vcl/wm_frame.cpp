/*
 * Reads a window's frame margins from its _NET_FRAME_EXTENTS property over Qt's own X connection.
 * A request first returns a frame that is already there; otherwise it checks that the window
 * manager lists the request atom as supported, sends the request to the root window and polls the
 * same property until it appears or the time is up. Both entry points give nothing unless the
 * widget has a created window on the xcb platform.
 */
#include "platform/vcl/wm_frame.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QWidget>
#include <thread>

// After Qt: Xlib's macros clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace vcl {

namespace {

Display* display_of(const QWidget* window) {
  // Calling winId() on a widget without a native window would create one, so such a widget is
  // turned away before either caller gets that far.
  if (!window || !window->testAttribute(Qt::WA_WState_Created)) return nullptr;
  if (QGuiApplication::platformName() != "xcb") return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->display() : nullptr;
}

// Whether the running window manager answers frame requests.
bool answers_frame_requests(Display* display, Atom request) {
  const Atom supported = XInternAtom(display, "_NET_SUPPORTED", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The length counts 32-bit units, so at most 4096 atoms are searched and a request listed beyond
  // them counts as unsupported.
  const int status = XGetWindowProperty(display, DefaultRootWindow(display), supported, 0, 4096,
                                        False, XA_ATOM, &type, &format, &count, &after, &data);
  bool found = false;
  if (status == Success && data && format == 32) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count && !found; ++i) found = atoms[i] == request;
  }
  if (data) XFree(data);
  return found;
}

}  // namespace

std::optional<QMargins> RequestWmFrame(const QWidget* window, int ms) {
  Display* display = display_of(window);
  if (!display) return std::nullopt;
  if (auto frame = WmFrame(window)) return frame;
  static const Atom request = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
  if (!answers_frame_requests(display, request)) return std::nullopt;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window->winId();
  e.xclient.message_type = request;
  e.xclient.format = 32;
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(display);
  // The wait blocks the calling thread without handling Qt events; with ms at 0 or below the loop
  // is never entered.
  QElapsedTimer clock;
  clock.start();
  // The answer is a property on the window; Qt owns the event queue, so it
  // is read until it comes.
  while (clock.elapsed() < ms) {
    if (auto frame = WmFrame(window)) return frame;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return std::nullopt;
}

std::optional<QMargins> WmFrame(const QWidget* window) {
  Display* display = display_of(window);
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
    const auto* v = reinterpret_cast<const long*>(data);  // left, right, top, bottom
    // QMargins takes left, top, right, bottom, so the middle two swap: 4, 5, 30, 6 becomes
    // QMargins(4, 30, 5, 6).
    frame = QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
  }
  if (data) XFree(data);
  return frame;
}

}  // namespace vcl
