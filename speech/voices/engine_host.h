// What the speech engines need from the program around them. speech/ sits below the console,
// so the speech front hands these over instead of the engines calling up into it.
#pragma once
#include <cstddef>
#include <cstdint>

namespace tirel {

struct EngineHost {
  void (*wait)(int milliseconds);  // a wait that pumps the console
  void (*pump)();                  // the console's pending events, without waiting
  bool (*keyWaiting)();            // a key waits in the console's queue
  // The wave player lets a waiting key interrupt sound, and a key is waiting.
  bool (*keyInterrupts)();
  void (*beep)();                  // the system's beep, for an utterance the engine refused
  // The caller's audio output, for engines that synthesise in this process.
  // queueAudio: at most kEngineAudioPiece bytes of 16-bit mono samples, taken without waiting
  // while audioHasRoom says so; false when the output dropped them.
  bool (*queueAudio)(const int16_t* samples, size_t count, int rate);
  bool (*audioHasRoom)();
  bool (*audioPlaying)();
  void (*audioStop)();
};

// The most an engine hands to queueAudio at once, in bytes: one buffer of the wave player.
constexpr size_t kEngineAudioPiece = 8192;

}  // namespace tirel
