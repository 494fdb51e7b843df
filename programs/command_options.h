// The options every program answers before it starts anything: --help and --version.
#pragma once
#include <optional>
#include <string>

namespace tirel {

// When the first argument is --help (or -h) or --version, writes the answer on standard output
// and returns the exit status; otherwise nothing. Nothing else has run yet: no configuration
// is created, no per-user directory prepared, no front end opened.
std::optional<int> AnswerInformationOption(const std::string& program, int argc, char** argv);

}  // namespace tirel
