/*
 * Keeps the parameters in a process-wide list and reads environment variables. The name is
 * converted from Windows-1252 to UTF-8, and the value with FromSystemText.
 */
#include "platform/command_line.h"

#include <cstdlib>

#include "platform/text.h"

namespace tirel {
namespace {
std::vector<std::string> g_params;
}

void SetCommandLine(const std::string& program, const std::vector<std::string>& args) {
  // Clearing makes a later call replace the earlier list rather than extend it.
  g_params.clear();
  g_params.push_back(program);
  g_params.insert(g_params.end(), args.begin(), args.end());
}

const std::vector<std::string>& CommandLine() { return g_params; }

std::string EnvironmentValue(std::string_view cp1252Name) {
  // A name holding '=' or NUL could never be an environment name.
  if (cp1252Name.empty() || cp1252Name.find_first_of(std::string_view("=\0", 2)) != std::string_view::npos) return {};
  const char* value = std::getenv(Cp1252ToUtf8(cp1252Name).c_str());
  return value ? FromSystemText(value) : std::string();
}

}  // namespace tirel
