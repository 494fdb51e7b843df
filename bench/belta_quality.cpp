// The Belta engine's joins over the MBROLA voice br4: the phoneme pairs in its pho lines that the
// voice has no diphone for (MBROLA says silence there), for a 600-character paragraph and for every
// word of the Brazilian word list, beside the pairs espeak-ng leaves when it drives br4 for the same
// paragraph ("espeak-ng -v mb-br4 -q --pho"). The two run in turn, RUNS times each. Belta must
// leave none: the exit status is 1 when it does.
//
//   bench_belta_quality [--words FILE] [--runs N]
//
// FILE: UTF-8, one word a line (default /usr/share/dict/brazilian, Debian package wbrazilian).
// The engine's data is the build's share/tirel/belta.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/paragraph.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "speech/belta/pipeline.h"

extern char** environ;

namespace {


// Diphone names as "first-second", read from the voice's .dfn file in main; CountPairs looks pairs
// up here, so it must be filled before any counting.
std::set<std::string> g_inventory;

// Tallies of pairs seen and pairs the voice lacks, with byPair counting each missing pair so Worst
// can rank them; a Count passed again keeps adding, as the word-list loop does.
struct Count {
  long pairs = 0, missing = 0;
  std::map<std::string, long> byPair;
};

// Pairs of neighbouring phonemes in pho lines (the first after a silence), and those the voice lacks.
void CountPairs(const std::vector<std::string>& lines, Count& count) {
  // The first phoneme of each call is paired with "_", so every word of the list starts after a
  // silence.
  std::string previous = "_";
  for (const std::string& line : lines) {
    // These lines add no pair and leave previous as it was.
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    // The phoneme is the text up to the first space or tab, or the whole line when there is none:
    // "a 80 0 120" gives "a".
    const std::string name = line.substr(0, line.find_first_of(" \t"));
    if (name.empty()) continue;
    // With previous "_" and name "a" this forms "_-a"; the next phoneme "b" then forms "a-b".
    const std::string pair = previous + "-" + name;
    ++count.pairs;
    if (!g_inventory.count(pair)) {
      ++count.missing;
      ++count.byPair[pair];
    }
    previous = name;
  }
}

// espeak-ng's --pho output split into lines, read through a pipe with stdin and stderr on
// /dev/null; nullopt when the pipe or spawn fails or the child exits with a nonzero or abnormal
// status.
std::optional<std::vector<std::string>> EspeakPho(const std::string& utf8) {
  int out[2];
  if (pipe(out) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // After the dup2 the child keeps only its stdout as a write end, so EOF reaches the parent when
  // the child exits.
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  std::vector<std::string> argv = {"espeak-ng", "-v", "mb-br4", "-q", "--pho", utf8};
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "espeak-ng", &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must be closed first, or read would never return 0 and the loop below
  // would wait forever.
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    return std::nullopt;
  }
  std::string text;
  char buffer[65536];
  // All output is drained before waitpid, so a child with more output than the pipe holds is never
  // left blocked on write.
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

double Millis(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The upper middle for even sizes: four values give the third smallest; an empty vector gives 0.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Counts are negated so an ascending sort puts the most frequent pair first, ties by name: {a-b 3,
// c-d 5} gives "c-d 5, a-b 3".
std::string Worst(const Count& c, size_t top) {
  std::vector<std::pair<long, std::string>> pairs;
  for (const auto& [pair, n] : c.byPair) pairs.push_back({-n, pair});
  std::sort(pairs.begin(), pairs.end());
  std::string out;
  for (size_t i = 0; i < pairs.size() && i < top; ++i)
    out += (out.empty() ? "" : ", ") + pairs[i].second + " " + std::to_string(-pairs[i].first);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::string words = "/usr/share/dict/brazilian";
  int runs = 5;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // A flag with no value after it falls through to the usage message and status 2.
    if (a == "--words" && i + 1 < argc) {
      words = argv[++i];
    } else if (a == "--runs" && i + 1 < argc) {
      // A run count of 0, a negative one or a non-number becomes 1.
      runs = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: bench_belta_quality [--words FILE] [--runs N]\n");
      return 2;
    }
  }
  const std::string dir = tirel::platform::DataDirectory() + "/belta/";
  const tirel::belta::DataPaths paths{dir + "portug.nrl", dir + "portug.exc", dir + "portug.dfn", dir + "portug.pro",
                                      dir + "portug.abr"};
  std::string error;
  if (!tirel::belta::PipelineLoad(paths, error)) {
    std::fprintf(stderr, "bench_belta_quality: %s (%s)\n", tirel::Cp1252ToUtf8(error).c_str(), dir.c_str());
    return 2;
  }
  std::ifstream dfn(paths.diphones);
  for (std::string line; std::getline(dfn, line);)
    if (!line.empty() && line[0] != ';') g_inventory.insert(line.substr(0, line.find(' ')) + "-" + line.substr(line.find(' ') + 1));

  const std::string paragraph = tirel::Utf8ToCp1252(kParagraph);
  std::vector<double> beltaTimes, espeakTimes;
  Count belta, espeak;
  // One failed espeak-ng run is enough to leave espeak-ng's counts unprinted.
  bool espeakRan = true;
  for (int r = 0; r < runs; ++r) {
    Count b;
    auto start = std::chrono::steady_clock::now();
    const auto pho = tirel::belta::PipelineTextToPho(paragraph, 1.0, 0.8);
    beltaTimes.push_back(Millis(std::chrono::steady_clock::now() - start));
    CountPairs(pho, b);
    // Each run replaces the counts, so those printed are the last run's, while the times are
    // medians over all runs.
    belta = b;

    Count e;
    start = std::chrono::steady_clock::now();
    const auto espeakPho = EspeakPho(kParagraph);
    // The time is kept even for a run where espeak-ng failed.
    espeakTimes.push_back(Millis(std::chrono::steady_clock::now() - start));
    if (!espeakPho) {
      espeakRan = false;
      continue;
    }
    CountPairs(*espeakPho, e);
    espeak = e;
  }
  std::printf("paragraph, %zu characters, %d runs each in turn:\n", paragraph.size(), runs);
  std::printf("  Belta:                 %ld missing of %ld pairs  (%.2f ms for the pho lines)\n", belta.missing,
              belta.pairs, Median(beltaTimes));
  if (espeakRan) {
    std::printf("  espeak-ng driving br4: %ld missing of %ld pairs  (%.1f ms, a process)\n", espeak.missing,
                espeak.pairs, Median(espeakTimes));
    if (espeak.missing > 0) std::printf("    espeak-ng's missing pairs: %s\n", Worst(espeak, 12).c_str());
  } else {
    std::printf("  espeak-ng driving br4: not run (Debian packages espeak-ng and mbrola-br4)\n");
  }

  std::ifstream list(words);
  if (!list) {
    std::fprintf(stderr, "bench_belta_quality: cannot read %s (the Debian package wbrazilian installs it)\n",
                 words.c_str());
    return 2;
  }
  Count all;
  long count = 0, wordsWithGaps = 0;
  const auto start = std::chrono::steady_clock::now();
  for (std::string word; std::getline(list, word);) {
    if (word.empty()) continue;
    ++count;
    // A word has gaps when its pho lines raised the running total of missing pairs.
    const long before = all.missing;
    CountPairs(tirel::belta::PipelineTextToPho(tirel::Utf8ToCp1252(word), 1.0, 0.8), all);
    if (all.missing > before) ++wordsWithGaps;
  }
  // The time covers the conversion to Windows-1252, the pipeline and the counting for every word.
  const double seconds = Millis(std::chrono::steady_clock::now() - start) / 1000;
  std::printf("word list, %ld words (%s):\n", count, words.c_str());
  std::printf("  Belta:                 %ld missing of %ld pairs, in %ld words  (%.1f s, %.1f µs a word)\n",
              all.missing, all.pairs, wordsWithGaps, seconds, count ? seconds * 1e6 / static_cast<double>(count) : 0);
  if (all.missing > 0) std::printf("    missing pairs: %s\n", Worst(all, 12).c_str());
  // Only Belta's gaps set the status: espeak-ng's missing pairs are reported but never fail the
  // benchmark.
  return belta.missing == 0 && all.missing == 0 ? 0 : 1;
}
