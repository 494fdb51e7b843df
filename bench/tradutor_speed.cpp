// The synthesiser against espeak-ng on the same Portuguese paragraph: synthesis time, time from
// Speak to the first audio handed to the device, and resident memory with the units loaded.
//   bench_tradutor_speed
#include <espeak-ng/speak_lib.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "bench/paragraph.h"
#include "console/config.h"
#include "bench/bench_home.h"
#include "console/console.h"
#include "console/speech.h"
#include "console/wavplayer.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "speech/tradutor/letter_to_sound.h"
#include "speech/tradutor/tradutor.h"

namespace {

using tirel::ClockRealMicros;


// Sample bytes summed by Count over every round; main divides by the rounds and by 11025 to get
// seconds of audio per round.
size_t g_bytes = 0;
// Zero until FirstWriteOutput::Write stamps the first buffer; main clears it just before Speak so
// that g_first minus start is the latency.
int64_t g_first = 0;
// Only the samples are counted: each image's header is subtracted.
void Count(const uint8_t*, size_t size) { g_bytes += size - tirel::kWavHeaderSize; }
void Idle() {}

// Records when the first buffer reaches the device.
class FirstWriteOutput : public tirel::platform::AudioOutput {
 public:
  int Open(const tirel::platform::AudioFormat&) override { return 0; }
  void Close() override {}
  void Write(const uint8_t*, size_t) override {
    // Only the first write stamps the time, so later buffers leave the figure alone.
    if (!g_first) g_first = ClockRealMicros();
    ++done_;
  }
  // Every written buffer is reported finished at once, so the player never waits on playback.
  int TakeFinished() override { return std::exchange(done_, 0); }
  void Reset() override {}

 private:
  int done_ = 0;
};

long ResidentKb() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  // On Linux ru_maxrss is the peak resident size in kilobytes, so both readings are peaks rather
  // than current sizes.
  return ru.ru_maxrss;
}

double EspeakMicros(double& audioSeconds) {
  // Static so that the capture-less callback below can reach it; it is cleared on each call.
  static size_t samples = 0;
  samples = 0;
  // The returned sample rate turns the sample count into seconds of audio.
  int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 500, nullptr, 0);
  espeak_SetVoiceByName("pt-br");
  espeak_SetSynthCallback([](short*, int n, espeak_EVENT*) {
    samples += static_cast<size_t>(n);
    return 0;
  });
  int64_t start = ClockRealMicros();
  unsigned id = 0;
  // The size includes the terminating null.
  espeak_Synth(kParagraph, std::string(kParagraph).size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, &id, nullptr);
  espeak_Synchronize();
  int64_t took = ClockRealMicros() - start;
  espeak_Terminate();
  // For example, 220500 samples at a rate of 22050 give 10 s of audio.
  audioSeconds = static_cast<double>(samples) / rate;
  return static_cast<double>(took);
}

}  // namespace

int main() {
  BenchHome home;
  const std::string data = tirel::FromSystemText(tirel::platform::DataDirectory());
  const std::string text = tirel::Utf8ToCp1252(kParagraph);

  long before = ResidentKb();
  // Count and Idle stand in for the device, so synthesis is timed without any playback.
  if (tirel::TradutorStart(data + "\\som\\letras", data + "\\som\\difones", {Count, Idle}) != 0) {
    std::fprintf(stderr, "bench_tradutor_speed: the unit set is not installed in %s\n", data.c_str());
    return 1;
  }
  // Synthesis alone: words to phonetic strings to audio, handed to a callback that only counts.
  int64_t start = ClockRealMicros();
  const int rounds = 20;
  // Letter-to-sound runs inside the loop, so the time covers words to audio; twenty rounds average
  // out the noise.
  for (int i = 0; i < rounds; ++i) tirel::SynthesisePhonetic(tirel::WordToPhonetic(text), false);
  double ours = static_cast<double>(ClockRealMicros() - start) / rounds;
  double oursAudio = static_cast<double>(g_bytes) / rounds / 11025.0;
  // Read while the units are still loaded, before TradutorClose.
  long resident = ResidentKb();
  tirel::TradutorClose();

  double espeakAudio = 0;
  double espeak = EspeakMicros(espeakAudio);
  std::printf("paragraph of %zu characters\n", text.size());
  std::printf("synthesiser: %.2f ms for %.1f s of audio: %.0f x real time (target 100 x)\n", ours / 1000, oursAudio,
              oursAudio * 1e6 / ours);
  std::printf("espeak-ng:   %.2f ms for %.1f s of audio: %.0f x real time; synthesiser/espeak-ng time ratio %.3f\n",
              espeak / 1000, espeakAudio, espeakAudio * 1e6 / espeak, ours / espeak);

  // Speak to the first buffer at the device, through the whole speech front.
  tirel::ConsoleEnsureWindow();
  tirel::SpeechInit(0, "");
  // Each buffer reaches FirstWriteOutput, which stamps the first one instead of playing it.
  tirel::WavUseOutput(std::make_unique<FirstWriteOutput>());
  g_first = 0;
  start = ClockRealMicros();
  tirel::Speak(text);
  std::printf("Speak to first audio at the device: %.3f ms (target 10 ms)\n",
              static_cast<double>(g_first - start) / 1000);
  std::printf("resident memory with the units loaded: %.1f MB (before loading %.1f MB; target 40 MB)\n",
              static_cast<double>(resident) / 1024, static_cast<double>(before) / 1024);
  return 0;
}
