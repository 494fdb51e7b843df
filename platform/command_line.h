// The process's command-line parameters and environment as the script sees them (Windows-1252).
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tirel {

// program: parameter 0; args: parameters 1..n.
void SetCommandLine(const std::string& program, const std::vector<std::string>& args);
const std::vector<std::string>& CommandLine();

// The environment variable's value; empty when it is not set or the name cannot be one.
std::string EnvironmentValue(std::string_view cp1252Name);

}  // namespace tirel
