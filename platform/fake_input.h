// Keys and mouse events as if the user made them, for the window that has the focus (XTest).
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

namespace tirel::platform {

// Whether a desktop takes synthetic input (an X display with XTest); the keyboard's layout is
// read afresh. The first call without one writes one notice on standard error.
bool FakeInputStart();

// The key that gives an X keysym, and whether Shift must be held for it. A keysym the layout
// lacks is bound to a spare key code of a small pool, which stays bound until the program
// ends; nothing when there is no desktop or no spare code.
struct KeyStroke {
  unsigned keycode = 0;
  bool shift = false;
};
std::optional<KeyStroke> KeyForKeysym(uint32_t keysym);
// Binds, in one go, the keysyms of a text about to be typed that the layout lacks: clients need
// a moment to take new bindings, which one wait gives them all.
void PrepareKeysyms(const std::vector<uint32_t>& keysyms);

void FakeKey(unsigned keycode, bool down);
// Buttons as X numbers them: 1 left, 2 middle, 3 right, 4 and 5 the wheel.
void FakeButton(unsigned button, bool down);
void FakeMotion(int screenX, int screenY);

}  // namespace tirel::platform
