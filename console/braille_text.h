// Portuguese grade-1 Braille for the display mirror, and the cell tables of the display and of
// chord typing. Pure: no device, no console.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tirel {

// A console row (Windows-1252) as Braille text: one byte per cell, still to be mapped through
// CellCharTable. The math-bracket flag is kept from one call to the next, as rows follow each
// other on the display.
std::string BrailleTranslate(std::string_view row);
// Clears the math-bracket flag (a new process starts with it clear; tests start afresh).
void BrailleTranslateReset();

// For each byte of Braille text, its Braille ASCII character (0 for a blank cell; 128 or more
// for the few bytes that have none).
extern const std::array<uint8_t, 256> kCellCharTable;
// For each Braille ASCII character, its dots: bit 0 = dot 1 ... bit 5 = dot 6.
extern const std::array<uint8_t, 128> kBrailleAsciiCells;
// The dots of one byte of Braille text (a blank cell for a byte without a pattern).
uint8_t BrailleDots(uint8_t brailleTextByte);
// Braille text as the cells of a display of `cellCount` cells: padded with blank cells, cut to
// the display (only the start of a long row is shown).
std::vector<uint8_t> BrailleTextCells(std::string_view brailleText, int cellCount);
// A row's cells for a display of `cellCount` cells: translated, padded with blank cells, cut to
// the display (only the start of a long row is shown).
std::vector<uint8_t> BrailleRowCells(std::string_view row, int cellCount);

// The character typed by a chord of dot keys on the display (index: dot bits, dot 1 = 1 ...
// dot 6 = 32), and by a chord on the ordinary keyboard. Windows-1252 bytes; they differ only at
// dots 3 and dots 1-5-6.
extern const std::array<uint8_t, 64> kDisplayKeyTable;
extern const std::array<uint8_t, 64> kBrailleCellTable;

}  // namespace tirel
