// A refreshable Braille display through BrlAPI, the client library of the brltty daemon that
// drives the display (libbrlapi opened with dlopen when first wanted). No daemon, no display,
// no library: Open says false and nothing else happens.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

namespace tirel::platform {

// What a key of the display asked for, free of BrlAPI's numbering.
struct BrailleDisplayKey {
  enum class Kind : uint8_t {
    Dots,       // a chord of the Braille keys, given when it was released: dots (bits 0-7 = dots
                // 1-8), space (the space bar was part of it)
    Character,  // a character typed on a keyboard brltty reads (ch, Windows-1252)
    LineUp,
    LineDown,
    Top,
    Bottom,
    Route,      // a routing key over cell `cell` (0-based)
  };
  Kind kind = Kind::Dots;
  uint8_t dots = 0;
  bool space = false;
  uint8_t ch = 0;
  int cell = 0;
};

// Connects to brltty (BRLAPI_HOST and BRLAPI_AUTH as brltty's clients read them), takes the
// display for our terminal or, when windowId is not 0, for that X window, and asks for its
// size. True when a display with at least one cell is ours.
bool BrailleDisplayOpen(uint64_t windowId);
bool BrailleDisplayIsOpen();
int BrailleDisplayCellCount();
// One byte of dots per cell (bit 0 = dot 1 ... bit 7 = dot 8), exactly the display's count.
// False when the display went away (it is then closed: IsOpen says false).
bool BrailleDisplayWrite(const std::vector<uint8_t>& dots);
// The keys pressed since the last call, without waiting. False when the display went away.
bool BrailleDisplayReadKeys(std::vector<BrailleDisplayKey>& keys);
// One key code as brltty's API reports it (brltty's commands, not a driver's own keys); nothing
// for the commands that stay with brltty.
std::optional<BrailleDisplayKey> BrailleDisplayKeyFromCode(uint64_t code);
// The connection's descriptor, for a front end to wait on with its other input; -1 when closed.
int BrailleDisplayDescriptor();
void BrailleDisplayClose();

}  // namespace tirel::platform
