/*
 * Switches dialogs and mixer to their test versions in one call.
 */
#include "support/backends.h"

#include "platform/vcl/dialogs.h"
#include "platform/win/mixer.h"

namespace testsupport {

void UseTestBackends() {
  vcl::UseScriptedDialogs();
  win::UseSimulatedMixer();
}

}  // namespace testsupport
