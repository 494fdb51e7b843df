#include "platform/sdl_library.h"

#include <dlfcn.h>

namespace tirel::platform {
namespace {

template <typename F>
bool Resolve(void* lib, const char* name, F& f) {
  f = reinterpret_cast<F>(dlsym(lib, name));
  return f != nullptr;
}

template <typename Api>
const Api* Open(const char* file, bool (*resolve)(void*, Api&)) {
  static Api api;
  static int state = -1;
  if (state < 0) {
    void* lib = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    state = lib && resolve(lib, api) ? 1 : 0;
  }
  return state == 1 ? &api : nullptr;
}

#define TIREL_RESOLVE_SDL(name) ok = ok && Resolve(lib, "SDL_" #name, api.name);
#define TIREL_RESOLVE_TTF(name) ok = ok && Resolve(lib, "TTF_" #name, api.name);
#define TIREL_RESOLVE_FC(name) ok = ok && Resolve(lib, "Fc" #name, api.name);

bool ResolveSdl(void* lib, SdlApi& api) {
  bool ok = true;
  TIREL_SDL_FUNCTIONS(TIREL_RESOLVE_SDL)
  // Our own handlers end the program at the next line (SIGINT, SIGTERM); a talking console is
  // no reason to keep the screen saver away.
  if (ok) {
    api.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    api.SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  }
  return ok;
}

bool ResolveTtf(void* lib, TtfApi& api) {
  bool ok = true;
  TIREL_TTF_FUNCTIONS(TIREL_RESOLVE_TTF)
  return ok;
}

bool ResolveFc(void* lib, FontconfigApi& api) {
  bool ok = true;
  TIREL_FC_FUNCTIONS(TIREL_RESOLVE_FC)
  return ok;
}

}  // namespace

const SdlApi* Sdl() { return Open<SdlApi>("libSDL2-2.0.so.0", ResolveSdl); }
// SDL_ttf needs SDL itself loaded first, and then finds it already in the process.
const TtfApi* Ttf() { return Sdl() ? Open<TtfApi>("libSDL2_ttf-2.0.so.0", ResolveTtf) : nullptr; }
const FontconfigApi* Fontconfig() { return Open<FontconfigApi>("libfontconfig.so.1", ResolveFc); }

}  // namespace tirel::platform

#if defined(__SANITIZE_ADDRESS__)
// SDL's video start connects to the desktop bus, whose library keeps one buffer for the life of
// the process that nothing can give back: not ours to report.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif
