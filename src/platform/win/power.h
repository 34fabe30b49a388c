#pragma once

#include <QString>

// Powering the machine off: logind over the system bus, or, with the
// PowerOff slot's test backend, a record of the request and a scripted answer.
namespace win {

struct PowerResult {
  bool ok = false;
  QString error;  // why not, when !ok
};

// Whether this user may power the machine off now: logind's CanPowerOff
// answering "yes" or "challenge" (the desktop then asks for authority).
PowerResult CanPowerOff();
// Asks logind to power the machine off.
PowerResult PowerOff();

// The test backend's answers: CanPowerOff's word ("yes", "no", "na", or
// empty for no logind at all) and whether PowerOff itself fails.
void SetTestPowerAnswers(const QString& can_power_off, bool power_off_fails = false);

}  // namespace win
