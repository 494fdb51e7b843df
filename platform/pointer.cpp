#include "platform/pointer.h"

#include <dlfcn.h>

#include <cstdlib>

namespace tirel::platform {
namespace {

// libX11 is opened at run time: a terminal or headless run never loads it, and a machine
// without it still runs (the pointer then reads 0 0). Only the few calls used are declared.
using XWindow = unsigned long;
using XAtom = unsigned long;
using OpenDisplayFn = void* (*)(const char*);
using RootWindowFn = XWindow (*)(void*);
using QueryPointerFn = int (*)(void*, XWindow, XWindow*, XWindow*, int*, int*, int*, int*, unsigned*);
using InternAtomFn = XAtom (*)(void*, const char*, int);
using GetPropertyFn = int (*)(void*, XWindow, XAtom, long, long, int, XAtom, XAtom*, int*, unsigned long*,
                              unsigned long*, unsigned char**);
using FreeFn = int (*)(void*);
using BellFn = int (*)(void*, int);
using FlushFn = int (*)(void*);
using ErrorHandlerFn = int (*)(void*, void*);
using SetErrorHandlerFn = ErrorHandlerFn (*)(ErrorHandlerFn);

constexpr XAtom kAnyType = 0;  // AnyPropertyType: window managers say WINDOW, some tools CARDINAL

struct X11 {
  bool tried = false;
  void* display = nullptr;
  RootWindowFn rootWindow = nullptr;
  QueryPointerFn queryPointer = nullptr;
  InternAtomFn internAtom = nullptr;
  GetPropertyFn getProperty = nullptr;
  FreeFn free = nullptr;
  BellFn bell = nullptr;
  FlushFn flush = nullptr;
};

X11 x;

// A window that vanished between two calls must not end the program (Xlib's default).
int IgnoreError(void*, void*) { return 0; }

template <typename F>
bool Load(void* lib, const char* name, F& f) {
  f = reinterpret_cast<F>(dlsym(lib, name));
  return f != nullptr;
}

bool Open() {
  if (x.tried) return x.display != nullptr;
  x.tried = true;
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return false;
  void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (!lib) return false;
  OpenDisplayFn openDisplay = nullptr;
  SetErrorHandlerFn setErrorHandler = nullptr;
  if (!Load(lib, "XOpenDisplay", openDisplay) || !Load(lib, "XDefaultRootWindow", x.rootWindow) ||
      !Load(lib, "XQueryPointer", x.queryPointer) || !Load(lib, "XInternAtom", x.internAtom) ||
      !Load(lib, "XGetWindowProperty", x.getProperty) || !Load(lib, "XFree", x.free) ||
      !Load(lib, "XSetErrorHandler", setErrorHandler) || !Load(lib, "XBell", x.bell) || !Load(lib, "XFlush", x.flush))
    return false;
  setErrorHandler(IgnoreError);
  x.display = openDisplay(name);
  return x.display != nullptr;
}

// 0 when no window is active; nothing when no window manager says which one is.
std::optional<XWindow> ActiveWindowOrNone(XWindow root) {
  const XAtom property = x.internAtom(x.display, "_NET_ACTIVE_WINDOW", 1);
  if (property == 0) return std::nullopt;
  XAtom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  XWindow window = 0;
  if (x.getProperty(x.display, root, property, 0, 1, 0, kAnyType, &type, &format, &count, &after, &data) != 0)
    return std::nullopt;
  if (data && format == 32 && count == 1) window = *reinterpret_cast<unsigned long*>(data);
  if (data) x.free(data);
  if (type == 0) return std::nullopt;  // the root has no such property
  return window;
}

XWindow ActiveWindow(XWindow root) { return ActiveWindowOrNone(root).value_or(0); }

// A text property of format 8 (a title), empty when the window has none.
std::string TextProperty(XWindow window, const char* name) {
  const XAtom property = x.internAtom(x.display, name, 1);
  if (property == 0) return {};
  XAtom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string text;
  if (x.getProperty(x.display, window, property, 0, 1024, 0, kAnyType, &type, &format, &count, &after, &data) == 0 &&
      data && format == 8)
    text.assign(reinterpret_cast<const char*>(data), count);
  if (data) x.free(data);
  return text;
}

}  // namespace

std::optional<std::string> ActiveWindowTitle() {
  if (!Open()) return std::nullopt;
  const XWindow active = ActiveWindow(x.rootWindow(x.display));
  if (active == 0) return std::string();
  std::string title = TextProperty(active, "_NET_WM_NAME");
  return title.empty() ? TextProperty(active, "WM_NAME") : title;
}

std::optional<uint64_t> ActiveWindowId() {
  if (!Open()) return std::nullopt;
  return ActiveWindowOrNone(x.rootWindow(x.display));
}

void RingDesktopBell() {
  if (!Open()) return;
  x.bell(x.display, 0);
  x.flush(x.display);
}

PointerPosition ReadPointer() {
  PointerPosition at;
  if (!Open()) return at;
  const XWindow root = x.rootWindow(x.display);
  XWindow rootReturn = 0, child = 0;
  unsigned mask = 0;
  if (!x.queryPointer(x.display, root, &rootReturn, &child, &at.screenX, &at.screenY, &at.windowX, &at.windowY, &mask))
    return PointerPosition{};
  const XWindow active = ActiveWindow(root);
  int rootX = 0, rootY = 0;
  // Relative to the active window when there is one; the screen itself otherwise.
  if (active != 0 &&
      !x.queryPointer(x.display, active, &rootReturn, &child, &rootX, &rootY, &at.windowX, &at.windowY, &mask)) {
    at.windowX = at.screenX;
    at.windowY = at.screenY;
  }
  return at;
}

}  // namespace tirel::platform
