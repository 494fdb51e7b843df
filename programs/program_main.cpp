// The entry of a program built from an embedded script.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/text.h"
#include "programs/command_options.h"
#include "programs/entry.h"
#include "programs/program_directory.h"

namespace tirel {
// Defined in the source that kodal-embed generates from the program's script.
const std::vector<std::string>& EmbeddedScript();
}

int main(int argc, char** argv) {
  if (auto status = tirel::AnswerInformationOption(TIREL_PROGRAM_NAME, argc, argv)) return *status;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(tirel::FromSystemText(argv[i]));
#ifdef TIREL_NIXE_DIRECTORY
  // Only in builds with TIREL_NIXE_DIRECTORY: before the script, the per-user directory is
  // prepared from the installed data, with the executable's directory as NIXE_PROGRAMAS; a failure
  // ends with status 1.
  std::string failure = tirel::PrepareNixeDirectory(tirel::platform::DataDirectory(),
                                                    tirel::platform::ExecutableDirectory());
  if (!failure.empty()) {
    std::fprintf(stderr, "%s: %s\n", TIREL_PROGRAM_NAME, failure.c_str());
    return 1;
  }
#endif
  // false: an embedded program exits 0 even when its run fails.
  tirel::RunProgram(TIREL_PROGRAM_NAME, tirel::EmbeddedScript(), tirel::FromSystemText(argv[0]), args,
                    false);
}
