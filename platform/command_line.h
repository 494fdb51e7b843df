// The process's command-line parameters as the script sees them (Windows-1252).
#pragma once
#include <string>
#include <vector>

namespace tirel {

// program: parameter 0; args: parameters 1..n.
void SetCommandLine(const std::string& program, const std::vector<std::string>& args);
const std::vector<std::string>& CommandLine();

}  // namespace tirel
