// The Belta engine beside espeak-ng driving the same MBROLA voice: a 600-character Portuguese
// paragraph made into audio, Belta (text pipeline, then its mbrola child, already running) and
// espeak-ng as the program writing a WAV file, taken in turns; BeltaSpeak to the first audio
// handed on; the text pipeline's share.
//   bench_belta [RUNS]
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/paragraph.h"
#include "bench/median.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "speech/belta/belta.h"
#include "speech/belta/pipeline.h"

extern char** environ;

namespace {

namespace belta = tirel::belta;
using Clock = std::chrono::steady_clock;


size_t g_bytes = 0;
Clock::time_point g_first{};

const belta::BeltaOutput kOutput{
    [](const uint8_t*, size_t size) {
      if (g_first == Clock::time_point{}) g_first = Clock::now();
      g_bytes += size - 44;
    },
    [] { return false; },
    [] {},
    [](int ms) { poll(nullptr, 0, ms); },
    [] { return belta::SpeedOptions{}; },
    [](belta::SpeedOptions) {},
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

bool Run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // Its mbrola's warnings about missing diphones are of no interest here.
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, args[0], &quiet, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (failed) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}


}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 15;
  char tmpl[] = "/tmp/bench-belta-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string text = tirel::Utf8ToCp1252(kParagraph);
  const belta::BeltaFiles f =
      belta::BeltaDataFiles({}, tirel::FromSystemText(tirel::platform::DataDirectory()) + "/belta");
  if (!belta::BeltaStart(belta::BeltaDatabasePath("br4", ""), f.rules, f.exceptions, f.diphones, f.prosody,
                         f.abbreviations, kOutput)) {
    std::fprintf(stderr, "bench_belta: %s\n", belta::BeltaLastError().c_str());
    return 1;
  }
  const std::string wav = dir + "/espeak.wav";
  std::vector<double> belta, espeak, first, textSide, phrase;
  size_t phoLines = 0;
  size_t audio = 0;
  for (int i = 0; i < runs; ++i) {
    g_bytes = 0;
    g_first = {};
    const auto start = Clock::now();
    if (!belta::BeltaSpeak(text)) {
      std::fprintf(stderr, "bench_belta: BeltaSpeak failed\n");
      return 1;
    }
    belta.push_back(Ms(Clock::now() - start));
    first.push_back(Ms(g_first - start));
    audio = g_bytes;

    // A menu item's length: its one chunk is handed on when mbrola has said all of it.
    g_first = {};
    const auto p0 = Clock::now();
    belta::BeltaSpeak(tirel::Utf8ToCp1252("Abrir o arquivo."));
    phrase.push_back(Ms(g_first - p0));

    const auto t0 = Clock::now();
    phoLines = belta::PipelineTextToPho(text, 1.0, 1.0).size();
    textSide.push_back(Ms(Clock::now() - t0));

    const auto e0 = Clock::now();
    if (!Run({"espeak-ng", "-v", "mb-br4", "-w", wav, kParagraph})) {
      std::fprintf(stderr, "bench_belta: espeak-ng failed\n");
      return 1;
    }
    espeak.push_back(Ms(Clock::now() - e0));
  }
  belta::BeltaClose();
  // Its length from the header espeak-ng wrote: data bytes over bytes per second.
  std::ifstream in(wav, std::ios::binary);
  unsigned char h[44] = {};
  in.read(reinterpret_cast<char*>(h), sizeof h);
  const double byteRate = h[28] | h[29] << 8 | h[30] << 16 | h[31] << 24;
  const double espeakSeconds =
      byteRate > 0 ? static_cast<double>(std::filesystem::file_size(wav) - 44) / byteRate : 0;
  std::filesystem::remove_all(dir);

  const double b = Median(belta), e = Median(espeak), firstAudio = Median(first);
  std::printf("a 600-character paragraph, text to audio, medians of %d runs\n", runs);
  const double bSeconds = static_cast<double>(audio) / 32000.0;
  std::printf("  Belta, warm mbrola child     %8.2f ms  (%.1f s of audio, %.3f ms a second)\n", b, bSeconds,
              bSeconds > 0 ? b / bSeconds : 0.0);
  std::printf("  espeak-ng -v mb-br4 -w FILE  %8.2f ms  (%.1f s of audio, %.3f ms a second)\n", e, espeakSeconds,
              espeakSeconds > 0 ? e / espeakSeconds : 0.0);
  std::printf("  ratio Belta / espeak-ng      %8.2f\n", e > 0 ? b / e : 0.0);
  std::printf("  BeltaSpeak to first audio    %8.3f ms  (target < 5 ms)\n", firstAudio);
  std::printf("  the same for a short phrase  %8.3f ms\n", Median(phrase));
  std::printf("  of Belta's: text to %zu pho lines  %.3f ms\n", phoLines, Median(textSide));
  return 0;
}
