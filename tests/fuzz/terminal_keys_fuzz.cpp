// Input: bytes from a terminal in raw mode. A read() may end anywhere, so the keys must not
// depend on where the bytes were cut: whole, in two pieces, or one byte at a time, followed
// by the pause that flushes what is held, they decode to the same events.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/terminal_keys.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using tirel::platform::InputEvent;
using tirel::platform::TerminalKeyDecoder;
using Events = std::vector<InputEvent>;

bool Same(const Events& a, const Events& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].type != b[i].type || a[i].key != b[i].key || a[i].ch != b[i].ch ||
        a[i].modifiers != b[i].modifiers)
      return false;
  return true;
}

// Feeds the pieces in turn. before: the events up to the pause; all: with it.
void Decode(const std::vector<std::string_view>& pieces, Events& before, Events& all) {
  TerminalKeyDecoder d;
  for (auto p : pieces) d.Feed(p, before);
  all = before;
  d.Timeout(all);
  FUZZ_CHECK(!d.Pending());
  // After the pause the decoder starts afresh.
  Events after;
  d.Feed("a", after);
  FUZZ_CHECK(after.size() == 1 && after[0].type == InputEvent::Type::Char && after[0].ch == 'a' &&
             after[0].modifiers == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Events wholeBefore, whole;
  Decode({bytes}, wholeBefore, whole);

  size_t sum = 0;
  for (unsigned char c : bytes) sum += c;
  for (size_t cut : {size / 2, sum % (size + 1)}) {
    Events before, all;
    Decode({bytes.substr(0, cut), bytes.substr(cut)}, before, all);
    FUZZ_CHECK(Same(before, wholeBefore));
    FUZZ_CHECK(Same(all, whole));
  }

  std::vector<std::string_view> single;
  for (size_t i = 0; i < size; ++i) single.push_back(bytes.substr(i, 1));
  Events before, all;
  Decode(single, before, all);
  FUZZ_CHECK(Same(before, wholeBefore));
  FUZZ_CHECK(Same(all, whole));
  return 0;
}
