// The mouse pointer of the desktop session, when one is reachable.
#pragma once

namespace tirel::platform {

struct PointerPosition {
  int screenX = 0, screenY = 0;  // on the whole screen
  int windowX = 0, windowY = 0;  // relative to the active window's top-left corner
};

// All zero when no desktop session (an X display with libX11) is reachable.
PointerPosition ReadPointer();

}  // namespace tirel::platform
