#include "platform/command_line.h"

namespace tirel {
namespace {
std::vector<std::string> g_params;
}

void SetCommandLine(const std::string& program, const std::vector<std::string>& args) {
  g_params.clear();
  g_params.push_back(program);
  g_params.insert(g_params.end(), args.begin(), args.end());
}

const std::vector<std::string>& CommandLine() { return g_params; }

}  // namespace tirel
