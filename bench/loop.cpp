// Kodal's run loop: a million turns of a loop beside the same loop in bash, Python 3 and Lua 5.4;
// the cost of a turn with 4000 comment lines inside the loop's jumps; the peak resident memory.
//   bench_loop KODAL [RUNS]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench_home.h"

namespace {

using Clock = std::chrono::steady_clock;

// Wall time, and the processor time of the child, less disturbed by other work on the machine.
struct Sample {
  double ms;
  double cpuMs;
  long maxRssKb;
};

double Ms(const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; }

Sample Run(const std::vector<std::string>& argv) {
  auto start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage ru{};
  wait4(pid, &status, 0, &ru);
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench_loop: %s failed (status %d)\n", argv[0].c_str(), status);
    std::exit(1);
  }
  return {ms, Ms(ru.ru_utime) + Ms(ru.ru_stime), ru.ru_maxrss};
}

// The fastest of several runs: the least disturbed by the other work of the machine.
Sample Best(const std::vector<std::string>& argv, int runs) {
  Sample best{1e300, 1e300, 0};
  for (int i = 0; i < runs; ++i) {
    Sample s = Run(argv);
    best.ms = std::min(best.ms, s.ms);
    best.cpuMs = std::min(best.cpuMs, s.cpuMs);
    best.maxRssKb = std::max(best.maxRssKb, s.maxRssKb);
  }
  return best;
}

std::string Padding(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) text += "* linha de coment\xE1rio " + std::to_string(i) + "\n";
  return text;
}

// Both jumps of a turn cross `padding` comment lines each: the false block and the SENÃO.
std::string PaddedLoop(int turns, int padding) {
  return "seja i 0\nenquanto i < " + std::to_string(turns) + "\nsoma i 1\nse i < 0\n" + Padding(padding / 2) +
         "fim se\nse i > 0\nseja x 1\nsen\xE3o\n" + Padding(padding / 2) + "fim se\nfim enquanto\ntermina mudo\n";
}

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_loop KODAL [RUNS]\n");
    return 2;
  }
  std::string kodal = argv[1];
  int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  BenchHome home;
  setenv("TIREL_AUDIO", "null", 1);
  const std::string dir = home.dir();
  const int turns = 1000000;
  const std::string n = std::to_string(turns);

  Write(dir + "/empty.kod", "termina mudo\n");
  Write(dir + "/loop.kod", "seja i 0\nenquanto i < " + n +
                               "\nsoma i 1\nse i > 0\nseja x 1\nfim se\nfim enquanto\ntermina mudo\n");
  // A turn's cost is the difference between two runs of different lengths, so that loading
  // and indexing the longer script do not count.
  const int shortTurns = 100000, longTurns = 400000;
  for (int padding : {0, 4000})
    for (int t : {shortTurns, longTurns})
      Write(dir + "/pad" + std::to_string(padding) + "-" + std::to_string(t) + ".kod", PaddedLoop(t, padding));
  Run({kodal, dir + "/empty.kod"});  // creates the configuration file, as a first start does

  Sample start = Best({kodal, dir + "/empty.kod"}, runs);
  Sample kodalLoop = Best({kodal, dir + "/loop.kod"}, runs);
  Sample bash = Best({"bash", "-c",
                      "i=0; while [ $i -lt " + n + " ]; do i=$((i+1)); if [ $i -gt 0 ]; then x=1; fi; done"},
                     1);
  Sample python = Best({"python3", "-c",
                        "i = 0\nwhile i < " + n + ":\n    i += 1\n    if i > 0:\n        x = 1\n"},
                       runs);
  Sample lua = Best({"lua5.4", "-e", "local i = 0 while i < " + n + " do i = i + 1 if i > 0 then x = 1 end end"},
                    runs);

  std::printf("%d turns of enquanto / soma / se with a block, start-up included (best of %d;\n", turns, runs);
  std::printf("ratios on processor time, wall time in brackets):\n");
  std::printf("  kodal   %8.1f ms [%8.1f]  start-up alone %.1f ms; target 200 ms, ratio %.2f\n", kodalLoop.cpuMs,
              kodalLoop.ms, start.cpuMs, kodalLoop.cpuMs / 200.0);
  auto beside = [&](const char* name, const Sample& other, const char* note) {
    std::printf("  %-7s %8.1f ms [%8.1f]  %s / kodal %6.2f%s\n", name, other.cpuMs, other.ms, name,
                other.cpuMs / kodalLoop.cpuMs, note);
  };
  beside("bash", bash, "  (target 20 or more)");
  beside("python3", python, "");
  beside("lua5.4", lua, "");

  long peak = kodalLoop.maxRssKb;
  auto turnNs = [&](int padding) {
    std::string name = dir + "/pad" + std::to_string(padding) + "-";
    Sample few = Best({kodal, name + std::to_string(shortTurns) + ".kod"}, runs);
    Sample many = Best({kodal, name + std::to_string(longTurns) + ".kod"}, runs);
    peak = std::max({peak, few.maxRssKb, many.maxRssKb});
    return (many.cpuMs - few.cpuMs) * 1e6 / (longTurns - shortTurns);
  };
  double plainNs = turnNs(0), paddedNs = turnNs(4000);
  std::printf("a turn with a false block and a senao (%d turns less %d):\n", longTurns, shortTurns);
  std::printf("  plain   %8.0f ns\n  4000 comment lines across its jumps %8.0f ns  ratio %.3f (target 1.10 or less)\n",
              plainNs, paddedNs, paddedNs / plainNs);
  std::printf("peak resident memory of a running script: %.2f MB (target under 15 MB)\n",
              static_cast<double>(peak) / 1024.0);
  return 0;
}
