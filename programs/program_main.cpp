// The entry of a program built from an embedded script.
#include <string>
#include <vector>

#include "platform/text.h"
#include "programs/entry.h"

namespace tirel {
const std::vector<std::string>& EmbeddedScript();
}

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(tirel::FromSystemText(argv[i]));
  tirel::RunProgram(TIREL_PROGRAM_NAME, tirel::EmbeddedScript(), tirel::FromSystemText(argv[0]), args,
                    false);
}
