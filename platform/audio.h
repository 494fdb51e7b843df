// Audio output: a stream of PCM buffers. Finished buffers are counted when the pump asks;
// no library thread ever calls into the system.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tirel::platform {

struct AudioFormat {
  int rate = 0, bits = 0, channels = 0;
  bool operator==(const AudioFormat&) const = default;
};

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // 0 when the device is open in that format, otherwise an error code.
  virtual int Open(const AudioFormat& format) = 0;
  virtual void Close() = 0;
  // Queues one buffer; the device keeps its own copy.
  virtual void Write(const uint8_t* data, size_t length) = 0;
  // Buffers finished since the last call.
  virtual int TakeFinished() = 0;
  // Drops everything queued; those buffers count as finished.
  virtual void Reset() = 0;
};

// TIREL_AUDIO chooses: "null", "capture:FILE" or "sdl"; without it, null for the headless front
// end and sdl otherwise. deviceName: a sound card by name, empty for the default one. When the
// sound card cannot be used, gives the null device, posts a user notice the first time and
// writes the reason on standard error.
std::unique_ptr<AudioOutput> CreateAudioOutput(bool headless, const std::string& deviceName);
// The sound cards' names, numbered from 0.
std::vector<std::string> AudioDeviceNames();

}  // namespace tirel::platform
