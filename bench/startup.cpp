// Start-up of kodal: time from exec to the first script line executed, and peak resident
// memory, on a three-line script in the headless front end.
//   bench_startup KODAL [RUNS]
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

namespace {

using Clock = std::chrono::steady_clock;

// Microseconds from exec until the trace shows the first line's output, and the child's
// peak resident size in KiB.
struct Sample {
  double firstLineUs;
  long maxRssKb;
};

bool FirstWriteSeen(const std::string& trace) {
  std::ifstream in(trace);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("write\t", 0) == 0) return true;
  return false;
}

Sample RunOnce(const std::string& kodal, const std::string& dir) {
  std::string trace = dir + "/trace";
  std::remove(trace.c_str());
  auto start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    setenv("TIREL_FRONTEND", "headless", 1);
    setenv("TIREL_TRACE", trace.c_str(), 1);
    setenv("HOME", dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    execl(kodal.c_str(), kodal.c_str(), (dir + "/three.kod").c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // The first line writes "Debug ligado"; poll the trace for it while the child runs.
  double firstUs = -1;
  int status = 0;
  rusage ru{};
  while (true) {
    if (firstUs < 0 && FirstWriteSeen(trace))
      firstUs = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    pid_t done = wait4(pid, &status, WNOHANG, &ru);
    if (done == pid) break;
  }
  if (firstUs < 0) firstUs = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench_startup: kodal failed (status %d)\n", status);
    std::exit(1);
  }
  return {firstUs, ru.ru_maxrss};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_startup KODAL [RUNS]\n");
    return 2;
  }
  std::string kodal = argv[1];
  int runs = argc > 2 ? std::atoi(argv[2]) : 30;
  char tmpl[] = "/tmp/bench-startup-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::ofstream(dir + "/three.kod") << "DEBUG\nDEBUG N\n* fim\n";
  RunOnce(kodal, dir);  // creates the configuration file, as a first start does
  std::vector<double> times;
  long peak = 0;
  for (int i = 0; i < runs; ++i) {
    Sample s = RunOnce(kodal, dir);
    times.push_back(s.firstLineUs);
    peak = std::max(peak, s.maxRssKb);
  }
  std::sort(times.begin(), times.end());
  double median = times[times.size() / 2] / 1000.0;
  double mb = static_cast<double>(peak) / 1024.0;
  std::printf("startup to first line: median %.2f ms over %d runs (target 20 ms, ratio %.2f)\n", median, runs,
              median / 20.0);
  std::printf("peak resident memory:  %.2f MB (target 10 MB, ratio %.2f)\n", mb, mb / 10.0);
  std::string cleanup = "rm -rf '" + dir + "'";
  return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
