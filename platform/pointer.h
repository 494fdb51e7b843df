// The mouse pointer of the desktop session, when one is reachable.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace tirel::platform {

struct PointerPosition {
  int screenX = 0, screenY = 0;  // on the whole screen
  int windowX = 0, windowY = 0;  // relative to the active window's top-left corner
};

// All zero when no desktop session (an X display with libX11) is reachable.
PointerPosition ReadPointer();
// The title of the desktop's active window, UTF-8 (empty when no window is active); nothing
// when no desktop session is reachable.
std::optional<std::string> ActiveWindowTitle();

// The X window the window manager says is active (0: none); nothing without a desktop session
// or a window manager that says.
std::optional<uint64_t> ActiveWindowId();
// The desktop's bell, as its settings make it sound.
void RingDesktopBell();

}  // namespace tirel::platform
