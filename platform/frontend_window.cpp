// The window front end: the grid drawn in a desktop window through SDL's window surface with a
// monospaced TrueType font. Everything runs on the program's one thread: SDL's events are read
// in Wait, and only cells that changed are drawn and handed to the screen.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <array>
#include <cmath>
#include <map>
#include <memory>

#include "platform/frontend.h"
#include "platform/pointer.h"
#include "platform/sdl_library.h"
#include "platform/text.h"
#include "platform/trace.h"
#include "platform/x11_guard.h"

namespace tirel::platform {
namespace {

constexpr const char* kFontDirectory = "/usr/share/fonts/truetype/dejavu/";
constexpr const char* kDefaultFont = "DejaVuSansMono.ttf";
constexpr const char* kDefaultBoldFont = "DejaVuSansMono-Bold.ttf";
constexpr int kBoldFrom = 600;  // weights from here on are drawn bold
constexpr int kCaretHeight = 2;
constexpr int kMaxDirtyRects = 32;

// Windows-1252 bytes as the code points the font draws; 0 where nothing is drawn.
const std::array<uint32_t, 256>& CodePoints() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (int b = 32; b < 256; ++b) {
      const std::string utf8 = Cp1252ToUtf8(std::string(1, static_cast<char>(b)));
      size_t pos = 0;
      const long cp = DecodeUtf8(utf8, pos);
      t[b] = cp > 32 && cp != 0xFFFD && !(cp >= 0x80 && cp < 0xA0) ? static_cast<uint32_t>(cp) : 0;
    }
    return t;
  }();
  return table;
}

struct FontFile {
  std::string path;
  bool synthesiseBold = false;
};

// The configured face through fontconfig, as long as what it offers is monospaced (a
// proportional face would break the grid); DejaVu Sans Mono otherwise.
FontFile FindFont(const std::string& face, int weight) {
  const bool bold = weight >= kBoldFrom;
  FontFile fallback{std::string(kFontDirectory) + (bold ? kDefaultBoldFont : kDefaultFont), false};
  const FontconfigApi* fc = Fontconfig();
  if (!fc || !fc->Init()) return fallback;
  // Only the file's name is wanted: fontconfig's tables go as soon as it is known.
  struct Done {
    const FontconfigApi* fc;
    ~Done() { fc->Fini(); }
  } done{fc};
  FcPattern* pattern = fc->PatternCreate();
  if (!pattern) return fallback;
  const std::string family = Cp1252ToUtf8(face);
  fc->PatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  fc->PatternAddInteger(pattern, FC_SPACING, FC_MONO);
  fc->PatternAddInteger(pattern, FC_WEIGHT, fc->WeightFromOpenType(std::clamp(weight, 1, 1000)));
  fc->ConfigSubstitute(nullptr, pattern, FcMatchPattern);
  fc->DefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = fc->FontMatch(nullptr, pattern, &result);
  fc->PatternDestroy(pattern);
  if (!match) return fallback;
  FcChar8* file = nullptr;
  int spacing = 0, matchedWeight = 0;
  FontFile found = fallback;
  if (fc->PatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file &&
      fc->PatternGetInteger(match, FC_SPACING, 0, &spacing) == FcResultMatch && spacing == FC_MONO) {
    found.path = reinterpret_cast<const char*>(file);
    found.synthesiseBold = bold && fc->PatternGetInteger(match, FC_WEIGHT, 0, &matchedWeight) == FcResultMatch &&
                           matchedWeight < FC_WEIGHT_DEMIBOLD;
  }
  fc->PatternDestroy(match);
  return found;
}

// One size of the font: its 256 glyphs rendered white on transparent, each made when first
// drawn, and drawn in any colour through the surface's colour modulation.
class CellFont {
 public:
  CellFont(const CellFont&) = delete;
  CellFont& operator=(const CellFont&) = delete;
  CellFont() = default;
  ~CellFont() {
    for (SDL_Surface* g : glyphs_)
      if (g) Sdl()->FreeSurface(g);
    if (font_) Ttf()->CloseFont(font_);
  }

  // The font scaled so that its line fills a cell of width x height pixels.
  bool Open(const FontFile& file, int width, int height) {
    constexpr int kPoints = 100, kDpi = 72;
    const TtfApi* ttf = Ttf();
    font_ = ttf->OpenFont(file.path.c_str(), kPoints);
    if (!font_) return false;
    if (file.synthesiseBold) ttf->SetFontStyle(font_, TTF_STYLE_BOLD);
    int advance = 0;
    if (ttf->GlyphMetrics32(font_, 'M', nullptr, nullptr, nullptr, nullptr, &advance) != 0 || advance <= 0) return false;
    const int lineHeight = ttf->FontHeight(font_);
    if (lineHeight <= 0) return false;
    const auto dpi = [](int want, int have) {
      return static_cast<unsigned>(std::max(1L, std::lround(double(kDpi) * want / have)));
    };
    if (ttf->SetFontSizeDPI(font_, kPoints, dpi(width, advance), dpi(height, lineHeight)) != 0) return false;
    width_ = width;
    height_ = height;
    ascent_ = std::min(ttf->FontAscent(font_), height - kCaretHeight);
    return true;
  }

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Ascent() const { return ascent_; }

  // Background, then the glyph clipped to its cell.
  void DrawCell(SDL_Surface* screen, int x, int y, uint8_t byte, const Rgb& fg, const Rgb& bg) {
    SDL_Rect cell{x, y, width_, height_};
    Sdl()->FillRect(screen, &cell, Sdl()->MapRGB(screen->format, bg.r, bg.g, bg.b));
    SDL_Surface* glyph = Glyph(byte);
    if (!glyph) return;
    Sdl()->SetSurfaceColorMod(glyph, fg.r, fg.g, fg.b);
    SDL_Rect source{0, 0, std::min(glyph->w, width_), std::min(glyph->h, height_)};
    Sdl()->UpperBlit(glyph, &source, screen, &cell);
  }

 private:
  SDL_Surface* Glyph(uint8_t byte) {
    const uint32_t cp = CodePoints()[byte];
    if (cp == 0) return nullptr;
    if (!glyphs_[byte]) {
      glyphs_[byte] = Ttf()->RenderGlyph32_Blended(font_, cp, SDL_Color{255, 255, 255, 255});
      if (glyphs_[byte]) Sdl()->SetSurfaceBlendMode(glyphs_[byte], SDL_BLENDMODE_BLEND);
    }
    return glyphs_[byte];
  }

  TTF_Font* font_ = nullptr;
  std::array<SDL_Surface*, 256> glyphs_{};
  int width_ = 0, height_ = 0, ascent_ = 0;
};

struct KeyMapping {
  SDL_Keycode sym;
  Key key;
};

constexpr KeyMapping kSpecialKeys[] = {
    {SDLK_F1, Key::F1},         {SDLK_F2, Key::F2},          {SDLK_F3, Key::F3},      {SDLK_F4, Key::F4},
    {SDLK_F5, Key::F5},         {SDLK_F6, Key::F6},          {SDLK_F7, Key::F7},      {SDLK_F8, Key::F8},
    {SDLK_F9, Key::F9},         {SDLK_F10, Key::F10},        {SDLK_F11, Key::F11},    {SDLK_F12, Key::F12},
    {SDLK_INSERT, Key::Insert}, {SDLK_DELETE, Key::Delete},  {SDLK_HOME, Key::Home},  {SDLK_END, Key::End},
    {SDLK_PAGEUP, Key::PageUp}, {SDLK_PAGEDOWN, Key::PageDown}, {SDLK_UP, Key::Up},   {SDLK_DOWN, Key::Down},
    {SDLK_LEFT, Key::Left},     {SDLK_RIGHT, Key::Right},    {SDLK_CANCEL, Key::Break},
};

// The keypad's second meanings, while Num Lock is off (with it on, its digits come as text).
constexpr KeyMapping kKeypadKeys[] = {
    {SDLK_KP_0, Key::Insert}, {SDLK_KP_PERIOD, Key::Delete}, {SDLK_KP_7, Key::Home}, {SDLK_KP_1, Key::End},
    {SDLK_KP_9, Key::PageUp}, {SDLK_KP_3, Key::PageDown},    {SDLK_KP_8, Key::Up},   {SDLK_KP_2, Key::Down},
    {SDLK_KP_4, Key::Left},   {SDLK_KP_6, Key::Right},
};

constexpr struct {
  SDL_Keycode sym;
  uint8_t ch;
} kCharacterKeys[] = {{SDLK_RETURN, 13}, {SDLK_KP_ENTER, 13}, {SDLK_ESCAPE, 27}, {SDLK_TAB, 9}, {SDLK_BACKSPACE, 8}};

Key Lookup(const KeyMapping* table, size_t count, SDL_Keycode sym) {
  for (size_t i = 0; i < count; ++i)
    if (table[i].sym == sym) return table[i].key;
  return Key::None;
}

uint8_t Modifiers(Uint16 mod) {
  uint8_t m = 0;
  if (mod & KMOD_SHIFT) m |= kShift;
  if (mod & KMOD_CTRL) m |= kCtrl;
  if (mod & KMOD_ALT) m |= kAlt;
  return m;
}

// Letters and digits by the key's own name, as the key-down translation wants them.
Key LetterOrDigit(SDL_Keycode sym) {
  if (sym >= 'a' && sym <= 'z') return LetterKey(static_cast<char>(sym - 'a' + 'A'));
  if (sym >= '0' && sym <= '9') return static_cast<Key>(sym);
  return Key::None;
}

Key KeyOf(const SDL_Keysym& k) {
  if (Key key = Lookup(kSpecialKeys, std::size(kSpecialKeys), k.sym); key != Key::None) return key;
  // With Ctrl and Alt held the layout turns the function keys into its terminal-switching
  // symbols; the key itself is still F1-F12 (Ctrl+Alt+F9, F11 and F12 are ours).
  if (k.scancode >= SDL_SCANCODE_F1 && k.scancode <= SDL_SCANCODE_F12)
    return FunctionKey(k.scancode - SDL_SCANCODE_F1 + 1);
  if (k.sym == SDLK_PAUSE && (k.mod & KMOD_CTRL)) return Key::Break;
  if (!(k.mod & KMOD_NUM))
    if (Key key = Lookup(kKeypadKeys, std::size(kKeypadKeys), k.sym); key != Key::None) return key;
  if (k.sym == SDLK_SPACE) return static_cast<Key>(' ');
  return LetterOrDigit(k.sym);
}

// A key-down as the console's events: commands as key-downs, the keys that are characters of
// their own (Enter, Esc, Tab, Backspace, Ctrl+letter) as characters; text comes separately.
void KeyDownEvents(const SDL_Keysym& k, std::vector<InputEvent>& events) {
  const uint8_t mods = Modifiers(k.mod);
  for (const auto& c : kCharacterKeys)
    if (c.sym == k.sym) {
      if (!(mods & kAlt)) events.push_back(InputEvent::Character(c.ch, mods));
      return;
    }
  const Key key = KeyOf(k);
  if (key == Key::None) return;
  const bool letterOrDigit = LetterOrDigit(k.sym) != Key::None;
  // Every key-down of a letter or the space bar is told as well: chord typing presses them.
  if (static_cast<int>(key) == ' ' || letterOrDigit || (mods & kAlt)) events.push_back(InputEvent::KeyDown(key, mods));
  if (static_cast<int>(key) == ' ') {
    if ((mods & kCtrl) && !(mods & kAlt)) events.push_back(InputEvent::Character(' ', mods));
  } else if (!letterOrDigit && !(mods & kAlt)) {
    events.push_back(InputEvent::KeyDown(key, mods));
  } else if ((mods & kCtrl) && !(mods & kAlt) && k.sym >= 'a' && k.sym <= 'z') {
    events.push_back(InputEvent::Character(static_cast<uint8_t>(k.sym - 'a' + 1), mods));
  }
}

// Text typed, composed letters included; with Ctrl or Alt held the key-down has said it all
// (AltGr, the layout's third level, is neither).
void TextEvents(const char* utf8, Uint16 mod, std::vector<InputEvent>& events) {
  if ((mod & (KMOD_CTRL | KMOD_ALT)) && !(mod & KMOD_MODE)) return;
  const std::string_view text(utf8);
  for (size_t pos = 0; pos < text.size();) {
    const long cp = DecodeUtf8(text, pos);
    const int b = cp < 0 ? -1 : CodePointToCp1252(cp);
    if (b >= 32 && b != 127) events.push_back(InputEvent::Character(static_cast<uint8_t>(b), Modifiers(mod) & kShift));
  }
}

class WindowFrontend final : public Frontend {
 public:
  ~WindowFrontend() override { Close(); }
  const char* Name() const override { return "window"; }
  std::string FailureReason() const override { return reason_; }
  void Configure(const WindowSettings& settings) override { settings_ = settings; }

  bool Open(const std::string& title) override {
    const SdlApi* sdl = Sdl();
    if (!sdl || !Ttf()) return Fail("libSDL2 ou libSDL2_ttf não encontrada");
    // The display that was named, not another one tried after it (and its library's complaints).
    const char* display = std::getenv("DISPLAY");
    sdl->SetHint(SDL_HINT_VIDEODRIVER, display && *display ? "x11" : "wayland");
    // Cells are drawn in memory and put on the screen as they are: the desktop's own image
    // transfer does that; a graphics library (and its 50 MB of compiler) would add nothing.
    sdl->SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (display && *display) X11GuardConnections();
    if (sdl->InitSubSystem(SDL_INIT_VIDEO) != 0) return Fail(sdl->GetError());
    video_ = true;
    if (Ttf()->Init() != 0) return Fail(sdl->GetError());
    SDL_Rect area{0, 0, 1024, 768};
    if (sdl->GetDisplayUsableBounds(0, &area) != 0) sdl->GetDisplayBounds(0, &area);
    // From the work area, 13 / 1024 of its width would make 80 columns 1.6 % wider than the area
    // itself and cut off the last one: no wider than the area's 80th part.
    const int width = settings_.charWidth > 0
                          ? settings_.charWidth
                          : std::min(static_cast<int>(std::lround(area.w * 13.0 / 1024)), area.w / kColumns);
    const int height = settings_.charHeight > 0 ? settings_.charHeight : static_cast<int>(std::lround(area.h * 28.0 / 734));
    font_ = FindFont(settings_.fontFace, settings_.weight);
    cells_ = std::make_unique<CellFont>();
    if (!cells_->Open(font_, std::max(width, 1), std::max(height, kCaretHeight + 1)))
      return Fail("fonte " + font_.path + " ilegível");
    const int x = settings_.topLeft ? area.x : static_cast<int>(SDL_WINDOWPOS_UNDEFINED);
    const int y = settings_.topLeft ? area.y : static_cast<int>(SDL_WINDOWPOS_UNDEFINED);
    window_ = sdl->CreateWindow(Cp1252ToUtf8(title).c_str(), x, y, kColumns * cells_->Width(),
                                kRows * cells_->Height(), SDL_WINDOW_RESIZABLE);
    if (!window_) return Fail(sdl->GetError());
    sdl->SetWindowMaximumSize(window_, kColumns * cells_->Width(), kRows * cells_->Height());
    sdl->SetWindowMinimumSize(window_, 16 * cells_->Width(), 4 * cells_->Height());
    sdl->StartTextInput();
    chars_.fill(' ');
    colours_.fill(0x07);
    RedrawAll();
    Present();
    return true;
  }

  void Close() override {
    if (!video_) return;
    picture_.reset();
    banner_.reset();
    bannerFonts_.clear();
    cells_.reset();
    if (X11DisplayLost()) {  // ending because the server went: nothing to take down there
      window_ = nullptr;
      video_ = false;
      return;
    }
    if (window_) Sdl()->DestroyWindow(window_);
    window_ = nullptr;
    Sdl()->QuitSubSystem(SDL_INIT_VIDEO);
    // With the sound card unused, all of SDL goes (its desktop-bus connection too).
    if (Sdl()->WasInit(SDL_INIT_EVERYTHING) == 0) Sdl()->Quit();
    video_ = false;
  }

  void DrawCells(int row, int column, const uint8_t* chars, const uint8_t* colours, int count) override {
    if (row < 0 || row >= kRows) return;
    if (column == 0 && count == kColumns && TakeRowFromBelow(row, chars, colours)) return;
    for (int i = 0; i < count && column + i < kColumns; ++i) {
      const int at = row * kColumns + column + i;
      if (column + i < 0) continue;
      chars_[at] = chars[i];
      colours_[at] = colours[i];
      DrawCell(column + i, row);
    }
    if (caretVisible_ && caretRow_ == row) DrawCaret();
    Dirty({column * cells_->Width(), row * cells_->Height(), count * cells_->Width(), cells_->Height()});
    KeepBannerOver(row);
  }

  // After a scroll the console draws every row again, each holding what the row below it held:
  // those pixels are moved up instead of drawing each glyph again. Only where nothing lies over
  // the rows (picture, banner, caret), whose pixels would move with them.
  bool TakeRowFromBelow(int row, const uint8_t* chars, const uint8_t* colours) {
    if (row + 1 >= kRows || picture_ || (caretVisible_ && (caretRow_ == row || caretRow_ == row + 1))) return false;
    if (banner_ && row + 1 >= banner_->row && row < banner_->row + std::clamp(banner_->zoom, 1, 10)) return false;
    const int below = (row + 1) * kColumns;
    if (!std::equal(chars, chars + kColumns, chars_.begin() + below) ||
        !std::equal(colours, colours + kColumns, colours_.begin() + below))
      return false;
    SDL_Surface* screen = Screen();
    if (!screen) return false;
    const int w = kColumns * cells_->Width(), h = cells_->Height();
    SDL_Rect from{0, (row + 1) * h, w, h}, to{0, row * h, w, h};
    Sdl()->UpperBlit(screen, &from, screen, &to);
    std::copy(chars, chars + kColumns, chars_.begin() + row * kColumns);
    std::copy(colours, colours + kColumns, colours_.begin() + row * kColumns);
    Dirty(to);
    return true;
  }

  void SetCaret(bool visible, int column, int row) override {
    if (caretVisible_) {
      DrawCell(caretColumn_, caretRow_);
      DirtyCell(caretColumn_, caretRow_);
    }
    caretVisible_ = visible;
    caretColumn_ = std::clamp(column, 0, kColumns - 1);
    caretRow_ = std::clamp(row, 0, kRows - 1);
    if (visible) DrawCaret();
    KeepBannerOver(caretRow_);
  }

  void SetTitle(const std::string& title) override {
    if (window_) Sdl()->SetWindowTitle(window_, Cp1252ToUtf8(title).c_str());
  }

  void Restore() override {
    if (!window_) return;
    hidden_ = false;
    Sdl()->ShowWindow(window_);
    Sdl()->RestoreWindow(window_);
    Sdl()->RaiseWindow(window_);
  }

  void Hide() override {
    if (!window_) return;
    hidden_ = true;
    Sdl()->HideWindow(window_);
  }

  // Only while the console is in front and wholly above the screen's bottom strip, where
  // moving pixels is safe; the console draws every row otherwise.
  bool ScrollUp(uint8_t background) override {
    if (!window_ || !focused_) return false;
    SDL_Rect bounds{};
    int x = 0, y = 0, w = 0, h = 0;
    Sdl()->GetWindowPosition(window_, &x, &y);
    Sdl()->GetWindowSize(window_, &w, &h);
    if (Sdl()->GetDisplayBounds(std::max(Sdl()->GetWindowDisplayIndex(window_), 0), &bounds) != 0 ||
        y + h >= bounds.y + bounds.h - 32)
      return false;
    std::copy(chars_.begin() + kColumns, chars_.end(), chars_.begin());
    std::copy(colours_.begin() + kColumns, colours_.end(), colours_.begin());
    std::fill(chars_.end() - kColumns, chars_.end(), ' ');
    std::fill(colours_.end() - kColumns, colours_.end(), static_cast<uint8_t>(background * 16 + background));
    SDL_Surface* screen = Screen();
    const int cw = cells_->Width(), ch = cells_->Height();
    SDL_Rect from{0, ch, kColumns * cw, (kRows - 1) * ch}, to{0, 0, kColumns * cw, (kRows - 1) * ch};
    Sdl()->UpperBlit(screen, &from, screen, &to);
    SDL_Rect last{0, (kRows - 1) * ch, kColumns * cw, ch};
    const Rgb& bg = kPalette[background & 0x0F];
    Sdl()->FillRect(screen, &last, Sdl()->MapRGB(screen->format, bg.r, bg.g, bg.b));
    Dirty({0, 0, kColumns * cw, kRows * ch});
    return true;
  }

  void DrawBanner(const BannerLine& line) override {
    if (!window_) return;
    banner_ = line;
    PaintBanner();
  }

  void RedrawAll() override {
    if (!window_) return;
    banner_.reset();
    PaintAll();
  }

  void ShowPicture(const Picture* picture, int x, int y) override {
    if (!window_) return;
    picture_.reset();
    if (!picture || picture->width <= 0 || picture->height <= 0 ||
        picture->rgb.size() < static_cast<size_t>(picture->width) * picture->height * 3) {
      PaintAll();
      return;
    }
    SDL_Surface* rgb = Sdl()->CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(picture->rgb.data()), picture->width,
                                                             picture->height, 24, picture->width * 3, SDL_PIXELFORMAT_RGB24);
    if (!rgb) return;
    SDL_Surface* converted = Sdl()->ConvertSurfaceFormat(rgb, Screen()->format->format, 0);
    Sdl()->FreeSurface(rgb);
    if (!converted) return;
    picture_ = SurfacePtr(converted);
    pictureX_ = x;
    pictureY_ = y;
    PaintPicture();
  }

  bool ClipboardPut(const std::string& utf8) override {
    return window_ && Sdl()->SetClipboardText(utf8.c_str()) == 0;
  }

  std::optional<std::string> ClipboardGet() override {
    if (!window_) return std::nullopt;
    if (!Sdl()->HasClipboardText()) return std::string();
    char* text = Sdl()->GetClipboardText();
    if (!text) return std::nullopt;
    std::string value = text;
    Sdl()->free(text);
    return value;
  }

  // A hidden console cannot be come back to: nobody can say the user is there.
  std::optional<bool> IsForeground() const override {
    if (!window_ || hidden_) return std::nullopt;
    const uint64_t own = WindowHandle();
    if (const std::optional<uint64_t> active = ActiveWindowId(); active && own != static_cast<uint64_t>(getpid()))
      return *active == own;
    return (Sdl()->GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0;
  }

  uint64_t WindowHandle() const override {
    SDL_SysWMinfo info{};
    SDL_VERSION(&info.version);
    if (window_ && Sdl()->GetWindowWMInfo(window_, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11)
      return static_cast<uint64_t>(info.info.x11.window);
    return static_cast<uint64_t>(getpid());
  }

  void Beep() override {
    Trace("sound", "bell");
    RingDesktopBell();
  }

  void Wait(int timeoutMs, WaitReason, bool, std::vector<InputEvent>& events) override {
    if (!window_) {
      events.push_back(InputEvent::Of(InputEvent::Type::Close));
      return;
    }
    Present();
    SDL_Event e;
    if (WaitEvent(e, timeoutMs)) {
      do Translate(e, events);
      while (Sdl()->PollEvent(&e) == 1);
    }
    Present();
  }

  bool WantKeyReleases(bool) override { return true; }

 private:
  struct SurfaceFree {
    void operator()(SDL_Surface* s) const { Sdl()->FreeSurface(s); }
  };
  using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceFree>;

  bool Fail(const std::string& reason) {
    reason_ = reason;
    Close();
    return false;
  }

  SDL_Surface* Screen() { return Sdl()->GetWindowSurface(window_); }

  // SDL cannot wait on descriptors of ours: with some to watch, the wait goes in short slices
  // that look at them in between, so a Braille display's key or an accessibility event is not
  // left waiting.
  static bool WaitEvent(SDL_Event& e, int timeoutMs) {
    constexpr int kSliceMs = 10;
    const std::vector<int>& wake = WakeDescriptors();
    if (timeoutMs <= 0) return Sdl()->PollEvent(&e) == 1;
    if (wake.empty()) return Sdl()->WaitEventTimeout(&e, timeoutMs) == 1;
    std::vector<pollfd> p;
    for (int fd : wake) p.push_back({fd, POLLIN, 0});
    for (int left = timeoutMs; left > 0; left -= kSliceMs) {
      if (Sdl()->WaitEventTimeout(&e, std::min(left, kSliceMs)) == 1) return true;
      if (poll(p.data(), p.size(), 0) > 0) return false;
    }
    return false;
  }

  void DrawCell(int column, int row) {
    SDL_Surface* screen = Screen();
    if (!screen) return;
    const int at = row * kColumns + column;
    cells_->DrawCell(screen, column * cells_->Width(), row * cells_->Height(), chars_[at],
                     kPalette[colours_[at] & 0x0F], kPalette[colours_[at] >> 4]);
  }

  void DrawCaret() {
    SDL_Surface* screen = Screen();
    if (!screen) return;
    const Rgb& fg = kPalette[colours_[caretRow_ * kColumns + caretColumn_] & 0x0F];
    SDL_Rect bar{caretColumn_ * cells_->Width(), caretRow_ * cells_->Height() + cells_->Ascent(), cells_->Width(),
                 kCaretHeight};
    Sdl()->FillRect(screen, &bar, Sdl()->MapRGB(screen->format, fg.r, fg.g, fg.b));
    DirtyCell(caretColumn_, caretRow_);
  }

  void PaintAll() {
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kColumns; ++c) DrawCell(c, r);
    if (caretVisible_) DrawCaret();
    Dirty({0, 0, kColumns * cells_->Width(), kRows * cells_->Height()});
    PaintPicture();
  }

  void PaintPicture() {
    if (!picture_) return;
    SDL_Rect to{pictureX_, pictureY_, picture_->w, picture_->h};
    Sdl()->UpperBlit(picture_.get(), nullptr, Screen(), &to);
    Dirty({pictureX_, pictureY_, picture_->w, picture_->h});
  }

  void PaintBanner() {
    if (!banner_) return;
    const int zoom = std::clamp(banner_->zoom, 1, 10);
    CellFont* font = BannerFont(zoom);
    SDL_Surface* screen = Screen();
    if (!font || !screen) return;
    const int y = std::clamp(banner_->row, 0, kRows - 1) * cells_->Height();
    const size_t fit = static_cast<size_t>(kColumns / zoom);
    for (size_t i = 0; i < banner_->chars.size() && i < banner_->colours.size() && i <= fit; ++i) {
      const uint8_t c = banner_->colours[i];
      font->DrawCell(screen, static_cast<int>(i) * font->Width(), y, static_cast<uint8_t>(banner_->chars[i]),
                     kPalette[c & 0x0F], kPalette[c >> 4]);
    }
    Dirty({0, y, kColumns * cells_->Width(), font->Height()});
  }

  // The banner lies over the rows under it for as long as it is shown: what is written there
  // meanwhile stays beneath it.
  void KeepBannerOver(int row) {
    if (banner_ && row >= banner_->row && row < banner_->row + std::clamp(banner_->zoom, 1, 10)) PaintBanner();
  }

  CellFont* BannerFont(int zoom) {
    auto& slot = bannerFonts_[zoom];
    if (!slot) {
      slot = std::make_unique<CellFont>();
      if (!slot->Open(font_, cells_->Width() * zoom, cells_->Height() * zoom)) {
        slot.reset();
        return nullptr;
      }
    }
    return slot.get();
  }

  void DirtyCell(int column, int row) {
    Dirty({column * cells_->Width(), row * cells_->Height(), cells_->Width(), cells_->Height()});
  }

  void Dirty(const SDL_Rect& r) {
    if (r.w <= 0 || r.h <= 0) return;
    if (dirty_.size() >= kMaxDirtyRects) {
      dirty_.assign(1, SDL_Rect{0, 0, kColumns * cells_->Width(), kRows * cells_->Height()});
      return;
    }
    dirty_.push_back(r);
  }

  // Hands what was drawn to the screen, clipped to the window as it is now.
  void Present() {
    if (dirty_.empty() || !window_) return;
    int w = 0, h = 0;
    Sdl()->GetWindowSize(window_, &w, &h);
    std::vector<SDL_Rect> rects;
    for (SDL_Rect r : dirty_) {
      r.w = std::min(r.x + r.w, w) - std::max(r.x, 0);
      r.h = std::min(r.y + r.h, h) - std::max(r.y, 0);
      r.x = std::max(r.x, 0);
      r.y = std::max(r.y, 0);
      if (r.w > 0 && r.h > 0) rects.push_back(r);
    }
    dirty_.clear();
    if (!rects.empty()) Sdl()->UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
  }

  void Translate(const SDL_Event& e, std::vector<InputEvent>& events) {
    switch (e.type) {
      case SDL_QUIT: events.push_back(InputEvent::Of(InputEvent::Type::Close)); break;
      case SDL_KEYDOWN: KeyDownEvents(e.key.keysym, events); break;
      case SDL_KEYUP:
        if (Key key = KeyOf(e.key.keysym); key != Key::None)
          events.push_back({InputEvent::Type::KeyUp, key, 0, Modifiers(e.key.keysym.mod)});
        break;
      case SDL_TEXTINPUT: TextEvents(e.text.text, Sdl()->GetModState(), events); break;
      case SDL_MOUSEBUTTONDOWN:
        if (e.button.button >= SDL_BUTTON_LEFT && e.button.button <= SDL_BUTTON_RIGHT)
          events.push_back(InputEvent::Of(InputEvent::Type::MouseButton, e.button.button));
        break;
      case SDL_MOUSEWHEEL: {
        const Sint32 away = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        if (away != 0) events.push_back(InputEvent::Of(InputEvent::Type::Wheel, away > 0 ? kWheelAway : kWheelTowards));
        break;
      }
      case SDL_WINDOWEVENT: WindowEvent(e.window, events); break;
      default: break;
    }
  }

  void WindowEvent(const SDL_WindowEvent& w, std::vector<InputEvent>& events) {
    switch (w.event) {
      case SDL_WINDOWEVENT_CLOSE: events.push_back(InputEvent::Of(InputEvent::Type::Close)); break;
      case SDL_WINDOWEVENT_FOCUS_GAINED: {
        focused_ = true;
        const Uint32 buttons = Sdl()->GetGlobalMouseState(nullptr, nullptr);
        const bool pressed = buttons & (SDL_BUTTON_LMASK | SDL_BUTTON_MMASK | SDL_BUTTON_RMASK);
        events.push_back(InputEvent::Of(InputEvent::Type::FocusGained, pressed ? 1 : 0));
        break;
      }
      case SDL_WINDOWEVENT_FOCUS_LOST:
        focused_ = false;
        events.push_back(InputEvent::Of(InputEvent::Type::FocusLost));
        break;
      case SDL_WINDOWEVENT_EXPOSED:
      case SDL_WINDOWEVENT_SIZE_CHANGED:
        // The desktop lost what was shown: everything again, the banner too.
        PaintAll();
        PaintBanner();
        break;
      default: break;
    }
  }

  WindowSettings settings_;
  std::string reason_;
  bool video_ = false;
  SDL_Window* window_ = nullptr;
  FontFile font_;
  std::unique_ptr<CellFont> cells_;
  std::map<int, std::unique_ptr<CellFont>> bannerFonts_;
  std::array<uint8_t, kColumns * kRows> chars_{};
  std::array<uint8_t, kColumns * kRows> colours_{};
  bool caretVisible_ = false;
  int caretColumn_ = 0, caretRow_ = 0;
  bool focused_ = false;
  bool hidden_ = false;
  std::optional<BannerLine> banner_;
  SurfacePtr picture_;
  int pictureX_ = 0, pictureY_ = 0;
  std::vector<SDL_Rect> dirty_;
};

}  // namespace

std::unique_ptr<Frontend> MakeWindowFrontend() { return std::make_unique<WindowFrontend>(); }

}  // namespace tirel::platform
