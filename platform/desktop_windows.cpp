/*
 * Reads the window manager's client list, with each window's title and state, through the shared
 * X11 binding. It asks the window manager, by client messages sent to the root window, to close,
 * minimise, maximise or restore a window. ActiveWindowPlace maps the active window's origin to
 * root coordinates and adds its frame extents.
 */
#include "platform/desktop_windows.h"

#include <algorithm>

#include "platform/x11_library.h"

namespace tirel::platform {
namespace {

// Upper bound on the window ids read from a client-list property.
constexpr long kMostWindows = 4096;
constexpr long kSourcePager = 2;  // requests from a pager or a tool, as EWMH asks such tools to say
constexpr long kIconicState = 3;
// Action values of a _NET_WM_STATE request.
constexpr long kStateRemove = 0, kStateAdd = 1;

Atom AtomNamed(const char* name) { return X11()->InternAtom(X11()->display, name, False); }

bool HasState(Window window, const char* state) {
  const auto states = X11ListProperty(window, "_NET_WM_STATE", 64);
  const Atom wanted = AtomNamed(state);
  return states && std::find(states->begin(), states->end(), wanted) != states->end();
}

bool IsShown(Window window) {
  XWindowAttributes attributes{};
  // A failed query counts as not shown; only IsViewable counts, so a window whose ancestor is
  // unmapped is not shown.
  return X11()->GetWindowAttributes(X11()->display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

void SetMaximised(Window window, long how) {
  X11SendToRoot(window, "_NET_WM_STATE",
                {how, static_cast<long>(AtomNamed("_NET_WM_STATE_MAXIMIZED_VERT")),
                 static_cast<long>(AtomNamed("_NET_WM_STATE_MAXIMIZED_HORZ")), kSourcePager});
}

void Activate(Window window) { X11SendToRoot(window, "_NET_ACTIVE_WINDOW", {kSourcePager, CurrentTime, 0}); }

}  // namespace

std::optional<std::vector<DesktopWindow>> ListDesktopWindows() {
  if (!X11()) return std::nullopt;
  // Back to front; a window manager without the stacking list gives its plain list.
  auto ids = X11ListProperty(X11()->root, "_NET_CLIENT_LIST_STACKING", kMostWindows);
  if (!ids) ids = X11ListProperty(X11()->root, "_NET_CLIENT_LIST", kMostWindows);
  if (!ids) return std::nullopt;
  std::vector<DesktopWindow> windows;
  // Walking the back-to-front list in reverse yields the front-to-back order the header promises.
  for (auto it = ids->rbegin(); it != ids->rend(); ++it)
    windows.push_back({*it, X11WindowTitle(*it), HasState(*it, "_NET_WM_STATE_HIDDEN"), IsShown(*it)});
  return windows;
}

void RequestWindow(uint64_t id, WindowRequest request) {
  if (!X11()) return;
  const Window window = id;
  switch (request) {
    case WindowRequest::Close: X11SendToRoot(window, "_NET_CLOSE_WINDOW", {CurrentTime, kSourcePager}); break;
    // ICCCM's way of asking for iconification, with IconicState as the argument.
    case WindowRequest::Minimise: X11SendToRoot(window, "WM_CHANGE_STATE", {kIconicState}); break;
    case WindowRequest::Maximise:
      SetMaximised(window, kStateAdd);
      // Activation follows so the window just maximised or restored also becomes the active one.
      Activate(window);
      break;
    case WindowRequest::Restore:
      SetMaximised(window, kStateRemove);
      Activate(window);
      break;
  }
}

std::optional<WindowPlace> ActiveWindowPlace() {
  const X11Api* x = X11();
  // Without a binding or an active window, active stays 0 and nothing is returned.
  const Window active = x ? X11ActiveWindow().value_or(0) : 0;
  if (active == 0) return std::nullopt;
  WindowPlace place;
  Window child = 0;
  // The active window's point (0, 0), translated to the root, is its client area's top-left corner
  // on the screen.
  if (!x->TranslateCoordinates(x->display, active, x->root, 0, 0, &place.clientX, &place.clientY, &child))
    return std::nullopt;
  // left, right, top, bottom
  if (auto extents = X11ListProperty(active, "_NET_FRAME_EXTENTS", 4); extents && extents->size() == 4) {
    // Only the left and top widths are kept; a property of any other length leaves both at 0.
    place.frameLeft = static_cast<int>((*extents)[0]);
    place.frameTop = static_cast<int>((*extents)[2]);
  }
  return place;
}

}  // namespace tirel::platform
