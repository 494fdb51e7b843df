/*
 * Turns a key script's text into a list of input events and waits. ParseKeyScript walks the text:
 * plain characters are decoded from UTF-8 to Windows-1252 Char events, "{{" is a literal brace,
 * and each {...} body goes to ParseBraced. ParseBraced tries these in turn: a wait, a named mouse
 * or focus event, modifier prefixes followed by Press/Release, a named key or F-key, and finally a
 * single character. The first error stops parsing and empties the item list, so the caller gets
 * either the whole script or an error text.
 */
#include "platform/key_script.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/text.h"

namespace tirel::platform {
namespace {

struct Named {
  const char* name;
  Key key;       // key-down keys
  uint8_t ch;    // character keys (key == None)
};

// Names are matched whole against the upper-cased body. Entries with Key::None become Char events
// carrying ch; the rest become KeyDown events.
constexpr Named kNames[] = {
    {"ENTER", Key::None, 13},   {"ESC", Key::None, 27},      {"TAB", Key::None, 9},
    {"BACKSPACE", Key::None, 8}, {"SPACE", Key::None, 32},    {"UP", Key::Up, 0},
    {"DOWN", Key::Down, 0},      {"LEFT", Key::Left, 0},      {"RIGHT", Key::Right, 0},
    {"HOME", Key::Home, 0},      {"END", Key::End, 0},        {"PGUP", Key::PageUp, 0},
    {"PGDN", Key::PageDown, 0},  {"INS", Key::Insert, 0},     {"DEL", Key::Delete, 0},
    {"BREAK", Key::Break, 0},
};

// Events that are no key: the mouse, and the window's focus ("Click" after it is the press
// that brought the window forward). The mouse keys carry no modifiers, so none are taken here.
constexpr struct {
  const char* name;
  InputEvent::Type type;
  uint8_t code;
} kEvents[] = {
    {"CLICK", InputEvent::Type::MouseButton, kMouseLeft},
    {"RIGHTCLICK", InputEvent::Type::MouseButton, kMouseRight},
    {"MIDDLECLICK", InputEvent::Type::MouseButton, kMouseMiddle},
    {"WHEELUP", InputEvent::Type::Wheel, kWheelAway},
    {"WHEELDOWN", InputEvent::Type::Wheel, kWheelTowards},
    {"FOCUSLOST", InputEvent::Type::FocusLost, 0},
    {"FOCUSGAINED", InputEvent::Type::FocusGained, 0},
    {"FOCUSGAINEDCLICK", InputEvent::Type::FocusGained, 1},
};

constexpr struct {
  const char* name;
  uint8_t bit;
} kModifiers[] = {{"CTRL+", kCtrl}, {"SHIFT+", kShift}, {"ALT+", kAlt}};

std::optional<InputEvent> NamedKey(const std::string& upper, uint8_t mods) {
  for (const auto& n : kNames)
    if (upper == n.name)
      return n.key == Key::None ? InputEvent::Character(n.ch, mods) : InputEvent::KeyDown(n.key, mods);
  // F1 to F12 only. The text after F must be all digits, so "F1X" is refused even though atoi
  // reads 1 from it, and "F0" and "F13" fall through to nullopt.
  if (upper.size() >= 2 && upper.size() <= 3 && upper[0] == 'F') {
    int n = std::atoi(upper.c_str() + 1);
    if (n >= 1 && n <= 12 && upper.find_first_not_of("0123456789", 1) == std::string::npos)
      return InputEvent::KeyDown(FunctionKey(n), mods);
  }
  return std::nullopt;
}

// A letter key or the space bar pressed or released by itself, as chord typing needs them:
// {Press F}, {Release Space}, {Press Ctrl+F}.
std::optional<InputEvent> PressOrRelease(const std::string& upper, uint8_t mods) {
  constexpr struct {
    const char* word;
    InputEvent::Type type;
  } kForms[] = {{"PRESS ", InputEvent::Type::KeyDown}, {"RELEASE ", InputEvent::Type::KeyUp}};
  for (const auto& f : kForms) {
    const std::string_view word(f.word);
    if (upper.compare(0, word.size(), word) != 0) continue;
    std::string key = upper.substr(word.size());
    uint8_t keyMods = mods;
    // Each modifier is tried once, in the order Ctrl, Shift, Alt. So "Press Ctrl+Shift+F" takes
    // both, but "Press Shift+Ctrl+F" keeps "CTRL+F" and is refused. A prefix counts only when
    // something follows it.
    for (const auto& m : kModifiers)
      if (key.rfind(m.name, 0) == 0 && key.size() > std::string_view(m.name).size()) {
        keyMods |= m.bit;
        key.erase(0, std::string_view(m.name).size());
      }
    // The space bar is reported as Key ' ' (0x20), like the letters, which use their ASCII codes.
    if (key == "SPACE") return InputEvent{f.type, static_cast<Key>(' '), 0, keyMods};
    if (key.size() == 1 && key[0] >= 'A' && key[0] <= 'Z') return InputEvent{f.type, LetterKey(key[0]), 0, keyMods};
    return std::nullopt;
  }
  return std::nullopt;
}

// One typed character (Windows-1252 byte b) with modifiers.
InputEvent CharacterKey(uint8_t b, uint8_t mods) {
  bool letter = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
  bool digit = b >= '0' && b <= '9';
  // Alt with a letter or digit becomes a KeyDown of the upper-cased key, the form input_event
  // gives Alt+letter.
  if ((mods & kAlt) && (letter || digit)) return InputEvent::KeyDown(LetterKey(Latin1UpperChar(static_cast<char>(b))), mods);
  // Ctrl with a letter or '@'..'_' becomes the control code b & 0x1F: 'c' (0x63) gives 3 and '\'
  // (0x5C) gives 28.
  if ((mods & kCtrl) && (letter || (b >= '@' && b <= '_'))) return InputEvent::Character(b & 0x1F, mods);
  // Any other Ctrl character, such as a digit, becomes a KeyDown whose key code is the character
  // itself, upper-cased: Ctrl+1 gives Key '1'.
  if (mods & kCtrl) return InputEvent::KeyDown(static_cast<Key>(Latin1UpperChar(static_cast<char>(b))), mods);
  return InputEvent::Character(b, mods);
}

std::string Describe(std::string_view body) { return "{" + std::string(body) + "}"; }

// Parses the inside of one {...}; returns an error text or empty.
std::string ParseBraced(std::string_view body, std::vector<KeyScriptItem>& out) {
  std::string upper = AsciiUpper(body);
  if (upper.rfind("WAIT ", 0) == 0) {
    std::string num = upper.substr(5);
    // One to seven digits, so N is at most 9999999 and fits the int from atoi. The item's event
    // stays default; waitMs alone marks it.
    if (num.empty() || num.size() > 7 || num.find_first_not_of("0123456789") != std::string::npos)
      return "bad wait " + Describe(body) + " (use {Wait N}, N in milliseconds)";
    out.push_back({InputEvent{}, std::atoi(num.c_str())});
    return {};
  }
  // Events are matched before modifiers are stripped, so "{Ctrl+Click}" is not an event.
  for (const auto& e : kEvents) {
    if (upper == e.name) {
      out.push_back({InputEvent::Of(e.type, e.code), -1});
      return {};
    }
  }
  uint8_t mods = 0;
  size_t pos = 0;
  // Passes repeat until one strips nothing, so modifiers may come in any order: "Alt+Ctrl+F9"
  // gives Ctrl|Alt and leaves "F9". A prefix with nothing after it ("{Ctrl+}") stays in the rest.
  for (bool again = true; again;) {
    again = false;
    for (const auto& m : kModifiers) {
      std::string_view name(m.name);
      if (upper.compare(pos, name.size(), name) == 0 && upper.size() > pos + name.size()) {
        mods |= m.bit;
        pos += name.size();
        again = true;
      }
    }
  }
  std::string rest = upper.substr(pos);
  // Modifiers collected here are passed on, and Press/Release may add its own after its word.
  if (auto ev = PressOrRelease(rest, mods)) {
    out.push_back({*ev, -1});
    return {};
  }
  if (auto ev = NamedKey(rest, mods)) {
    out.push_back({*ev, -1});
    return {};
  }
  // A single character after modifiers: {Ctrl+c}, {Alt+x}, {Ctrl+\}.
  std::string_view original = body.substr(pos);
  std::string cp = Utf8ToCp1252(original);
  if (mods != 0 && cp.size() == 1 && IsValidUtf8(original) && cp != "?") {
    out.push_back({CharacterKey(static_cast<uint8_t>(cp[0]), mods), -1});
    return {};
  }
  return "unknown key name " + Describe(body);
}

}  // namespace

KeyScript ParseKeyScript(std::string_view s) {
  KeyScript result;
  size_t pos = 0;
  // Parsing stops at the first error.
  while (pos < s.size() && result.error.empty()) {
    char c = s[pos];
    if (c == '\r' || c == '\n') {
      ++pos;
    } else if (c == '{' && pos + 1 < s.size() && s[pos + 1] == '{') {
      result.items.push_back({InputEvent::Character('{'), -1});
      pos += 2;
    } else if (c == '{') {
      // The first '}' closes the body, so no body can hold '}'. A '}' outside braces is typed as
      // an ordinary character.
      size_t close = s.find('}', pos + 1);
      if (close == std::string_view::npos) {
        // The position is reported counting from 1.
        result.error = "unclosed { at character " + std::to_string(pos + 1);
        break;
      }
      result.error = ParseBraced(s.substr(pos + 1, close - pos - 1), result.items);
      pos = close + 1;
    } else {
      size_t start = pos;
      // DecodeUtf8 advances pos past the character. A negative result marks a byte that is not
      // UTF-8, and b < 0 marks a character with no Windows-1252 byte.
      long cp = DecodeUtf8(s, pos);
      int b = CodePointToCp1252(cp);
      if (b < 0) {
        char buf[64];
        if (cp < 0)
          std::snprintf(buf, sizeof buf, "byte 0x%02x is not UTF-8", static_cast<unsigned char>(s[start]));
        else
          std::snprintf(buf, sizeof buf, "character U+%04lX has no Windows-1252 byte", cp);
        result.error = buf;
        break;
      }
      result.items.push_back({InputEvent::Character(static_cast<uint8_t>(b)), -1});
    }
  }
  // Items parsed before the error are dropped too.
  if (!result.error.empty()) result.items.clear();
  return result;
}

}  // namespace tirel::platform
