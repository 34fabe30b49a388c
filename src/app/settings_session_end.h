#pragma once

#include <functional>

// The desktop session ending (SIGTERM, SIGHUP, or the session manager asking
// the program to quit) runs `on_end` on the GUI thread from the event loop,
// as the system shutting down does on Windows. Errors it raises are shown
// in the default error box. Installing again replaces the handler. A
// session end first closes the open message boxes as if answered with their
// default button, and boxes shown during the exit are answered so at once.
void InstallSessionEndHandler(std::function<void()> on_end);

// While held (start-up), a session end closes the open boxes but the handler
// waits; releasing runs a request that came in meanwhile.
void HoldSessionEnd(bool hold);
