// The running processes of the system, looked up by name.
#pragma once
#include <string>
#include <string_view>

namespace tirel::platform {

// What the system tells of one process, as values of the system (Windows-1252).
struct ProcessNames {
  std::string name;        // the kernel's short name (at most 15 characters)
  std::string executable;  // the executable's path, or the first word of its command line
};

// The wanted name (trimmed) equals the short name, the executable's file name or the whole
// executable, without regard to case; a wanted name ending in ".exe" also matches without it.
bool ProcessNameMatches(std::string_view wanted, const ProcessNames& process);
// Walks /proc: the user's own processes that have not ended (a zombie does not count).
bool ProcessRunning(std::string_view wanted);

}  // namespace tirel::platform
