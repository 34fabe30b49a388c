/*
 * Marks a window as the desktop through Qt's xcb backend, and reads atom lists back from window
 * properties as text. The two halves treat a missing native window differently: the setter creates
 * it, while the reader leaves the widget alone and returns an empty string.
 */
#include "platform/win/window_type.h"

#include <QGuiApplication>
#include <QStringList>
#include <QWidget>
#include <QWindow>

// After Qt: Xlib's macros clash with Qt's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace win {
namespace {

// The created check comes first because the caller goes on to winId(), which would otherwise
// create the native window.
Display* x11_display(const QWidget* window) {
  if (!window || !window->testAttribute(Qt::WA_WState_Created)) return nullptr;
  if (QGuiApplication::platformName() != "xcb") return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->display() : nullptr;
}

}  // namespace

void SetDesktopWindowType(QWidget* window) {
  if (!window || QGuiApplication::platformName() != "xcb") return;
  // Called for its effect: it creates the native window, without which windowHandle() can be null.
  window->winId();
  QWindow* handle = window->windowHandle();
  if (!handle) return;
  // Qt's xcb window writes the type it keeps in this property (2: the
  // desktop's) whenever its flags change, also as it maps the window.
  handle->setProperty("_q_xcb_wm_window_type", 0x000002);
  // Flipping one flag guarantees a real change whichever way it stood, and the second call puts
  // the flags back as they were.
  const Qt::WindowFlags flags = handle->flags();
  handle->setFlags(flags ^ Qt::WindowDoesNotAcceptFocus);
  handle->setFlags(flags);
}

// Reads up to 16 atoms. A property of another type comes back with a count of 0, so the loop adds
// nothing.
QString WindowAtoms(const QWidget* window, const char* property_name) {
  Display* display = x11_display(window);
  if (!display) return {};
  const Atom property = XInternAtom(display, property_name, False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  QStringList names;
  if (XGetWindowProperty(display, window->winId(), property, 0, 16, False, XA_ATOM, &type, &format,
                         &count, &after, &data) == Success &&
      data && format == 32) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) {
      char* name = XGetAtomName(display, atoms[i]);
      if (name) names << QString::fromLatin1(name);
      if (name) XFree(name);
    }
  }
  if (data) XFree(data);
  return names.join(' ');
}

}  // namespace win
