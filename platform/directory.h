// Directory listings and the current directory, with names in UTF-8 as the system keeps them.
#pragma once
#include <string>
#include <vector>

namespace tirel::platform {

struct DirectoryEntry {
  std::string name;
  bool directory = false;  // a directory, or a link to one
  bool regular = false;    // a regular file, or a link to one
};

// The entries of a directory, "." and ".." left out; empty when it cannot be read.
std::vector<DirectoryEntry> ListDirectory(const std::string& path);
// The current directory; empty when it cannot be found (it was removed).
std::string CurrentDirectory();

}  // namespace tirel::platform
