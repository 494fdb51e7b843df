// Input: the text of a setting. Compared with a plain reading of the documented form:
// blanks, a sign, decimal digits or "$"/"0x" hexadecimal, nothing after; a number that does
// not fit an int is an error. The digits before a stray character, or before the one that
// makes the number too big, still count.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/config.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

int Digit(char c, int base) {
  if (c >= '0' && c <= '9') return c - '0';
  if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const tirel::SettingNumber got = tirel::ParseSettingNumber(text);

  size_t i = text.find_first_not_of(" \t");
  if (i == std::string::npos) i = text.size();
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (text.compare(i, 2, "0x") == 0 || text.compare(i, 2, "0X") == 0) {
    base = 16;
    i += 2;
  }
  const uint64_t limit = uint64_t{INT_MAX} + (negative ? 1 : 0);
  uint64_t magnitude = 0;
  size_t digits = 0;
  bool tooBig = false;
  for (; i < text.size() && Digit(text[i], base) >= 0; ++i, ++digits) {
    uint64_t next = magnitude * static_cast<uint64_t>(base) +
                    static_cast<uint64_t>(Digit(text[i], base));
    if (next > limit) {
      tooBig = true;
      break;
    }
    magnitude = next;
  }
  const bool wellFormed = digits > 0 && !tooBig && i == text.size();
  FUZZ_CHECK(got.ok == wellFormed);
  const int64_t expected =
      negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  FUZZ_CHECK(got.value == expected);
  return 0;
}
