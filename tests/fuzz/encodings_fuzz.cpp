// Input: any bytes, as a text for the script's encoding commands; for the replacement, the
// same bytes cut at the first two 0x00 bytes into text, old and new.
// Every encoding comes back through its decoder, the UTF-8 low-byte reader never grows the
// text, and the right-to-left replacement agrees with the plain step-by-step scan.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "interpreter/encodings.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

std::string ReplaceStepByStep(std::string t, std::string_view o, std::string_view n) {
  const int64_t last = static_cast<int64_t>(t.size()) - static_cast<int64_t>(o.size()) + 1;
  for (int64_t p = last; p >= 1; --p) {
    const auto at = static_cast<size_t>(p - 1);
    if (at + o.size() <= t.size() && std::string_view(t).substr(at, o.size()) == o)
      t.replace(at, o.size(), n);
  }
  return t;
}

bool Unreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         c == '-' || c == '.' || c == '_' || c == '~';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const std::string base64 = tirel::Base64Encode(bytes);
  FUZZ_CHECK(base64.size() == (size + 2) / 3 * 4);
  FUZZ_CHECK(tirel::Base64Decode(base64) == bytes);
  FUZZ_CHECK(tirel::Base64Decode(bytes).size() <= size * 3 / 4);

  const std::string quoted = tirel::QuotedEncode(bytes);
  FUZZ_CHECK(tirel::QuotedDecode(quoted) == bytes);
  FUZZ_CHECK(tirel::QuotedDecode(bytes).size() <= size);

  FUZZ_CHECK(tirel::Utf8LowBytes(bytes).size() <= size);

  const std::string percent = tirel::PercentEncode(bytes);
  size_t kept = 0;
  for (char c : bytes) kept += Unreserved(c);
  FUZZ_CHECK(percent.size() == kept + 3 * (size - kept));

  if (size >= 2) {
    const auto from = static_cast<int8_t>(data[0]), to = static_cast<int8_t>(data[1]);
    const std::string part = tirel::CopyRange(bytes, from, to);
    FUZZ_CHECK(part.size() <= size && bytes.find(part) != std::string_view::npos);
    std::string shortened(bytes);
    tirel::DeleteRange(shortened, from, to);
    FUZZ_CHECK(shortened.size() <= size);
  }

  // Longer texts make the quadratic reference scan slow without finding more.
  if (size <= 256) {
    size_t first = bytes.find('\0');
    size_t second = first == std::string_view::npos ? first : bytes.find('\0', first + 1);
    if (second != std::string_view::npos) {
      auto text = bytes.substr(0, first), o = bytes.substr(first + 1, second - first - 1),
           n = bytes.substr(second + 1);
      FUZZ_CHECK(tirel::ReplaceFromRight(text, o, n, SIZE_MAX) == ReplaceStepByStep(std::string(text), o, n));
    }
  }
  return 0;
}
