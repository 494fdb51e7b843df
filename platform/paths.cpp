/*
 * Builds program and per-user paths from /proc/self/exe, the XDG variables and HOME, and wraps a
 * few POSIX file, directory and environment calls.
 */
#include "platform/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace tirel::platform {
namespace {

std::string g_systemConfigDir = "/etc/tirel";

// Examples: "/usr/bin/x" gives "/usr/bin", "/x" gives "/", "x" gives ".". A trailing slash is cut
// only once, so "a/" gives "a".
std::string Parent(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// An XDG base directory: the variable when it holds an absolute path, else $HOME + fallback.
std::string XdgDirectory(const char* variable, const char* fallback) {
  const char* xdg = std::getenv(variable);
  // A relative value is ignored. Without HOME the fallback stands alone, for example "/.config".
  if (xdg && *xdg == '/') return xdg;
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "") + fallback;
}

}  // namespace

std::string ExecutablePath() {
  std::vector<char> buf(4096);
  // readlink does not add a terminating NUL, so its returned length is used. On failure the empty
  // path makes ExecutableDirectory ".", and DataDirectory "./share/tirel".
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  return std::string(buf.data(), static_cast<size_t>(n));
}

std::string ExecutableDirectory() { return Parent(ExecutablePath()); }

std::string DataDirectory() { return Parent(ExecutableDirectory()) + "/share/tirel"; }

std::string UserConfigDirectory() { return XdgDirectory("XDG_CONFIG_HOME", "/.config") + "/tirel"; }

std::string UserDataDirectory() { return XdgDirectory("XDG_DATA_HOME", "/.local/share"); }

std::string UserStateDirectory() { return XdgDirectory("XDG_STATE_HOME", "/.local/state") + "/tirel"; }

bool ChangeDirectory(const std::string& path) { return chdir(path.c_str()) == 0; }

void SetEnvironmentDefault(const std::string& name, const std::string& value) {
  // The final 0 keeps a value that is already set.
  setenv(name.c_str(), value.c_str(), 0);
}

void RestrictNewFilesToOwner() { umask(077); }

std::string SystemConfigDirectory() { return g_systemConfigDir; }
void SetSystemConfigDirectoryForTesting(const std::string& dir) { g_systemConfigDir = dir; }

bool FileExists(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool MakeDirectories(const std::string& path, unsigned mode) {
  if (path.empty()) return false;
  struct stat st{};
  // An existing path that is not a directory fails.
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  // Ancestors are made first; the recursion ends at "/" or at ".", which already exists.
  if (path != "/" && !MakeDirectories(Parent(path), mode)) return false;
  // EEXIST counts as success, so a directory made by someone else in the meantime is accepted.
  return mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0 || errno == EEXIST;
}

}  // namespace tirel::platform
