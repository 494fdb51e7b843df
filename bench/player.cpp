// The wave player: how soon a key silences a long sound, and what a second of audio costs.
//   bench_player
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_home.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "console/wavplayer.h"
#include "platform/audio.h"
#include "platform/clock.h"

namespace {

using tirel::ClockRealMicros;

// Plays in real time, like a sound card: a buffer finishes when its duration has passed.
class PacedOutput : public tirel::platform::AudioOutput {
 public:
  int Open(const tirel::platform::AudioFormat& f) override {
    format_ = f;
    return 0;
  }
  void Close() override {}
  void Write(const uint8_t*, size_t n) override {
    int64_t start = ends_.empty() ? ClockRealMicros() : std::max(ends_.back(), ClockRealMicros());
    ends_.push_back(start + static_cast<int64_t>(n) * 1000000 / (format_.rate * format_.channels * format_.bits / 8));
  }
  int TakeFinished() override {
    int n = 0;
    while (!ends_.empty() && ends_.front() <= ClockRealMicros()) {
      ends_.pop_front();
      ++n;
    }
    return n + std::exchange(reset_, 0);
  }
  void Reset() override {
    silencedAt = ClockRealMicros();
    reset_ = static_cast<int>(ends_.size());
    ends_.clear();
  }
  int64_t silencedAt = 0;

 private:
  tirel::platform::AudioFormat format_;
  std::deque<int64_t> ends_;
  int reset_ = 0;
};

int64_t g_pressAt = 0, g_pressedAt = 0;

// Stands for the user: types a key once the sound has played for a while.
void PressKeyWhenDue() {
  if (g_pressAt && !g_pressedAt && ClockRealMicros() >= g_pressAt) {
    g_pressedAt = ClockRealMicros();
    tirel::KeyQueuePush('x');
  }
}

std::string WriteWav(const std::string& path, size_t seconds, int rate, int bits) {
  size_t bytes = seconds * static_cast<size_t>(rate) * static_cast<size_t>(bits / 8);
  std::vector<uint8_t> w(tirel::kWavHeaderSize + bytes);
  for (size_t i = 0; i < bytes; ++i) w[tirel::kWavHeaderSize + i] = static_cast<uint8_t>(128 + 60 * ((i / 40) % 2));
  tirel::WavHeader(w.data(), static_cast<uint32_t>(bytes), rate, 1, bits);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(w.data()), static_cast<std::streamsize>(w.size()));
  return path;
}

void KeyToSilence(const std::string& file) {
  std::vector<double> latencies;
  for (int run = 0; run < 5; ++run) {
    auto out = std::make_unique<PacedOutput>();
    PacedOutput* paced = out.get();
    tirel::WavUseOutput(std::move(out));
    tirel::KeyQueueClear();
    g_pressedAt = 0;
    g_pressAt = ClockRealMicros() + 300000;
    tirel::WavPlayFile(file);
    if (g_pressedAt && paced->silencedAt) latencies.push_back(static_cast<double>(paced->silencedAt - g_pressedAt) / 1000.0);
  }
  g_pressAt = 0;
  std::sort(latencies.begin(), latencies.end());
  if (latencies.empty()) {
    std::printf("key to silence: not measured (the key never stopped the sound)\n");
    return;
  }
  // The key enters the queue inside a pump, as a front end's key does; what is measured is the
  // player's part: from the key being in the queue to the device being silenced.
  std::printf("key to silence (real time, sound card paced): median %.3f ms, worst %.3f ms over %zu runs (target 15 ms, ratio %.3f)\n",
              latencies[latencies.size() / 2], latencies.back(), latencies.size(), latencies.back() / 15.0);
}

void CostPerSecond(const std::string& file, size_t seconds, bool cut, const char* what) {
  setenv("TIREL_AUDIO", "null", 1);
  tirel::WavUseOutput(nullptr);
  tirel::WavSetCutSpeech(cut);
  tirel::KeyQueueClear();
  // The null device does not sleep: wall time here is the player's own work.
  int64_t before = ClockRealMicros();
  tirel::WavPlayFile(file);
  double cost = static_cast<double>(ClockRealMicros() - before) / static_cast<double>(seconds);
  tirel::WavSetCutSpeech(false);
  std::printf("player cost, %s: %.1f us of CPU per second of audio (%.4f%% of one core)\n", what, cost, cost / 1e4);
}

}  // namespace

int main() {
  BenchHome home;
  const std::string& dir = home.dir();
  tirel::ConsoleEnsureWindow();
  tirel::ConsoleAddPumpHook(PressKeyWhenDue);

  KeyToSilence(WriteWav(dir + "/long8.wav", 10, 11025, 8));
  CostPerSecond(WriteWav(dir + "/cost8.wav", 120, 11025, 8), 120, false, "8-bit 11025 Hz");
  CostPerSecond(WriteWav(dir + "/cost16.wav", 120, 16000, 16), 120, true, "16-bit 16000 Hz with cut speech");
  return 0;
}
