#include "console/braille.h"

#include <chrono>
#include <string>

#include "console/braille_text.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "platform/frontend.h"
#include "platform/trace.h"

namespace tirel {
namespace {

using platform::BrailleDisplayKey;

// The display's own key bits, as its keys are reported: dots 1-8 in the low byte, the space bar.
constexpr unsigned kSpaceBar = 32768;

struct MirrorState {
  bool started = false;
  bool open = false;
  int cells = 0;
  std::vector<uint8_t> pending, shown;
  std::string pendingText;  // the Braille text of the pending row, for the trace
  std::chrono::steady_clock::time_point lastWrite;
};

constexpr int kWriteIntervalMs = 50;

MirrorState g;

// The row as the display gets it: up to its first NUL byte, and blank where the text is drawn
// black on black (a password being typed is not shown there, so not here either).
std::string RowForDisplay(int row) {
  std::string text;
  for (int c = 1; c <= kConsoleColumns; ++c) {
    const uint8_t ch = ConsoleCellCharacter(c, row + 1);
    if (ch == 0) break;
    text += ConsoleCellAttribute(c, row + 1) == 0 ? ' ' : static_cast<char>(ch);
  }
  return text;
}

// Every row drawn and the cursor's row are translated at once (the translation carries its
// bracket flag from row to row); the display itself gets the last of them at most every
// kWriteIntervalMs while the screen keeps changing, and always before a wait that may last, so
// a scrolling screen costs a few writes a second, not two per line.
void RowShown(int row) {
  if (!g.open) return;
  g.pendingText = BrailleTranslate(RowForDisplay(row));
  g.pending = BrailleTextCells(g.pendingText, g.cells);
}

void Close() {
  if (!g.open) return;
  g.open = false;
  platform::BrailleDisplayClose();
  platform::SetWakeDescriptors(platform::WakeSource::Braille, {});
  Trace("braille", "fechado");
}

void QueueBytes(const std::vector<uint8_t>& bytes) {
  if (bytes.empty() || KeyQueueCount() + bytes.size() > kKeyQueueSize) return;
  for (uint8_t b : bytes) KeyQueuePush(b);
}

// False when the display went away.
bool WriteIfChanged(bool now) {
  if (g.pending == g.shown) return true;
  const auto time = std::chrono::steady_clock::now();
  if (!now && time - g.lastWrite < std::chrono::milliseconds(kWriteIntervalMs)) return true;
  if (!platform::BrailleDisplayWrite(g.pending)) return false;
  g.lastWrite = time;
  g.shown = g.pending;
  Trace("braille", g.pendingText.substr(0, g.pendingText.find_last_not_of(' ') + 1));
  return true;
}

void BeforeWait() {
  if (g.open && !WriteIfChanged(true)) Close();
}

void Pump() {
  if (!g.open) return;
  if (!WriteIfChanged(false)) return Close();
  std::vector<BrailleDisplayKey> keys;
  if (!platform::BrailleDisplayReadKeys(keys)) return Close();
  for (const auto& key : keys) QueueBytes(BrailleKeyBytes(key));
}

// A chord of the display's keys: the bits it held (dots, the space bar) to what it types.
std::vector<uint8_t> ChordBytes(unsigned bits) {
  constexpr struct {
    unsigned bits;
    uint8_t ch;
  } kWhole[] = {{64, 8}, {128, 13}, {192, 27}, {kSpaceBar, ' '}};
  if ((bits & 65535) == 0) return {};
  for (const auto& w : kWhole)
    if (bits == w.bits) return {w.ch};
  if (bits & kSpaceBar) {
    const uint8_t control = kDisplayKeyTable[bits & 63] & 31;
    return control ? std::vector<uint8_t>{control} : std::vector<uint8_t>{};
  }
  if (bits < 64) return {kDisplayKeyTable[bits]};
  return {};  // dots 7 or 8 with dot keys: no character
}

}  // namespace

std::vector<uint8_t> BrailleKeyBytes(const BrailleDisplayKey& key) {
  using Kind = BrailleDisplayKey::Kind;
  constexpr struct {
    Kind kind;
    uint8_t extended;
  } kMoves[] = {{Kind::LineUp, 72}, {Kind::LineDown, 80}, {Kind::Top, 71}, {Kind::Bottom, 79}};
  for (const auto& m : kMoves)
    if (key.kind == m.kind) return {0, m.extended};
  if (key.kind == Kind::Dots) return ChordBytes(key.dots | (key.space ? kSpaceBar : 0));
  if (key.kind == Kind::Character && key.ch != 0) return {key.ch};
  return {};  // routing keys have no console key
}

void BrailleStart() {
  if (g.started) return;
  g.started = true;
  platform::Frontend& frontend = ConsoleFrontend();
  const uint64_t window = std::string(frontend.Name()) == "window" ? frontend.WindowHandle() : 0;
  if (!platform::BrailleDisplayOpen(window)) return;
  g.open = true;
  g.cells = platform::BrailleDisplayCellCount();
  Trace("braille", "aberto " + std::to_string(g.cells));
  platform::SetWakeDescriptors(platform::WakeSource::Braille, {platform::BrailleDisplayDescriptor()});
  ConsoleSetRowHook(RowShown);
  ConsoleAddPumpHook(Pump);
  ConsoleAddWaitHook(BeforeWait);
  ConsoleAddEndHook(Close);
  RowShown(ConsoleRow() - 1);
}

bool BrailleIsMirroring() { return g.open; }

}  // namespace tirel
