// Input: a mode byte, then script bytes split into lines at LF (a CR before it dropped).
// Mode even: the lines are stored and run as a script, at most 5000 executed lines. Mode odd:
// each line is executed on its own, as a one-line command. The headless front end types
// {Esc}{Enter} for ever, so every key wait ends. Whatever the bytes, the interpreter must
// neither crash nor hang nor touch memory outside its buffers; and a failure is never put on a
// blank, comment or label line, which do nothing (the report names the line that failed).
//
// Give the corpus directories as absolute paths: the target works in a directory of its own.
// Scripts can name any file: every script file name is kept inside a fresh temporary
// directory (no root, no ".."), and what a script made there is removed after every input.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "console/config.h"
#include "fuzz_check.h"
#include "interpreter/interpreter.h"
#include "interpreter/values.h"
#include "platform/command_line.h"
#include "platform/text.h"

namespace {

namespace fs = std::filesystem;

constexpr int kStepLimit = 5000;
fs::path g_root, g_work;

void RemoveRoot() {
  std::error_code ec;
  fs::remove_all(g_root, ec);
}

bool Setup() {
  char pattern[] = "/tmp/kodal-fuzz-XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  fs::path root(pattern);
  g_root = root;
  std::atexit(RemoveRoot);
  fs::create_directories(root / "home");
  setenv("HOME", (root / "home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root / "home").c_str(), 1);
  setenv("TIREL_FRONTEND", "headless", 1);
  setenv("TIREL_AUDIO", "null", 1);
  setenv("TIREL_KEYS", "{Esc}{Enter}", 1);
  setenv("TIREL_KEYS_CYCLE", "1", 1);
  unsetenv("TIREL_KEYS_FILE");
  unsetenv("TIREL_TRACE");
  unsetenv("TIREL_SCREEN");
  // A fuzzed script must never type into, click on or close the desktop's windows, nor drive
  // the machine's I/O ports.
  unsetenv("DISPLAY");
  setenv("TIREL_PORTAS", (root / "sem-portas").c_str(), 1);
  // MSAA never reaches the desktop's accessibility bus from here.
  for (const char* bus : {"DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "XDG_RUNTIME_DIR"}) unsetenv(bus);
  tirel::InterpreterReset();
  tirel::SetCommandLine("fuzz", {"um", "dois tres"});
  tirel::IniCreateDefaultIfMissing();
  tirel::InterpreterInitialise("fuzz");
  tirel::InterpreterSetStepLimit(kStepLimit);
  // 127 variables at this size stay well inside the fuzzer's memory limit.
  tirel::SetMaxTextLength(size_t{2} << 20);
  g_work = root / "work";
  fs::create_directories(g_work);
  fs::current_path(g_work);
  tirel::ConfineNativePathsForTesting();
  return true;
}

// Closes what a script may have left open and removes the files it made.
void CleanUp() {
  for (const char* line : {"fecha #0", "fecha #1", "fecha #2", "fecha #3", "fecha #4", "fecha #5",
                           "fecha #6", "fecha #7", "fecha #8", "fecha #9", "fechabin", "limpabytes"})
    tirel::ExecuteLine(line, false);
  std::error_code ec;
  fs::current_path(g_work, ec);
  for (const auto& entry : fs::directory_iterator(g_work, ec)) fs::remove_all(entry.path(), ec);
}

bool DoesNothing(const std::string& line) {
  size_t i = 0;
  while (i < line.size() && static_cast<unsigned char>(line[i]) <= ' ') ++i;
  return i == line.size() || line[i] == '*' || line[i] == '@';
}

std::vector<std::string> Lines(const uint8_t* data, size_t size) {
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      if (!lines.back().empty() && lines.back().back() == '\r') lines.back().pop_back();
      lines.emplace_back();
    } else {
      lines.back() += static_cast<char>(data[i]);
    }
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Setup();
  (void)ready;
  if (size == 0) return 0;
  // Each input from a fresh interpreter, so that a finding replays on its own.
  tirel::InterpreterReset();
  bool asScript = data[0] % 2 == 0;
  auto lines = Lines(data + 1, size - 1);
  if (lines.size() > static_cast<size_t>(tirel::kMaxScriptLines)) return 0;
  if (asScript) {
    int number = 0;
    for (const auto& line : lines) tirel::InterpreterAddLine(line, ++number);
    if (tirel::InterpreterRunAndReport() == tirel::RunOutcome::Failed) {
      const int failed = tirel::CurrentLineNumber();
      FUZZ_CHECK(failed >= 1 && failed <= number);
      FUZZ_CHECK(!DoesNothing(lines[static_cast<size_t>(failed - 1)]));
    }
  } else {
    for (const auto& line : lines) FUZZ_CHECK(tirel::ExecuteLine(line, false) || !DoesNothing(line));
  }
  CleanUp();
  return 0;
}
