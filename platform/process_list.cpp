#include "platform/process_list.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <iterator>

#include "platform/text.h"

namespace tirel::platform {
namespace {

std::string_view FileName(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool EndsWithExe(std::string_view name) {
  return name.size() > 4 && Latin1EqualNoCase(name.substr(name.size() - 4), ".exe");
}

std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ProcessNames NamesOf(const std::string& dir) {
  std::string name = ReadSmallFile(dir + "/comm");
  if (!name.empty() && name.back() == '\n') name.pop_back();
  std::array<char, 4096> link{};
  ssize_t n = readlink((dir + "/exe").c_str(), link.data(), link.size() - 1);
  std::string executable;
  if (n > 0) {
    executable.assign(link.data(), static_cast<size_t>(n));
    constexpr std::string_view kDeleted = " (deleted)";  // replaced by an update while it runs
    if (executable.ends_with(kDeleted)) executable.resize(executable.size() - kDeleted.size());
  } else {
    // An executable the kernel will not show (a privileged program): the command line is readable.
    std::string line = ReadSmallFile(dir + "/cmdline");
    executable = line.substr(0, line.find('\0'));
  }
  return {FromSystemText(name), FromSystemText(executable)};
}

// A process that has ended but not been reaped yet (or is being reaped) is not running.
bool Alive(const std::string& dir) {
  const std::string stat = ReadSmallFile(dir + "/stat");
  const size_t paren = stat.rfind(')');
  if (paren == std::string::npos || paren + 2 >= stat.size()) return false;
  const char state = stat[paren + 2];
  return state != 'Z' && state != 'X' && state != 'x';
}

// Other users' programs are none of ours: a script that waits for its own "wget" must not wait
// for another user's.
bool OwnedByUs(const std::string& dir) {
  struct stat st {};
  return stat(dir.c_str(), &st) == 0 && st.st_uid == getuid();
}

}  // namespace

bool ProcessNameMatches(std::string_view wanted, const ProcessNames& process) {
  wanted = TrimView(wanted);
  if (wanted.empty()) return false;
  const std::array<std::string_view, 3> names = {process.name, FileName(process.executable), process.executable};
  for (std::string_view w : {wanted, EndsWithExe(wanted) ? wanted.substr(0, wanted.size() - 4) : std::string_view()}) {
    if (w.empty()) continue;
    for (std::string_view n : names)
      if (!n.empty() && Latin1EqualNoCase(n, w)) return true;
  }
  return false;
}

bool ProcessRunning(std::string_view wanted) {
  DIR* proc = opendir("/proc");
  if (!proc) return false;
  bool found = false;
  while (dirent* entry = readdir(proc)) {
    const std::string_view id = entry->d_name;
    if (id.empty() || id.find_first_not_of("0123456789") != std::string_view::npos) continue;
    const std::string dir = "/proc/" + std::string(id);
    if (OwnedByUs(dir) && ProcessNameMatches(wanted, NamesOf(dir)) && Alive(dir)) {
      found = true;
      break;
    }
  }
  closedir(proc);
  return found;
}

}  // namespace tirel::platform
