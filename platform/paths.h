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

// $XDG_DATA_HOME, default ~/.local/share (no trailing slash).
std::string UserDataDirectory();
// $XDG_STATE_HOME/tirel, default ~/.local/state/tirel: what the programs log for the user.
std::string UserStateDirectory();

bool FileExists(const std::string& path);
// Directories made here get mode (less the umask).
bool MakeDirectories(const std::string& path, unsigned mode = 0755);

// Makes path the process's current directory.
bool ChangeDirectory(const std::string& path);
// Sets an environment variable for this process and the programs it starts, unless it is set.
void SetEnvironmentDefault(const std::string& name, const std::string& value);
// Files and directories the process creates from now on are the user's alone (umask 077).
void RestrictNewFilesToOwner();

}  // namespace tirel::platform
