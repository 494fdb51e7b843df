// MIDI output: short messages (status | data1 << 8 | data2 << 16) to the first synthesiser the
// ALSA sequencer offers. Without a sequencer or a synthesiser the output still opens and the
// messages go nowhere.
#pragma once
#include <cstdint>

namespace tirel::platform {

void MidiOpen();
// False when the synthesiser refused the message.
bool MidiShortMessage(uint32_t message);
void MidiClose();
// Whether a synthesiser port was found (tests, diagnostics).
bool MidiHasSynthesiser();

}  // namespace tirel::platform
