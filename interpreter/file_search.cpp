/*
 * Provides BUSCA's file search. FileSearchStart lists a directory once, keeps the matching names
 * sorted in the single g_search, and hands out the first one. FileSearchNext steps through the
 * rest and clears the search when it runs out. WildcardMatch applies the desktop's rules on top of
 * the plain "*"/"?" matcher Glob.
 */
#include "interpreter/file_search.h"

#include <algorithm>
#include <vector>

#include "interpreter/commands.h"
#include "interpreter/values.h"
#include "platform/directory.h"
#include "platform/text.h"

namespace tirel {
namespace {

struct Search {
  std::vector<std::string> names;  // Windows-1252, in the order they are handed out
  size_t next = 0;
};

Search g_search;

bool Same(char a, char b) { return Latin1UpperChar(a) == Latin1UpperChar(b); }

// "*" and "?", backtracking only to the last star: at worst the product of the two lengths.
bool Glob(std::string_view p, std::string_view n) {
  // star and resume record the last "*" and the name position it currently swallows up to. A
  // mismatch retries with that star taking one more character.
  size_t pi = 0, ni = 0, star = std::string_view::npos, resume = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == '?' || (p[pi] != '*' && Same(p[pi], n[ni])))) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      resume = ni;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      ni = ++resume;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  if (pattern.empty()) return false;
  // "LEIA.*" matches "LEIA" through this branch and "LEIA.TXT" through the plain match below.
  if (pattern.ends_with(".*") && Glob(pattern.substr(0, pattern.size() - 2), name)) return true;
  // "*." matches "README" but not "a.txt". The patterns "." and one ending in ".." keep their
  // plain meaning.
  if (pattern.back() == '.' && !pattern.ends_with("..") && pattern != ".")
    return name.find('.') == std::string_view::npos && Glob(pattern.substr(0, pattern.size() - 1), name);
  return Glob(pattern, name);
}

std::string FileSearchStart(const std::string& pattern, bool directories) {
  // A new search always discards the previous one, including a search still in progress.
  g_search = Search{};
  const std::string path = NativePath(pattern);
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string namePattern = FromSystemText(slash == std::string::npos ? path : path.substr(slash + 1));
  for (const auto& entry : platform::ListDirectory(folder)) {
    if (entry.name.empty() || entry.name[0] == '.') continue;
    if (directories ? !entry.directory : !entry.regular) continue;
    std::string name = FromSystemText(entry.name);
    if (WildcardMatch(namePattern, name)) g_search.names.push_back(std::move(name));
  }
  // Listings come in no particular order; the desktop's file system hands names out sorted.
  std::sort(g_search.names.begin(), g_search.names.end(), [](const std::string& a, const std::string& b) {
    const std::string ua = Latin1Upper(a), ub = Latin1Upper(b);
    // Names that differ only in case are ordered by their bytes, so the order is the same on every
    // run.
    return ua != ub ? ua < ub : a < b;
  });
  return FileSearchNext();
}

std::string FileSearchNext() {
  if (g_search.next >= g_search.names.size()) {
    FileSearchEnd();
    return std::string();
  }
  return g_search.names[g_search.next++];
}

void FileSearchEnd() {
  g_search.names.clear();
  g_search.next = 0;
}

bool CommandBusca(const std::string& arguments) {
  std::string rest = arguments;
  int slot = -1;
  if (!ParseTarget(rest, slot) || rest.empty()) return false;
  bool directories = false;
  std::string upper = Latin1Upper(rest);
  if (upper.starts_with("DIR")) {
    directories = true;
    // rest is at least 3 long here, so the minimum only matters for a bare "DIR". Then nothing
    // follows, and the current directory is answered.
    rest = Trim(std::string_view(rest).substr(std::min<size_t>(4, rest.size())));  // the word and its blank
    upper = Latin1Upper(rest);
  }
  if (upper.starts_with("FIM")) {
    FileSearchEnd();
    return true;
  }
  std::string found;
  if (upper.starts_with("PR\xD3XIMO") || upper.starts_with("PROXIMO")) {
    // Both spellings are 7 bytes long in Windows-1252, so 7 skips either word. Anything after the
    // word makes the command fail.
    if (!Trim(std::string_view(rest).substr(7)).empty()) return false;
    found = FileSearchNext();
  } else if (rest.empty()) {
    // Without a pattern, the answer is the current directory's full path.
    found = FromSystemText(platform::CurrentDirectory());
  } else {
    std::string pattern;
    if (!ParseValue(rest, pattern) || !rest.empty()) return false;
    found = FileSearchStart(pattern, directories);
  }
  VariableText(slot) = Trim(found);
  return true;
}

}  // namespace tirel
