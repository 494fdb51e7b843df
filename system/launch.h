// The launcher behind EXECUTA: what to start for a program text and its parameters.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tirel {

struct ProgramLine {
  std::string program, parameters;
};
// A leading double quote encloses the program (to the next quote, or the end); the parameters
// are then the trimmed rest. Otherwise the program ends at the first blank and the parameters
// are everything after that blank, untrimmed.
ProgramLine SplitProgramLine(std::string_view value);

// The parameters (Windows-1252) as the argument words of a program (UTF-8): blanks separate
// words; text inside double or single quotes is taken as it is, blanks included; a backslash
// is an ordinary character (paths of the desktop use it).
std::vector<std::string> SplitParameters(std::string_view parameters);

// What to run: an executable (in the current directory, by path, or in PATH; "name.exe" also
// as "name") with the parameters; a document, a directory or an address handed to xdg-open.
// Empty when there is no such program or file.
std::vector<std::string> LaunchCommand(const std::string& program, const std::string& parameters);

// The words joined by blanks, for the trace and messages.
std::string CommandLineText(const std::vector<std::string>& argv);

}  // namespace tirel
