// The console mirrored on a refreshable Braille display (through brltty), and the display's
// keys read as console keys. Without a display nothing is shown, said or slowed down.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/braille_display.h"

namespace tirel {

// Opens the display when one is there (once per process) and follows the console from then on.
void BrailleStart();
bool BrailleIsMirroring();
// The key-queue bytes a display key types: a character, 0 and an extended code, or nothing.
std::vector<uint8_t> BrailleKeyBytes(const platform::BrailleDisplayKey& key);

}  // namespace tirel
