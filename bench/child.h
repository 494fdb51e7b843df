// A whole process run to its end, for benchmarks that set a program beside its anchor: wall
// time from spawn to exit, its processor time and peak memory. Standard output goes to
// /dev/null; a failed run ends the benchmark.
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/clock.h"

extern char** environ;

struct ChildSample {
  double wallMs = 0, cpuMs = 0, peakMb = 0;
};

inline ChildSample RunChild(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const int64_t start = tirel::ClockRealMicros();
  pid_t pid = -1;
  int status = -1;
  rusage usage{};
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) wait4(pid, &status, 0, &usage);
  const int64_t end = tirel::ClockRealMicros();
  posix_spawn_file_actions_destroy(&actions);
  if (status != 0) {
    std::fprintf(stderr, "%s failed (status %d)\n", args[0].c_str(), status);
    std::exit(1);
  }
  auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  return {static_cast<double>(end - start) / 1e3, ms(usage.ru_utime) + ms(usage.ru_stime),
          static_cast<double>(usage.ru_maxrss) / 1024.0};
}

// Medians of runs made in turn with another program's.
struct ChildMedians {
  std::vector<double> wall, cpu, peak;
  void Add(const ChildSample& s) {
    wall.push_back(s.wallMs);
    cpu.push_back(s.cpuMs);
    peak.push_back(s.peakMb);
  }
};

// The project and its anchor in turn, runs times each.
inline void Alternate(const std::vector<std::string>& project, const std::vector<std::string>& anchor, int runs,
                      ChildMedians& us, ChildMedians& them) {
  for (int i = 0; i < runs; ++i) {
    us.Add(RunChild(project));
    them.Add(RunChild(anchor));
  }
}
