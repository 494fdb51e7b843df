// EXECUTA, EXISTEPROG, ESPERA, CMD and ENVIACMD: other programs, and waiting.
#include "interpreter/cmd_programs.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "console/config.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "console/speech.h"
#include "interpreter/commands.h"
#include "interpreter/interpreter.h"
#include "interpreter/values.h"
#include "platform/clock.h"
#include "platform/frontend.h"
#include "platform/pointer.h"
#include "platform/process.h"
#include "platform/process_list.h"
#include "platform/text.h"
#include "platform/trace.h"
#include "system/launch.h"

namespace tirel {
namespace {

constexpr int kDefaultReturnPauseMs = 1000;
constexpr int kMaxReturnPauseMs = 1000;
constexpr int kTitleTryMs = 500;
constexpr int kReturnTryMs = 100;
constexpr int kComeUpTries = 50;
constexpr size_t kTitleLength = 249;
// A value that runs CMD on itself would otherwise go down until the stack ends.
constexpr int kMaxCmdDepth = 20;

enum class StartMode { Waited, NotWaited, Hidden, Piped };

StartMode ModeOf(int ampersands) {
  switch (ampersands) {
    case 0: return StartMode::Waited;
    case 2: return StartMode::Hidden;
    case 3: return StartMode::Piped;
    default: return StartMode::NotWaited;
  }
}

// Pauses of any length; ConsoleWait takes at most 65,535 ms at a time.
// Program time may run ahead of real time (the headless front end), but a program started in
// the background lives in real time: a script that pauses to let it work (and then looks for
// its result) waits for it in real time too, never longer than the pause.
void Pause(int64_t milliseconds) {
  while (milliseconds > 0) {
    const int step = static_cast<int>(std::min<int64_t>(milliseconds, 65535));
    const int64_t start = ClockRealMicros();
    ConsoleWait(step);
    const int64_t spentMs = (ClockRealMicros() - start) / 1000;
    if (spentMs < step) platform::WaitForStartedPrograms(static_cast<int>(step - spentMs));
    milliseconds -= step;
  }
}

// After the user has come back from a program, a pause lets the console settle.
void PauseAfterReturn() {
  const SettingNumber configured = ParseSettingNumber(IniRead("TIREL", "TEMPOESPERAPROGVOLTAR"));
  const bool usable = configured.ok && configured.value >= 0 && configured.value <= kMaxReturnPauseMs;
  Pause(usable ? configured.value : kDefaultReturnPauseMs);
}

// A program started in a window of its own: up to 5 s for it to come to the front, then until the
// console is in front again. Only a front end that knows which window is in front waits; one
// that stops knowing (its window hidden, the desktop gone) stops the wait.
void WaitForReturn() {
  platform::Frontend& frontend = ConsoleFrontend();
  for (int i = 0; i < kComeUpTries; ++i) {
    ConsoleWait(kReturnTryMs);
    const std::optional<bool> front = frontend.IsForeground();
    if (!front) return;
    if (!*front) break;
  }
  for (std::optional<bool> front = frontend.IsForeground(); front && !*front; front = frontend.IsForeground())
    ConsoleWait(kReturnTryMs);
}

// In a terminal the program runs in front until it ends (also when not waited for: two
// programs cannot share one terminal); elsewhere it is started and left to run.
bool StartInWindow(const std::vector<std::string>& argv, bool waited) {
  ConsoleStreamFlush();
  bool started = false;
  if (ConsoleFrontend().LendTerminal([&] { started = platform::RunInForeground(argv); })) return started;
  started = platform::SpawnBackground(argv, platform::ChildStreams::NoInput);
  // Whether or not it started: a program that never came up lets the console go on after 5 s.
  if (waited && ConsoleFrontend().IsForeground().has_value()) WaitForReturn();
  return started;
}

bool Start(const std::vector<std::string>& argv, StartMode mode) {
  switch (mode) {
    case StartMode::Waited:
    case StartMode::NotWaited: return StartInWindow(argv, mode == StartMode::Waited);
    case StartMode::Hidden: return platform::SpawnBackground(argv, platform::ChildStreams::Hidden);
    case StartMode::Piped: return platform::StartPiped(argv);
  }
  return false;
}

// Up to 2 × seconds looks at the active window's title, every half second; without a desktop
// session there is no title to see, and the whole time passes. The status value tells a timeout.
void WaitForWindowTitle(int32_t seconds, const std::string& text) {
  const std::string wanted = Latin1Upper(text);
  const int64_t tries = 2 * static_cast<int64_t>(seconds);
  for (int64_t i = 0; i < tries; ++i) {
    const std::optional<std::string> title = platform::ActiveWindowTitle();
    if (!title) {
      Pause((tries - i) * kTitleTryMs);
      break;
    }
    const std::string shown = FromSystemText(*title).substr(0, kTitleLength);
    if (Latin1Upper(shown).find(wanted) != std::string::npos) return;
    ConsoleWait(kTitleTryMs);
  }
  SetStatusValue(1);
}

}  // namespace

int TakeTrailingAmpersands(std::string& text) {
  int count = 0;
  text = Trim(text);
  while (!text.empty() && text.back() == '&') {
    text = Trim(std::string_view(text).substr(0, text.size() - 1));
    ++count;
  }
  return count;
}

std::string ReadPipedChildOutput() {
  const platform::PipedOutput piped = platform::ReadPiped();
  std::string text = piped.output.empty() ? piped.errors : piped.output + "\r\n" + piped.errors;
  return text.empty() ? text : text + "\r\n";
}

bool CommandExecuta(const std::string& arguments) {
  std::string rest = arguments;
  const StartMode mode = ModeOf(TakeTrailingAmpersands(rest));
  std::string value;
  if (rest.empty() || !ParseValue(rest, value) || !rest.empty()) return false;
  const ProgramLine line = SplitProgramLine(value);
  while (IsSpeaking()) ConsoleWait(10);
  const std::vector<std::string> argv = LaunchCommand(line.program, line.parameters);
  if (argv.empty()) {
    WriteLineAndSpeak("Programa n\xE3o encontrado: " + Trim(line.program));
    return false;
  }
  TraceUtf8("exec", CommandLineText(argv));
  if (!Start(argv, mode)) {
    WriteLineAndSpeak("N\xE3o foi poss\xEDvel executar " + Trim(line.program));
    return false;
  }
  if (mode == StartMode::Waited) PauseAfterReturn();
  return true;
}

bool CommandExisteProg(const std::string& arguments) {
  std::string rest = arguments, name;
  int slot = -1;
  if (rest.empty() || !ParseValue(rest, name) || !ParseTarget(rest, slot)) return false;
  VariableText(slot) = platform::ProcessRunning(name) ? "1" : "0";
  return true;
}

bool CommandEspera(const std::string& arguments) {
  if (arguments.empty()) return false;
  SetStatusValue(0);
  std::string rest = arguments;
  const bool milliseconds = Latin1Upper(rest.substr(0, 2)) == "MS";
  if (milliseconds) rest = Trim(std::string_view(rest).substr(2));
  int32_t n = 0;
  if (!ParseNumber(rest, n)) return false;
  if (rest.empty()) {
    Pause(milliseconds ? int64_t{n} : int64_t{n} * 1000);
    return true;
  }
  std::string text;
  if (ParseValue(rest, text)) WaitForWindowTitle(n, text);
  return true;
}

bool CommandCmd(const std::string& arguments) {
  static int depth = 0;
  std::string rest = arguments, line;
  if (rest.empty() || !ParseValue(rest, line) || !rest.empty()) return false;
  if (depth >= kMaxCmdDepth) {
    WriteLineAndSpeak("CMD dentro de CMD demais");
    return false;
  }
  ++depth;
  const bool ok = ExecuteLine(line, true);
  --depth;
  return ok;
}

bool CommandEnviaCmd(const std::string& arguments) {
  std::string rest = arguments, text;
  if (rest.empty() || !ParseValue(rest, text)) return false;
  ConsoleWait(100);
  // A program of this system ends its lines with LF alone: a CR would become part of the
  // command's last word. With no piped child, or one that has gone, nothing is written.
  platform::SendToPiped(text + "\n");
  return true;
}

}  // namespace tirel
