#include "system/launch.h"

#include <sys/stat.h>

#include "platform/process.h"
#include "platform/text.h"

namespace tirel {
namespace {

bool IsAddress(std::string_view name) {
  const std::string upper = AsciiUpper(name);
  return upper.find("://") != std::string::npos || upper.starts_with("WWW.") || upper.starts_with("MAILTO:");
}

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// The executable a bare name stands for: a file of the current directory first, as the
// desktop's shell looks there before its search path.
std::string ResolveBareName(const std::string& name) {
  if (platform::IsExecutableFile(name)) return "./" + name;
  return platform::FindInPath(name).empty() ? std::string() : name;
}

}  // namespace

ProgramLine SplitProgramLine(std::string_view value) {
  if (!value.empty() && value.front() == '"') {
    value.remove_prefix(1);
    const size_t close = value.find('"');
    if (close == std::string_view::npos) return {std::string(value), {}};
    return {std::string(value.substr(0, close)), Trim(value.substr(close + 1))};
  }
  const size_t blank = value.find(' ');
  if (blank == std::string_view::npos) return {std::string(value), {}};
  return {std::string(value.substr(0, blank)), std::string(value.substr(blank + 1))};
}

std::vector<std::string> SplitParameters(std::string_view parameters) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  char quote = 0;
  for (char c : parameters) {
    if (quote) {
      if (c == quote)
        quote = 0;
      else
        word += c;
    } else if (static_cast<unsigned char>(c) <= 32) {
      if (inWord) words.push_back(Cp1252ToUtf8(word));
      word.clear();
      inWord = false;
    } else {
      inWord = true;
      if (c == '"' || c == '\'')
        quote = c;
      else
        word += c;
    }
  }
  if (inWord) words.push_back(Cp1252ToUtf8(word));
  return words;
}

std::vector<std::string> LaunchCommand(const std::string& program, const std::string& parameters) {
  // A test that runs arbitrary scripts must not start programs of the machine.
  if (NativePathsConfined()) return {};
  const std::string trimmed = Trim(program);
  if (trimmed.empty()) return {};
  if (IsAddress(trimmed)) return {"xdg-open", Cp1252ToUtf8(trimmed)};
  const std::string path = NativePath(trimmed);
  std::string executable;
  if (path.find('/') != std::string::npos) {
    if (platform::IsExecutableFile(path)) executable = path;
  } else if (!Exists(path)) {
    executable = ResolveBareName(path);
    // Scripts written for the desktop name their programs "wget.exe".
    if (executable.empty() && path.size() > 4 && Latin1EqualNoCase(path.substr(path.size() - 4), ".exe"))
      executable = ResolveBareName(path.substr(0, path.size() - 4));
  } else if (platform::IsExecutableFile(path)) {
    executable = "./" + path;
  }
  if (executable.empty()) {
    // A document or a directory opens with the program the desktop associates with it.
    if (!Exists(path)) return {};
    return {"xdg-open", path};
  }
  std::vector<std::string> argv = SplitParameters(parameters);
  argv.insert(argv.begin(), executable);
  return argv;
}

std::string CommandLineText(const std::vector<std::string>& argv) {
  std::string text;
  for (const std::string& word : argv) text += (text.empty() ? "" : " ") + word;
  return text;
}

}  // namespace tirel
