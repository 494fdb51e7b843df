// Input: a console row, any bytes. The translation reads ahead of its position (closing signs,
// ordinals, digits after a period): it must stay inside the row, give every byte a cell of at
// most six dots, and depend on nothing but the row and the bracket flag.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/braille_text.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so a read past the end is a sanitizer's report, not a read of a NUL.
  const std::string row(reinterpret_cast<const char*>(data), size);
  tirel::BrailleTranslateReset();
  const std::string first = tirel::BrailleTranslate(row);
  tirel::BrailleTranslateReset();
  FUZZ_CHECK(tirel::BrailleTranslate(row) == first);
  // No byte of a row takes more than three cells ("..." for an ellipsis, a capital run's signs).
  FUZZ_CHECK(first.size() <= 3 * size + 2);
  for (char c : first) FUZZ_CHECK(tirel::BrailleDots(static_cast<uint8_t>(c)) < 64);
  const auto cells = tirel::BrailleRowCells(row, 40);
  FUZZ_CHECK(cells.size() == 40);
  return 0;
}
