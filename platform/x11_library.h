// libX11 and libXtst opened at run time, with the display DISPLAY names: a terminal or headless
// run never loads them, and a machine without them still runs. The headers give the types.
// Include this last: Xlib's macros (None, Bool, Status) would take over later names.
#pragma once
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <optional>
#include <string>
#include <vector>

namespace tirel::platform {

#define TIREL_X11_FUNCTIONS(X)                                                                        \
  X(OpenDisplay) X(DefaultRootWindow) X(QueryPointer) X(InternAtom) X(GetWindowProperty) X(Free)      \
  X(Bell) X(Flush) X(Sync) X(DisplayKeycodes) X(GetKeyboardMapping)                \
  X(ChangeKeyboardMapping) X(SendEvent) X(GetWindowAttributes) X(TranslateCoordinates)

#define TIREL_XTEST_FUNCTIONS(X) X(QueryExtension) X(FakeKeyEvent) X(FakeButtonEvent) X(FakeMotionEvent)

#define TIREL_DECLARE_X11(name) decltype(&::X##name) name = nullptr;
#define TIREL_DECLARE_XTEST(name) decltype(&::XTest##name) name = nullptr;

struct X11Api {
  TIREL_X11_FUNCTIONS(TIREL_DECLARE_X11)
  Display* display = nullptr;
  Window root = 0;
};
struct XTestApi {
  TIREL_XTEST_FUNCTIONS(TIREL_DECLARE_XTEST)
};

// Each opens on its first call; nullptr, then and later, when it cannot (no DISPLAY, no
// library, no server there; for XTest also a server without the extension).
const X11Api* X11();
const XTestApi* XTest();

// A window property of 32-bit items (windows, atoms, numbers), at most `most` of them; nothing
// when the window has no such property.
std::optional<std::vector<unsigned long>> X11ListProperty(Window window, const char* name, long most);
// A window's title as UTF-8: _NET_WM_NAME, else WM_NAME (Latin-1 when its type says STRING);
// empty when it has none.
std::string X11WindowTitle(Window window);
// The window the window manager says is active (0: none); nothing without a window manager that says.
std::optional<Window> X11ActiveWindow();
// A format-32 client message to the root window, as the window manager takes requests.
void X11SendToRoot(Window window, const char* type, std::initializer_list<long> data);

}  // namespace tirel::platform
