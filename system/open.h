// The shell's "open": a program is started, a document or an address goes to its associated
// program.
#pragma once
#include <string>

namespace tirel {

// program and parameter are values of the system (Windows-1252). An executable file is started
// with the parameter as its one argument; anything else is handed to xdg-open. The working
// directory is the current one. Failure to start is not reported; the command line is traced.
void ShellOpen(const std::string& program, const std::string& parameter = {});

}  // namespace tirel
