/*
 * Keeps the 80 x 25 grid of characters and attributes, the cursor and the current text attribute
 * in one state, and draws cells through a front end opened on first use. ConsoleWrite edits the
 * grid and draws a row's changed span when the cursor leaves that row or the write ends. The VIDEO
 * colour map is applied only when cells are drawn, never to the stored attributes. A row hook
 * hears drawn rows and cursor moves, ConsoleTerminate runs the end hooks, closes the front end and
 * exits, and the stream functions buffer text for ConsoleWrite.
 */
#include "console/console.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <utility>
#include <vector>

#include "console/config.h"
#include "console/keyboard.h"
#include "platform/end_signals.h"
#include "platform/clock.h"
#include "platform/frontend.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/trace.h"

namespace tirel {
namespace {

constexpr int kCells = kConsoleColumns * kConsoleRows;
constexpr size_t kTitleMax = 80;
constexpr size_t kStreamBuffer = 128;

struct ConsoleState {
  std::unique_ptr<platform::Frontend> frontend;
  std::array<uint8_t, kCells> chars{};
  std::array<uint8_t, kCells> attrs{};
  int column = 0, row = 0;  // 0-based; column 80 means past the last column
  // White on black, the same attribute ConsoleReadSettings gives when CORFUNDO and CORLETRA are
  // absent.
  uint8_t textAttribute = 0x0F;
  bool coloursFixed = false;
  bool pixelScroll = false;  // "LENTO": the window moves its pixels up instead of drawing again
  std::array<uint8_t, 16> colourMap{};
  std::string title = FromSystemText(platform::ExecutablePath()).substr(0, kTitleMax);
  std::string streamBuffer;
  std::vector<void (*)()> endHooks;
  void (*rowHook)(int row) = nullptr;
};

ConsoleState g;

int Index(int column, int row) { return row * kConsoleColumns + column; }

void ResetColourMap() {
  for (int i = 0; i < 16; ++i) g.colourMap[i] = static_cast<uint8_t>(i);
}

// Cut at each comma of value + ","; stops after 16 entries or at the first bad piece, which
// still gets the value of its leading digits.
void ReadColourMap(const std::string& value) {
  // Entries it does not reach keep their values, which ConsoleReadSettings has just reset to
  // identity. A value such as 300 is stored cut to a byte (44) and, being above 15, draws black.
  std::string text = value + ",";
  size_t start = 0;
  for (int entry = 0; entry < 16; ++entry) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) break;
    std::string piece;
    for (size_t i = start; i < comma; ++i)
      if (text[i] != ' ') piece += text[i];
    SettingNumber n = ParseSettingNumber(piece);
    g.colourMap[entry] = static_cast<uint8_t>(n.value);
    if (!n.ok) break;
    start = comma + 1;
  }
}

bool IsYes(const std::optional<std::string>& v) { return v && !v->empty() && ((*v)[0] == 'S' || (*v)[0] == 's'); }

// Absent: dflt; present but empty: whenEmpty; otherwise the number's palette nibble.
int ColourSetting(const char* key, int dflt, int whenEmpty) {
  auto v = IniReadPlain("VIDEO", key);
  if (!v) return dflt;
  if (v->empty()) return whenEmpty;
  // For example, "$1C" is 28 and draws as palette 12.
  return ParseSettingNumber(*v).value & 0x0F;
}

int NumberSetting(const char* key, int dflt) {
  auto v = IniReadPlain("VIDEO", key);
  if (!v) return dflt;
  SettingNumber n = ParseSettingNumber(*v);
  return n.ok ? n.value : dflt;
}

// The window's font and place. "CANTOTELA": the grid-sized window goes to the top-left corner
// unless the value's second letter is an S ("SIM" and "NAO" both put it there).
platform::WindowSettings WindowSettingsRead() {
  platform::WindowSettings s;
  if (auto face = IniReadPlain("VIDEO", "FONTE"); face && !face->empty()) s.fontFace = face->substr(0, 80);
  s.charWidth = NumberSetting("LARGURALETRA", 0);
  s.charHeight = NumberSetting("ALTURALETRA", 0);
  s.weight = NumberSetting("PESOLETRA", 700);
  const std::string corner = IniReadPlain("VIDEO", "CANTOTELA").value_or("SIM");
  s.topLeft = !(corner.size() >= 2 && (corner[1] == 'S' || corner[1] == 's'));
  return s;
}

}  // namespace

void ConsoleReadSettings() {
  ResetColourMap();
  if (auto map = IniReadPlain("VIDEO", "TABCORES")) ReadColourMap(*map);
  g.coloursFixed = IsYes(IniReadPlain("VIDEO", "CORESFIXAS"));
  g.pixelScroll = IsYes(IniReadPlain("VIDEO", "LENTO"));
  int background = ColourSetting("CORFUNDO", 0, 0);
  int foreground = ColourSetting("CORLETRA", 15, 7);
  // The attribute byte is background * 16 + foreground, so an empty CORLETRA with CORFUNDO=1 gives
  // 0x17.
  g.textAttribute = static_cast<uint8_t>(background * 16 + foreground);
}

namespace {

// Palette number a cell colour is drawn with; map entries above 15 draw black.
uint8_t Mapped(int colour) {
  uint8_t m = g.colourMap[colour & 0x0F];
  return m > 15 ? 0 : m;
}

uint8_t DrawnColours(uint8_t attribute) {
  // With the identity map, attribute 0x1E draws as 0x1E. If entry 1 were 20, the background would
  // draw black and the result would be 0x0E.
  return static_cast<uint8_t>(Mapped(attribute >> 4) * 16 + Mapped(attribute & 0x0F));
}

void ShowCells(int row, int from, int to) {
  // Before the front end exists, or for an empty span, nothing is drawn and the row hook is not
  // called.
  if (from >= to || !g.frontend) return;
  std::array<uint8_t, kConsoleColumns> colours{};
  for (int c = from; c < to; ++c) colours[c] = DrawnColours(g.attrs[Index(c, row)]);
  g.frontend->DrawCells(row, from, &g.chars[Index(from, row)], &colours[from], to - from);
  if (g.rowHook) g.rowHook(row);
}

void CursorMoved() {
  if (g.rowHook) g.rowHook(g.row);
}

void ShowAll() {
  for (int r = 0; r < kConsoleRows; ++r) ShowCells(r, 0, kConsoleColumns);
}

void FillBlank(int from, int to) {
  std::fill(g.chars.begin() + from, g.chars.begin() + to, ' ');
  std::fill(g.attrs.begin() + from, g.attrs.begin() + to, g.textAttribute);
}

// Moves to the next row, scrolling the grid when the cursor leaves the last one.
void NewLine(int& spanFrom, int& spanTo) {
  // The pending span is drawn before the cursor leaves its row, and the caller's span restarts
  // empty on the new row.
  ShowCells(g.row, spanFrom, spanTo);
  spanFrom = spanTo = 0;
  if (++g.row < kConsoleRows) return;
  g.row = kConsoleRows - 1;
  std::copy(g.chars.begin() + kConsoleColumns, g.chars.end(), g.chars.begin());
  std::copy(g.attrs.begin() + kConsoleColumns, g.attrs.end(), g.attrs.begin());
  FillBlank(Index(0, g.row), kCells);
  // When LENTO is off or the front end cannot move its pixels, the whole grid is drawn again. In
  // both cases the freed last row already holds blanks in the current attribute.
  if (!(g.pixelScroll && g.frontend && g.frontend->ScrollUp(Mapped(g.textAttribute >> 4)))) ShowAll();
}

void WriteScreenFile() {
  const char* path = std::getenv("TIREL_SCREEN");
  if (!path || !*path) return;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // Black on black is the password line's: what was typed there is not shown, so blank here too.
  for (int r = 0; r < kConsoleRows; ++r) {
    std::string row(kConsoleColumns, ' ');
    for (int c = 0; c < kConsoleColumns; ++c) {
      const uint8_t attr = g.attrs[Index(c, r)];
      if (attr != 0) row[static_cast<size_t>(c)] = static_cast<char>(g.chars[Index(c, r)]);
    }
    // An all-blank row erases to an empty line, since npos plus one is 0.
    row.erase(row.find_last_not_of(' ') + 1);
    out << Cp1252ToUtf8(row) << '\n';
  }
}

}  // namespace

void ConsoleEnsureWindow() {
  if (g.frontend) return;
  // Settings are read before FillBlank so that the blank grid already has the configured
  // attribute.
  ConsoleReadSettings();
  FillBlank(0, kCells);
  std::string name = platform::ChooseFrontendName(
      IniReadPlain("VIDEO", "INTERFACE").value_or(std::string()));
  // Before the front end, whose own handlers hand the terminal back and then pass the signal on.
  platform::EndOnSignalsInstall();
  g.frontend = platform::OpenFrontend(name, g.title, WindowSettingsRead());
  if (!g.frontend) {
    TraceFlush();
    // Without a front end nothing can be shown, so the program flushes the trace and ends with
    // code 2.
    std::exit(2);
  }
  ShowAll();
}

platform::Frontend& ConsoleFrontend() {
  ConsoleEnsureWindow();
  return *g.frontend;
}

void ConsoleWrite(const char* bytes, size_t count) {
  ConsoleEnsureWindow();
  if (count == 0) return;
  Trace("write", std::string_view(bytes, count));
  // Only the columns between spanFrom and spanTo are drawn. Starting both at the cursor, capped at
  // 80, means a write that changes no cell draws nothing.
  int spanFrom = std::min(g.column, kConsoleColumns), spanTo = spanFrom;
  for (size_t i = 0; i < count; ++i) {
    auto b = static_cast<uint8_t>(bytes[i]);
    // Bytes 7, 8, 10 and 13 are controls; other bytes below 32 are skipped without moving the
    // cursor.
    if (b == 7) {
      g.frontend->Beep();
    } else if (b == 8) {
      // Backspace never goes back past the first column into the previous row; from the
      // past-the-end column it blanks the last cell.
      if (g.column > 0) {
        --g.column;
        int at = Index(std::min(g.column, kConsoleColumns - 1), g.row);
        g.chars[at] = ' ';
        g.attrs[at] = g.textAttribute;
        spanFrom = std::min(spanFrom, g.column);
        spanTo = std::max(spanTo, g.column + 1);
      }
    } else if (b == 10) {
      NewLine(spanFrom, spanTo);
      g.column = 0;
    } else if (b == 13) {
      ShowCells(g.row, spanFrom, spanTo);
      g.column = 0;
      spanFrom = spanTo = 0;
    } else if (b >= 32) {
      // The wrap comes before the byte, so a CR LF after a full row gives no empty row.
      if (g.column >= kConsoleColumns) {
        // With the cursor past the last cell, the next printable byte goes to the first column of
        // the next row, scrolling the grid first when on the last row.
        g.column = 0;
        NewLine(spanFrom, spanTo);
      }
      int at = Index(g.column, g.row);
      g.chars[at] = b;
      g.attrs[at] = g.textAttribute;
      spanFrom = std::min(spanFrom, g.column);
      ++g.column;
      spanTo = std::max(spanTo, g.column);
    }
  }
  ShowCells(g.row, spanFrom, spanTo);
  CursorMoved();
}

void ConsoleGoTo(int column, int row) {
  ConsoleEnsureWindow();
  // Positions are 1-based and clamped into the grid, so GoTo(0, 30) lands at column 1, row 25.
  // GoTo can never set the past-the-end column 81.
  g.column = std::clamp(column - 1, 0, kConsoleColumns - 1);
  g.row = std::clamp(row - 1, 0, kConsoleRows - 1);
  CursorMoved();
}

int ConsoleColumn() {
  ConsoleEnsureWindow();
  return g.column + 1;
}

int ConsoleRow() {
  ConsoleEnsureWindow();
  return g.row + 1;
}

void ConsoleClear() {
  ConsoleEnsureWindow();
  FillBlank(0, kCells);
  g.column = g.row = 0;
  ShowAll();
  CursorMoved();
}

void ConsoleClearToEnd() {
  ConsoleEnsureWindow();
  // At the past-the-end column, from equals the row width and nothing is cleared.
  int from = std::min(g.column, kConsoleColumns);
  FillBlank(Index(0, g.row) + from, Index(0, g.row) + kConsoleColumns);
  ShowCells(g.row, from, kConsoleColumns);
}

void ConsoleSetTextColour(int n) {
  ConsoleEnsureWindow();
  // When CORESFIXAS is yes, colour changes are ignored and the configured attribute stays.
  if (!g.coloursFixed) g.textAttribute = static_cast<uint8_t>((g.textAttribute & 0xF0) | (n & 0x0F));
}

void ConsoleSetBackground(int n) {
  ConsoleEnsureWindow();
  // Only n's low four bits reach the background: 17 * 16 is 272, which is cut to 0x10, giving
  // background 1.
  if (!g.coloursFixed) g.textAttribute = static_cast<uint8_t>((g.textAttribute & 0x0F) | ((n * 16) & 0xFF));
}

uint8_t ConsoleTextAttribute() {
  ConsoleEnsureWindow();
  return g.textAttribute;
}

// Callers keep positions in range; out-of-range reads answer a blank instead of reading
// outside the grid.
uint8_t ConsoleCellCharacter(int column, int row) {
  ConsoleEnsureWindow();
  if (column < 1 || column > kConsoleColumns || row < 1 || row > kConsoleRows) return ' ';
  return g.chars[Index(column - 1, row - 1)];
}

uint8_t ConsoleCellAttribute(int column, int row) {
  ConsoleEnsureWindow();
  if (column < 1 || column > kConsoleColumns || row < 1 || row > kConsoleRows) return g.textAttribute;
  return g.attrs[Index(column - 1, row - 1)];
}

uint8_t ConsoleDrawnColours(int column, int row) { return DrawnColours(ConsoleCellAttribute(column, row)); }

std::string ConsoleRowText(int row) {
  if (row < 1 || row > kConsoleRows) return {};
  // Before the window exists this returns an empty string without opening the window.
  if (!g.frontend) return {};
  std::string text(reinterpret_cast<const char*>(&g.chars[Index(0, row - 1)]), kConsoleColumns);
  size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

std::string ConsoleTitle() { return g.title; }

void ConsoleSetTitle(const std::string& title) {
  g.title = title.substr(0, kTitleMax);
  Trace("title", g.title);
  // A title set before the window opens is kept and handed to the front end when the window is
  // created.
  if (g.frontend) g.frontend->SetTitle(g.title);
}

void ConsoleRestoreWindow() {
  ConsoleEnsureWindow();
  g.frontend->Restore();
}

void ConsoleHideWindow() {
  ConsoleEnsureWindow();
  g.frontend->Hide();
}

uint64_t ConsoleWindowHandle() {
  ConsoleEnsureWindow();
  return g.frontend->WindowHandle();
}

void ConsoleBeep() {
  ConsoleEnsureWindow();
  g.frontend->Beep();
}

void ConsoleShowCaret(bool visible) {
  // When the cursor is past the end of the row, the caret sits on the last cell.
  if (g.frontend) g.frontend->SetCaret(visible, std::min(g.column, kConsoleColumns - 1), g.row);
}

DateParts ConsoleDateParts() {
  LocalTime t = ClockLocalNow();
  return {t.year, t.month, t.day, t.dayOfWeek};
}

TimeParts ConsoleTimeParts() {
  LocalTime t = ClockLocalNow();
  // Milliseconds become hundredths by dropping the last digit, so 457 ms gives 45.
  return {t.hour, t.minute, t.second, t.millisecond / 10};
}

void ConsoleAddEndHook(void (*hook)()) { g.endHooks.push_back(hook); }

void ConsoleSetRowHook(void (*hook)(int row)) { g.rowHook = hook; }

void ConsoleTerminate(int exitCode) {
  // A hook that ends the program itself must not run the hooks again.
  for (auto hooks = std::exchange(g.endHooks, {}); auto hook : hooks) hook();
  // The caret, the key queue and the screen file are dealt with only when a front end was opened.
  if (g.frontend) {
    ConsoleShowCaret(false);
    KeyQueueClear();
    WriteScreenFile();
    g.frontend->Close();
  }
  TraceFlush();
  std::exit(exitCode);
}

void ConsoleEndIfAsked() {
  const int sig = platform::EndRequestedBySignal();
  if (sig == 0) return;
  Trace("end", "signal " + std::to_string(sig));
  // With SIGTERM as 15, the exit code is 143.
  ConsoleTerminate(128 + sig);
}

void ConsoleStreamFlush() {
  if (g.streamBuffer.empty()) return;
  std::string out;
  // Swapping empties the stored buffer before ConsoleWrite and ConsoleKeyWaiting run, so any
  // output they cause starts on an empty buffer.
  out.swap(g.streamBuffer);
  ConsoleWrite(out.data(), out.size());
  ConsoleKeyWaiting();
}

void ConsoleStreamWrite(std::string_view text) {
  while (!text.empty()) {
    // Text goes in chunks that fill the 128-byte buffer, each chunk written when the buffer is
    // full. The final flush leaves nothing held between calls, so 300 bytes are written as 128,
    // 128 and 44.
    size_t room = kStreamBuffer - g.streamBuffer.size();
    g.streamBuffer.append(text.substr(0, room));
    text.remove_prefix(std::min(room, text.size()));
    if (g.streamBuffer.size() >= kStreamBuffer) ConsoleStreamFlush();
  }
  ConsoleStreamFlush();
}

void ConsoleStreamWriteLine(std::string_view text) {
  ConsoleStreamWrite(std::string(text) + "\r\n");
}

std::string ConsoleStreamReadLine() {
  // Pending output is written first, so a prompt shows before the line is read into a 128-byte
  // buffer.
  ConsoleStreamFlush();
  char buffer[kStreamBuffer];
  size_t n = ConsoleReadLine(buffer, sizeof buffer);
  std::string line(buffer, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

}  // namespace tirel
