#include "support/backends.h"

namespace testsupport {

void UseTestBackends() {}

}  // namespace testsupport
