// Terminal front end: the grid drawn with ANSI colours on the alternate screen of the
// controlling terminal, keys read in raw mode and decoded by TerminalKeyDecoder.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/error_log.h"
#include "platform/frontend.h"
#include "platform/notice.h"
#include "platform/terminal_keys.h"
#include "platform/text.h"

namespace tirel::platform {
namespace {

// Push the title, alternate screen, no auto-wrap (a write in the last column must not scroll),
// focus reports, mouse button reports in SGR form (any column, and a release tells its button),
// underline cursor shape, cursor hidden until a caret is shown. Leaving undoes every mode, so
// neither the shell nor a program lent the terminal gets mouse reports.
constexpr char kPushTitle[] = "\x1b[22;0t";
constexpr char kEnter[] = "\x1b[?1049h\x1b[?7l\x1b[?1004h\x1b[?1000h\x1b[?1006h\x1b[4 q\x1b[?25l";
// The keyboard protocol that tells key releases (kitty's), asked for at the start and pushed
// only while chord typing wants releases: Shift, Ctrl and Alt with every key, event types,
// every key as a sequence, the text it types.
constexpr char kAskKeyProtocol[] = "\x1b[?u\x1b[c";
constexpr char kPushKeyFlags[] = "\x1b[>27u";
constexpr char kPopKeyFlags[] = "\x1b[<u";
constexpr char kLeave[] =
    "\x1b[r\x1b[0m\x1b[0 q\x1b[?1006l\x1b[?1000l\x1b[?1004l\x1b[?7h\x1b[?25h\x1b[?1049l\x1b[23;0t";

// What a signal handler needs to give the terminal back: only plain data, set up before use.
struct SignalRestore {
  volatile sig_atomic_t active = 0;
  volatile sig_atomic_t resized = 0;
  volatile sig_atomic_t continued = 0;
  volatile sig_atomic_t stopped = 0;  // OnStop gave the terminal back (SIGSTOP cannot be seen)
  volatile sig_atomic_t keyFlagsPushed = 0;
  int inFd = -1;
  int outFd = -1;
  pid_t owner = 0;  // a forked child must not restore its parent's terminal
  termios original{};
  struct sigaction previous[NSIG] = {};
};
SignalRestore g;

constexpr int kFatalSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr int kOtherSignals[] = {SIGWINCH, SIGCONT, SIGTSTP};

void WriteAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // hung up: nothing more can be shown
    data += n;
    length -= static_cast<size_t>(n);
  }
}

// Async-signal-safe.
void GiveTerminalBack() {
  if (!g.active || getpid() != g.owner) return;
  if (g.keyFlagsPushed) WriteAll(g.outFd, kPopKeyFlags, sizeof kPopKeyFlags - 1);
  g.keyFlagsPushed = 0;
  WriteAll(g.outFd, kLeave, sizeof kLeave - 1);
  tcsetattr(g.inFd, TCSANOW, &g.original);
  ErrorLogRestore();  // a message after this, a fatal one above all, reaches the user
}

// The signal then takes its course as if we had never been there: the default action, or the
// handler there was before (a sanitizer's report of a crash).
void OnFatalSignal(int sig, siginfo_t* info, void*) {
  GiveTerminalBack();
  g.active = 0;
  sigaction(sig, &g.previous[sig], nullptr);
  // A fault comes again by itself, with its details, when the instruction runs again.
  bool fault = (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL) && info->si_code > 0;
  if (!fault) raise(sig);  // blocked until the handler returns
}

void OnStop(int) {
  int savedErrno = errno;
  if (g.active) g.stopped = 1;
  GiveTerminalBack();
  struct sigaction mine {};
  sigaction(SIGTSTP, nullptr, &mine);
  signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);
  // Running again: SIGCONT has asked Wait to take the terminal back.
  sigaction(SIGTSTP, &mine, nullptr);
  errno = savedErrno;
}

void OnResize(int) { g.resized = 1; }
void OnContinue(int) { g.continued = 1; }

void AtExit() {
  GiveTerminalBack();
  g.active = 0;
}

using Clock = std::chrono::steady_clock;

std::string SmallTerminalMessage(int columns, int rows) {
  return "Terminal pequeno demais: " + std::to_string(columns) + " colunas por " + std::to_string(rows) +
         " linhas. Aumente para " + std::to_string(kColumns) + " por " + std::to_string(kRows) + ".";
}

// Lines of at most width characters, cut at blanks (a longer word where it must be).
std::vector<std::string> WrapText(std::string_view text, size_t width, size_t maxLines) {
  std::vector<std::string> lines;
  while (!text.empty() && lines.size() < maxLines && width > 0) {
    size_t cut = text.size() <= width ? text.size() : text.rfind(' ', width);
    if (cut == std::string_view::npos || cut == 0) cut = std::min(width, text.size());
    lines.emplace_back(text.substr(0, cut));
    text.remove_prefix(cut);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
  return lines;
}

class TerminalFrontend final : public Frontend {
 public:
  TerminalFrontend() {
    chars_.fill(' ');
    colours_.fill(0x07);
    for (int b = 0; b < 256; ++b) {
      std::string utf8 = Cp1252ToUtf8(std::string(1, static_cast<char>(b)));
      // C1 controls (the five undefined Windows-1252 bytes) would be obeyed by the terminal.
      bool c1 = utf8.size() == 2 && utf8[0] == '\xc2' && static_cast<uint8_t>(utf8[1]) < 0xa0;
      bool control = b < 32 || b == 127 || c1;
      glyphs_[b] = control ? " " : utf8;
    }
  }
  ~TerminalFrontend() override { Close(); }

  const char* Name() const override { return "terminal"; }

  bool Open(const std::string& titleCp1252) override {
    if (open_) return true;
    if (!isatty(STDIN_FILENO)) return false;
    int outFd = STDOUT_FILENO;
    if (!isatty(outFd)) {
      outFd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
      if (outFd < 0) return false;
    }
    termios original{};
    if (tcgetattr(STDIN_FILENO, &original) != 0) {
      if (outFd != STDOUT_FILENO) ::close(outFd);
      return false;
    }
    raw_ = original;
    raw_.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON | IXOFF);
    raw_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
    raw_.c_cflag |= CS8;
    raw_.c_cc[VMIN] = 1;
    raw_.c_cc[VTIME] = 0;

    g.active = 0;
    g.inFd = STDIN_FILENO;
    g.outFd = outFd;
    g.owner = getpid();
    g.original = original;
    g.resized = 0;
    g.continued = 0;
    g.stopped = 0;
    InstallSignals();
    static bool atExitRegistered = false;
    if (!atExitRegistered) atExitRegistered = std::atexit(AtExit) == 0;

    if (tcsetattr(STDIN_FILENO, TCSANOW, &raw_) != 0) {
      UninstallSignals();
      if (outFd != STDOUT_FILENO) ::close(outFd);
      return false;
    }
    g.active = 1;
    ErrorLogRedirect();
    open_ = true;
    hungUp_ = false;
    title_ = titleCp1252;
    out_ = kPushTitle;
    TakeScreen();
    out_ += kAskKeyProtocol;
    keyProtocol_ = KeyProtocol::Asked;
    Flush();
    return true;
  }

  // The terminal is asked at the start whether it offers the protocol; the answer (or the
  // device attributes that every terminal answers, coming alone) is awaited here at most half a
  // second, keys typed meanwhile kept for the next wait.
  bool WantKeyReleases(bool want) override {
    wantReleases_ = want;
    if (!open_) return false;
    if (want && keyProtocol_ == KeyProtocol::Asked) {
      Flush();
      const auto deadline = Clock::now() + std::chrono::milliseconds(500);
      while (keyProtocol_ == KeyProtocol::Asked && !hungUp_) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        if (!Ready(static_cast<int>(left))) {
          if (errno == EINTR) continue;
          break;
        }
        ReadKeys(early_);
      }
      if (keyProtocol_ == KeyProtocol::Asked) keyProtocol_ = KeyProtocol::Absent;
    }
    ApplyKeyFlags();
    Flush();
    return want && keyProtocol_ == KeyProtocol::Offered;
  }

  void Close() override {
    if (!open_) return;
    if (g.active) {  // not yet given back by the exit handler
      Flush();
      GiveTerminalBack();
      g.active = 0;
    }
    out_.clear();
    UninstallSignals();
    if (g.outFd != STDOUT_FILENO) ::close(g.outFd);
    open_ = false;
  }

  // A window comes back from the task bar; a terminal is put back in our modes and redrawn, in
  // case a child program left it otherwise.
  void Restore() override {
    if (!open_) return;
    tcsetattr(g.inFd, TCSANOW, &raw_);
    TakeScreen();
    Flush();
  }

  bool LendTerminal(const std::function<void()>& run) override {
    if (!open_ || hungUp_) return false;
    Flush();
    GiveTerminalBack();
    g.active = 0;  // a signal meanwhile finds the terminal already given back
    run();
    g.continued = 0;
    g.stopped = 0;
    tcsetattr(g.inFd, TCSANOW, &raw_);
    g.active = 1;
    ErrorLogRedirect();
    out_ += kPushTitle;  // leaving popped it
    TakeScreen();
    Render();
    Flush();
    return true;
  }

  void DrawCells(int row, int column, const uint8_t* chars, const uint8_t* colours, int count) override {
    if (row < 0 || row >= kRows) return;
    for (int i = std::max(0, -column); i < count && column + i < kColumns; ++i) {
      size_t at = static_cast<size_t>(row * kColumns + column + i);
      chars_[at] = chars[i];
      colours_[at] = colours[i];
    }
  }

  void SetCaret(bool visible, int column, int row) override {
    caretVisible_ = visible;
    caretColumn_ = column;
    caretRow_ = row;
  }

  void SetTitle(const std::string& titleCp1252) override {
    title_ = titleCp1252;
    if (open_) AppendTitle();
  }

  void Beep() override {
    if (open_) out_ += '\a';
  }

  void Wait(int timeoutMs, WaitReason, bool, std::vector<InputEvent>& events) override {
    if (!open_ || hungUp_) {
      events.push_back(InputEvent::Of(InputEvent::Type::Close));
      return;
    }
    if (!early_.empty()) {
      events.insert(events.end(), early_.begin(), early_.end());
      early_.clear();
      return;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    const size_t before = events.size();
    for (;;) {
      TakeSignals();
      Render();
      Flush();
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      int ms = static_cast<int>(std::clamp<decltype(left)>(left, 0, 1 << 30));
      if (!Ready(ms, true)) {
        if (errno == EINTR && ms > 0) continue;  // a resize: redraw and keep waiting
        return;
      }
      if (!ReadKeys(events)) break;
      // An Esc may be a key or the start of a sequence: wait briefly for the rest.
      while (decoder_.Pending()) {
        if (!Ready(kEscWaitMs)) {
          if (errno == EINTR) continue;
          decoder_.Timeout(events);
        } else if (!ReadKeys(events)) {
          break;
        }
      }
      if (hungUp_ || events.size() > before || ms == 0) break;
    }
    if (hungUp_) {
      decoder_.Timeout(events);
      events.push_back(InputEvent::Of(InputEvent::Type::Close));
    }
  }

 private:
  static constexpr int kEscWaitMs = 30;

  static void InstallSignals() {
    auto install = [](int sig, struct sigaction sa) {
      sigaction(sig, nullptr, &g.previous[sig]);
      if (g.previous[sig].sa_handler == SIG_IGN && sig != SIGWINCH && sig != SIGCONT) return;  // nohup
      sigemptyset(&sa.sa_mask);
      sigaction(sig, &sa, nullptr);
    };
    struct sigaction sa {};
    sa.sa_flags = SA_SIGINFO;
    sa.sa_sigaction = OnFatalSignal;
    for (int sig : kFatalSignals) install(sig, sa);
    sa.sa_flags = 0;
    sa.sa_handler = OnResize;
    install(SIGWINCH, sa);
    sa.sa_handler = OnContinue;
    install(SIGCONT, sa);
    sa.sa_handler = OnStop;
    install(SIGTSTP, sa);
  }

  static void UninstallSignals() {
    for (int sig : kFatalSignals) sigaction(sig, &g.previous[sig], nullptr);
    for (int sig : kOtherSignals) sigaction(sig, &g.previous[sig], nullptr);
  }

  void TakeSignals() {
    if (g.continued) {
      g.continued = 0;
      if (g.stopped) out_ += kPushTitle;  // the stop popped it
      g.stopped = 0;
      tcsetattr(g.inFd, TCSANOW, &raw_);
      ErrorLogRedirect();
      TakeScreen();
    }
    if (g.resized) {
      g.resized = 0;
      Redraw();
    }
  }

  // Enters our screen modes and schedules a redraw of everything.
  void TakeScreen() {
    out_ += kEnter;
    ApplyKeyFlags();
    cursorShown_ = false;
    AppendTitle();
    Redraw();
  }

  void Redraw() {
    winsize ws{};
    if (ioctl(g.outFd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
      screenColumns_ = ws.ws_col;
      screenRows_ = ws.ws_row;
    } else {
      screenColumns_ = kColumns;
      screenRows_ = kRows;
    }
    out_ += "\x1b[r\x1b[0m\x1b[H\x1b[2J";
    cursorRow_ = cursorColumn_ = 0;
    sgr_ = -1;
    regionSet_ = false;
    known_.fill(false);
    CheckSize();
  }

  // A terminal smaller than the grid shows what fits and, below it, says so; the user hears it
  // once each time the terminal becomes too small, not at every resize while it stays so.
  void CheckSize() {
    const bool small = screenColumns_ < kColumns || screenRows_ < kRows;
    const std::string message = small ? SmallTerminalMessage(screenColumns_, screenRows_) : std::string();
    if (small && !toldSmall_) PostUserNotice({message, false});
    toldSmall_ = small;
    messageLines_ = WrapText(message, static_cast<size_t>(screenColumns_),
                             static_cast<size_t>(std::min(kRows, screenRows_)));
    messageDrawn_ = false;
  }

  void RenderMessage(int firstRow) {
    if (messageDrawn_) return;
    messageDrawn_ = true;
    for (size_t i = 0; i < messageLines_.size(); ++i) {
      MoveTo(firstRow + static_cast<int>(i), 0);
      out_ += "\x1b[97;41m";  // white on red, to stand out from the grid
      sgr_ = -1;
      for (char c : messageLines_[i]) out_ += glyphs_[static_cast<uint8_t>(c)];
      out_.append(static_cast<size_t>(screenColumns_) - messageLines_[i].size(), ' ');
      cursorColumn_ = -1;
    }
  }

  void AppendTitle() {
    std::string clean;
    for (char c : title_) {
      auto b = static_cast<uint8_t>(c);
      if (glyphs_[b] != " " || b == ' ') clean += c;  // no control may end the OSC early
    }
    out_ += "\x1b]2;" + Cp1252ToUtf8(clean) + "\a";
  }

  void MoveTo(int row, int column) {
    if (row == cursorRow_ && column == cursorColumn_) return;
    if (row == cursorRow_ && column == 0)
      out_ += '\r';
    else
      out_ += "\x1b[" + std::to_string(row + 1) + ';' + std::to_string(column + 1) + 'H';
    cursorRow_ = row;
    cursorColumn_ = column;
  }

  // Whether the terminal shows, at cell `shownAt`, what the grid has at `at`.
  bool Shows(size_t shownAt, size_t at) const {
    return known_[shownAt] && shownChars_[shownAt] == chars_[at] && shownColours_[shownAt] == colours_[at];
  }

  // How many grid rows the terminal shows `k` rows lower than they are now.
  int RowsShownLower(int k) const {
    int n = 0;
    for (int r = 0; r + k < kRows; ++r) {
      bool same = true;
      for (int c = 0; c < kColumns && same; ++c)
        same = Shows(static_cast<size_t>((r + k) * kColumns + c), static_cast<size_t>(r * kColumns + c));
      n += same;
    }
    return n;
  }

  // A grid that scrolled is moved up by the terminal itself, line feeds at the bottom of a
  // scroll region of the grid's rows, so only the new rows are sent, not every cell again.
  void ScrollIfShifted() {
    const int inPlace = RowsShownLower(0);
    for (int k = 1; k < kRows; ++k) {
      if (const int n = RowsShownLower(k); n <= inPlace || n < (kRows - k) / 2) continue;
      if (!regionSet_) {
        out_ += "\x1b[1;" + std::to_string(kRows) + 'r';  // it puts the cursor home
        regionSet_ = true;
        cursorRow_ = cursorColumn_ = 0;
      }
      if (cursorRow_ != kRows - 1) MoveTo(kRows - 1, 0);
      out_.append(static_cast<size_t>(k), '\n');
      const auto cut = static_cast<ptrdiff_t>(k * kColumns);
      std::copy(shownChars_.begin() + cut, shownChars_.end(), shownChars_.begin());
      std::copy(shownColours_.begin() + cut, shownColours_.end(), shownColours_.begin());
      std::copy(known_.begin() + cut, known_.end(), known_.begin());
      // The new rows are blank in the current colours (the terminal erases with them).
      std::fill(shownChars_.end() - cut, shownChars_.end(), ' ');
      std::fill(shownColours_.end() - cut, shownColours_.end(), static_cast<uint8_t>(std::max(sgr_, 0)));
      std::fill(known_.end() - cut, known_.end(), sgr_ >= 0);
      return;
    }
  }

  // A few cells the terminal already shows between the cursor and the next cell to draw cost
  // less sent again than a cursor move, when they need no change of colours.
  void ResendGapOrMoveTo(int row, int column) {
    constexpr int kMaxGap = 6;
    const int gap = column - cursorColumn_;
    bool resend = row == cursorRow_ && cursorColumn_ >= 0 && gap > 0 && gap <= kMaxGap;
    for (int c = cursorColumn_; resend && c < column; ++c) resend = colours_[static_cast<size_t>(row * kColumns + c)] == sgr_;
    if (!resend) return MoveTo(row, column);
    for (int c = cursorColumn_; c < column; ++c) out_ += glyphs_[chars_[static_cast<size_t>(row * kColumns + c)]];
    cursorColumn_ = column;
  }

  void Render() {
    static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // palette order to ANSI colour numbers
    const int rows = std::min(kRows, screenRows_) - static_cast<int>(messageLines_.size());
    const int columns = std::min(kColumns, screenColumns_);
    if (rows == kRows && columns == kColumns) ScrollIfShifted();
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < columns; ++c) {
        size_t at = static_cast<size_t>(r * kColumns + c);
        if (Shows(at, at)) continue;
        shownChars_[at] = chars_[at];
        shownColours_[at] = colours_[at];
        known_[at] = true;
        ResendGapOrMoveTo(r, c);
        if (colours_[at] != sgr_) {
          sgr_ = colours_[at];
          int fg = sgr_ & 15, bg = sgr_ >> 4;
          out_ += "\x1b[" + std::to_string((fg < 8 ? 30 : 90) + kAnsi[fg & 7]) + ';' +
                  std::to_string((bg < 8 ? 40 : 100) + kAnsi[bg & 7]) + 'm';
        }
        out_ += glyphs_[chars_[at]];
        // Without auto-wrap the cursor stays on the last column.
        cursorColumn_ = c + 1 < screenColumns_ ? c + 1 : -1;
      }
    }
    RenderMessage(rows);

    bool show = caretVisible_ && caretRow_ >= 0 && caretRow_ < rows && caretColumn_ >= 0 &&
                caretColumn_ < columns;
    if (show) {
      MoveTo(caretRow_, caretColumn_);
      if (!cursorShown_) out_ += "\x1b[?25h";
    } else if (cursorShown_) {
      out_ += "\x1b[?25l";
    }
    cursorShown_ = show;
  }

  void Flush() {
    if (out_.empty()) return;
    WriteAll(g.outFd, out_.data(), out_.size());
    out_.clear();
  }

  // errno tells EINTR apart. True when the terminal has input; false on the timeout or when `wake` has input first.
  // True when the terminal has input; false after the time, a signal or input on a wake
  // descriptor (watched only when asked for).
  bool Ready(int ms, bool watchWake = false) {
    std::vector<pollfd> p{{g.inFd, POLLIN, 0}};
    if (watchWake)
      for (int fd : WakeDescriptors()) p.push_back({fd, POLLIN, 0});
    errno = 0;
    int r = poll(p.data(), p.size(), ms);
    if (r > 0 && (p[0].revents & POLLNVAL)) {
      hungUp_ = true;
      return true;
    }
    return r > 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR));
  }

  // False when the terminal has gone away.
  bool ReadKeys(std::vector<InputEvent>& events) {
    if (hungUp_) return false;
    char buffer[4096];
    ssize_t n = read(g.inFd, buffer, sizeof buffer);
    if (n > 0) {
      const size_t before = events.size();
      decoder_.Feed(std::string_view(buffer, static_cast<size_t>(n)), events);
      TakeReports(events, before);
      return true;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    hungUp_ = true;
    return false;
  }

  void ApplyKeyFlags() {
    const bool push = wantReleases_ && keyProtocol_ == KeyProtocol::Offered;
    if (push == static_cast<bool>(g.keyFlagsPushed)) return;
    out_ += push ? kPushKeyFlags : kPopKeyFlags;
    g.keyFlagsPushed = push;
  }

  // The terminal's answers are no keys: the protocol's flags say it is offered; the device
  // attributes coming first say it is not.
  void TakeReports(std::vector<InputEvent>& events, size_t from) {
    for (size_t i = from; i < events.size(); ++i) {
      if (events[i].type != InputEvent::Type::Report) continue;
      if (events[i].ch == kReportKeyFlags) keyProtocol_ = KeyProtocol::Offered;
      if (events[i].ch == kReportAttributes && keyProtocol_ == KeyProtocol::Asked) keyProtocol_ = KeyProtocol::Absent;
    }
    std::erase_if(events, [](const InputEvent& e) { return e.type == InputEvent::Type::Report; });
  }

  enum class KeyProtocol : uint8_t { Asked, Offered, Absent };
  KeyProtocol keyProtocol_ = KeyProtocol::Absent;
  bool wantReleases_ = false;
  std::vector<InputEvent> early_;  // keys read while awaiting the terminal's answer

  bool open_ = false;
  bool hungUp_ = false;
  termios raw_{};
  std::string title_;
  std::string out_;
  TerminalKeyDecoder decoder_;

  std::array<uint8_t, kRows * kColumns> chars_{};
  std::array<uint8_t, kRows * kColumns> colours_{};
  // What the terminal shows, where known: cells outside a small screen, and every cell after
  // the screen was cleared, are not, and are drawn when they can be.
  std::array<uint8_t, kRows * kColumns> shownChars_{};
  std::array<uint8_t, kRows * kColumns> shownColours_{};
  std::array<bool, kRows * kColumns> known_{};
  int sgr_ = -1;             // the terminal's colours now, as a grid colour; -1 not known
  bool regionSet_ = false;   // the scroll region is the grid's rows
  std::array<std::string, 256> glyphs_;
  int screenColumns_ = kColumns;
  int screenRows_ = kRows;
  bool toldSmall_ = false;
  std::vector<std::string> messageLines_;  // the small-terminal message as drawn, bottom rows
  bool messageDrawn_ = true;
  int cursorRow_ = -1, cursorColumn_ = -1;  // -1: not known
  bool cursorShown_ = false;
  bool caretVisible_ = false;
  int caretColumn_ = 0, caretRow_ = 0;
};

}  // namespace

std::unique_ptr<Frontend> MakeTerminalFrontend() { return std::make_unique<TerminalFrontend>(); }

}  // namespace tirel::platform
