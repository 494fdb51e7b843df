/*
 * Sends fd 2 to an append-only log under the user state directory while fd 2 is a terminal. A
 * duplicate of the original is kept so that ErrorLogRestore can put it back with only dup2 and
 * close. The log descriptor is opened once and stays open, so redirecting again after a restore
 * adds no second header.
 */
#include "platform/error_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>

#include "platform/paths.h"

namespace tirel::platform {
namespace {

constexpr off_t kMaxLogBytes = 1 << 20;  // a log that outgrew this starts afresh

// Plain descriptors only: restoring runs in signal handlers.
struct ErrorLogState {
  int log = -1;       // kept open for the process once made
  int original = -1;  // fd 2 as it was, while redirected
};
ErrorLogState g;

void WriteText(int fd, const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    // A failed or empty write drops the rest of the text.
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

std::string Header() {
  char when[32] = "";
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
  std::string program = ExecutablePath();
  // With no '/', npos + 1 wraps to 0 and the whole path is kept.
  program = program.substr(program.find_last_of('/') + 1);
  return std::string("--- ") + when + " " + program + " " + std::to_string(getpid()) + "\n";
}

bool OpenLog() {
  if (g.log >= 0) return true;
  if (!MakeDirectories(UserStateDirectory(), 0700)) return false;
  const std::string path = ErrorLogPath();
  struct stat st{};
  // The size is checked only at opening: a log over 1 << 20 = 1,048,576 bytes is truncated.
  const bool tooBig = stat(path.c_str(), &st) == 0 && st.st_size > kMaxLogBytes;
  g.log = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (tooBig ? O_TRUNC : 0), 0600);
  if (g.log < 0) return false;
  WriteText(g.log, Header());
  return true;
}

}  // namespace

std::string ErrorLogPath() { return UserStateDirectory() + "/erros.log"; }

bool ErrorLogRedirect() {
  if (g.original >= 0) return true;
  if (!isatty(STDERR_FILENO) || !OpenLog()) return false;
  // The copy takes the lowest free descriptor from 3 up and is closed on exec, so started programs
  // do not inherit it.
  int original = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (original < 0) return false;
  if (dup2(g.log, STDERR_FILENO) < 0) {
    close(original);
    return false;
  }
  g.original = original;
  return true;
}

void ErrorLogRestore() {
  if (g.original < 0) return;
  dup2(g.original, STDERR_FILENO);
  close(g.original);
  g.original = -1;
}

}  // namespace tirel::platform
