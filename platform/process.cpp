#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <thread>

#include "platform/pipe_signal.h"

extern char** environ;

namespace tirel::platform {

namespace {

// Started programs are not waited for; the ones that have ended are collected by the pump and
// at the next start, without touching SIGCHLD, which other waits of the process rely on.
std::vector<pid_t> g_started;

struct PipedChild {
  pid_t pid = 0;
  int input = -1, output = -1, errors = -1;  // our ends
};
std::optional<PipedChild> g_piped;
// Children the piped one has replaced while they still ran: their pipes stay open for them.
std::vector<PipedChild> g_replaced;

constexpr size_t kReadLimit = 65535;
constexpr int kSendPatienceMs = 5000;

bool Ended(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) != 0;
}

void CollectEnded() {
  if (g_started.empty() && g_replaced.empty()) return;
  std::erase_if(g_started, Ended);
  std::erase_if(g_replaced, [](const PipedChild& c) {
    if (!Ended(c.pid)) return false;
    for (int fd : {c.input, c.output, c.errors}) close(fd);
    return true;
  });
}

}  // namespace

void CollectEndedPrograms() { CollectEnded(); }

void WaitForStartedPrograms(int maxMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
  for (CollectEnded(); !g_started.empty() && std::chrono::steady_clock::now() < deadline; CollectEnded())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

namespace {

// Where a child's standard stream goes: -1 ours, kNull /dev/null, otherwise that descriptor.
constexpr int kInherit = -1;
constexpr int kNull = -2;

struct SpawnSetup {
  posix_spawn_file_actions_t actions{};
  posix_spawnattr_t attributes{};
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// The child starts with the signals we may ignore or block at its default, whatever we did.
std::optional<pid_t> SpawnTiedToUs(const std::vector<std::string>& argv, std::array<int, 3> streams);
void CloseAll(std::initializer_list<int> fds);

std::optional<pid_t> Spawn(const std::vector<std::string>& argv, std::array<int, 3> streams, bool ownGroup) {
  if (argv.empty() || argv[0].empty()) return std::nullopt;
  if (ownGroup) return SpawnTiedToUs(argv, streams);
  SpawnSetup s;
  for (int target = 0; target < 3; ++target) {
    if (streams[static_cast<size_t>(target)] == kNull)
      posix_spawn_file_actions_addopen(&s.actions, target, "/dev/null", target == 0 ? O_RDONLY : O_WRONLY, 0);
    else if (streams[static_cast<size_t>(target)] >= 0)
      posix_spawn_file_actions_adddup2(&s.actions, streams[static_cast<size_t>(target)], target);
  }
  sigset_t defaults, none;
  sigemptyset(&defaults);
  for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU}) sigaddset(&defaults, sig);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&s.attributes, &defaults);
  posix_spawnattr_setsigmask(&s.attributes, &none);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  // A group of its own: the keys that interrupt the program in front never reach it.
  if (ownGroup) flags = static_cast<short>(flags | POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setflags(&s.attributes, flags);

  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], &s.actions, &s.attributes, args.data(), environ) != 0) return std::nullopt;
  return pid;
}

// A program in a group of its own gets no hang-up from the terminal and no signal sent to our
// group: without a death signal it would outlive us when we are killed (a download going on,
// nobody waiting). posix_spawn cannot ask for one, so fork, ask, exec. Between fork and exec
// only async-signal-safe calls; an exec that fails sends its errno back on a close-on-exec pipe.
std::optional<pid_t> SpawnTiedToUs(const std::vector<std::string>& argv, std::array<int, 3> streams) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    CloseAll({report[0], report[1]});
    return std::nullopt;
  }
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);  // we ended before the request took hold
    setpgid(0, 0);
    for (int target = 0; target < 3; ++target) {
      int from = streams[static_cast<size_t>(target)];
      if (from == kNull) from = open("/dev/null", (target == 0 ? O_RDONLY : O_WRONLY) | O_CLOEXEC);  // dup2 keeps only the copy
      if (from >= 0 && from != target) dup2(from, target);
    }
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU, SIGTERM, SIGHUP}) sigaction(sig, &standard, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execvp(args[0], args.data());
    const int error = errno;
    (void)!write(report[1], &error, sizeof error);
    _exit(127);
  }
  close(report[1]);
  int error = 0;
  ssize_t n;
  while ((n = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  if (n > 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    return std::nullopt;
  }
  return pid;
}

void CloseAll(std::initializer_list<int> fds) {
  for (int fd : fds)
    if (fd >= 0) close(fd);
}

std::string ReadAvailable(int fd) {
  std::string text(kReadLimit, '\0');
  ssize_t n = read(fd, text.data(), text.size());
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  text.resize(std::min(text.size(), text.find('\0')));
  return text;
}

}  // namespace

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string FindInPath(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return {};
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  for (;;) {
    const size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    if (IsExecutableFile(candidate)) return candidate;
    if (colon == std::string_view::npos) return {};
    dirs.remove_prefix(colon + 1);
  }
}

bool SpawnDetached(const std::vector<std::string>& argv) {
  CollectEnded();
  std::optional<pid_t> pid = Spawn(argv, {kInherit, kInherit, kInherit}, false);
  if (pid) g_started.push_back(*pid);
  return pid.has_value();
}

bool SpawnBackground(const std::vector<std::string>& argv, ChildStreams streams) {
  CollectEnded();
  const bool hidden = streams == ChildStreams::Hidden;
  std::optional<pid_t> pid = Spawn(argv, {kNull, hidden ? kNull : kInherit, hidden ? kNull : kInherit}, hidden);
  if (pid) g_started.push_back(*pid);
  return pid.has_value();
}

bool RunInForeground(const std::vector<std::string>& argv) {
  CollectEnded();
  // As system() does: the keys that interrupt are meant for the child in front.
  struct sigaction ignore {}, oldInterrupt {}, oldQuit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &oldInterrupt);
  sigaction(SIGQUIT, &ignore, &oldQuit);
  std::optional<pid_t> pid = Spawn(argv, {kInherit, kInherit, kInherit}, false);
  if (pid) {
    int status = 0;
    while (waitpid(*pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  sigaction(SIGINT, &oldInterrupt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  return pid.has_value();
}

bool StartPiped(const std::vector<std::string>& argv) {
  CollectEnded();
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    CloseAll({in[0], in[1], out[0], out[1], err[0], err[1]});
    return false;
  }
  std::optional<pid_t> pid = Spawn(argv, {in[0], out[1], err[1]}, true);
  CloseAll({in[0], out[1], err[1]});
  if (!pid) {
    CloseAll({in[1], out[0], err[0]});
    return false;
  }
  // Reads never wait; a write that cannot go on waits in SendToPiped, with a limit.
  for (int fd : {in[1], out[0], err[0]}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  if (g_piped) g_replaced.push_back(*g_piped);
  g_piped = PipedChild{*pid, in[1], out[0], err[0]};
  return true;
}

bool SendToPiped(const std::string& bytes) {
  if (!g_piped) return false;
  // A child that has gone must not end us with SIGPIPE.
  HeldPipeSignal held;
  size_t done = 0;
  int idleMs = 0;
  bool broken = false;
  while (done < bytes.size() && !broken && idleMs < kSendPatienceMs) {
    ssize_t n = write(g_piped->input, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      idleMs = 0;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{g_piped->input, POLLOUT, 0};
      if (poll(&p, 1, 100) == 0) idleMs += 100;
    } else if (!(n < 0 && errno == EINTR)) {
      broken = true;
    }
  }
  return done == bytes.size();
}

PipedOutput ReadPiped() {
  if (!g_piped) return {};
  return {ReadAvailable(g_piped->output), ReadAvailable(g_piped->errors)};
}

std::optional<HelperChild> StartHelper(const std::vector<std::string>& argv, int outputPipeBytes) {
  int in[2] = {-1, -1}, out[2] = {-1, -1};
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
    CloseAll({in[0], in[1], out[0], out[1]});
    return std::nullopt;
  }
  if (outputPipeBytes > 0) fcntl(out[0], F_SETPIPE_SZ, outputPipeBytes);
  std::optional<pid_t> pid = Spawn(argv, {in[0], out[1], kNull}, true);
  CloseAll({in[0], out[1]});
  if (!pid) {
    CloseAll({in[1], out[0]});
    return std::nullopt;
  }
  for (int fd : {in[1], out[0]}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  return HelperChild{*pid, in[1], out[0]};
}

void EndHelper(HelperChild& child) {
  CloseAll({child.input, child.output});
  if (child.pid > 0) {
    kill(child.pid, SIGKILL);
    int status = 0;
    while (waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  child = HelperChild{};
}

bool HelperEnded(HelperChild& child) {
  if (child.pid <= 0) return true;
  int status = 0;
  const pid_t r = waitpid(child.pid, &status, WNOHANG);
  if (r == child.pid || (r < 0 && errno == ECHILD)) child.pid = 0;
  return child.pid == 0;
}

Waiting HelperWaitsForInput(const HelperChild& child) {
  if (child.pid <= 0) return Waiting::No;
  std::ifstream in("/proc/" + std::to_string(child.pid) + "/syscall");
  std::string number, fd;
  if (!(in >> number)) return Waiting::Unknown;
  if (number == "running") return Waiting::No;
  in >> fd;
  return number == std::to_string(SYS_read) && fd == "0x0" ? Waiting::Yes : Waiting::No;
}

long WriteSomeToPipe(int fd, const char* data, size_t size) {
  // A reader that has gone must not end us with SIGPIPE: the signal is held and taken back.
  sigset_t pipeSignal, previous;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  ssize_t n;
  while ((n = write(fd, data, size)) < 0 && errno == EINTR) {
  }
  const int error = errno;
  if (n < 0 && error == EPIPE) {
    timespec none{};
    sigtimedwait(&pipeSignal, nullptr, &none);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (n >= 0) return n;
  return error == EAGAIN || error == EWOULDBLOCK ? 0 : -1;
}

long ReadSomeFromPipe(int fd, char* data, size_t size) {
  ssize_t n;
  while ((n = read(fd, data, size)) < 0 && errno == EINTR) {
  }
  if (n >= 0) return n;
  return errno == EAGAIN || errno == EWOULDBLOCK ? -1 : 0;
}

size_t PipeBytesQueued(int fd) {
  int n = 0;
  return ioctl(fd, FIONREAD, &n) == 0 && n > 0 ? static_cast<size_t>(n) : 0;
}

}  // namespace tirel::platform
