// The media player behind the media command strings: files decoded by libsndfile (WAV, MP3,
// FLAC, Ogg) and played through the audio layer, several aliases at once. Positions count the
// samples actually handed out, so they are exact, never estimated from a bit rate.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/audio.h"

namespace tirel::platform {

// Carries out one command string (see mci_command.h); the answer, empty on any error.
std::string MediaCommand(std::string_view command);
// Keeps every playing alias fed a little ahead and closes those "play FILE" opened once they
// end. Runs in every pump: the player has no thread of its own.
void MediaPump();
// Where an alias gets its audio output; without a factory every alias plays to the null device.
void MediaSetOutputFactory(std::function<std::unique_ptr<AudioOutput>()> factory);
void MediaCloseAll();
// How many aliases are open (tests).
int MediaOpenCount();

}  // namespace tirel::platform
