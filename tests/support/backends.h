#pragma once

namespace testsupport {

// Selects the test backend of every layer that has one: scripted dialogs,
// simulated mixer, recorded power-off. Called once by the test main.
void UseTestBackends();

}  // namespace testsupport
