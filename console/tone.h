// A continuous square-wave tone through the audio output.
#pragma once

namespace tirel {

void ToneStart(int frequency);
void ToneStop();
// The stand-in for the PC speaker's beep: a square wave of FREQUENCY hertz (0: silence) for
// MILLISECONDS, waited for; keys do not cut it short.
void ToneBeep(int frequency, int milliseconds);

}  // namespace tirel
