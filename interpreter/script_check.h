// A script read without running it: the faults that today show only when their line runs.
#pragma once
#include <string>
#include <vector>

namespace tirel {

struct ScriptFinding {
  int line = 0;
  std::string message;  // Portuguese, Windows-1252
};

// Stores the lines (as a run would) and reads them: command words not in the table (also after
// a one-line SE), invalid conditions, blocks without their closing lines and closings without
// their openers, DESVIA and CHAMA to labels that do not exist. Nothing is executed.
std::vector<ScriptFinding> CheckScript(const std::vector<std::string>& lines);

}  // namespace tirel
