// Input events delivered by every front end. The console's keyboard module turns them into
// key-queue bytes; front ends never queue bytes themselves.
#pragma once
#include <cstdint>

namespace tirel::platform {

// Keys that arrive as key-downs. Letters and digits are their upper-case ASCII codes.
enum class Key : uint16_t {
  None = 0,
  Digit0 = '0',  // '0'..'9'
  LetterA = 'A',  // 'A'..'Z'
  F1 = 0x100, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Insert, Delete, Home, End, PageUp, PageDown, Up, Down, Left, Right,
  Break,  // Ctrl+Break: ends the program
};

inline Key FunctionKey(int n) { return static_cast<Key>(static_cast<int>(Key::F1) + n - 1); }
inline Key LetterKey(char upper) { return static_cast<Key>(upper); }

enum Modifier : uint8_t { kShift = 1, kCtrl = 2, kAlt = 4 };
enum ReportCode : uint8_t { kReportKeyFlags = 1, kReportAttributes = 2 };
enum MouseCode : uint8_t { kMouseLeft = 1, kMouseMiddle = 2, kMouseRight = 3, kWheelAway = 1, kWheelTowards = 2 };

struct InputEvent {
  enum class Type : uint8_t {
    KeyDown,     // key: a non-character key, or a letter/digit pressed with Alt
    Char,        // ch: a character in Windows-1252 (Enter 13, Backspace 8, Esc 27, Tab 9, Ctrl+letter 1-26)
    Close,       // the user closed the window or the terminal went away
    FocusGained, // ch: 1 when a mouse button was down as the window came to the front
    FocusLost,
    Exhausted,   // headless: a key is awaited and the key script is used up
    KeyUp,       // key: a key released (only front ends that can tell report it)
    MouseButton, // ch: kMouseLeft, kMouseMiddle or kMouseRight pressed
    Wheel,       // ch: kWheelAway or kWheelTowards
    Report,      // ch: a terminal's answer to a question, no key (kReportKeyFlags, kReportAttributes)
  };
  Type type = Type::Char;
  Key key = Key::None;
  uint8_t ch = 0;
  uint8_t modifiers = 0;  // Modifier bits held with the key

  static InputEvent KeyDown(Key k, uint8_t mods = 0) { return {Type::KeyDown, k, 0, mods}; }
  static InputEvent Character(uint8_t c, uint8_t mods = 0) { return {Type::Char, Key::None, c, mods}; }
  static InputEvent Of(Type t, uint8_t code = 0) { return {t, Key::None, code, 0}; }
};

}  // namespace tirel::platform
