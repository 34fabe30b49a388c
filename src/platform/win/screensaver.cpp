/*
 * Holds off the screen saver through asynchronous calls on the session bus. InhibitScreenSaver
 * enters a Hold under a local handle and returns at once; the service's cookie comes later, in the
 * watcher's callback. UninhibitScreenSaver gives the cookie back if it is known, and otherwise
 * marks the hold so that the callback does it. The map and the handle counter have no lock, so
 * calls and callbacks must share one thread.
 */
#include "platform/win/screensaver.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <map>

namespace win {
namespace {

constexpr const char* kService = "org.freedesktop.ScreenSaver";
constexpr const char* kPath = "/org/freedesktop/ScreenSaver";

struct Hold {
  // 0 stands for no cookie received.
  uint32_t cookie = 0;  // the service's, once it answered
  bool released = false;
};

std::map<uint32_t, Hold>& holds() {
  static std::map<uint32_t, Hold> map;
  return map;
}

uint32_t next_handle = 1;

bool bus_available() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  return bus.isConnected();
}

void send_uninhibit(uint32_t cookie) {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, "UnInhibit");
  call << cookie;
  QDBusConnection::sessionBus().asyncCall(call);
}

}  // namespace

uint32_t InhibitScreenSaver(const char* reason) {
  const uint32_t handle = next_handle++;
  // Entered before the bus check, so ScreenSaverHolds counts the hold even without a bus.
  holds()[handle] = {};
  if (!bus_available()) return handle;
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService, "Inhibit");
  call << QCoreApplication::applicationName() << QString::fromUtf8(reason);
  auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call));
  // Captures the handle, not a reference to the hold, because the hold may be erased before the
  // answer comes.
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                   [handle](QDBusPendingCallWatcher* w) {
                     // Deletion is put off because the watcher is still emitting this signal.
                     w->deleteLater();
                     QDBusPendingReply<uint32_t> reply = *w;
                     auto it = holds().find(handle);
                     if (reply.isError()) {
                       if (it != holds().end() && it->second.released) holds().erase(it);
                       return;
                     }
                     if (it == holds().end()) return;
                     it->second.cookie = reply.value();
                     // Let go of before the answer came: let go of now.
                     if (it->second.released) {
                       send_uninhibit(it->second.cookie);
                       holds().erase(it);
                     }
                   });
  return handle;
}

void UninhibitScreenSaver(uint32_t handle) {
  auto it = holds().find(handle);
  // Unknown handles and a second release do nothing.
  if (it == holds().end() || it->second.released) return;
  if (!bus_available()) {
    holds().erase(it);
    return;
  }
  if (it->second.cookie) {
    send_uninhibit(it->second.cookie);
    holds().erase(it);
  } else {
    it->second.released = true;  // the answer is still to come
  }
}

int ScreenSaverHolds() {
  int n = 0;
  // Released holds that still wait for their answer are in the map but are not counted.
  for (const auto& [handle, hold] : holds())
    if (!hold.released) ++n;
  return n;
}

}  // namespace win
