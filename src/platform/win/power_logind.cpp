/*
 * Asks logind over the system bus whether the machine may be powered off, and to do it, and turns
 * each outcome into a PowerResult. Both public functions look at the PowerOff slot first: with the
 * test backend they record the request and answer from test_answers(), without touching the bus.
 * Otherwise they go through call(), which blocks the calling thread. CanPowerOff uses from_word
 * for real and scripted answers alike.
 */
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>

#include "platform/backends.h"
#include "platform/win/power.h"

namespace win {
namespace {

constexpr const char* kService = "org.freedesktop.login1";
constexpr const char* kPath = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";
constexpr int kCallTimeoutMs = 25000;  // the authority prompt may take a while

struct TestAnswers {
  QString can = "yes";
  bool power_off_fails = false;
};

TestAnswers& test_answers() {
  static TestAnswers a;
  return a;
}

// An empty word means no logind, and a word not listed here counts as a refusal.
PowerResult from_word(const QString& word) {
  if (word == "yes" || word == "challenge") return {true, {}};
  if (word.isEmpty()) return {false, "the login manager (logind) is not running"};
  if (word == "na") return {false, "this system cannot power off"};
  return {false, "powering off is not allowed for this user"};
}

QDBusMessage call(const char* method, const QVariantList& args) {
  QDBusConnection bus = QDBusConnection::systemBus();
  // A missing bus is returned as an error message, so callers catch it with the same type check as
  // a failed call.
  if (!bus.isConnected())
    return QDBusMessage::createError(QDBusError::Disconnected, "no system bus");
  QDBusMessage message =
      QDBusMessage::createMethodCall(kService, kPath, kManager, QLatin1String(method));
  message.setArguments(args);
  return bus.call(message, QDBus::Block, kCallTimeoutMs);
}

}  // namespace

void SetTestPowerAnswers(const QString& can_power_off, bool power_off_fails) {
  test_answers() = {can_power_off, power_off_fails};
}

PowerResult CanPowerOff() {
  if (platform::IsTest(platform::Slot::PowerOff)) {
    platform::Act(platform::Slot::PowerOff, "CanPowerOff", {});
    return from_word(test_answers().can);
  }
  const QDBusMessage reply = call("CanPowerOff", {});
  if (reply.type() == QDBusMessage::ErrorMessage) {
    PowerResult r = from_word({});
    // ServiceUnknown keeps the "not running" text from the empty word. Other errors, a time-out
    // for example, replace it with their own message.
    if (reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown"))
      r.error = "the login manager did not answer: " + reply.errorMessage();
    return r;
  }
  // A reply without arguments yields an empty string here and so ends up as "not running".
  return from_word(reply.arguments().value(0).toString());
}

PowerResult PowerOff() {
  if (platform::IsTest(platform::Slot::PowerOff)) {
    platform::Act(platform::Slot::PowerOff, "PowerOff", {});
    if (test_answers().power_off_fails) return {false, "the login manager refused"};
    return {true, {}};
  }
  // interactive: the desktop may ask for authority
  const QDBusMessage reply = call("PowerOff", {true});
  if (reply.type() == QDBusMessage::ErrorMessage) return {false, reply.errorMessage()};
  return {true, {}};
}

}  // namespace win
