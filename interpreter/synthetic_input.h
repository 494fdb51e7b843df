// Keys and mouse clicks sent to the window that has the focus, as the user would make them:
// Windows virtual-key codes and characters of the system mapped onto the desktop's keyboard.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace tirel {

// A key with the modifiers held around it: a virtual-key code, or the key that types a
// character (then with Shift too when the layout needs it there).
struct KeyCombination {
  uint8_t vk = 0;
  uint8_t character = 0;
  bool ctrl = false, shift = false, alt = false;
};

// ACIONA's value of more than one character: "[CTRL+][SHIFT+][ALT+]KEY", in that order only,
// KEY a name ("F5", "ENTER"), "#" and a code, a letter or digit (its virtual-key code) or
// another character (its key); any case. Nothing when it names no key.
std::optional<KeyCombination> ParseKeyName(std::string_view value);

// The X keysym a virtual-key code presses (0: none on this system).
uint32_t KeysymOfVirtualKey(uint8_t vk);
// The X keysym of a character of the system (0: none: the C1 bytes Windows-1252 leaves undefined).
uint32_t KeysymOfCharacter(uint8_t ch);

// False without a desktop to send to (then every operation below does nothing).
bool InputStart();
// The key and its modifiers, pressed and released, then a pause.
void PressCombination(const KeyCombination& key, int pauseMs);
// Each character typed by the key that gives it (Shift as the layout needs), a pause after each.
void TypeText(std::string_view text, int pauseMs);
// The key of a character without the modifiers it may need ("A" and "a" both tap A).
void TapCharacter(uint8_t ch);
enum class MouseAction { Move, Click, DoubleClick };
void MouseAt(int screenX, int screenY, MouseAction action);

}  // namespace tirel
