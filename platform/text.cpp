#include "platform/text.h"

#include <array>

namespace tirel {
namespace {

// Code points of bytes 0x80-0x9F; the five undefined bytes map to their C1 controls,
// as the system's own conversion does.
constexpr std::array<char16_t, 32> kHighTable = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

long Cp1252ToCodePoint(unsigned char b) {
  if (b >= 0x80 && b <= 0x9F) return kHighTable[b - 0x80];
  return b;
}

void AppendUtf8(std::string& out, long cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string Latin1Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Latin1UpperChar(c);
  return out;
}

std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

std::string Trim(std::string_view text) { return std::string(TrimView(text)); }

bool Latin1EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Latin1UpperChar(a[i]) != Latin1UpperChar(b[i])) return false;
  return true;
}

std::string Cp1252ToUtf8(std::string_view cp1252) {
  std::string out;
  out.reserve(cp1252.size() + cp1252.size() / 4);
  for (char c : cp1252) AppendUtf8(out, Cp1252ToCodePoint(static_cast<unsigned char>(c)));
  return out;
}

int CodePointToCp1252(long cp) {
  if (cp < 0) return -1;
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (size_t i = 0; i < kHighTable.size(); ++i)
    if (kHighTable[i] == cp) return static_cast<int>(0x80 + i);
  return -1;
}

long DecodeUtf8(std::string_view s, size_t& pos) {
  auto b0 = static_cast<unsigned char>(s[pos]);
  int len = b0 < 0x80 ? 1 : (b0 >> 5) == 6 ? 2 : (b0 >> 4) == 14 ? 3 : (b0 >> 3) == 30 ? 4 : 0;
  if (len == 0 || pos + len > s.size()) {
    ++pos;
    return -1;
  }
  long cp = len == 1 ? b0 : b0 & (0x7F >> len);
  for (int i = 1; i < len; ++i) {
    auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return -1;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  static constexpr long kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return -1;
  }
  pos += len;
  return cp;
}

bool IsValidUtf8(std::string_view bytes) {
  size_t pos = 0;
  while (pos < bytes.size())
    if (DecodeUtf8(bytes, pos) < 0) return false;
  return true;
}

namespace {

// Characters without a Windows-1252 byte that are no text to read: symbols and emoji become a blank
// (so "ok♥" is not read "ok interrogação" and words stay apart), the invisible ones that only shape
// their neighbours (joiners, variation selectors, skin tones, combining marks) nothing. Any other
// character is '?'.
struct NoByte {
  long first, last;
  const char* as;
};
constexpr NoByte kNoByte[] = {
    {0x0300, 0x036F, ""},    {0x200B, 0x200F, ""},    {0x2060, 0x2064, ""},   {0x2190, 0x2BFF, " "},
    {0xFE00, 0xFE0F, ""},    {0xFEFF, 0xFEFF, ""},    {0x1F000, 0x1F3FA, " "}, {0x1F3FB, 0x1F3FF, ""},
    {0x1F400, 0x1FAFF, " "}, {0xE0000, 0xE007F, ""},
};

const char* WithoutByte(long codePoint) {
  for (const NoByte& r : kNoByte)
    if (codePoint >= r.first && codePoint <= r.last) return r.as;
  return "?";
}

}  // namespace

std::string Utf8ToCp1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t pos = 0;
  while (pos < utf8.size()) {
    const long codePoint = DecodeUtf8(utf8, pos);
    const int b = CodePointToCp1252(codePoint);
    if (b >= 0) out += static_cast<char>(b);
    else out += codePoint < 0 ? "?" : WithoutByte(codePoint);
  }
  return out;
}

namespace {
bool g_confined = false;

// Every name relative, without ".." steps: it cannot leave the current directory's tree.
std::string Confined(const std::string& path) {
  std::string out;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string_view part(path.data() + start, end - start);
    if (!part.empty() && part != "..") {
      if (!out.empty()) out += '/';
      out += part;
    }
    start = end + 1;
  }
  return out;
}
}  // namespace

void ConfineNativePathsForTesting() { g_confined = true; }
bool NativePathsConfined() { return g_confined; }

std::string NativePath(std::string_view cp1252Name) {
  std::string path = Cp1252ToUtf8(cp1252Name);
  for (char& c : path)
    if (c == '\\') c = '/';
  return g_confined ? Confined(path) : path;
}

std::string FromSystemText(std::string_view utf8) { return Utf8ToCp1252(utf8); }

}  // namespace tirel
