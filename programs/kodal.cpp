// kodal FILE [ARGS...]: runs any Kodal script file, ARGS being its command-line parameters.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "interpreter/interpreter.h"
#include "platform/frontend.h"
#include "platform/text.h"
#include "programs/command_options.h"
#include "programs/entry.h"
#include "programs/script_file.h"

namespace {

int Usage() {
  std::fprintf(stderr, "uso: kodal [--frontend window|terminal|headless] ARQUIVO [ARGUMENTOS...]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (auto status = tirel::AnswerInformationOption("kodal", argc, argv)) return *status;
  int i = 1;
  if (i < argc && std::strcmp(argv[i], "--frontend") == 0) {
    if (i + 1 >= argc) return Usage();
    if (!tirel::platform::IsFrontendName(argv[i + 1])) {
      std::fprintf(stderr, "kodal: interface desconhecida: %s (use window, terminal ou headless)\n", argv[i + 1]);
      return 2;
    }
    setenv("TIREL_FRONTEND", argv[i + 1], 1);
    i += 2;
  }
  if (i >= argc) return Usage();
  std::string file = argv[i++];
  tirel::ScriptText script = tirel::LoadScriptFile(file, tirel::kMaxScriptLines);
  if (!script.error.empty()) {
    std::fprintf(stderr, "kodal: %s %s\n", file.c_str(), script.error.c_str());
    return 2;
  }
  std::vector<std::string> args;
  for (; i < argc; ++i) args.push_back(tirel::FromSystemText(argv[i]));
  std::string name = file.substr(file.find_last_of('/') + 1);
  tirel::RunProgram(tirel::FromSystemText(name), script.lines, tirel::FromSystemText(argv[0]), args, true);
}
