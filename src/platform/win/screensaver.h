#pragma once

#include <cstdint>

namespace win {

// Holds off the screen saver through the freedesktop screen-saver service on
// the session bus; without a session bus nothing is asked. The calls never
// block: the service's answer arrives later. Returns the hold's handle.
uint32_t InhibitScreenSaver(const char* reason);
void UninhibitScreenSaver(uint32_t handle);

// Holds asked for and not yet let go of (whether or not a service exists).
int ScreenSaverHolds();

}  // namespace win
