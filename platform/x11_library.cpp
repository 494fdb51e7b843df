#include <dlfcn.h>

#include <cstdlib>

#include "platform/x11_guard.h"
#include "platform/x11_library.h"

namespace tirel::platform {
namespace {

constexpr Atom kAnyType = 0;  // window managers say WINDOW for the active window, some tools CARDINAL

template <typename F>
bool Resolve(void* lib, const char* name, F& f) {
  f = reinterpret_cast<F>(dlsym(lib, name));
  return f != nullptr;
}

#define TIREL_RESOLVE_X11(name) ok = ok && Resolve(lib, "X" #name, api.name);
#define TIREL_RESOLVE_XTEST(name) ok = ok && Resolve(lib, "XTest" #name, api.name);

bool OpenX11(X11Api& api) {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return false;
  void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (!lib) return false;
  bool ok = true;
  TIREL_X11_FUNCTIONS(TIREL_RESOLVE_X11)
  if (!ok) return false;
  X11GuardConnections();
  api.display = api.OpenDisplay(name);
  if (!api.display) return false;
  api.root = (api.DefaultRootWindow)(api.display);  // DefaultRootWindow is also a macro
  // The server drops what a client sent but it had not yet read when the client went away: a
  // script that ends right after a click or a request to the window manager must wait for it.
  std::atexit([] {
    if (!X11DisplayLost()) X11()->Sync(X11()->display, False);
  });
  return true;
}

bool OpenXTest(XTestApi& api) {
  const X11Api* x = X11();
  if (!x) return false;
  void* lib = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
  if (!lib) return false;
  bool ok = true;
  TIREL_XTEST_FUNCTIONS(TIREL_RESOLVE_XTEST)
  int event = 0, error = 0, major = 0, minor = 0;
  return ok && api.QueryExtension(x->display, &event, &error, &major, &minor);
}

// Raw property bytes with their type and format; false when the window has no such property.
struct Property {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned char* data = nullptr;
  ~Property() {
    if (data) X11()->Free(data);
  }
};

bool ReadProperty(Window window, const char* name, long most32, Property& p) {
  const X11Api* x = X11();
  const Atom atom = x->InternAtom(x->display, name, True);
  if (atom == 0) return false;
  unsigned long after = 0;
  if (x->GetWindowProperty(x->display, window, atom, 0, most32, False, kAnyType, &p.type, &p.format, &p.count,
                           &after, &p.data) != Success)
    return false;
  return p.type != 0;
}

std::string Latin1ToUtf8(const unsigned char* bytes, unsigned long count) {
  std::string text;
  for (unsigned long i = 0; i < count; ++i) {
    const unsigned char b = bytes[i];
    if (b < 0x80) {
      text += static_cast<char>(b);
    } else {
      text += static_cast<char>(0xC0 | (b >> 6));
      text += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return text;
}

std::string TextProperty(Window window, const char* name) {
  Property p;
  if (!ReadProperty(window, name, 1024, p) || p.format != 8 || !p.data) return {};
  if (p.type == XA_STRING) return Latin1ToUtf8(p.data, p.count);
  return std::string(reinterpret_cast<const char*>(p.data), p.count);
}

}  // namespace

const X11Api* X11() {
  static X11Api api;
  static const bool ok = OpenX11(api);
  return ok ? &api : nullptr;
}

const XTestApi* XTest() {
  static XTestApi api;
  static const bool ok = OpenXTest(api);
  return ok ? &api : nullptr;
}

std::optional<std::vector<unsigned long>> X11ListProperty(Window window, const char* name, long most) {
  Property p;
  if (!X11() || !ReadProperty(window, name, most, p)) return std::nullopt;
  std::vector<unsigned long> items;
  // Xlib hands 32-bit items over as longs.
  if (p.format == 32 && p.data) {
    const auto* values = reinterpret_cast<const unsigned long*>(p.data);
    items.assign(values, values + p.count);
  }
  return items;
}

std::string X11WindowTitle(Window window) {
  if (!X11()) return {};
  std::string title = TextProperty(window, "_NET_WM_NAME");
  return title.empty() ? TextProperty(window, "WM_NAME") : title;
}

std::optional<Window> X11ActiveWindow() {
  auto items = X11() ? X11ListProperty(X11()->root, "_NET_ACTIVE_WINDOW", 1) : std::nullopt;
  if (!items) return std::nullopt;
  return items->empty() ? 0 : (*items)[0];
}

void X11SendToRoot(Window window, const char* type, std::initializer_list<long> data) {
  const X11Api* x = X11();
  if (!x) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = x->InternAtom(x->display, type, False);
  event.xclient.format = 32;
  int i = 0;
  for (long value : data) event.xclient.data.l[i++] = value;
  x->SendEvent(x->display, x->root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  x->Sync(x->display, False);
}

}  // namespace tirel::platform
