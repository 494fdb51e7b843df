// The Tradutor's back half: a phonetic string (letter_to_sound.h) played by concatenating
// recorded units of 8-bit 11025 Hz mono samples, letter recordings, silences and, where a unit
// is missing, a burst of noise. The audio is collected in a 64000-byte WAV image handed to the
// speech front whenever it would overflow and at the end of each call.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace tirel {

// What the synthesiser needs from the speech front.
struct TradutorOutput {
  void (*playImage)(const uint8_t* image, size_t size);  // a 44-byte-header WAV image, handed to the wave player
  void (*waitIdle)();                                   // wait, pumping, until the wave player is idle
};

// lettersDirectory, unitDirectory: system file names (Windows-1252, "\" or "/" separators), as
// read from "TRADUTOR" "DIRLETRAS" / "DIRDIFONES"; a missing trailing separator is added.
// Loads "regras.rgr" and "portug.exc" from the unit directory.
// 0 ready; 1 directories or unit files unusable; 2 rules or exceptions could not be loaded.
int TradutorStart(const std::string& lettersDirectory, const std::string& unitDirectory,
                  const TradutorOutput& output);
void TradutorClose();
// All in bytes: what an unstressed unit loses, the least it keeps, the pause between groups.
void TradutorSetTiming(int unitCut, int unitMinimum, int segmentPause);
// "DIFONES2" after a start; the speech front writes it.
std::string& TradutorUnitSetName();
// Returns when all audio has been handed to playImage; nothing without a successful start.
void SynthesisePhonetic(const std::string& phonetic, bool noPauses);

// Counts since the last call, for tests and the intelligibility measure.
struct TradutorStats {
  int unitsPlayed, noiseBursts, unitsDropped, letterRecordings;
  int unitsComposed;  // units missing from the set, played as two smaller ones
};
TradutorStats TradutorTakeStats();

}  // namespace tirel
