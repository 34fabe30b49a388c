#pragma once

#include <functional>

// The desktop session ending (SIGTERM, SIGHUP, or the session manager asking
// the program to quit) runs `on_end` on the GUI thread from the event loop,
// as the system shutting down does on Windows. Errors it raises are shown
// in the default error box. Installing again replaces the handler.
void InstallSessionEndHandler(std::function<void()> on_end);
