// The entry shared by every program: an embedded script or a script file, run to its report.
#pragma once
#include <string>
#include <vector>

namespace tirel {

// Initialises the interpreter with programName, adds lines 1..N, runs and reports, ends the
// process. Returns only when the process could not start (never in practice).
[[noreturn]] void RunProgram(const std::string& programName, const std::vector<std::string>& lines,
                             const std::string& argv0, const std::vector<std::string>& args,
                             bool failureExitCode);

}  // namespace tirel
