// How the default voice sounds, in figures: agreement with the pronunciation set
// (tests/fixtures/pronuncia.txt), and on the benchmark paragraph the clicks, the clipped samples and the
// loudness of synthesised speech beside the recordings (letters, digits, punctuation names) the speech
// loop plays between words. Coverage of the word list is tradutor_coverage's.
//
//   tradutor_quality [--set FILE] [--show]      --show lists the words of the set said otherwise
//
// A click is a step between two samples of more than 0.2 of full scale where the 2 ms on either side
// move, on average, less than a sixth of it from sample to sample: a jump out of an otherwise smooth
// signal. Loudness is the RMS level
// (dBFS) of the 10 ms frames louder than -45 dBFS, that is while speaking.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/paragraph.h"
#include "platform/paths.h"
#include "speech/tradutor/tradutor.h"
#include "tests/unit/pronunciation_set.h"

namespace {

std::vector<double> g_audio;  // every sample played, -1 to 1
long g_clipped = 0;

void TakeImage(const uint8_t* image, size_t size) {
  for (size_t k = 44; k < size; ++k) {
    if (image[k] == 0 || image[k] == 255) ++g_clipped;
    g_audio.push_back((image[k] - 128.0) / 128.0);
  }
}
void NoWait() {}

constexpr size_t kRate = 11025, kFrame = kRate / 100, kSide = kRate / 500;

long Clicks(const std::vector<double>& x) {
  long clicks = 0;
  for (size_t n = kSide + 1; n + kSide < x.size(); ++n) {
    const double jump = std::fabs(x[n] - x[n - 1]);
    if (jump <= 0.4) continue;  // 0.2 of the full scale from -1 to 1
    double around = 0;
    for (size_t k = n - kSide; k < n - 1; ++k) around += std::fabs(x[k + 1] - x[k]);
    for (size_t k = n; k < n + kSide; ++k) around += std::fabs(x[k + 1] - x[k]);
    if (around / (2 * kSide - 1) < jump / 6) {
      ++clicks;
      n += kSide;
    }
  }
  return clicks;
}

struct Level {
  double dbfs, seconds;
};

Level SpeechLevel(const std::vector<double>& x) {
  double energy = 0;
  size_t frames = 0;
  for (size_t at = 0; at + kFrame <= x.size(); at += kFrame) {
    double e = 0;
    for (size_t k = at; k < at + kFrame; ++k) e += x[k] * x[k];
    e /= kFrame;
    if (10 * std::log10(e + 1e-12) < -45) continue;
    energy += e;
    ++frames;
  }
  if (frames == 0) return {-120, 0};
  return {10 * std::log10(energy / static_cast<double>(frames)), static_cast<double>(frames) / 100};
}

Level Speak(const std::string& phonetic, bool noPauses) {
  g_audio.clear();
  tirel::SynthesisePhonetic(phonetic, noPauses);
  return SpeechLevel(g_audio);
}

}  // namespace

int main(int argc, char** argv) {
  std::string setPath = TIREL_PRONUNCIATION_SET;
  bool show = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--set") && i + 1 < argc) setPath = argv[++i];
    else if (!std::strcmp(argv[i], "--show")) show = true;
    else return std::fprintf(stderr, "usage: tradutor_quality [--set FILE] [--show]\n"), 2;
  }
  const std::string share = tirel::platform::ExecutableDirectory() + "/../share/tirel/som";
  if (const int rc = tirel::TradutorStart(share + "/letras", share + "/difones", {TakeImage, NoWait}); rc != 0) {
    std::fprintf(stderr, "tradutor_quality: the Tradutor does not start from %s (code %d)\n", share.c_str(), rc);
    return 1;
  }
  const std::vector<tirel::PronunciationEntry> set = tirel::ReadPronunciationSet(setPath);
  if (set.empty()) return std::fprintf(stderr, "tradutor_quality: no words in %s\n", setPath.c_str()), 1;
  size_t agree = 0;
  for (const auto& e : set) {
    const std::string said = tirel::SaidSegments(e.word);
    if (said == e.expected) ++agree;
    else if (show) std::printf("  %-14s %-24s want %s\n", e.word.c_str(), said.c_str(), e.expected.c_str());
  }
  std::printf("pronunciation set: %zu of %zu words agree (%.1f %%)\n", agree, set.size(),
              100.0 * static_cast<double>(agree) / static_cast<double>(set.size()));

  g_clipped = 0;
  const Level speech = Speak(tirel::WordToPhonetic(tirel::Utf8ToCp1252(kParagraph)), false);
  const long clicks = Clicks(g_audio), clipped = g_clipped;
  std::string letters;
  for (const char* c = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789,.;:?!"; *c; ++c) letters += std::string("[ /_") + *c + "]";
  const Level recorded = Speak(letters, true);
  std::printf("paragraph: %.1f s of speech, %ld clicks (%.2f a second), %ld clipped samples\n", speech.seconds,
              clicks, speech.seconds > 0 ? static_cast<double>(clicks) / speech.seconds : 0.0, clipped);
  std::printf("loudness while speaking: synthesised %.1f dBFS, recordings %.1f dBFS, spread %.1f dB\n",
              speech.dbfs, recorded.dbfs, std::fabs(speech.dbfs - recorded.dbfs));
  tirel::TradutorClose();
  return 0;
}
