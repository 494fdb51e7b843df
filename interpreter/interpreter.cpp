#include "interpreter/interpreter.h"

#include <array>
#include <vector>

#include "console/config.h"
#include "console/console.h"
#include "console/speech.h"
#include "interpreter/channels.h"
#include "interpreter/commands.h"
#include "interpreter/values.h"
#include "platform/text.h"
#include "platform/trace.h"

namespace tirel {
namespace {

struct RunState {
  std::vector<std::string> lines = std::vector<std::string>(kMaxScriptLines + 1);
  int lineCount = 0;
  int currentLine = 1;
  bool stop = false, error = false, silentEnd = false, trace = false;
  int status = 0;
  std::string commandWord;
};

RunState r;

const std::string kEmpty;

// The block words cannot be the command of a one-line condition.
constexpr std::array<std::string_view, 5> kBlockWords = {"REPETE", "ENQUANTO", "SENAO", "SEN\xC3O", "FIM"};

bool IsBlockWord(const std::string& upper) {
  for (auto w : kBlockWords)
    if (upper == w) return true;
  return false;
}

bool Dispatch(const std::string& word, const std::string& rawArguments) {
  std::string arguments = Trim(rawArguments);
  if (r.trace) WriteLineAndSpeak(word + " " + arguments);
  r.commandWord = Latin1Upper(word);
  CommandHandler handler = FindCommand(r.commandWord);
  if (!handler) {
    WriteLineAndSpeak("Comando inv\xE1lido: " + word);
    return false;
  }
  return handler(arguments);
}

}  // namespace

void InterpreterReset() {
  r.lineCount = 0;
  r.currentLine = 1;
  r.stop = r.error = r.silentEnd = r.trace = false;
  r.commandWord.clear();
  ValuesReset();
  ChannelsReset();
}

void InterpreterInitialise(const std::string& programName) {
  SpeechInit(0, IniRead("KODAL", "DIRKODAL"));
  ConsoleClear();
  ConsoleSetTitle(programName);
}

bool InterpreterAddLine(const std::string& text, int number) {
  if (number < 1 || number > kMaxScriptLines) {
    WriteLineAndSpeak("Linha " + std::to_string(number) + " recusada: um script tem no m\xE1ximo " +
                      std::to_string(kMaxScriptLines) + " linhas");
    return false;
  }
  r.lines[number] = text;
  r.lineCount = number;
  return true;
}

bool ExecuteLine(const std::string& text, bool oneLineMode) {
  std::string line = Trim(text);
  if (line.empty() || line[0] == '*' || line[0] == '@') {
    r.error = false;
    return true;
  }
  size_t space = line.find(' ');
  std::string word = AsciiUpper(line.substr(0, space));
  std::string arguments = space == std::string::npos ? std::string() : line.substr(space + 1);
  bool ok = !(oneLineMode && IsBlockWord(Latin1Upper(word))) && Dispatch(word, arguments);
  r.error = !ok;
  return ok;
}

RunOutcome InterpreterRunAndReport() {
  r.currentLine = 1;
  r.stop = r.error = false;
  r.status = 0;
  while (r.currentLine <= r.lineCount && !r.stop && !r.error) {
    ExecuteLine(r.lines[r.currentLine], false);
    if (!r.stop && !r.error) ++r.currentLine;
  }
  bool failed = r.error;
  int failedLine = r.currentLine;
  r.lineCount = 0;
  if (!failed) {
    Trace("end", r.silentEnd ? "silent" : "ended");
    if (r.silentEnd) return RunOutcome::Silent;
    Speak("Fim do script");
    return RunOutcome::Ended;
  }
  Trace("end", "failed " + std::to_string(failedLine));
  ConsoleRestoreWindow();
  Speak("Erro de execu\xE7\xE3o na linha ");
  WriteAndSpeakNumber(failedLine);
  ConsoleStreamWriteLine();
  ConsoleStreamReadLine();
  return RunOutcome::Failed;
}

int CurrentLineNumber() { return r.currentLine; }
void SetCurrentLineNumber(int number) { r.currentLine = number; }
int LineCount() { return r.lineCount; }
const std::string& ScriptLine(int number) {
  return number >= 1 && number <= r.lineCount ? r.lines[number] : kEmpty;
}
void SetStopFlag() { r.stop = true; }
void SetSilentEndFlag() { r.silentEnd = true; }
bool ErrorFlag() { return r.error; }
bool TraceFlag() { return r.trace; }
int StatusValue() { return r.status; }
void SetStatusValue(int value) { r.status = value; }

bool CommandDebug(const std::string& arguments) {
  bool off = arguments == "-" || (!arguments.empty() && arguments[0] == 'N');
  r.trace = !off;
  WriteLineAndSpeak(off ? "Debug desligado" : "Debug ligado");
  return true;
}

}  // namespace tirel
