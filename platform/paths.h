// Where things are on this machine.
#pragma once
#include <string>

namespace tirel::platform {

// The running program file and its directory (UTF-8, no trailing slash).
std::string ExecutablePath();
std::string ExecutableDirectory();
// Installed data: <prefix>/share/tirel, found relative to the program (bin/../share/tirel).
std::string DataDirectory();
// $XDG_CONFIG_HOME/tirel, default ~/.config/tirel.
std::string UserConfigDirectory();
// The machine-wide legacy copy's directory, /etc/tirel.
std::string SystemConfigDirectory();
void SetSystemConfigDirectoryForTesting(const std::string& dir);

bool FileExists(const std::string& path);
bool MakeDirectories(const std::string& path);

}  // namespace tirel::platform
