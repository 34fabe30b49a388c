#pragma once

// The registry as a test starts it: no hives, no stored values, no refused
// writes, and the next access reading the (empty) folder afresh.

namespace testsupport {

void FreshRegistry();

}  // namespace testsupport
