#include "platform/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace tirel::platform {
namespace {

std::string g_systemConfigDir = "/etc/tirel";

std::string Parent(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

std::string ExecutablePath() {
  std::vector<char> buf(4096);
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  return std::string(buf.data(), static_cast<size_t>(n));
}

std::string ExecutableDirectory() { return Parent(ExecutablePath()); }

std::string DataDirectory() { return Parent(ExecutableDirectory()) + "/share/tirel"; }

std::string UserConfigDirectory() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg == '/') return std::string(xdg) + "/tirel";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "") + "/.config/tirel";
}

std::string UserDataDirectory() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg == '/') return xdg;
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "") + "/.local/share";
}

bool ChangeDirectory(const std::string& path) { return chdir(path.c_str()) == 0; }

void SetEnvironmentDefault(const std::string& name, const std::string& value) {
  setenv(name.c_str(), value.c_str(), 0);
}

void RestrictNewFilesToOwner() { umask(077); }

std::string SystemConfigDirectory() { return g_systemConfigDir; }
void SetSystemConfigDirectoryForTesting(const std::string& dir) { g_systemConfigDir = dir; }

bool FileExists(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool MakeDirectories(const std::string& path) {
  if (path.empty()) return false;
  struct stat st{};
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  if (path != "/" && !MakeDirectories(Parent(path))) return false;
  return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

}  // namespace tirel::platform
