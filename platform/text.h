// Byte-string text of the system: Windows-1252 everywhere inside, UTF-8 at the edges.
#pragma once
#include <string>
#include <string_view>

namespace tirel {

// Latin-1 upper-casing: a-z and every byte 224-255 lowered by 32.
std::string Latin1Upper(std::string_view text);
// Inline: the interpreter calls it for every byte it compares.
inline char Latin1UpperChar(char c) {
  auto b = static_cast<unsigned char>(c);
  if ((b >= 'a' && b <= 'z') || b >= 224) return static_cast<char>(b - 32);
  return c;
}
// ASCII upper-casing: a-z only.
std::string AsciiUpper(std::string_view text);
// Removes every character of code 32 or less at both ends.
std::string Trim(std::string_view text);
// The same, without a copy: a view into text.
inline std::string_view TrimView(std::string_view text) {
  size_t a = 0, b = text.size();
  while (a < b && static_cast<unsigned char>(text[a]) <= 32) ++a;
  while (b > a && static_cast<unsigned char>(text[b - 1]) <= 32) --b;
  return text.substr(a, b - a);
}
// Case-insensitive (Latin-1) equality.
bool Latin1EqualNoCase(std::string_view a, std::string_view b);

std::string Cp1252ToUtf8(std::string_view cp1252);
// Characters without a Windows-1252 byte become '?', but symbols and emoji a blank and the
// invisible ones that shape their neighbours (joiners, variation selectors) nothing.
std::string Utf8ToCp1252(std::string_view utf8);
bool IsValidUtf8(std::string_view bytes);
// Decodes one UTF-8 sequence at text[pos]; returns the code point and advances pos,
// or returns -1 (and advances one byte) on a malformed sequence.
long DecodeUtf8(std::string_view text, size_t& pos);
// The Windows-1252 byte of a code point, or -1 when it has none.
int CodePointToCp1252(long codePoint);

// A file name of the system (Windows-1252, backslash or slash separators) as a Linux path.
std::string NativePath(std::string_view cp1252Name);
// From now on NativePath keeps every name inside the current directory's tree (no root, no
// ".."): the interpreter's fuzz target runs scripts that may name any file.
void ConfineNativePathsForTesting();
bool NativePathsConfined();
// Text coming back from the system (UTF-8) as a value of the system.
std::string FromSystemText(std::string_view utf8);

}  // namespace tirel
