#include "platform/x11_guard.h"

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace tirel::platform {
namespace {

std::atomic<bool> displayLost{false};

int IgnoreError(Display*, XErrorEvent*) { return 0; }

// The server went away (the session ended). Xlib would exit too, but the exit handlers then
// drew on the dead connection and spun there for ever; with the flag up they leave X alone.
int EndOnLostDisplay(Display*) {
  if (displayLost.exchange(true)) _exit(1);
  static constexpr char kNotice[] = "tirel: a ligação com o servidor gráfico caiu; o programa termina.\n";
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kNotice, sizeof kNotice - 1);
  std::exit(1);
}

}  // namespace

void X11GuardConnections() {
  void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (!lib) return;
  auto setError = reinterpret_cast<decltype(&::XSetErrorHandler)>(dlsym(lib, "XSetErrorHandler"));
  auto setIOError = reinterpret_cast<decltype(&::XSetIOErrorHandler)>(dlsym(lib, "XSetIOErrorHandler"));
  if (!setError || !setIOError) return;
  setError(IgnoreError);
  setIOError(EndOnLostDisplay);
}

bool X11DisplayLost() { return displayLost; }

}  // namespace tirel::platform
