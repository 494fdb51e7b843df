// SDL, SDL_ttf and fontconfig opened at run time: together they bring some fifty libraries,
// which a terminal or headless run, or a silent machine, never needs. The headers give the types.
#pragma once
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <SDL2/SDL_ttf.h>
#include <fontconfig/fontconfig.h>
// Xlib's macros, which SDL_syswm.h brings in, would take over our own names.
#undef None
#undef Bool
#undef Status

namespace tirel::platform {

#define TIREL_SDL_FUNCTIONS(X)                                                                        \
  X(InitSubSystem) X(QuitSubSystem) X(GetError) X(SetHint) X(OpenAudioDevice) X(PauseAudioDevice)    \
  X(CloseAudioDevice) X(QueueAudio) X(GetQueuedAudioSize) X(ClearQueuedAudio) X(GetNumAudioDevices)  \
  X(GetAudioDeviceName) X(CreateWindow) X(DestroyWindow) X(SetWindowTitle) X(GetWindowSurface)       \
  X(UpdateWindowSurfaceRects) X(FillRect) X(UpperBlit) X(CreateRGBSurfaceWithFormat)                  \
  X(CreateRGBSurfaceWithFormatFrom) X(ConvertSurfaceFormat) X(FreeSurface) X(SetSurfaceColorMod)     \
  X(SetSurfaceBlendMode) X(MapRGB) X(WaitEventTimeout) X(PollEvent) X(StartTextInput) X(GetModState) \
  X(GetGlobalMouseState) X(GetWindowWMInfo) X(MinimizeWindow) X(RestoreWindow) X(RaiseWindow)        \
  X(ShowWindow) X(HideWindow) X(GetDisplayUsableBounds) X(GetDisplayBounds) X(GetWindowFlags) X(WasInit) X(Quit)        \
  X(SetWindowMinimumSize) X(SetWindowMaximumSize) X(GetWindowPosition) X(GetWindowSize)              \
  X(GetWindowDisplayIndex) X(SetClipboardText) X(GetClipboardText) X(HasClipboardText) X(free)        \
  X(PushEvent)

#define TIREL_TTF_FUNCTIONS(X)                                                                   \
  X(Init) X(OpenFont) X(CloseFont) X(SetFontSizeDPI) X(SetFontStyle) X(FontHeight) X(FontAscent) \
  X(GlyphMetrics32) X(RenderGlyph32_Blended)

#define TIREL_FC_FUNCTIONS(X)                                                                     \
  X(Init) X(PatternCreate) X(PatternDestroy) X(PatternAddString) X(PatternAddInteger)             \
  X(ConfigSubstitute) X(DefaultSubstitute) X(FontMatch) X(PatternGetString) X(PatternGetInteger) \
  X(WeightFromOpenType) X(Fini)

#define TIREL_DECLARE_SDL(name) decltype(&::SDL_##name) name = nullptr;
#define TIREL_DECLARE_TTF(name) decltype(&::TTF_##name) name = nullptr;
#define TIREL_DECLARE_FC(name) decltype(&::Fc##name) name = nullptr;

struct SdlApi {
  TIREL_SDL_FUNCTIONS(TIREL_DECLARE_SDL)
};
struct TtfApi {
  TIREL_TTF_FUNCTIONS(TIREL_DECLARE_TTF)
};
struct FontconfigApi {
  TIREL_FC_FUNCTIONS(TIREL_DECLARE_FC)
};

// Each opens its library on the first call; nullptr, then and later, when it cannot.
const SdlApi* Sdl();
const TtfApi* Ttf();
const FontconfigApi* Fontconfig();

}  // namespace tirel::platform
