/*
 * Answers pointer, active window and bell queries through the X11 function table. Each one returns
 * an empty or zero result when X11() yields nothing.
 */
#include "platform/pointer.h"

#include "platform/x11_library.h"

namespace tirel::platform {

std::optional<std::string> ActiveWindowTitle() {
  if (!X11()) return std::nullopt;
  const Window active = X11ActiveWindow().value_or(0);
  // An empty string means no active window, while nullopt means no desktop session.
  if (active == 0) return std::string();
  return X11WindowTitle(active);
}

std::optional<uint64_t> ActiveWindowId() {
  if (!X11()) return std::nullopt;
  return X11ActiveWindow();
}

void RingDesktopBell() {
  const X11Api* x = X11();
  if (!x) return;
  x->Bell(x->display, 0);
  x->Flush(x->display);
}

PointerPosition ReadPointer() {
  PointerPosition at;
  const X11Api* x = X11();
  if (!x) return at;
  Window rootReturn = 0, child = 0;
  unsigned mask = 0;
  // A query against the root window fills the screen coordinates. If it fails, everything is
  // returned as zero.
  if (!x->QueryPointer(x->display, x->root, &rootReturn, &child, &at.screenX, &at.screenY, &at.windowX, &at.windowY,
                       &mask))
    return PointerPosition{};
  const Window active = X11ActiveWindow().value_or(0);
  int rootX = 0, rootY = 0;
  // Relative to the active window when there is one; the screen itself otherwise.
  if (active != 0 &&
      !x->QueryPointer(x->display, active, &rootReturn, &child, &rootX, &rootY, &at.windowX, &at.windowY, &mask)) {
    // The window query failed, so the screen coordinates are used. With no active window, the root
    // query's values already stand.
    at.windowX = at.screenX;
    at.windowY = at.screenY;
  }
  return at;
}

}  // namespace tirel::platform
