// Input: a key script (any bytes). Parsing never fails silently: an error leaves no keys and
// says why. A script that parses is a sequence of whole keys, so two scripts that parse alone
// give, joined, exactly the keys of the first followed by those of the second.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/key_script.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using tirel::platform::InputEvent;
using tirel::platform::KeyScript;
using tirel::platform::KeyScriptItem;

bool Same(const KeyScriptItem& a, const KeyScriptItem& b) {
  return a.waitMs == b.waitMs && a.event.type == b.event.type && a.event.key == b.event.key &&
         a.event.ch == b.event.ch && a.event.modifiers == b.event.modifiers;
}

KeyScript Parse(std::string_view text) {
  KeyScript s = tirel::platform::ParseKeyScript(text);
  FUZZ_CHECK(s.error.empty() || s.items.empty());
  for (const auto& item : s.items) {
    if (item.waitMs >= 0) {
      FUZZ_CHECK(item.waitMs <= 9999999);  // at most seven digits
    } else {
      using Type = InputEvent::Type;
      const Type t = item.event.type;
      FUZZ_CHECK(t == Type::Char || t == Type::KeyDown || t == Type::KeyUp || t == Type::MouseButton || t == Type::Wheel ||
                 t == Type::FocusGained || t == Type::FocusLost);
      // Mouse and focus events carry no modifiers: the console drops them anyway.
      if (t != Type::Char && t != Type::KeyDown && t != Type::KeyUp) FUZZ_CHECK(item.event.modifiers == 0);
    }
  }
  return s;
}

void CheckJoin(std::string_view text, size_t cut) {
  KeyScript a = Parse(text.substr(0, cut)), b = Parse(text.substr(cut)), whole = Parse(text);
  if (!a.error.empty() || !b.error.empty()) return;
  FUZZ_CHECK(whole.error.empty());
  FUZZ_CHECK(whole.items.size() == a.items.size() + b.items.size());
  for (size_t i = 0; i < a.items.size(); ++i) FUZZ_CHECK(Same(whole.items[i], a.items[i]));
  for (size_t i = 0; i < b.items.size(); ++i)
    FUZZ_CHECK(Same(whole.items[a.items.size() + i], b.items[i]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  KeyScript s = Parse(text);
  FUZZ_CHECK(!s.error.empty() || s.items.size() <= size);
  // A cut that depends on the content reaches every position without a control byte.
  size_t sum = 0;
  for (unsigned char c : text) sum += c;
  CheckJoin(text, size / 2);
  CheckJoin(text, sum % (size + 1));
  return 0;
}
