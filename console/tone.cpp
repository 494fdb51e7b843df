#include "console/tone.h"

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <memory>
#include <vector>

#include "console/console.h"
#include "console/keyboard.h"
#include "console/wavplayer.h"
#include "platform/audio.h"
#include "platform/frontend.h"
#include "platform/trace.h"

namespace tirel {
namespace {

constexpr int kRate = 11025;
constexpr size_t kImageSize = 11071;

// The tone has its own output so that speech and recordings, which wait for the wave player to
// drain, never wait on a sound that loops until told to stop.
struct Tone {
  std::unique_ptr<platform::AudioOutput> output;
  std::vector<uint8_t> image;  // header + samples, as the system's player would get it
  size_t dataLength = 0;
  int queued = 0;
  bool active = false;
  bool hooked = false;
} g_tone;

std::vector<uint8_t> BuildImage(int frequency, size_t& dataLength) {
  std::vector<uint8_t> image(kImageSize, 0);
  uint8_t* data = image.data() + kWavHeaderSize;
  int period = kRate / frequency;
  int half = period / 2;
  size_t end = 0;
  for (long k = 0;; ++k) {
    long start = static_cast<long>(k * static_cast<long long>(kRate) / frequency);
    if (static_cast<long>(kWavHeaderSize) + start > kRate - period) {
      end = static_cast<size_t>(start);
      break;
    }
    for (int i = 0; i < period; ++i) data[start + i] = i < half ? 96 : 160;
  }
  dataLength = end;
  if (dataLength > 0) data[dataLength - 1] = 128;
  WavHeader(image.data(), static_cast<uint32_t>(dataLength), kRate, 1, 8);
  return image;
}

// Keeps two copies queued so the loop has no gap; the null device finishes them at once, so the
// work per pump is bounded by the two writes.
void Refill() {
  if (!g_tone.active || !g_tone.output) return;
  g_tone.queued -= g_tone.output->TakeFinished();
  if (g_tone.queued < 0) g_tone.queued = 0;
  while (g_tone.queued < 2) {
    g_tone.output->Write(g_tone.image.data() + kWavHeaderSize, g_tone.dataLength);
    ++g_tone.queued;
  }
}

bool Headless() { return std::strcmp(ConsoleFrontend().Name(), "headless") == 0; }

}  // namespace

void ToneBeep(int frequency, int milliseconds) {
  constexpr int kBeepRate = 44100;
  constexpr size_t kPiece = kBeepRate / 10;
  constexpr int16_t kLevel = 8000;
  if (milliseconds <= 0) return;
  Trace("sound", "beep " + std::to_string(frequency) + " " + std::to_string(milliseconds));
  auto output = platform::CreateAudioOutput(Headless(), "");
  if (output->Open({kBeepRate, 16, 1}) != 0) {
    ConsoleWait(milliseconds);
    return;
  }
  const size_t total = static_cast<size_t>(milliseconds) * kBeepRate / 1000;
  std::vector<int16_t> piece(kPiece);
  int written = 0;
  for (size_t done = 0; done < total; done += piece.size()) {
    piece.resize(std::min(kPiece, total - done));
    for (size_t i = 0; i < piece.size(); ++i) {
      // The sign of sin(2 pi f t), computed on whole numbers so no period drifts.
      uint64_t phase = (done + i) * static_cast<uint64_t>(frequency) * 2 / kBeepRate;
      piece[i] = frequency <= 0 ? 0 : phase % 2 == 0 ? kLevel : static_cast<int16_t>(-kLevel);
    }
    output->Write(reinterpret_cast<const uint8_t*>(piece.data()), piece.size() * sizeof(int16_t));
    ++written;
  }
  // The device's own clock, not ours, says when the sound is over; bounded in case it stalls.
  const int64_t limit = static_cast<int64_t>(milliseconds) + 2000;
  for (int64_t waited = 0; written > 0 && waited < limit; waited += 10) {
    written -= output->TakeFinished();
    if (written > 0) ConsoleWait(10);
  }
  output->Close();
}

void ToneStart(int frequency) {
  ToneStop();
  // A frequency the wave cannot hold (period under two samples or none) gives silence.
  if (frequency <= 0 || frequency > kRate / 2) return;
  g_tone.image = BuildImage(frequency, g_tone.dataLength);
  if (g_tone.dataLength == 0) return;
  Trace("sound", "tone");
  if (!g_tone.output) {
    g_tone.output = platform::CreateAudioOutput(Headless(), "");
  }
  if (g_tone.output->Open({kRate, 8, 1}) != 0) {
    g_tone.output.reset();
    return;
  }
  if (!g_tone.hooked) {
    ConsoleAddPumpHook(Refill);
    g_tone.hooked = true;
  }
  g_tone.active = true;
  g_tone.queued = 0;
  Refill();
}

void ToneStop() {
  if (!g_tone.active) return;
  g_tone.active = false;
  if (g_tone.output) {
    g_tone.output->Reset();
    g_tone.output->TakeFinished();
    g_tone.output->Close();
    g_tone.output.reset();
  }
  g_tone.queued = 0;
  g_tone.image.clear();
  g_tone.image.shrink_to_fit();
}

}  // namespace tirel
