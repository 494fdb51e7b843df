// Input: ACIONA's key name, then after the first line feed a window title for JANELA's pattern
// (the same bytes as pattern and title when there is none).
// Neither parser crashes; a key names a virtual-key code or a character, never both; a pattern
// without stars matches the title it is, and a pattern with stars around a title matches it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "interpreter/cmd_desktop.h"
#include "interpreter/synthetic_input.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const size_t split = text.find('\n');
  const std::string_view key = text.substr(0, split);
  const std::string_view title = split == std::string_view::npos ? text : text.substr(split + 1);
  if (auto parsed = tirel::ParseKeyName(key)) FUZZ_CHECK(parsed->vk == 0 || parsed->character == 0);
  for (char c : key) (void)tirel::KeysymOfCharacter(static_cast<uint8_t>(c));
  (void)tirel::TitleMatches(key, title);
  if (title.find('*') == std::string_view::npos) {
    FUZZ_CHECK(tirel::TitleMatches(title, title));
    FUZZ_CHECK(tirel::TitleMatches("*" + std::string(title) + "*", title));
  }
  return 0;
}
