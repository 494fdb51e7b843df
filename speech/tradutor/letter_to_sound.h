// The Tradutor's front half: a text into the phonetic string its unit concatenation plays.
// Words are written in lower-case ASCII letters, an accent as a mark character after its letter
// (` ' ^ ~ "), the stressed vowel in upper case; each word becomes a group "[" ... "]" of letter
// outputs separated by "/".
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tirel {

// The text in the notation, before words are read: "W"/"Y" next to a letter become "u"/"i", an
// apostrophe after "d" is dropped, bytes 128-255 go through the character map, and a character
// that gives nothing leaves " \0 " (so it still separates words).
std::string TextToNotation(const std::string& text);

std::string WordToPhonetic(const std::string& text);

// The segments of a phonetic string as the synthesiser reads them: groups split at blanks, "/" joining
// the pieces of one ("[ k/A/ z/a]" gives "kA", "za"; a spelled letter "[ /_B]" gives "_B").
std::vector<std::string> PhoneticSegments(std::string_view phonetic);

// path: a file name of the system. Loading rules also empties the exception table, so rules
// are loaded first. False when the file cannot be opened.
bool LoadRules(const std::string& path);
bool LoadExceptions(const std::string& path);
// Releases the rules and the exceptions; every letter is spelled until the next load.
void ReleaseRules();

}  // namespace tirel
