/*
 * Reads data files into lines and converts source text to the system's single-byte code page;
 * IsTextLetter decides which bytes the later stages count as word letters.
 */
#include "speech/belta/data_file.h"

#include <filesystem>
#include <fstream>

#include "platform/text.h"

namespace tirel::belta {

std::optional<std::vector<std::string>> ReadDataLines(const std::string& path) {
  const std::string native = NativePath(path);
  std::error_code ec;
  if (path.empty() || std::filesystem::is_directory(native, ec)) return std::nullopt;
  std::ifstream in(native, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  if (in.bad()) return std::nullopt;
  return lines;
}

std::string Cp(std::string_view utf8) { return Utf8ToCp1252(utf8); }

bool IsTextLetter(int c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  // Bytes 224 and up are folded down by 32 so that one case list serves both cases, e.g. 231 is
  // tested as 199.
  if (c >= 224) c -= 32;
  switch (c) {
    case 192: case 193: case 194: case 195: case 199: case 201: case 202: case 204: case 205:
    case 209: case 211: case 212: case 213: case 217: case 218: case 220:
      return true;
    default:
      return false;
  }
}

}  // namespace tirel::belta
