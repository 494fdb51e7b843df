// Every X connection of the process, the window's (through SDL) and the desktop commands', shares
// libX11's error handlers. Without Xlib's headers, so that SDL's users can include it.
#pragma once

namespace tirel::platform {

// A protocol error, such as a window that vanished between two calls, is ignored (Xlib's
// default ends the program); a lost server ends the program with a notice, and from then on
// X11DisplayLost() tells exit-time code to leave X alone. Call before a connection opens.
void X11GuardConnections();
bool X11DisplayLost();

}  // namespace tirel::platform
