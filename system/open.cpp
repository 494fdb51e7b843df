#include "system/open.h"

#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/text.h"
#include "platform/trace.h"

namespace tirel {

void ShellOpen(const std::string& program, const std::string& parameter) {
  const std::string path = NativePath(Trim(program));
  std::vector<std::string> argv;
  // A bare name with a parameter is a program looked up in PATH (the browser of PROG.HTM).
  const bool runs = platform::IsExecutableFile(path) ||
                    (!path.empty() && !parameter.empty() && path.find('/') == std::string::npos);
  if (runs) {
    argv.push_back(path);
    if (!parameter.empty()) argv.push_back(Cp1252ToUtf8(parameter));
  } else {
    // The parameter names what is to be opened when the program itself cannot run here.
    argv = {"xdg-open", parameter.empty() ? path : Cp1252ToUtf8(parameter)};
  }
  std::string commandLine;
  for (const std::string& a : argv) commandLine += (commandLine.empty() ? "" : " ") + a;
  TraceUtf8("exec", commandLine);
  platform::SpawnDetached(argv);
}

}  // namespace tirel
