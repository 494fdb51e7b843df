// Speaking a long punctuated text, beside the espeak-ng program speaking the same text with its
// punctuation named: the time must grow with the text's length, not with its square.
//   bench_speech_length [RUNS]
// Texts of 1, 2 and 4 MB, a comma at the end of every 256 bytes of blanks: the work is the
// punctuation, which each engine names aloud. Every audio buffer goes to a sink that only counts.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_home.h"
#include "bench/median.h"
#include "console/console.h"
#include "console/speech.h"
#include "console/wavplayer.h"
#include "platform/audio.h"
#include "platform/clock.h"

namespace {

using tirel::ClockRealMicros;

size_t g_buffers = 0;

class CountingOutput : public tirel::platform::AudioOutput {
 public:
  int Open(const tirel::platform::AudioFormat&) override { return 0; }
  void Close() override {}
  void Write(const uint8_t*, size_t) override {
    ++g_buffers;
    ++done_;
  }
  int TakeFinished() override { return std::exchange(done_, 0); }
  void Reset() override {}

 private:
  int done_ = 0;
};

std::string PunctuatedText(size_t megabytes) {
  std::string block(255, ' ');
  block += ',';
  std::string text;
  text.reserve(megabytes << 20);
  while (text.size() < (megabytes << 20)) text += block;
  return text;
}

// One Speak takes a few milliseconds, too short to compare lengths by: the figure is the mean
// of several, each a whole Speak of the text.
constexpr int kOursRepeats = 20;

double OursSeconds(const std::string& text) {
  const int64_t start = ClockRealMicros();
  for (int i = 0; i < kOursRepeats; ++i) {
    g_buffers = 0;
    tirel::Speak(text);
  }
  return static_cast<double>(ClockRealMicros() - start) / 1e6 / kOursRepeats;
}

// The espeak-ng program on the same text in a file, its audio thrown away.
double EspeakSeconds(const std::string& text, const std::string& folder) {
  const std::string file = folder + "/texto.txt";
  if (FILE* f = std::fopen(file.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  const std::string command = "espeak-ng -v pt-br --punct -f " + file + " --stdout >/dev/null";
  const int64_t start = ClockRealMicros();
  const int status = std::system(command.c_str());
  const int64_t took = ClockRealMicros() - start;
  return status == 0 ? static_cast<double>(took) / 1e6 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  BenchHome home;
  tirel::ConsoleEnsureWindow();
  tirel::SpeechInit(0, "");
  tirel::WavUseOutput(std::make_unique<CountingOutput>());
  double oursFirst = 0;
  for (size_t megabytes : {1, 2, 4}) {
    const std::string text = PunctuatedText(megabytes);
    std::vector<double> ours, espeak;
    for (int i = 0; i < runs; ++i) {
      ours.push_back(OursSeconds(text));
      espeak.push_back(EspeakSeconds(text, home.dir()));
    }
    const double o = Median(ours), e = Median(espeak);
    if (oursFirst == 0) oursFirst = o;
    std::printf("%zu MB, %zu commas: synthesiser %.3f s (%zu buffers), espeak-ng %.3f s; ratio %.3f; "
                "synthesiser %.2f x its 1 MB time (linear: %zu)\n",
                megabytes, text.size() / 256, o, g_buffers, e, e > 0 ? o / e : 0, o / oursFirst, megabytes);
  }
  return 0;
}
