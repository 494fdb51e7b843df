// A private HOME and configuration for tests that touch Tirel.ini or the console.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/paths.h"

namespace tirel::test {

// Gives each test a fresh directory under /tmp as HOME and XDG_CONFIG_HOME, forces the headless
// frontend and clears the key variables. The destructor removes the directory; the environment
// variables stay as set.
class TempHome {
 public:
  TempHome() {
    char tmpl[] = "/tmp/tirel-test-XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array.
    dir_ = mkdtemp(tmpl);
    setenv("HOME", dir_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
    setenv("TIREL_FRONTEND", "headless", 1);
    unsetenv("TIREL_KEYS");
    unsetenv("TIREL_KEYS_FILE");
    // System configuration is redirected to dir_/etc, which is where LegacyIni points.
    platform::SetSystemConfigDirectoryForTesting(dir_ + "/etc");
  }
  ~TempHome() { std::filesystem::remove_all(dir_); }
  const std::string& dir() const { return dir_; }
  std::string UserIni() const { return dir_ + "/config/tirel/Tirel.ini"; }
  std::string LegacyIni() const { return dir_ + "/etc/Tirel.ini"; }

  static void WriteFile(const std::string& path, const std::string& contents) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // Parent directories are created first. Binary mode keeps line endings byte for byte.
    std::ofstream(path, std::ios::binary) << contents;
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

 private:
  std::string dir_;
};

// The details of every trace line of one kind, each followed by a line end.
inline std::string TraceLines(const std::string& path, const std::string& kind) {
  std::string all = TempHome::ReadFile(path), out;
  for (size_t pos = 0; pos < all.size();) {
    size_t nl = all.find('\n', pos);
    std::string line = all.substr(pos, nl - pos);
    pos = nl + 1;
    // rfind with position 0 is a prefix test, so only lines that begin with kind and a tab are
    // kept. For example, kind "key" and the line "key\tF5" give "F5\n".
    if (line.rfind(kind + "\t", 0) == 0) out += line.substr(kind.size() + 1) + "\n";
  }
  return out;
}

}  // namespace tirel::test
