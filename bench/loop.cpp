// Kodal's run loop: a million turns of a loop, plain and with a block SE, beside the same loops
// in Debian's Python 3 and Lua 5.4 (and bash, once); the cost of a turn with 4000 comment lines
// across its jumps; the peak resident memory.
//   bench_loop KODAL [RUNS]
// Every figure is the median of RUNS runs, the runs of kodal and of its anchors alternating, so
// that the other work of the machine weighs on both sides alike. Whole processes: start-up
// counts on both sides. Ratios are on processor time (user + system), wall time beside it.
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
#include "median.h"
#include "summary.h"

namespace {

using Clock = std::chrono::steady_clock;

// The anchors are the system's own programs, never whatever comes first in PATH.
constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kLua = "/usr/bin/lua5.4";
constexpr const char* kBash = "/bin/bash";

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
    execv(args[0], args.data());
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

// One program's runs in a round of alternating runs.
struct Side {
  std::vector<std::string> argv;
  std::vector<Sample> samples;

  double CpuMs() const { return Pick(&Sample::cpuMs); }
  double WallMs() const { return Pick(&Sample::ms); }
  long PeakKb() const {
    long peak = 0;
    for (const auto& s : samples) peak = std::max(peak, s.maxRssKb);
    return peak;
  }

 private:
  double Pick(double Sample::*field) const {
    std::vector<double> v;
    for (const auto& s : samples) v.push_back(s.*field);
    return Median(v);
  }
};

// runs rounds, each running every side once, in turn.
void Alternate(std::vector<Side*> sides, int runs) {
  for (int i = 0; i < runs; ++i)
    for (Side* side : sides) side->samples.push_back(Run(side->argv));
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

void Row(const char* measure, const Side& kodal, const char* anchorName, const Side& anchor, const char* goal) {
  std::printf("%-40s %8.1f [%7.1f] %-8s %8.1f [%7.1f] %6.2f  %s\n", measure, kodal.CpuMs(), kodal.WallMs(),
              anchorName, anchor.CpuMs(), anchor.WallMs(), kodal.CpuMs() / anchor.CpuMs(), goal);
}

void SummaryOf(const std::string& measure, const Side& kodal, const char* anchorName, const Side& anchor) {
  SummaryRow(measure + " (CPU)", Figure(kodal.CpuMs(), "ms"),
             std::string(anchorName) + " " + Figure(anchor.CpuMs(), "ms"), kodal.CpuMs() / anchor.CpuMs());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_loop KODAL [RUNS]\n");
    return 2;
  }
  std::string kodal = argv[1];
  int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
  BenchHome home;
  setenv("TIREL_AUDIO", "null", 1);
  const std::string dir = home.dir();
  const std::string n = "1000000";

  Write(dir + "/empty.kod", "termina mudo\n");
  Write(dir + "/plain.kod", "seja i 0\nenquanto i < " + n + "\nsoma i 1\nfim enquanto\ntermina mudo\n");
  Write(dir + "/se.kod", "seja i 0\nenquanto i < " + n +
                             "\nsoma i 1\nse i > 0\nseja x 1\nfim se\nfim enquanto\ntermina mudo\n");
  // A turn's cost is the difference between two runs of different lengths, so that loading
  // and indexing the longer script do not count.
  const int shortTurns = 100000, longTurns = 400000;
  for (int padding : {0, 4000})
    for (int t : {shortTurns, longTurns})
      Write(dir + "/pad" + std::to_string(padding) + "-" + std::to_string(t) + ".kod", PaddedLoop(t, padding));
  Run({kodal, dir + "/empty.kod"});  // creates the configuration file, as a first start does

  Side start{{kodal, dir + "/empty.kod"}, {}};
  Side kodalPlain{{kodal, dir + "/plain.kod"}, {}}, kodalSe{{kodal, dir + "/se.kod"}, {}};
  Side pythonPlain{{kPython, "-c", "i = 0\nwhile i < " + n + ":\n    i += 1\n"}, {}};
  Side pythonSe{{kPython, "-c", "i = 0\nwhile i < " + n + ":\n    i += 1\n    if i > 0:\n        x = 1\n"}, {}};
  Side luaPlain{{kLua, "-e", "local i = 0 while i < " + n + " do i = i + 1 end"}, {}};
  Side luaSe{{kLua, "-e", "local i = 0 while i < " + n + " do i = i + 1 if i > 0 then x = 1 end end"}, {}};
  Alternate({&start, &kodalPlain, &pythonPlain, &luaPlain, &kodalSe, &pythonSe, &luaSe}, runs);
  Side bash{{kBash, "-c", "i=0; while [ $i -lt " + n + " ]; do i=$((i+1)); if [ $i -gt 0 ]; then x=1; fi; done"}, {}};
  Alternate({&bash}, 1);

  std::printf("1,000,000 turns, start-up included; median of %d alternating runs;\n", runs);
  std::printf("processor time in ms, wall time in brackets; ratio kodal / anchor on processor time\n");
  std::printf("%-40s %18s %-8s %18s %6s  %s\n", "measure", "kodal", "anchor", "", "ratio", "goal");
  Row("loop enquanto / soma", kodalPlain, "python3", pythonPlain, "under 1");
  Row("", kodalPlain, "lua5.4", luaPlain, "3 or less");
  Row("loop enquanto / soma / se block", kodalSe, "python3", pythonSe, "under 1");
  Row("", kodalSe, "lua5.4", luaSe, "3 or less");
  Row("", kodalSe, "bash", bash, "(bash: one run) 0.05 or less");
  std::printf("%-40s %8.1f [%7.1f]\n", "start-up alone (termina mudo)", start.CpuMs(), start.WallMs());
  SummaryOf("1,000,000-turn loop", kodalPlain, "python3", pythonPlain);
  SummaryOf("1,000,000-turn loop", kodalPlain, "lua5.4", luaPlain);
  SummaryOf("1,000,000-turn loop with se", kodalSe, "python3", pythonSe);
  SummaryOf("1,000,000-turn loop with se", kodalSe, "lua5.4", luaSe);

  // Flat with script size: a turn across 4000 comment lines costs what a plain one does.
  auto side = [&](int padding, int turns) {
    return Side{{kodal, dir + "/pad" + std::to_string(padding) + "-" + std::to_string(turns) + ".kod"}, {}};
  };
  Side plainFew = side(0, shortTurns), plainMany = side(0, longTurns);
  Side paddedFew = side(4000, shortTurns), paddedMany = side(4000, longTurns);
  Alternate({&plainFew, &paddedFew, &plainMany, &paddedMany}, runs);
  auto turnNs = [&](const Side& few, const Side& many) {
    return (many.CpuMs() - few.CpuMs()) * 1e6 / (longTurns - shortTurns);
  };
  double plainNs = turnNs(plainFew, plainMany), paddedNs = turnNs(paddedFew, paddedMany);
  std::printf("a turn with a false block and a senao (%d turns less %d):\n", longTurns, shortTurns);
  std::printf("  plain %6.0f ns; across 4000 comment lines %6.0f ns; ratio %.3f (goal 1.10 or less)\n", plainNs,
              paddedNs, paddedNs / plainNs);
  long peak = std::max({kodalPlain.PeakKb(), kodalSe.PeakKb(), plainMany.PeakKb(), paddedMany.PeakKb()});
  std::printf("peak resident memory of a running script: %.2f MB (goal under 15 MB)\n",
              static_cast<double>(peak) / 1024.0);
  return 0;
}
