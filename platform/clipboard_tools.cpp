#include "platform/clipboard_tools.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace tirel::platform {
namespace {

// A clipboard owner that never answers must not freeze the talking program.
constexpr int kTimeoutMs = 3000;

bool OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string all = path;
  size_t start = 0;
  while (start <= all.size()) {
    size_t colon = all.find(':', start);
    if (colon == std::string::npos) colon = all.size();
    std::string dir = all.substr(start, colon - start);
    if (dir.empty()) dir = ".";
    std::string file = dir + "/" + name;
    struct stat st;
    if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0)
      return true;
    start = colon + 1;
  }
  return false;
}

bool Set(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

std::vector<std::string> Command(bool put) {
  if (Set("WAYLAND_DISPLAY") && OnPath("wl-copy") && OnPath("wl-paste"))
    return put ? std::vector<std::string>{"wl-copy", "--type", "text/plain;charset=utf-8"}
               : std::vector<std::string>{"wl-paste", "--no-newline", "--type", "text/plain;charset=utf-8"};
  if (Set("DISPLAY") && OnPath("xclip"))
    return put ? std::vector<std::string>{"xclip", "-selection", "clipboard", "-in"}
               : std::vector<std::string>{"xclip", "-selection", "clipboard", "-out"};
  return {};
}

long long NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

// Runs argv with input on its standard input, collecting at most limit bytes of its output.
bool Run(const std::vector<std::string>& argv, const std::string& input, std::string* output,
         size_t limit) {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return false;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return false;
  }
  pid_t pid = fork();
  if (pid < 0) {
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
    return false;
  }
  if (pid == 0) {
    dup2(in[0], 0);
    int devnull = open("/dev/null", O_WRONLY);
    // A copying tool leaves a server behind; it must not hold a pipe this process waits on.
    dup2(output ? out[1] : devnull, 1);
    if (devnull >= 0) dup2(devnull, 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  int writeFd = in[1];
  int readFd = out[0];
  if (!output) {
    close(readFd);
    readFd = -1;
  }
  fcntl(writeFd, F_SETFL, O_NONBLOCK);
  fcntl(readFd, F_SETFL, O_NONBLOCK);
  // The tool's end of the pipe may close early; that must not kill this process.
  struct sigaction ignore = {}, old = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old);
  size_t written = 0;
  if (input.empty()) {
    close(writeFd);
    writeFd = -1;
  }
  bool timedOut = false, truncated = false;
  long long deadline = NowMs() + kTimeoutMs;
  char buf[65536];
  while (writeFd >= 0 || readFd >= 0) {
    long long left = deadline - NowMs();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    pollfd fds[2];
    int n = 0;
    if (writeFd >= 0) fds[n++] = {writeFd, POLLOUT, 0};
    if (readFd >= 0) fds[n++] = {readFd, POLLIN, 0};
    int r = poll(fds, n, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) continue;
    for (int i = 0; i < n; ++i) {
      if (!fds[i].revents) continue;
      if (fds[i].fd == writeFd) {
        ssize_t w = write(writeFd, input.data() + written, input.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        if ((w < 0 && errno != EAGAIN) || written == input.size()) {
          close(writeFd);
          writeFd = -1;
        }
      } else {
        ssize_t got = read(readFd, buf, sizeof buf);
        if (got > 0) {
          if (output && output->size() < limit)
            output->append(buf, std::min<size_t>(static_cast<size_t>(got), limit - output->size()));
          if (output && output->size() >= limit) {
            truncated = true;
            close(readFd);
            readFd = -1;
          }
        } else if (got == 0 || errno != EAGAIN) {
          close(readFd);
          readFd = -1;
        }
      }
    }
  }
  if (writeFd >= 0) close(writeFd);
  if (readFd >= 0) close(readFd);
  // wl-copy and xclip stay behind to serve the selection, so their exit is waited for only briefly.
  int status = 0;
  bool exited = false;
  while (NowMs() < deadline) {
    pid_t w = waitpid(pid, &status, WNOHANG);
    if (w == pid) {
      exited = true;
      break;
    }
    if (w < 0 && errno != EINTR) break;
    usleep(2000);
  }
  if (!exited) {
    if (output) kill(pid, SIGKILL);
    // A copying tool that forked a server has already exited; one still here is reaped later.
    if (output) waitpid(pid, &status, 0);
  }
  sigaction(SIGPIPE, &old, nullptr);
  if (timedOut) return false;
  // A tool cut off at the limit dies of the closed pipe; what arrived is still good.
  if (truncated) return true;
  if (!exited) return !output;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool ClipboardToolsAvailable() { return !Command(true).empty(); }

bool ClipboardToolsPut(const std::string& utf8) {
  auto argv = Command(true);
  if (argv.empty()) return false;
  return Run(argv, utf8, nullptr, 0);
}

bool ClipboardToolsGet(std::string& bytes, size_t limit) {
  auto argv = Command(false);
  if (argv.empty()) return false;
  std::string out;
  if (!Run(argv, std::string(), &out, limit)) return false;
  bytes = std::move(out);
  return true;
}

}  // namespace tirel::platform
