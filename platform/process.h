// Starting programs of the system without waiting for them.
#pragma once
#include <string>
#include <vector>

namespace tirel::platform {

// argv[0] is looked up in PATH when it holds no slash; the child inherits the current
// directory and the environment. False when the program could not be started.
bool SpawnDetached(const std::vector<std::string>& argv);
bool IsExecutableFile(const std::string& path);

}  // namespace tirel::platform
