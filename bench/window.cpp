// The window front end beside the terminal front end. The console opens one front end per
// process, so each runs in a child of its own; the two take turns, round after round.
// - A key to its character presented. The key enters at the front end's input while a reader
//   waits with its caret on the screen (the window: an SDL text-input event pushed into SDL's
//   queue; the terminal: its byte written into the master of the pseudo-terminal that is the
//   child's standard input and output). ConsoleReadKey reads it, ConsoleWrite writes it, and the
//   time runs until the next pump (ConsoleKeyWaiting) has presented it: the window hands its
//   changed rectangles to the X server, which syncs; the terminal writes its escape sequences.
//   The keys fill the top rows, wrapping at each row's end, and never scroll: the scroll is the
//   next measure.
// - A full-grid redraw: 25 rows of varied text and colours, then a line end on the last row,
//   after which the console draws every row again, until the pump has presented it. The colours
//   make all 2000 cells change, so the terminal, which sends only changed cells, sends them all.
// - kodal waiting for a key (`le a`) for 10 s once it has started: its CPU time from
//   /proc/PID/stat (utime + stime, ps's TIME; whole 10 ms ticks, so the scheduler's count in
//   nanoseconds is given beside it) and its resident memory.
// Each timed step is checked afterwards, outside the time: the terminal's output reached the
// master (the key's character, every cell of the scroll); the window's pixels were on the X
// server when the pump returned. Without DISPLAY the benchmark starts an Xvfb of its own, with
// no window manager.
//   bench_window KODAL [ROUNDS] [IDLE_ROUNDS]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_home.h"
#include "bench/median.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "platform/frontend.h"
#include "platform/sdl_library.h"  // Xlib too, its macros that clash with ours undefined

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kKeysPerRound = 300;  // under four rows: no scroll
constexpr int kScrollsPerRound = 20;
constexpr int kIdleSeconds = 10;
constexpr int kCells = tirel::kConsoleColumns * tirel::kConsoleRows;
// Each draws in the top half of its cell, above the caret's underline.
constexpr std::string_view kTypedKeys = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
// Letters and plain punctuation only: nothing reaches a cell's top-left pixel.
constexpr std::string_view kText =
    "O rato roeu a roupa do rei de Roma, e a rainha com raiva resolveu remendar. Tres pratos de trigo. ";

enum class Front { Window, Terminal };

const char* NameOf(Front f) { return f == Front::Window ? "window" : "terminal"; }

double MsSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// A child that goes when the benchmark goes, however it ends.
pid_t Fork() {
  std::fflush(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(1);
  }
  return pid;
}

bool OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
  return false;
}

// ---- pseudo-terminal

struct Pty {
  int master = -1, slave = -1;
};

// 80 x 25, the master non-blocking; master -1 when none could be had.
Pty OpenPty() {
  Pty p;
  p.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (p.master < 0) return p;
  const char* name = grantpt(p.master) == 0 && unlockpt(p.master) == 0 ? ptsname(p.master) : nullptr;
  if (name) p.slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (p.slave < 0) {
    close(p.master);
    return {};
  }
  winsize size{};
  size.ws_row = tirel::kConsoleRows;
  size.ws_col = tirel::kConsoleColumns;
  ioctl(p.slave, TIOCSWINSZ, &size);
  fcntl(p.master, F_SETFL, fcntl(p.master, F_GETFL) | O_NONBLOCK);
  return p;
}

// In the child: the slave as controlling terminal, standard input and standard output.
void TakeTerminal(const Pty& p) {
  setsid();
  ioctl(p.slave, TIOCSCTTY, 0);
  dup2(p.slave, STDIN_FILENO);
  dup2(p.slave, STDOUT_FILENO);
  close(p.slave);
}

// Appends what the master has within waitMs; false when nothing came.
bool ReadSome(int master, int waitMs, std::string& out) {
  char buffer[16384];
  pollfd p{master, POLLIN, 0};
  if (poll(&p, 1, waitMs) <= 0) return false;
  const ssize_t n = read(master, buffer, sizeof buffer);
  if (n > 0) out.append(buffer, static_cast<size_t>(n));
  return n > 0;
}

// Appends what the master has until nothing comes for quietMs.
void Drain(int master, int quietMs, std::string& out) {
  while (ReadSome(master, quietMs, out)) {
  }
}

// The characters a terminal prints from its input: control sequences and control bytes left out.
std::string Printed(std::string_view s) {
  std::string text;
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == 0x1b && i + 1 < s.size() && s[i + 1] == '[') {
      for (i += 2; i < s.size() && (s[i] < 0x40 || s[i] > 0x7e); ++i) {
      }
    } else if (c == 0x1b && i + 1 < s.size() && s[i + 1] == ']') {
      while (i < s.size() && s[i] != '\a') ++i;
    } else if (c == 0x1b) {
      ++i;
    } else if (c >= 32) {
      text += s[i];
    }
  }
  return text;
}

// What the terminal printed once `count` characters have reached the master (or a second passed).
std::string ReadPrinted(int master, size_t count) {
  std::string out;
  const auto end = Clock::now() + 1s;
  while (Printed(out).size() < count && Clock::now() < end) ReadSome(master, 10, out);
  return Printed(out);
}

// ---- X server

struct XServer {
  std::string display;  // empty: none
  pid_t own = -1;       // our Xvfb
};

XServer OpenXServer() {
  XServer x;
  if (const char* d = std::getenv("DISPLAY"); d && *d) {
    x.display = d;
    return x;
  }
  if (!OnPath("Xvfb")) return x;
  int fds[2];
  if (pipe(fds) != 0) return x;
  const pid_t pid = Fork();
  if (pid == 0) {
    close(fds[0]);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    const std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  char c;
  for (pollfd p{fds[0], POLLIN, 0}; poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n';) number += c;
  close(fds[0]);
  if (pid > 0 && !number.empty()) {
    x.display = ":" + number;
    x.own = pid;
  } else if (pid > 0) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  return x;
}

void CloseXServer(XServer& x) {
  if (x.own <= 0) return;
  kill(x.own, SIGTERM);
  waitpid(x.own, nullptr, 0);
  x.own = -1;
}

bool g_xError = false;
int NoteXError(Display*, XErrorEvent*) {
  g_xError = true;
  return 0;
}

// The window's pixels as the X server holds them, read on a connection of our own.
class ServerPixels {
 public:
  ~ServerPixels() {
    if (display_) XCloseDisplay(display_);
  }
  bool Open(const std::string& display, unsigned long window) {
    display_ = XOpenDisplay(display.c_str());
    window_ = window;
    XWindowAttributes a{};
    if (!display_ || !XGetWindowAttributes(display_, window_, &a)) return false;
    cellWidth = a.width / tirel::kConsoleColumns;
    cellHeight = a.height / tirel::kConsoleRows;
    return cellWidth > 0 && cellHeight > 0;
  }
  // 0xRRGGBB, row by row; empty when the server would not give them.
  std::vector<uint32_t> Read(int x, int y, int w, int h) {
    g_xError = false;
    auto* previous = XSetErrorHandler(NoteXError);
    XImage* image = XGetImage(display_, window_, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes,
                              ZPixmap);
    XSetErrorHandler(previous);
    std::vector<uint32_t> rgb;
    if (!image || g_xError) return rgb;
    const auto channel = [](unsigned long pixel, unsigned long mask) {
      const int shift = __builtin_ctzl(mask);
      return static_cast<uint32_t>(((pixel & mask) >> shift) * 255 / (mask >> shift));
    };
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) {
        const unsigned long p = image->f.get_pixel(image, i, j);
        rgb.push_back(channel(p, image->red_mask) << 16 | channel(p, image->green_mask) << 8 |
                      channel(p, image->blue_mask));
      }
    image->f.destroy_image(image);
    return rgb;
  }
  int cellWidth = 0, cellHeight = 0;

 private:
  Display* display_ = nullptr;
  unsigned long window_ = 0;
};

uint32_t PaletteRgb(int n) {
  const auto& c = tirel::platform::kPalette[n & 0x0F];
  return static_cast<uint32_t>(c.r << 16 | c.g << 8 | c.b);
}

// ---- the console child

// Stands for the user: presses the next key while the reader waits.
struct User {
  Front front = Front::Window;
  int master = -1;
  bool armed = false;
  char key = 0;
  Clock::time_point pressed;
  bool refused = false;
} g_user;

// Idle hook of ConsoleReadKey: nothing queued, the caret drawn.
void PressKey() {
  if (!g_user.armed) return;
  g_user.armed = false;
  // The caret on the screen and the terminal's output read, as after a reader's longer wait.
  tirel::ConsoleKeyWaiting();
  if (g_user.master >= 0) {
    std::string ignored;
    Drain(g_user.master, 0, ignored);
  }
  g_user.pressed = Clock::now();
  if (g_user.front == Front::Window) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.text[0] = g_user.key;
    g_user.refused = tirel::platform::Sdl()->PushEvent(&e) != 1;
  } else {
    g_user.refused = write(g_user.master, &g_user.key, 1) != 1;
  }
}

// Every cell differs from the one below it in its colours, and the blank row the scroll brings
// (background 0) from every filled cell: a scroll changes all of them.
void FillGrid(int phase) {
  for (int r = 0; r < tirel::kConsoleRows; ++r) {
    tirel::ConsoleGoTo(1, r + 1);
    for (int c = 0; c < tirel::kConsoleColumns; c += 5) {
      tirel::ConsoleSetBackground(1 + (r * 3 + c / 10 + phase) % 7);
      tirel::ConsoleSetTextColour(8 + (r + c / 5 + phase) % 8);
      std::string run;
      for (int i = c; i < c + 5; ++i) run += kText[static_cast<size_t>(r * 7 + i + phase) % kText.size()];
      tirel::ConsoleWrite(run.data(), run.size());
    }
  }
  tirel::ConsoleSetBackground(0);
  tirel::ConsoleSetTextColour(7);
}

// Writes "key MS", "scroll MS" and "problem TEXT" lines to `report`.
[[noreturn]] void ConsoleChild(Front front, const std::string& display, int report) {
  const auto problem = [report](const std::string& what) { dprintf(report, "problem %s\n", what.c_str()); };
  g_user.front = front;
  if (front == Front::Window) {
    setenv("TIREL_FRONTEND", "window", 1);
    setenv("DISPLAY", display.c_str(), 1);
    // A window that cannot open falls back to the terminal on standard input: not ours.
    dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
  } else {
    setenv("TIREL_FRONTEND", "terminal", 1);
    unsetenv("DISPLAY");
    const Pty pty = OpenPty();
    if (pty.master < 0) {
      problem("no pseudo-terminal");
      _exit(1);
    }
    TakeTerminal(pty);
    g_user.master = pty.master;
  }
  tirel::ConsoleEnsureWindow();
  if (std::string_view(tirel::ConsoleFrontend().Name()) != NameOf(front)) {
    problem(std::string("the ") + tirel::ConsoleFrontend().Name() + " front end opened instead");
    tirel::ConsoleTerminate(1);
  }
  ServerPixels pixels;
  if (front == Front::Window && !pixels.Open(display, tirel::ConsoleWindowHandle())) {
    problem("the window's pixels cannot be read");
    tirel::ConsoleTerminate(1);
  }
  tirel::ConsoleAddIdleHook(PressKey);
  tirel::ConsoleWait(200);  // the window's first events (exposure) before any timing

  tirel::ConsoleClear();
  tirel::ConsoleKeyWaiting();
  if (g_user.master >= 0) {
    std::string ignored;
    Drain(g_user.master, 20, ignored);
  }
  int unseen = 0;
  for (int i = 0; i < kKeysPerRound; ++i) {
    g_user.key = kTypedKeys[static_cast<size_t>(i * 7) % kTypedKeys.size()];
    g_user.armed = true;
    const uint8_t b = tirel::ConsoleReadKey();
    tirel::ConsoleWrite(reinterpret_cast<const char*>(&b), 1);
    tirel::ConsoleKeyWaiting();
    const double ms = MsSince(g_user.pressed);
    if (g_user.refused || b != static_cast<uint8_t>(g_user.key)) {
      problem("a key went in wrong");
      tirel::ConsoleTerminate(1);
    }
    const int column = tirel::ConsoleColumn() - 2, row = tirel::ConsoleRow() - 1;
    bool seen = false;
    if (front == Front::Terminal) {
      seen = ReadPrinted(g_user.master, 1) == std::string(1, g_user.key);
    } else {
      const uint32_t background = PaletteRgb(tirel::ConsoleDrawnColours(column + 1, row + 1) >> 4);
      for (uint32_t p : pixels.Read(column * pixels.cellWidth, row * pixels.cellHeight, pixels.cellWidth,
                                    pixels.cellHeight / 2))
        seen = seen || p != background;
    }
    unseen += !seen;
    dprintf(report, "key %.6f\n", ms);
  }
  if (unseen) problem(std::to_string(unseen) + " keys were not on the screen when the pump returned");

  unseen = 0;
  for (int s = 0; s < kScrollsPerRound; ++s) {
    FillGrid(s);
    tirel::ConsoleKeyWaiting();
    if (g_user.master >= 0) {
      std::string ignored;
      Drain(g_user.master, 20, ignored);
    }
    const auto start = Clock::now();
    tirel::ConsoleWrite("\r\n", 2);
    tirel::ConsoleKeyWaiting();
    const double ms = MsSince(start);
    bool seen = true;
    if (front == Front::Terminal) {
      seen = ReadPrinted(g_user.master, kCells).size() == kCells;
    } else {
      const std::vector<uint32_t> top = pixels.Read(0, 0, tirel::kConsoleColumns * pixels.cellWidth, 1);
      seen = !top.empty();
      for (int c = 0; seen && c < tirel::kConsoleColumns; ++c)
        seen = top[static_cast<size_t>(c * pixels.cellWidth)] == PaletteRgb(tirel::ConsoleDrawnColours(c + 1, 1) >> 4);
    }
    unseen += !seen;
    dprintf(report, "scroll %.6f\n", ms);
  }
  if (unseen) problem(std::to_string(unseen) + " scrolls were not all on the screen when the pump returned");
  tirel::ConsoleTerminate(0);
}

struct Samples {
  std::vector<double> ms;
  std::string missing;  // why there are none
};

struct Round {
  std::vector<double> keys, scrolls;
  std::vector<std::string> problems;
};

Round RunConsoleChild(Front front, const std::string& display) {
  Round round;
  int fds[2];
  if (pipe(fds) != 0) {
    round.problems.push_back("no pipe");
    return round;
  }
  const pid_t pid = Fork();
  if (pid == 0) {
    close(fds[0]);
    ConsoleChild(front, display, fds[1]);
  }
  close(fds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    round.problems.push_back(std::string("the ") + NameOf(front) + " child failed (status " + std::to_string(status) + ")");
  std::istringstream lines(text);
  for (std::string kind; lines >> kind;) {
    std::string rest;
    std::getline(lines, rest);
    if (kind == "key") round.keys.push_back(std::stod(rest));
    else if (kind == "scroll") round.scrolls.push_back(std::stod(rest));
    else round.problems.push_back(std::string(NameOf(front)) + ":" + rest);
  }
  return round;
}

// ---- kodal waiting

struct CpuClock {
  long ticks = 0;       // utime + stime
  double schedMs = 0;  // every thread's time on a CPU, from the scheduler
};

std::optional<CpuClock> ReadCpu(pid_t pid) {
  const std::string dir = "/proc/" + std::to_string(pid);
  std::ifstream stat(dir + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t paren = all.rfind(')');
  if (paren == std::string::npos) return std::nullopt;
  std::istringstream fields(all.substr(paren + 2));
  std::vector<std::string> f;
  for (std::string w; fields >> w;) f.push_back(w);
  if (f.size() < 13) return std::nullopt;
  CpuClock c;
  c.ticks = std::stol(f[11]) + std::stol(f[12]);  // fields 14 and 15 of stat
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator(dir + "/task", ec)) {
    std::ifstream sched(task.path() / "schedstat");
    long long ns = 0;
    if (sched >> ns) c.schedMs += static_cast<double>(ns) / 1e6;
  }
  return c;
}

long RssKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

bool Maps(pid_t pid, const std::string& library) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.find(library) != std::string::npos) return true;
  return false;
}

struct Idle {
  std::string missing;
  double cpuMs = 0;       // from the ticks
  double schedMs = 0;
  double serverMs = -1;   // our X server meanwhile, by the scheduler
  double rssMb = 0;
};

Idle RunIdle(Front front, const std::string& kodal, const std::string& script, const XServer& x) {
  Idle idle;
  const double msPerTick = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  Pty pty;
  if (front == Front::Terminal && (pty = OpenPty()).master < 0) {
    idle.missing = "no pseudo-terminal";
    return idle;
  }
  const pid_t pid = Fork();
  if (pid == 0) {
    if (front == Front::Window) {
      setenv("TIREL_FRONTEND", "window", 1);
      setenv("DISPLAY", x.display.c_str(), 1);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
    } else {
      setenv("TIREL_FRONTEND", "terminal", 1);
      unsetenv("DISPLAY");
      TakeTerminal(pty);
    }
    execl(kodal.c_str(), kodal.c_str(), script.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pty.slave >= 0) close(pty.slave);
  std::string screen;
  // Waits, reading the terminal's output so that it never blocks; false once kodal has ended.
  const auto pass = [&](Clock::duration d) {
    const auto end = Clock::now() + d;
    while (Clock::now() < end) {
      if (pty.master >= 0) Drain(pty.master, 50, screen);
      else usleep(50000);
    }
    return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0;
  };
  // Started: the CPU clock has grown by under a millisecond in the last half second.
  bool alive = true;
  std::vector<double> history;
  for (auto start = Clock::now(); alive && Clock::now() - start < 15s;) {
    alive = pass(100ms);
    if (const auto c = ReadCpu(pid)) history.push_back(c->schedMs);
    if (history.size() > 5 && history.back() - history[history.size() - 6] < 1.0) break;
  }
  const auto before = ReadCpu(pid);
  const auto serverBefore = x.own > 0 && front == Front::Window ? ReadCpu(x.own) : std::nullopt;
  alive = alive && before && pass(std::chrono::seconds(kIdleSeconds));
  const auto after = ReadCpu(pid);
  const auto serverAfter = serverBefore ? ReadCpu(x.own) : std::nullopt;
  if (!alive || !after) {
    idle.missing = "kodal ended before the time was up";
  } else if (front == Front::Window && !Maps(pid, "libSDL2-2.0")) {
    idle.missing = "kodal did not open its window";
  } else if (front == Front::Terminal && screen.find("\x1b[?1049h") == std::string::npos) {
    idle.missing = "kodal did not take its terminal";
  } else {
    idle.cpuMs = static_cast<double>(after->ticks - before->ticks) * msPerTick;
    idle.schedMs = after->schedMs - before->schedMs;
    if (serverAfter) idle.serverMs = serverAfter->schedMs - serverBefore->schedMs;
    idle.rssMb = static_cast<double>(RssKb(pid)) / 1024.0;
  }
  if (pid > 0) {
    kill(pid, SIGTERM);  // kodal ends at its next pump, within 100 ms
    int status;
    for (int i = 0; i < 40 && waitpid(pid, &status, WNOHANG) == 0; ++i) pass(50ms);
    if (waitpid(pid, &status, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
  }
  if (pty.master >= 0) close(pty.master);
  return idle;
}

// ---- report

bool g_broken = false;

void ReportTimes(const char* what, const char* unit, const Samples& window, const Samples& terminal) {
  const double w = Median(window.ms), t = Median(terminal.ms);
  for (const auto* s : {&window, &terminal}) {
    const char* name = s == &window ? "window" : "terminal";
    if (s->ms.empty()) {
      std::printf("%s, %s: not measured: %s\n", what, name, s->missing.c_str());
      continue;
    }
    const double m = Median(s->ms);
    std::printf("%s, %s: median %.3f ms over %zu %s", what, name, m, s->ms.size(), unit);
    if (s == &terminal && !window.ms.empty() && t > 0) std::printf(" (window/terminal %.2f)", w / t);
    std::printf("\n");
    if (m <= 0) {
      std::fprintf(stderr, "bench_window: %s, %s: a median of zero cannot be right\n", what, name);
      g_broken = true;
    }
  }
}

// Prints the medians; gives them, or nothing when not measured.
std::optional<Idle> ReportIdle(const std::vector<Idle>& runs, Front front, const Idle* window) {
  const char* name = NameOf(front);
  std::vector<double> cpu, sched, server, rss;
  std::string missing;
  for (const Idle& i : runs) {
    if (!i.missing.empty()) {
      missing = i.missing;
      continue;
    }
    cpu.push_back(i.cpuMs);
    sched.push_back(i.schedMs);
    rss.push_back(i.rssMb);
    if (i.serverMs >= 0) server.push_back(i.serverMs);
  }
  if (cpu.empty()) {
    std::printf("kodal waiting for a key %d s, %s: not measured: %s\n", kIdleSeconds, name, missing.c_str());
    return std::nullopt;
  }
  const double c = Median(cpu), s = Median(sched), m = Median(rss);
  std::printf("kodal waiting for a key %d s, %s: CPU %.0f ms = %.2f %% (utime+stime, 10 ms ticks; the scheduler "
              "counts %.3f ms), VmRSS %.1f MB, medians over %zu runs",
              kIdleSeconds, name, c, c / (kIdleSeconds * 10.0), s, m, cpu.size());
  // An X server that nobody asks anything sleeps right through: no time at all is its true figure.
  if (!server.empty() && Median(server) > 0) std::printf("; its X server meanwhile %.3f ms", Median(server));
  if (!server.empty() && Median(server) <= 0) std::printf("; its X server never ran meanwhile");
  if (window && window->schedMs > 0 && s > 0)
    std::printf(" (window/terminal: CPU %.2f by the scheduler, memory %.2f)", window->schedMs / s, window->rssMb / m);
  std::printf("\n");
  if (s <= 0) {
    std::fprintf(stderr, "bench_window: kodal in the %s used no CPU at all: not a measurement\n", name);
    g_broken = true;
  }
  Idle medians;
  medians.schedMs = s;
  medians.rssMb = m;
  return medians;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_window KODAL [ROUNDS] [IDLE_ROUNDS]\n");
    return 2;
  }
  const std::string kodal = argv[1];
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const int idleRounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;

  BenchHome home;
  setenv("XDG_STATE_HOME", (home.dir() + "/state").c_str(), 1);
  setenv("XDG_DATA_HOME", (home.dir() + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home.dir() + "/cache").c_str(), 1);
  setenv("TIREL_AUDIO", "null", 1);
  unsetenv("WAYLAND_DISPLAY");
  std::filesystem::create_directories(home.dir() + "/config/tirel");
  std::ofstream(home.dir() + "/config/tirel/Tirel.ini", std::ios::binary)
      << "[VIDEO]\r\nLARGURALETRA=12\r\nALTURALETRA=24\r\n";
  const std::string script = home.dir() + "/le.kod";
  std::ofstream(script) << "le a\n";

  XServer x = OpenXServer();
  Samples keys[2], scrolls[2];
  std::vector<std::string> problems;
  if (x.display.empty()) keys[0].missing = scrolls[0].missing = "no X server";
  for (int r = 0; r < rounds; ++r)
    for (int turn = 0; turn < 2; ++turn) {
      const Front front = (r + turn) % 2 == 0 ? Front::Window : Front::Terminal;
      const int f = front == Front::Window ? 0 : 1;
      if (front == Front::Window && x.display.empty()) continue;
      Round round = RunConsoleChild(front, x.display);
      keys[f].ms.insert(keys[f].ms.end(), round.keys.begin(), round.keys.end());
      scrolls[f].ms.insert(scrolls[f].ms.end(), round.scrolls.begin(), round.scrolls.end());
      problems.insert(problems.end(), round.problems.begin(), round.problems.end());
      if (keys[f].ms.empty() && !round.problems.empty()) keys[f].missing = scrolls[f].missing = round.problems[0];
    }
  ReportTimes("key to its character presented", "keys", keys[0], keys[1]);
  ReportTimes("full-grid redraw (a scroll) presented", "scrolls", scrolls[0], scrolls[1]);

  std::vector<Idle> idle[2];
  for (int r = 0; r < idleRounds; ++r)
    for (int turn = 0; turn < 2; ++turn) {
      const Front front = (r + turn) % 2 == 0 ? Front::Window : Front::Terminal;
      const int f = front == Front::Window ? 0 : 1;
      if (front == Front::Window && x.display.empty()) idle[f].push_back({.missing = "no X server"});
      else idle[f].push_back(RunIdle(front, kodal, script, x));
    }
  CloseXServer(x);
  const std::optional<Idle> window = ReportIdle(idle[0], Front::Window, nullptr);
  ReportIdle(idle[1], Front::Terminal, window ? &*window : nullptr);

  for (const std::string& p : problems) std::fprintf(stderr, "bench_window: %s\n", p.c_str());
  return problems.empty() && !g_broken ? 0 : 1;
}
