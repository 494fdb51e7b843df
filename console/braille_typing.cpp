#include "console/braille_typing.h"

#include <cstdint>
#include <string>

#include "console/braille_text.h"
#include "console/config.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "console/tone.h"
#include "platform/frontend.h"
#include "platform/input_event.h"
#include "platform/notice.h"
#include "platform/trace.h"

namespace tirel {
namespace {

using platform::InputEvent;
using platform::Key;

constexpr uint8_t kSpaceBit = 64;
constexpr uint8_t kNothing = 254;
constexpr uint8_t kNumberSign = '#';
constexpr uint8_t kCapitalSign = '{';

constexpr struct {
  char key;
  uint8_t bit;
} kChordKeys[] = {{'F', 1}, {'D', 2}, {'S', 4}, {'J', 8}, {'K', 16}, {'L', 32}, {' ', kSpaceBit}};

struct ChordState {
  int mode = 0;
  uint8_t pattern = 0;  // the dots of the chord under way
  uint8_t held = 0;     // its keys still down
  bool capital = false, capsLock = false, number = false;
  bool releases = false;  // the front end tells key releases
  bool toldNoReleases = false;
};

ChordState g;

uint8_t ChordBit(Key key) {
  for (const auto& k : kChordKeys)
    if (static_cast<int>(key) == k.key) return k.bit;
  return 0;
}

bool IsLetterOrSpace(Key key) {
  const int k = static_cast<int>(key);
  return k == ' ' || (k >= 'A' && k <= 'Z');
}

void ClearSigns() { g.capital = g.capsLock = g.number = false; }

void Tone(int frequency) {
  ToneStart(frequency);
  ConsoleWait(200);
  ToneStop();
}

// Mode 2's reading of a typed character: the number and capital signs, and the two cells that
// differ from the display's table.
uint8_t GradeOne(uint8_t ch) {
  if (ch == '\'') ch = '.';
  if (ch == 0xFB) ch = '@';  // û, dots 1-5-6
  if (g.number) {
    if (ch >= 'a' && ch <= 'i') ch = static_cast<uint8_t>('1' + (ch - 'a'));
    else if (ch == 'j') ch = '0';
    else if (ch == '~') g.number = false;
  }
  if ((g.capital || g.capsLock) && ch >= 'a' && ch <= 'z') ch = static_cast<uint8_t>(ch - 32);
  if (ch == kNumberSign) {
    g.number = true;
    return kNothing;
  }
  if (ch == kCapitalSign) {
    if (g.capital) g.capsLock = true;
    g.capital = true;
    return kNothing;
  }
  g.capital = false;
  return ch;
}

uint8_t ChordCharacter(uint8_t pattern) {
  if (pattern < kSpaceBit) {
    const uint8_t ch = kBrailleCellTable[pattern];
    return g.mode == 2 ? GradeOne(ch) : ch;
  }
  ClearSigns();
  if (pattern == kSpaceBit) return ' ';
  return kBrailleCellTable[pattern & 63] & 31;
}

bool KeyUp(const InputEvent& ev) {
  if ((ev.modifiers & platform::kCtrl) || !IsLetterOrSpace(ev.key)) {
    ClearSigns();
    return false;
  }
  g.held &= static_cast<uint8_t>(~ChordBit(ev.key));
  if (g.held != 0) return true;
  const uint8_t ch = ChordCharacter(g.pattern);
  g.pattern = 0;
  if (ch != kNothing) KeyQueuePush(ch);
  return true;
}

bool IsModeSwitch(const InputEvent& ev) {
  const uint8_t both = platform::kCtrl | platform::kAlt;
  return ev.type == InputEvent::Type::KeyDown && (ev.modifiers & both) == both &&
         (ev.key == Key::F11 || ev.key == Key::F12);
}

bool Filter(const InputEvent& ev) {
  if (IsModeSwitch(ev)) {
    BrailleTypingSetMode(ev.key == Key::F12 ? 0 : g.mode + 1);
    return true;
  }
  // Without releases no chord could end: the keyboard types as it always does.
  if (g.mode == 0 || !g.releases) return false;
  switch (ev.type) {
    case InputEvent::Type::KeyDown: {
      const uint8_t bit = (ev.modifiers & platform::kCtrl) ? 0 : ChordBit(ev.key);
      g.pattern |= bit;
      g.held |= bit;
      return bit != 0;
    }
    case InputEvent::Type::KeyUp: return KeyUp(ev);
    case InputEvent::Type::Char:
      // The chord keys and the other letters type nothing by themselves meanwhile.
      return ev.ch == ' ' || (ev.ch >= 'A' && ev.ch <= 'Z') || (ev.ch >= 'a' && ev.ch <= 'z');
    default: return false;
  }
}

// Without key releases no chord ever ends: the user is told once, and the keys keep typing.
void AskForReleases() {
  g.releases = ConsoleFrontend().WantKeyReleases(g.mode != 0);
  if (g.releases || g.mode == 0 || g.toldNoReleases) return;
  g.toldNoReleases = true;
  platform::PostUserNotice({"Digita\xE7\xE3o braille: precisa da janela ou de terminal que informe teclas soltas.", true});
}

}  // namespace

void BrailleTypingSetMode(int mode) {
  if (mode > 2) mode = 1;
  if (mode < 0) mode = 0;
  const int previous = g.mode;
  // The new mode holds from here: keys typed while its tones play are read in it.
  g.mode = mode;
  if (mode == 0) {
    g.pattern = g.held = 0;
    ClearSigns();
  }
  Trace("braille", "modo " + std::to_string(mode));
  AskForReleases();
  if (mode == 0 && previous != 0) Tone(100);
  if (mode != 0) {
    Tone(800);
    Tone(mode == 1 ? 1600 : 400);
  }
}

int BrailleTypingMode() { return g.mode; }

void BrailleTypingStart() {
  ConsoleSetInputFilter(Filter);
  const std::string value = IniRead("BRAILLE", "MODO");
  const int mode = value.empty() ? 0 : static_cast<uint8_t>(value[0]) & 3;
  if (mode != 0) BrailleTypingSetMode(mode);
}

void BrailleTypingReset() {
  ConsoleSetInputFilter(nullptr);
  g = ChordState{};
}

}  // namespace tirel
