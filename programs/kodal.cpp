// kodal FILE [ARGS...]: runs any Kodal script file, ARGS being its command-line parameters.
// kodal --check FILE: reads it without running anything and reports what would fail.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "interpreter/interpreter.h"
#include "interpreter/script_check.h"
#include "platform/frontend.h"
#include "platform/text.h"
#include "programs/command_options.h"
#include "programs/entry.h"
#include "programs/script_file.h"

namespace {

int Usage() {
  std::fprintf(stderr, "uso: kodal [--frontend window|terminal|headless] ARQUIVO [ARGUMENTOS...]\n"
                       "     kodal --check ARQUIVO\n");
  return 2;
}

// FILE:LINE: message, as compilers write them, so editors can jump to the line.
int Check(const std::string& file) {
  // With SIZE_MAX as the limit, SplitScript never stops at a line count, so an overlong script
  // still gets every other finding; the limit is reported just below instead.
  tirel::ScriptText script = tirel::LoadScriptFile(file, SIZE_MAX);
  if (!script.error.empty()) {
    std::fprintf(stderr, "kodal: %s %s\n", file.c_str(), script.error.c_str());
    return 2;
  }
  bool clean = true;
  if (script.lines.size() > static_cast<size_t>(tirel::kMaxScriptLines)) {
    // The first line past the limit is named as the failing line, so with a limit of N the report
    // points at line N+1.
    std::printf("%s:%d: um script tem no m\u00e1ximo %d linhas; este tem %zu\n", file.c_str(),
                tirel::kMaxScriptLines + 1, tirel::kMaxScriptLines, script.lines.size());
    // CheckScript then sees only the first kMaxScriptLines lines.
    script.lines.resize(tirel::kMaxScriptLines);
    clean = false;
  }
  for (const auto& f : tirel::CheckScript(script.lines)) {
    // Findings come back in Windows-1252, like the script lines, and are written out as UTF-8.
    std::printf("%s:%d: %s\n", file.c_str(), f.line, tirel::Cp1252ToUtf8(f.message).c_str());
    clean = false;
  }
  if (clean) std::printf("%s: nenhum problema encontrado\n", file.c_str());
  // Exit 0 when nothing was found, 1 with findings, and 2 (above) when the file could not be read.
  return clean ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // --help and --version are answered before any other argument is looked at.
  if (auto status = tirel::AnswerInformationOption("kodal", argc, argv)) return *status;
  int i = 1;
  // --check is recognised only as the first argument, with exactly one file after it; extra
  // arguments give the usage text.
  if (i < argc && std::strcmp(argv[i], "--check") == 0) return argc == 3 ? Check(argv[2]) : Usage();
  if (i < argc && std::strcmp(argv[i], "--frontend") == 0) {
    if (i + 1 >= argc) return Usage();
    if (!tirel::platform::IsFrontendName(argv[i + 1])) {
      std::fprintf(stderr, "kodal: interface desconhecida: %s (use window, terminal ou headless)\n", argv[i + 1]);
      return 2;
    }
    // The chosen front end reaches the rest of the program through the environment, overwriting
    // any value already set.
    setenv("TIREL_FRONTEND", argv[i + 1], 1);
    i += 2;
  }
  if (i >= argc) return Usage();
  std::string file = argv[i++];
  // A run, unlike --check, refuses a script longer than kMaxScriptLines.
  tirel::ScriptText script = tirel::LoadScriptFile(file, tirel::kMaxScriptLines);
  if (!script.error.empty()) {
    std::fprintf(stderr, "kodal: %s %s\n", file.c_str(), script.error.c_str());
    return 2;
  }
  std::vector<std::string> args;
  // Everything after the file goes to the script unchanged, even words that begin with "--".
  for (; i < argc; ++i) args.push_back(tirel::FromSystemText(argv[i]));
  // The program name is the last path component; with no '/', npos + 1 wraps to 0 and the whole
  // name is kept.
  std::string name = file.substr(file.find_last_of('/') + 1);
  // true: a run that fails exits with status 1.
  tirel::RunProgram(tirel::FromSystemText(name), script.lines, tirel::FromSystemText(argv[0]), args, true);
}
