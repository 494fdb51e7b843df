/*
 * Lists directories with the error_code forms of std::filesystem, so a failure ends the listing or
 * yields an empty string instead of throwing.
 */
#include "platform/directory.h"

#include <filesystem>
#include <system_error>

namespace tirel::platform {

std::vector<DirectoryEntry> ListDirectory(const std::string& path) {
  std::vector<DirectoryEntry> entries;
  std::error_code ec;
  // An empty path means the current directory; a directory that cannot be opened gives an empty
  // list.
  std::filesystem::directory_iterator it(path.empty() ? "." : path, ec), end;
  // An error while advancing stops the loop and keeps the entries read so far.
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code statError;
    const auto status = it->status(statError);  // follows links; a dangling one is neither kind
    entries.push_back({it->path().filename().string(), std::filesystem::is_directory(status),
                       std::filesystem::is_regular_file(status)});
  }
  return entries;
}

std::string CurrentDirectory() {
  std::error_code ec;
  auto path = std::filesystem::current_path(ec);
  return ec ? std::string() : path.string();
}

}  // namespace tirel::platform
