// A private HOME and configuration for an in-process benchmark, removed when it ends, with the
// headless front end and no keys of its own.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <string>

class BenchHome {
 public:
  BenchHome() {
    char tmpl[] = "/tmp/bench-XXXXXX";
    dir_ = mkdtemp(tmpl);
    setenv("HOME", dir_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
    setenv("TIREL_FRONTEND", "headless", 1);
    setenv("TIREL_KEYS", "", 1);
  }
  ~BenchHome() { std::filesystem::remove_all(dir_); }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};
