/*
 * Runs one script to its end: a fresh interpreter gets the command line and program name, takes
 * the lines numbered from 1, runs and reports, then the console terminates the process.
 */
#include "programs/entry.h"

#include "console/config.h"
#include "console/console.h"
#include "interpreter/interpreter.h"
#include "platform/command_line.h"

namespace tirel {

void RunProgram(const std::string& programName, const std::vector<std::string>& lines,
                const std::string& argv0, const std::vector<std::string>& args, bool failureExitCode) {
  InterpreterReset();
  SetCommandLine(argv0, args);
  IniCreateDefaultIfMissing();
  InterpreterInitialise(programName);
  int number = 0;
  // The first line the interpreter rejects ends the process with status 2, and nothing runs.
  for (const auto& line : lines)
    if (!InterpreterAddLine(line, ++number)) ConsoleTerminate(2);
  RunOutcome outcome = InterpreterRunAndReport();
  ConsoleTerminate(failureExitCode && outcome == RunOutcome::Failed ? 1 : 0);
}

}  // namespace tirel
