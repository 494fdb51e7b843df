// The spine of the Kodal interpreter: the script store, the run loop and command dispatch.
#pragma once
#include <cstdint>
#include <string>

namespace tirel {

constexpr int kMaxScriptLines = 5000;

enum class RunOutcome { Ended, Silent, Failed };

// Resets every piece of interpreter state; done once at process start.
void InterpreterReset();
void InterpreterInitialise(const std::string& programName);
// Stores text as line number (1..5000); false, with a message on the console, beyond.
bool InterpreterAddLine(const std::string& text, int number);
RunOutcome InterpreterRunAndReport();
// Ends a run, as TERMINA would, after this many executed lines; 0 (the default) never does.
// For the fuzz target, whose scripts may loop forever.
void InterpreterSetStepLimit(int64_t lines);

struct LineCommand;

// One line as the run loop executes it; one-line mode refuses the block words.
bool ExecuteLine(const std::string& text, bool oneLineMode);
// The same for a line already cut into its command (and keeping its plan).
bool ExecuteCommand(const LineCommand& line, bool oneLineMode);

int CurrentLineNumber();
void SetCurrentLineNumber(int number);
int LineCount();
// Stored line n (1-based); empty outside 1..LineCount().
const std::string& ScriptLine(int number);
void SetStopFlag();
void SetSilentEndFlag(bool on = true);
bool ErrorFlag();
bool TraceFlag();

// The outcome of the last file, network or window operation, read by CHECA; 0 is success.
int StatusValue();
void SetStatusValue(int value);

}  // namespace tirel
