#include "platform/process.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

extern char** environ;

namespace tirel::platform {

namespace {

// Started programs are not waited for; the ones that have ended are collected at the next
// start, without touching SIGCHLD, which other waits of the process rely on.
std::vector<pid_t> g_started;

void CollectEnded() {
  std::erase_if(g_started, [](pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) != 0;
  });
}

}  // namespace

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool SpawnDetached(const std::vector<std::string>& argv) {
  CollectEnded();
  if (argv.empty() || argv[0].empty()) return false;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
  g_started.push_back(pid);
  return true;
}

}  // namespace tirel::platform
