// The front-end interface: what the console needs of a screen and a keyboard.
// The grid itself lives in console/; a front end only draws what it is given.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/input_event.h"

namespace tirel::platform {

constexpr int kColumns = 80;
constexpr int kRows = 25;

struct Rgb {
  uint8_t r, g, b;
};
// Palette numbers 0-15 as the console names its colours.
extern const Rgb kPalette[16];

// A picture shown over the text: rows top to bottom, 3 bytes (red, green, blue) per pixel.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

// The low-vision banner's line: cells of zoom x the console's cell size on the console's row
// `row` (0-based), each with its own palette numbers (background * 16 + foreground).
struct BannerLine {
  int row = 0;
  int zoom = 1;
  std::string chars;  // Windows-1252
  std::vector<uint8_t> colours;
};

// The window's own settings ("VIDEO" in Tirel.ini), read by the console.
struct WindowSettings {
  std::string fontFace = "Lucida Console";
  int charWidth = 0, charHeight = 0;  // pixels; 0: from the desktop's work area
  int weight = 700;
  bool topLeft = true;  // the grid-sized window in the work area's top-left corner
};

enum class WaitReason : uint8_t {
  Poll,   // only look at what is pending (timeout 0)
  Sleep,  // the program pauses for the timeout
  Key,    // a reader waits for a key; it calls again when nothing came
};

class Frontend {
 public:
  virtual ~Frontend() = default;
  virtual const char* Name() const = 0;
  // False when this front end cannot run here (no terminal, no display); FailureReason says why.
  virtual bool Open(const std::string& titleCp1252) = 0;
  virtual std::string FailureReason() const { return {}; }
  virtual void Configure(const WindowSettings& settings) { (void)settings; }
  // Gives the screen and keyboard back; safe to call twice.
  virtual void Close() = 0;
  // Cells of one row. colours: background * 16 + foreground, palette numbers 0-15.
  virtual void DrawCells(int row, int column, const uint8_t* chars, const uint8_t* colours,
                         int count) = 0;
  virtual void SetCaret(bool visible, int column, int row) = 0;
  virtual void SetTitle(const std::string& titleCp1252) = 0;
  // Restores the window and brings it to the front; Hide takes it off the desktop.
  virtual void Restore() {}
  virtual void Hide() {}
  // Moves what is drawn up one row and fills the last row with the background: true when
  // the front end did it (pixel scrolling), false when the console must draw every row again.
  virtual bool ScrollUp(uint8_t background) {
    (void)background;
    return false;
  }
  // The banner drawn over the rows under it; RedrawAll draws every row as last given (the
  // banner goes) and the picture over them.
  virtual void DrawBanner(const BannerLine& line) { (void)line; }
  virtual void RedrawAll() {}
  // The picture at pixel x, y over the text; nullptr removes it.
  virtual void ShowPicture(const Picture* picture, int x, int y) {
    (void)picture, (void)x, (void)y;
  }
  // The desktop's clipboard as the window knows it (UTF-8); false or nothing where it does not.
  virtual bool ClipboardPut(const std::string& utf8) {
    (void)utf8;
    return false;
  }
  virtual std::optional<std::string> ClipboardGet() { return std::nullopt; }
  // Whether the console is the window in front; nullopt when the front end cannot tell.
  virtual std::optional<bool> IsForeground() const { return std::nullopt; }
  // Lends the terminal to a program that runs in front of us: our screen and modes are given
  // back, run() waits for the program, then the terminal is taken again and redrawn as it was.
  // False, run() not called, when there is no terminal to lend.
  virtual bool LendTerminal(const std::function<void()>& run) {
    (void)run;
    return false;
  }
  // What other programs know the window by: the X window id when known, never 0.
  virtual uint64_t WindowHandle() const;
  virtual void Beep() = 0;
  // Asks for key releases as KeyUp events (chord typing needs them) or says they are no longer
  // wanted; true when they will come.
  virtual bool WantKeyReleases(bool want) {
    (void)want;
    return false;
  }
  // Waits up to timeoutMs for input and appends what arrived. wantKeys: the key queue is
  // empty, so a scripted front end may hand over its next key.
  virtual void Wait(int timeoutMs, WaitReason reason, bool wantKeys,
                    std::vector<InputEvent>& events) = 0;
};

// The front end's name from --frontend/TIREL_FRONTEND, else the configured one, else
// "window" when a display is named (DISPLAY or WAYLAND_DISPLAY), "terminal" when standard input
// is a terminal, "headless" otherwise. Unknown names are reported on standard error and skipped.
std::string ChooseFrontendName(const std::string& configured);
// Creates and opens the named front end, falling back (with one line on standard error) to the
// terminal when standard input is one, else to headless, when it cannot open.
std::unique_ptr<Frontend> OpenFrontend(const std::string& name, const std::string& titleCp1252,
                                       const WindowSettings& settings = {});
bool IsFrontendName(const std::string& name);

// Descriptors besides the keyboard whose input ends a front end's wait early: the Braille
// display's connection, the accessibility bus. Each source replaces only its own.
enum class WakeSource : uint8_t { Braille, Accessibility };
void SetWakeDescriptors(WakeSource source, const std::vector<int>& fds);
// Every source's descriptors together.
const std::vector<int>& WakeDescriptors();

// The terminal's X window (WINDOWID) when it is set and a number, otherwise the process id:
// a stable number for the whole run either way.
uint64_t TerminalWindowHandle();

std::unique_ptr<Frontend> MakeHeadlessFrontend();
std::unique_ptr<Frontend> MakeTerminalFrontend();
std::unique_ptr<Frontend> MakeWindowFrontend();

}  // namespace tirel::platform
