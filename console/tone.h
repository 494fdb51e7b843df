// A continuous square-wave tone through the audio output.
#pragma once

namespace tirel {

void ToneStart(int frequency);
void ToneStop();

}  // namespace tirel
