// Input: any bytes, read both as Windows-1252 and as UTF-8.
// Windows-1252 -> UTF-8 -> Windows-1252 gives back every byte, through valid UTF-8; the UTF-8
// decoder agrees with an independent validator and re-encodes to the bytes it consumed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// Length of the well-formed UTF-8 sequence at s[i], 0 if there is none (the table of
// well-formed byte sequences: no overlongs, no surrogates, nothing past U+10FFFF).
size_t WellFormedLength(std::string_view s, size_t i) {
  auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  auto in = [&](size_t k, unsigned lo, unsigned hi) {
    return k < s.size() && at(k) >= lo && at(k) <= hi;
  };
  unsigned char b = at(i);
  if (b <= 0x7F) return 1;
  if (b >= 0xC2 && b <= 0xDF) return in(i + 1, 0x80, 0xBF) ? 2 : 0;
  if (b >= 0xE0 && b <= 0xEF) {
    unsigned lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
    return in(i + 1, lo, hi) && in(i + 2, 0x80, 0xBF) ? 3 : 0;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    unsigned lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
    return in(i + 1, lo, hi) && in(i + 2, 0x80, 0xBF) && in(i + 3, 0x80, 0xBF) ? 4 : 0;
  }
  return 0;
}

std::string Encode(long cp) {
  std::string out;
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
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const std::string utf8 = tirel::Cp1252ToUtf8(bytes);
  FUZZ_CHECK(tirel::IsValidUtf8(utf8));
  FUZZ_CHECK(tirel::Utf8ToCp1252(utf8) == bytes);

  // The bytes as UTF-8: one decoded unit per sequence or per malformed byte.
  bool valid = true, everyOneHasAByte = true;
  size_t units = 0;
  for (size_t pos = 0; pos < size; ++units) {
    size_t start = pos, expected = WellFormedLength(bytes, pos);
    long cp = tirel::DecodeUtf8(bytes, pos);
    if (expected == 0) {
      FUZZ_CHECK(cp == -1 && pos == start + 1);
      valid = false;
    } else {
      FUZZ_CHECK(cp >= 0 && pos == start + expected);
      FUZZ_CHECK(Encode(cp) == bytes.substr(start, expected));
      if (tirel::CodePointToCp1252(cp) < 0) everyOneHasAByte = false;
    }
  }
  FUZZ_CHECK(tirel::IsValidUtf8(bytes) == valid);

  // At most one byte a unit (the invisible joiners and selectors give none); valid UTF-8 whose every
  // character has a Windows-1252 byte survives the way back.
  const std::string cp1252 = tirel::Utf8ToCp1252(bytes);
  FUZZ_CHECK(cp1252.size() <= units);
  if (valid && everyOneHasAByte) FUZZ_CHECK(cp1252.size() == units && tirel::Cp1252ToUtf8(cp1252) == bytes);
  return 0;
}
