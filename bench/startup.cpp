// Start-up of kodal as a whole process, beside Debian's python3 doing the same (write one line
// and end), in turn: wall time from spawn to exit, processor time and peak resident memory.
//   bench_startup KODAL [RUNS]
#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_home.h"
#include "bench/child.h"
#include "bench/median.h"
#include "bench/summary.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_startup KODAL [RUNS]\n");
    return 2;
  }
  const std::string kodal = argv[1];
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 30;
  BenchHome home;
  setenv("TIREL_AUDIO", "null", 1);
  const std::string script = home.dir() + "/ola.kod";
  std::ofstream(script) << "escreve \"ola\"\ntermina mudo\n";
  RunChild({kodal, script});  // creates the configuration file, as a first start does
  ChildMedians us, python;
  Alternate({kodal, script}, {"/usr/bin/python3", "-c", "print(\"ola\")"}, runs, us, python);
  const double wall = Median(us.wall), anchor = Median(python.wall);
  std::printf("start-up to exit, writing one line: kodal %.2f ms (%.2f ms CPU, %.2f MB peak), /usr/bin/python3 "
              "%.2f ms (%.2f ms CPU, %.2f MB peak); medians of %d in turn\n",
              wall, Median(us.cpu), Median(us.peak), anchor, Median(python.cpu), Median(python.peak), runs);
  SummaryRow("start-up to exit, one line written", Figure(wall, "ms"), "python3 " + Figure(anchor, "ms"),
             wall / anchor);
  SummaryRow("peak memory of that start-up", Figure(Median(us.peak), "MB"),
             "python3 " + Figure(Median(python.peak), "MB"), Median(us.peak) / Median(python.peak));
  return 0;
}
