// The first system voice kind ("TIPOSAPI" 4): espeak-ng in this process, its Portuguese voices.
// The audio goes to the caller's output (the wave player), or with an output file name to a
// 16-bit mono WAV file at espeak-ng's rate. libespeak-ng is opened at run time, so a program
// that never speaks through it never loads it.
#pragma once
#include <string>

#include "speech/voices/engine_host.h"

namespace tirel::espeak_voice {

// voice: 1-based among the Portuguese voices (0 is the first; past the last fails); speed and
// pitch as "SERVFALA" gives them (voice_choice.h); file: a system file name, empty for the output.
bool VoiceStart(int voice, int speed, int pitch, const std::string& file, const EngineHost& host);
// Returns at once for the output: the text is synthesised a sentence at a time, as the output
// takes it. To a file, the whole text is written before it returns.
void VoiceSpeak(const std::string& text);
// onlyPending: only text not yet handed to the output counts, not the sound still playing.
bool VoiceIsSpeaking(bool onlyPending);
void VoiceStop();
// Completes the output file. espeak-ng itself stays loaded (espeak_voice.cpp says why).
void VoiceClose();
// Hands the output more sound while it has room; the speech front calls it on every pump.
void VoicePump();
// Why the last start failed (Windows-1252, Portuguese).
const std::string& VoiceLastError();

}  // namespace tirel::espeak_voice
