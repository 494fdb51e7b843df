// From a key pressed to silence, while a long text is being spoken, through the speech
// front and the engine selector: the built-in synthesiser (the anchor), espeak-ng in this
// process, and speech-dispatcher when SPEECHD_ADDRESS names a service (bench/voices.py starts
// one of its own). Silence is the sound card's queue dropped for the first two, and the
// service's own report that it cancelled for the third.
//   bench_voices [RUNS]
#include <stdlib.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_home.h"
#include "bench/median.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "console/speech.h"
#include "console/wavplayer.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "speech/selector.h"
#include "speech/voices/dispatcher_voice.h"

namespace {

using tirel::ClockRealMicros;

constexpr const char* kText =
    "Este texto longo \xE9 lido em voz alta do come\xE7o ao fim, frase por frase, enquanto o usu\xE1rio escuta. "
    "No meio da leitura ele aperta uma tecla, e a fala precisa parar na hora, sem deixar restos de som. "
    "Depois disso o programa segue com o que o usu\xE1rio pediu, sem esperar o fim do que falava.";
constexpr int64_t kListenMicros = 300'000;  // the user listens this long before the key

struct Run {
  int64_t soundAt = 0, pressAt = 0, keyAt = 0, silentAt = 0;
  std::function<bool()> sounding;  // the engine is heard (for a service: it reported the start)
} r;

// A sound card: buffers play at the format's byte rate, in real time, one after the other.
class Card : public tirel::platform::AudioOutput {
 public:
  int Open(const tirel::platform::AudioFormat& f) override {
    bytesPerSecond_ = f.rate * f.channels * f.bits / 8;
    return 0;
  }
  void Close() override { queue_.clear(); }
  void Write(const uint8_t*, size_t n) override {
    const int64_t now = ClockRealMicros();
    if (queue_.empty()) startedAt_ = now;
    queue_.push_back(static_cast<int64_t>(n) * 1'000'000 / bytesPerSecond_);
    if (!r.soundAt) r.soundAt = now;
  }
  int TakeFinished() override {
    int done = std::exchange(dropped_, 0);
    const int64_t now = ClockRealMicros();
    while (!queue_.empty() && now - startedAt_ >= queue_.front()) {
      startedAt_ += queue_.front();
      queue_.erase(queue_.begin());
      ++done;
    }
    return done;
  }
  void Reset() override {
    if (r.keyAt && !r.silentAt) r.silentAt = ClockRealMicros();
    dropped_ += static_cast<int>(queue_.size());
    queue_.clear();
  }

 private:
  int bytesPerSecond_ = 1;
  int64_t startedAt_ = 0;
  std::vector<int64_t> queue_;
  int dropped_ = 0;
};

// Stands for the user: a key pressed once the speech has been heard for a while, at a moment of
// its own, and seen by the program at its next pump (as a front end sees a key between waits).
void User() {
  if (r.keyAt || !r.sounding || !r.sounding()) return;
  if (!r.soundAt) r.soundAt = ClockRealMicros();
  if (!r.pressAt) r.pressAt = r.soundAt + kListenMicros + std::rand() % 20'000;
  if (ClockRealMicros() < r.pressAt) return;
  r.keyAt = r.pressAt;
  tirel::CharacterTranslate('x', 0);
}

double Ms(int64_t micros) { return static_cast<double>(micros) / 1000.0; }

// Key to silence over runs; silent tells the moment of silence for engines whose sound is not ours.
std::vector<double> Measure(int runs, const std::function<bool()>& sounding, const std::function<bool()>& silent,
                            std::vector<double>* pollReturned = nullptr) {
  std::vector<double> out;
  for (int i = 0; i < runs; ++i) {
    r = Run{};
    r.sounding = sounding;
    tirel::Speak(kText);
    while (tirel::IsSpeaking()) tirel::ConsoleWait(10);
    const int64_t returned = ClockRealMicros();
    if (silent) {
      const int64_t until = returned + 5'000'000;
      while (!silent() && ClockRealMicros() < until) tirel::ConsoleWait(1);
      if (silent()) r.silentAt = ClockRealMicros();
    }
    if (r.keyAt && r.silentAt) out.push_back(Ms(r.silentAt - r.keyAt));
    if (r.keyAt && pollReturned) pollReturned->push_back(Ms(returned - r.keyAt));
    tirel::KeyQueueClear();
    r.sounding = nullptr;
  }
  return out;
}

void Report(const char* what, const std::vector<double>& v, int runs, double anchor) {
  if (v.empty()) {
    std::printf("%s: not measured\n", what);
    return;
  }
  std::printf("%s: median %.1f ms over %zu of %d runs", what, Median(v), v.size(), runs);
  if (anchor >= 0.1) std::printf(" (%.2f x the synthesiser)", Median(v) / anchor);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 15;
  BenchHome home;
  setenv("TIREL_TEMPO", "real", 1);
  tirel::ConsoleEnsureWindow();
  tirel::SpeechInit(0, "");
  tirel::WavUseOutput(std::make_unique<Card>());
  tirel::ConsoleAddPumpHook(User);
  auto cardPlaying = [] { return r.soundAt != 0; };

  const std::vector<double> synth = Measure(runs, cardPlaying, nullptr);
  Report("key to silence, built-in synthesiser (anchor)", synth, runs, 0);
  const double anchor = Median(synth);

  tirel::SpeechReconfigure(3, true, 4, 1, 0, 0);
  if (tirel::EngineLastError().empty())
    Report("key to silence, espeak-ng in process", Measure(runs, cardPlaying, nullptr), runs, anchor);
  else
    std::printf("key to silence, espeak-ng in process: not measured (%s)\n", tirel::EngineLastError().c_str());

  if (!getenv("SPEECHD_ADDRESS")) {
    std::printf("key to silence, speech-dispatcher: not measured (no SPEECHD_ADDRESS; bench/voices.py starts a service)\n");
    return 0;
  }
  tirel::SpeechReconfigure(3, true, 5, 1, 0, 0);
  if (!tirel::EngineLastError().empty()) {
    std::printf("key to silence, speech-dispatcher: not measured (%s)\n", tirel::EngineLastError().c_str());
    return 1;
  }
  std::vector<double> returned;
  const std::vector<double> service = Measure(runs, tirel::dispatcher_voice::VoiceServiceBegun,
                                              tirel::dispatcher_voice::VoiceServiceQuiet, &returned);
  Report("key to silence, speech-dispatcher (its CANCEL report)", service, runs, anchor);
  Report("key to our poll saying silent, speech-dispatcher", returned, runs, anchor);
  tirel::SpeechReconfigure(3, false, 5, 0, 0, 0);
  return 0;
}
