// BUSCA's file search: one search in progress per process, stepped through by PRÓXIMO.
#pragma once
#include <string>
#include <string_view>

namespace tirel {

// Whether name matches pattern the way the desktop's file search matches: "*" any run, "?" one
// character, letters in either case (Latin-1), "X.*" also matching a name X without extension
// and "X." only names without one.
bool WildcardMatch(std::string_view pattern, std::string_view name);

// Starts a search for pattern (a Windows-1252 path whose last part may hold wildcards) over
// regular files, or over directories; hidden entries (a name starting with ".") are left out.
// Answers the first name found, without its directory, or the empty text.
std::string FileSearchStart(const std::string& pattern, bool directories);
// The next name of the search, or the empty text when there is none (the search then ends).
std::string FileSearchNext();
void FileSearchEnd();

}  // namespace tirel
