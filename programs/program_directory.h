// The per-user directory of the nixe programs: logs, mp3, temp and the program sounds.
#pragma once
#include <string>

namespace tirel {

// $XDG_DATA_HOME/nixe, default ~/.local/share/nixe.
std::string NixeDirectory();

// Run before the script: new files become the user's alone (the key and the logs are
// secrets), the directory and its logs, mp3, temp and som subdirectories are made when
// missing, the three program sounds are copied from dataDirectory/som unless the user has
// their own, the directory becomes current and NIXE_PROGRAMAS (unless set) names
// programDirectory for the scripts. Returns why it failed, or the empty text.
std::string PrepareNixeDirectory(const std::string& dataDirectory, const std::string& programDirectory);

}  // namespace tirel
