// Script text into lines of the system: UTF-8 text is converted to Windows-1252, anything
// else is taken as Windows-1252 already.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tirel {

struct ScriptText {
  std::vector<std::string> lines;
  std::string error;  // Portuguese message; empty when the text was accepted
};

// Splits at LF; a CR ending a line is dropped; a final line end does not start a new line.
ScriptText SplitScript(std::string_view bytes, size_t maxLines);
ScriptText LoadScriptFile(const std::string& path, size_t maxLines);

}  // namespace tirel
