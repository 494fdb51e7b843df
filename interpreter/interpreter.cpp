/*
 * Holds one stored script in the single RunState and runs it. InterpreterAddLine fills the 1-based
 * line table. InterpreterRunAndReport walks the current line through the precomputed line
 * commands, passing each one through ExecuteStored or Execute, until a stop, an error or the last
 * line. It then forgets the script and reports how it ended. The getters and setters at the end
 * are how other commands read and steer that state.
 */
#include "interpreter/interpreter.h"

#include <array>
#include <cstdio>
#include <span>
#include <string_view>
#include <vector>

#include "console/braille.h"
#include "console/braille_typing.h"
#include "console/config.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "console/speech.h"
#include "interpreter/builtins.h"
#include "interpreter/byte_buffer.h"
#include "interpreter/channels.h"
#include "interpreter/commands.h"
#include "interpreter/control.h"
#include "interpreter/lists.h"
#include "interpreter/script_index.h"
#include "interpreter/values.h"
#include "platform/frontend.h"
#include "platform/text.h"
#include "platform/trace.h"

namespace tirel {
namespace {

struct RunState {
  // One extra entry so that line numbers can index the table directly, from 1 to kMaxScriptLines.
  std::vector<std::string> lines = std::vector<std::string>(kMaxScriptLines + 1);
  int lineCount = 0;
  int currentLine = 1;
  bool stop = false, error = false, silentEnd = false, trace = false;
  int status = 0;
  int64_t stepLimit = 0;
  int sinceEndCheck = 0;  // planned lines run since the last look for an end signal
};

// Planned commands only change variables, so a signal that ends the program is looked for
// before every other command and at least every this many lines.
constexpr int kPlannedLinesPerEndCheck = 64;

RunState r;

const std::string kEmpty;

bool Dispatch(const LineCommand& line) {
  if (r.trace) WriteLineAndSpeak(line.word + " " + line.arguments);
  // A planned handler takes precedence over a plain one.
  if (line.handlers.planned) return line.handlers.planned(line.arguments, line.plan);
  if (!line.handlers.plain) {
    WriteLineAndSpeak("Comando inv\xE1lido: " + line.word);
    return false;
  }
  return line.handlers.plain(line.arguments);
}

void EndIfAsked(const LineCommand& line) {
  // Plain commands always look for the end signal. Planned ones look only on every
  // kPlannedLinesPerEndCheck-th call.
  if (line.handlers.planned && ++r.sinceEndCheck < kPlannedLinesPerEndCheck) return;
  r.sinceEndCheck = 0;
  ConsoleEndIfAsked();
}

bool Execute(const LineCommand& line, bool oneLineMode) {
  EndIfAsked(line);
  // A line marked as nothing succeeds without being dispatched. In one-line mode, a line with a
  // block word fails without being dispatched.
  bool ok = line.nothing || (!(oneLineMode && line.blockWord) && Dispatch(line));
  r.error = !ok;
  return ok;
}

// The run loop's line: Execute's work for a planned command without the trace, inline, since
// the loops of a script are made of these.
void ExecuteStored(const LineCommand& line) {
  if (!line.handlers.planned || r.trace || ++r.sinceEndCheck >= kPlannedLinesPerEndCheck) {
    Execute(line, false);
    return;
  }
  // Neither the end signal nor the trace is looked at on this path. The counter above sends every
  // 64th planned line through Execute instead.
  r.error = !line.handlers.planned(line.arguments, line.plan);
}

}  // namespace

void InterpreterReset() {
  r.lineCount = 0;
  r.currentLine = 1;
  r.stop = r.error = r.silentEnd = r.trace = false;
  ScriptIndexInvalidate();
  ValuesReset();
  TakeStartClock();
  ListsReset();
  ByteBufferReset();
  MenuCommandReset();
  ChannelsReset();
  SoundReset();
}

void InterpreterInitialise(const std::string& programName) {
  SpeechInit(0, IniRead("KODAL", "DIRKODAL"));
  ConsoleAddWaitHook(ChannelsFlush);
  ConsoleClear();
  ConsoleSetTitle(programName);
  BrailleStart();
  BrailleTypingStart();
  SpeakUserNotices();
}

bool InterpreterAddLine(const std::string& text, int number) {
  if (number < 1 || number > kMaxScriptLines) {
    WriteLineAndSpeak("Linha " + std::to_string(number) + " recusada: um script tem no m\xE1ximo " +
                      std::to_string(kMaxScriptLines) + " linhas");
    return false;
  }
  r.lines[number] = text;
  // The count becomes the number just added, so lines are expected in rising order. A smaller
  // number hides the higher lines from the run and from ScriptLine.
  r.lineCount = number;
  ScriptIndexInvalidate();
  return true;
}

bool ExecuteLine(const std::string& text, bool oneLineMode) {
  return Execute(ParseLineCommand(text), oneLineMode);
}

bool ExecuteCommand(const LineCommand& line, bool oneLineMode) { return Execute(line, oneLineMode); }

RunOutcome InterpreterRunAndReport() {
  r.currentLine = 1;
  r.stop = r.error = false;
  r.status = 0;
  ControlRunStart();
  ListsReset();
  NetworkPrepareForScript();
  int64_t steps = 0;
  std::span<const LineCommand> lines = StoredLineCommands();
  while (r.currentLine <= r.lineCount && !r.stop && !r.error) {
    auto n = static_cast<size_t>(r.currentLine);
    // Lines beyond the precomputed span are parsed one at a time by StoredLineCommand.
    ExecuteStored(n < lines.size() ? lines[n] : StoredLineCommand(r.currentLine));
    if (r.stepLimit > 0 && ++steps >= r.stepLimit) r.stop = true;
    // The line number is not advanced on a stop or an error, so failedLine below is the line that
    // failed.
    if (!r.stop && !r.error) ++r.currentLine;
  }
  bool failed = r.error;
  int failedLine = r.currentLine;
  // The script is forgotten after every run, whether it ended or failed.
  r.lineCount = 0;
  ScriptIndexInvalidate();
  if (!failed) {
    Trace("end", r.silentEnd ? "silent" : "ended");
    if (r.silentEnd) return RunOutcome::Silent;
    Speak("Fim do script");
    return RunOutcome::Ended;
  }
  Trace("end", "failed " + std::to_string(failedLine));
  ConsoleRestoreWindow();
  // Written as well as spoken, so the author can read it after the program ends; headless,
  // where no one sees the screen, on standard error too.
  const std::string report = "Erro de execu\xE7\xE3o na linha ";
  ConsoleStreamWrite(report);
  Speak(report);
  WriteAndSpeakNumber(failedLine);
  ConsoleStreamWriteLine();
  if (std::string_view(ConsoleFrontend().Name()) == "headless")
    std::fprintf(stderr, "%s%d\n", Cp1252ToUtf8(report).c_str(), failedLine);
  // Waits for a line of input, so the report stays on screen until the user answers.
  ConsoleStreamReadLine();
  return RunOutcome::Failed;
}

void InterpreterSetStepLimit(int64_t lines) { r.stepLimit = lines; }

int CurrentLineNumber() { return r.currentLine; }
void SetCurrentLineNumber(int number) { r.currentLine = number; }
int LineCount() { return r.lineCount; }
const std::string& ScriptLine(int number) {
  // kEmpty is static, so the returned reference stays valid for numbers outside the script.
  return number >= 1 && number <= r.lineCount ? r.lines[number] : kEmpty;
}
void SetStopFlag() { r.stop = true; }
void SetSilentEndFlag(bool on) { r.silentEnd = on; }
bool ErrorFlag() { return r.error; }
bool TraceFlag() { return r.trace; }
int StatusValue() { return r.status; }
void SetStatusValue(int value) { r.status = value; }

bool CommandDebug(const std::string& arguments) {
  // "-" or a word starting with "N" turns tracing off. Anything else, the empty text included,
  // turns it on.
  bool off = arguments == "-" || (!arguments.empty() && arguments[0] == 'N');
  r.trace = !off;
  WriteLineAndSpeak(off ? "Debug desligado" : "Debug ligado");
  return true;
}

}  // namespace tirel
