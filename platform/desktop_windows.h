// The desktop's top-level windows as the window manager lists them (EWMH), and the requests a
// program may make of it for one of them.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tirel::platform {

struct DesktopWindow {
  uint64_t id = 0;
  std::string title;  // UTF-8
  bool minimised = false;
  bool shown = false;  // mapped and viewable
};

// Front to back; nothing without a desktop session or a window manager that lists its windows.
std::optional<std::vector<DesktopWindow>> ListDesktopWindows();

enum class WindowRequest { Close, Restore, Maximise, Minimise };
void RequestWindow(uint64_t id, WindowRequest request);

// The active window's client area on the screen and the width of its frame's left and top
// edges; nothing when no window is active or no desktop session is reachable.
struct WindowPlace {
  int clientX = 0, clientY = 0;
  int frameLeft = 0, frameTop = 0;
};
std::optional<WindowPlace> ActiveWindowPlace();

}  // namespace tirel::platform
