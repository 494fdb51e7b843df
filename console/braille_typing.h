// Braille chord typing on the ordinary keyboard: F D S J K L are dots 1 to 6 and the space bar
// a seventh key; a chord types its character when all its keys have been released. Mode 2 adds
// the number and capital signs of Portuguese grade-1 Braille.
#pragma once

namespace tirel {

// Takes the front end's key events, with the mode from [BRAILLE] MODO. A front end that cannot
// tell key releases gets one notice that chord typing needs one that can.
void BrailleTypingStart();
// 0 off, 1 chords, 2 chords with the grade-1 signs (above 2: 1); tones tell the change.
void BrailleTypingSetMode(int mode);
int BrailleTypingMode();
// Back to the program's start: mode 0, no chord under way, no filter.
void BrailleTypingReset();

}  // namespace tirel
