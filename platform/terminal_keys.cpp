#include "platform/terminal_keys.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "platform/text.h"

namespace tirel::platform {
namespace {

constexpr char kEsc = 0x1b;
// Longer parameter strings are no key of any terminal; capping them bounds what is held.
constexpr size_t kMaxParams = 32;
constexpr size_t kMaxHeld = 2 * kMaxParams;

enum class Step { Done, NeedMore };

using Events = std::vector<InputEvent>;

uint8_t Byte(std::string_view s, size_t i) { return static_cast<uint8_t>(s[i]); }

// xterm sends 1 + (Shift 1 | Alt 2 | Ctrl 4 | Meta 8); Meta is an Alt here.
uint8_t XtermModifiers(int param) {
  if (param < 2) return 0;
  int bits = param - 1;
  uint8_t mods = 0;
  if (bits & 1) mods |= kShift;
  if (bits & (2 | 8)) mods |= kAlt;
  if (bits & 4) mods |= kCtrl;
  return mods;
}

// A control byte typed on its own (or after Esc, with kAlt in extra). After Esc, bytes 1-26
// are Ctrl+Alt+letters even where alone they mean Enter or Tab: Alt+Tab never reaches a terminal.
InputEvent ControlByte(uint8_t b, uint8_t extra) {
  if (b >= 1 && b <= 26 && extra & kAlt)
    return InputEvent::KeyDown(LetterKey(static_cast<char>('A' + b - 1)), kCtrl | extra);
  switch (b) {
    case 0: return InputEvent::Character(' ', kCtrl | extra);  // Ctrl+Space sends NUL
    case 8: return InputEvent::Character(8, kCtrl | extra);
    case 9: return InputEvent::Character(9, extra);
    case 10: return InputEvent::Character(13, kCtrl | extra);
    case 13: return InputEvent::Character(13, extra);
    case 127: return InputEvent::Character(8, extra);
    default: break;
  }
  return InputEvent::Character(b, kCtrl | extra);
}

// Length a UTF-8 lead byte announces, 0 when it cannot start a sequence.
size_t Utf8Length(uint8_t b) {
  if (b < 0x80) return 1;
  if ((b >> 5) == 6) return 2;
  if ((b >> 4) == 14) return 3;
  if ((b >> 3) == 30) return 4;
  return 0;
}

// A character from UTF-8 at s[pos]. Malformed bytes are dropped one at a time.
Step Utf8Char(std::string_view s, size_t& pos, bool final, uint8_t mods, Events& out) {
  size_t len = Utf8Length(Byte(s, pos));
  if (len > 1 && pos + len > s.size()) {
    bool prefix = true;
    for (size_t i = pos + 1; i < s.size(); ++i) prefix = prefix && (Byte(s, i) & 0xC0) == 0x80;
    if (prefix && !final) return Step::NeedMore;
    ++pos;
    return Step::Done;
  }
  long cp = DecodeUtf8(s, pos);
  if (cp < 0 || (cp >= 0x80 && cp < 0xA0)) return Step::Done;
  int b = CodePointToCp1252(cp);
  out.push_back(InputEvent::Character(b < 0 ? '?' : static_cast<uint8_t>(b), mods));
  return Step::Done;
}

struct Params {
  int values[4] = {0, 0, 0, 0};
  int count = 0;
  bool ok = true;  // plain digits and ';' only
};

Params ParseParams(std::string_view p) {
  Params r;
  if (p.empty()) return r;
  r.count = 1;
  for (char c : p) {
    if (c == ';') {
      if (r.count == 4) {
        r.ok = false;
        break;
      }
      ++r.count;
    } else if (c >= '0' && c <= '9') {
      int& v = r.values[r.count - 1];
      if (v < 10000) v = v * 10 + (c - '0');
    } else {
      r.ok = false;
      break;
    }
  }
  return r;
}

// Keys named by a final letter: CSI 1;mod X and SS3 X.
Key LetterFinalKey(char f) {
  switch (f) {
    case 'A': return Key::Up;
    case 'B': return Key::Down;
    case 'C': return Key::Right;
    case 'D': return Key::Left;
    case 'H': return Key::Home;
    case 'F': return Key::End;
    case 'P': return Key::F1;
    case 'Q': return Key::F2;
    case 'R': return Key::F3;
    case 'S': return Key::F4;
    default: return Key::None;
  }
}

Key TildeKey(int code) {
  switch (code) {
    case 1: case 7: return Key::Home;
    case 2: return Key::Insert;
    case 3: return Key::Delete;
    case 4: case 8: return Key::End;
    case 5: return Key::PageUp;
    case 6: return Key::PageDown;
    case 11: case 12: case 13: case 14: case 15: return FunctionKey(code - 10);
    case 17: case 18: case 19: case 20: case 21: return FunctionKey(code - 11);
    case 23: case 24: return FunctionKey(code - 12);
    default: return Key::None;
  }
}

// A mouse report's button number: the low two bits and 64 name the button (3: released, in
// the X10 form), 4, 8 and 16 are Shift, Alt and Ctrl, 32 marks motion, 128 the extra buttons.
// A press is a key of its own, whatever modifiers are held; releases and motion are none.
void MouseReport(int button, Events& out) {
  if (button < 0 || button > 255 || (button & (32 | 128))) return;
  switch (button & ~(4 | 8 | 16)) {
    case 0: out.push_back(InputEvent::Of(InputEvent::Type::MouseButton, kMouseLeft)); break;
    case 1: out.push_back(InputEvent::Of(InputEvent::Type::MouseButton, kMouseMiddle)); break;
    case 2: out.push_back(InputEvent::Of(InputEvent::Type::MouseButton, kMouseRight)); break;
    case 64: out.push_back(InputEvent::Of(InputEvent::Type::Wheel, kWheelAway)); break;
    case 65: out.push_back(InputEvent::Of(InputEvent::Type::Wheel, kWheelTowards)); break;
    default: break;  // horizontal wheel, motion without a button
  }
}

// SGR report CSI < button ; column ; row M (press) or m (release): exactly three numbers.
void SgrMouse(std::string_view fields, bool press, Events& out) {
  int numbers[3] = {0, 0, 0};
  size_t count = 0, digits = 0;
  for (char c : fields) {
    if (c == ';') {
      if (digits == 0 || ++count == 3) return;
      digits = 0;
    } else if (c >= '0' && c <= '9' && digits < 5) {
      numbers[count] = numbers[count] * 10 + (c - '0');
      ++digits;
    } else {
      return;
    }
  }
  if (count != 2 || digits == 0 || !press) return;
  MouseReport(numbers[0], out);
}

// The progressive keyboard protocol some terminals offer (kitty's), which can tell key
// releases: CSI code[:alternates] ; modifiers[:event] ; text u, and the legacy finals with an
// event type. Fields and sub-fields are numbers; text is code points.
struct KittyKey {
  int code = 0;
  int modifiers = 1;
  int event = 1;  // 1 press, 2 repeat, 3 release
  long text = -1;
  bool alternates = false;  // the first field carried the layout's other keys
};

constexpr int kMaxKittyNumber = 0x10FFFF;

std::optional<KittyKey> ParseKitty(std::string_view p) {
  KittyKey k;
  int field = 0, sub = 0;
  long value = -1;
  auto store = [&] {
    if (value < 0) return;
    if (field == 0 && sub == 0) k.code = static_cast<int>(value);
    if (field == 0 && sub > 0) k.alternates = true;
    if (field == 1 && sub == 0) k.modifiers = static_cast<int>(value);
    if (field == 1 && sub == 1) k.event = static_cast<int>(value);
    if (field == 2 && sub == 0) k.text = value;
  };
  for (char c : p) {
    if (c >= '0' && c <= '9') {
      value = std::min<long>((value < 0 ? 0 : value) * 10 + (c - '0'), kMaxKittyNumber + 1);
    } else if (c == ':' || c == ';') {
      store();
      value = -1;
      if (c == ':') {
        ++sub;
      } else if (++field > 2) {
        return std::nullopt;
      } else {
        sub = 0;
      }
    } else {
      return std::nullopt;
    }
  }
  store();
  if (k.code > kMaxKittyNumber || k.modifiers < 1 || k.event < 1 || k.event > 3) return std::nullopt;
  return k;
}

uint8_t KittyModifiers(int param) {
  const int bits = param - 1;  // Shift 1, Alt 2, Ctrl 4, Super 8, Hyper 16, Meta 32, locks 64 128
  uint8_t mods = 0;
  if (bits & 1) mods |= kShift;
  if (bits & (2 | 32)) mods |= kAlt;
  if (bits & 4) mods |= kCtrl;
  return mods;
}

// The Key a character key has as a key-down or a release: letters, digits, the space bar.
Key KittyCharacterKey(int code) {
  if (code >= 'a' && code <= 'z') return LetterKey(static_cast<char>(code - 32));
  if ((code >= '0' && code <= '9') || code == ' ') return static_cast<Key>(code);
  return Key::None;
}

// What a pressed key with a code point types, as the other forms of the keys do.
void KittyCharacter(const KittyKey& k, uint8_t mods, Events& out) {
  constexpr struct {
    int code;
    uint8_t ch;
  } kControls[] = {{13, 13}, {57414, 13}, {9, 9}, {27, 27}, {127, 8}, {8, 8}};
  for (const auto& c : kControls)
    if (k.code == c.code) {
      if (!(mods & kAlt) || c.ch == 27) out.push_back(InputEvent::Character(c.ch, mods));
      return;
    }
  if (k.code < 32 || k.code >= 0xE000) return;  // modifiers, locks and the keypad's own codes
  const bool letter = k.code >= 'a' && k.code <= 'z';
  if (mods & kCtrl) {
    if (letter) out.push_back(InputEvent::Character(static_cast<uint8_t>(k.code - 'a' + 1), mods));
    else if (k.code == ' ') out.push_back(InputEvent::Character(' ', mods));
    return;
  }
  if ((mods & kAlt) && KittyCharacterKey(k.code) != Key::None) return;  // the key-down said it
  long cp = k.text >= 32 ? k.text : (letter && (mods & kShift) ? k.code - 32 : k.code);
  const int b = CodePointToCp1252(cp);
  if (b >= 32 && b != 127) out.push_back(InputEvent::Character(static_cast<uint8_t>(b), mods & (kShift | kAlt)));
}

void DecodeKitty(std::string_view params, char f, uint8_t extra, Events& out) {
  const std::optional<KittyKey> k = ParseKitty(params);
  if (!k) return;
  const uint8_t mods = static_cast<uint8_t>(KittyModifiers(k->modifiers) | extra);
  const bool release = k->event == 3;
  Key key = f == 'u' ? KittyCharacterKey(k->code) : f == '~' ? TildeKey(k->code) : LetterFinalKey(f);
  // The legacy finals carry 1 (or nothing) first, and no alternates.
  if (f != 'u' && (k->alternates || (k->code > 1 && f != '~'))) return;
  if (key != Key::None)
    out.push_back(release ? InputEvent{InputEvent::Type::KeyUp, key, 0, mods} : InputEvent::KeyDown(key, mods));
  if (!release && f == 'u') KittyCharacter(*k, mods, out);
}

void DecodeCsi(std::string_view params, char f, uint8_t extra, Events& out) {
  // Answers to our questions: the keyboard protocol's flags, the device's attributes.
  if (!params.empty() && params[0] == '?') {
    if (f == 'u') out.push_back(InputEvent::Of(InputEvent::Type::Report, kReportKeyFlags));
    if (f == 'c') out.push_back(InputEvent::Of(InputEvent::Type::Report, kReportAttributes));
    return;
  }
  if (params.size() <= kMaxParams && (f == 'u' || params.find(':') != std::string_view::npos)) {
    DecodeKitty(params, f, extra, out);
    return;
  }
  if (!params.empty() && params[0] == '<') {
    if ((f == 'M' || f == 'm') && params.size() <= kMaxParams) SgrMouse(params.substr(1), f == 'M', out);
    return;
  }
  Params p = ParseParams(params);
  if (!p.ok || params.size() > kMaxParams) return;
  uint8_t mods = static_cast<uint8_t>(XtermModifiers(p.values[1]) | extra);
  if (f == '~') {
    if (p.count > 2) return;
    if (Key k = TildeKey(p.values[0]); k != Key::None) out.push_back(InputEvent::KeyDown(k, mods));
    return;
  }
  // Letter forms carry 1 (or nothing) as their first parameter.
  if (p.count > 2 || p.values[0] > 1) return;
  if (f == 'Z') {
    out.push_back(InputEvent::Character(9, mods | kShift));
  } else if (f == 'I' && p.count == 0) {
    out.push_back(InputEvent::Of(InputEvent::Type::FocusGained));
  } else if (f == 'O' && p.count == 0) {
    out.push_back(InputEvent::Of(InputEvent::Type::FocusLost));
  } else if (Key k = LetterFinalKey(f); k != Key::None) {
    out.push_back(InputEvent::KeyDown(k, mods));
  }
}

// SS3 finals of the application keypad that stand for characters.
int KeypadChar(char f) {
  if (f == 'M') return 13;
  if (f == 'X') return '=';
  if (f >= 'p' && f <= 'y') return '0' + (f - 'p');
  static constexpr char kOps[] = "*+,-./";  // j..o
  if (f >= 'j' && f <= 'o') return kOps[f - 'j'];
  return -1;
}

void DecodeSs3(std::string_view params, char f, uint8_t extra, Events& out) {
  Params p = ParseParams(params);
  if (!p.ok || params.size() > kMaxParams) return;
  // Old xterms send ESC O 5 A, newer ones ESC O 1;5 A: the modifier is the last number.
  uint8_t mods = static_cast<uint8_t>((p.count ? XtermModifiers(p.values[p.count - 1]) : 0) | extra);
  if (Key k = LetterFinalKey(f); k != Key::None) {
    out.push_back(InputEvent::KeyDown(k, mods));
  } else if (int c = KeypadChar(f); c >= 0) {
    out.push_back(InputEvent::Character(static_cast<uint8_t>(c), mods));
  }
}

bool IsParamByte(uint8_t b) { return b >= 0x20 && b <= 0x3F; }
bool IsFinalByte(uint8_t b) { return b >= 0x40 && b <= 0x7E; }

// s[pos] is Esc and s[pos + 1] is '[' or 'O'. Done with pos past what was used.
Step Introduced(std::string_view s, size_t& pos, bool final, uint8_t extra, Events& out) {
  const bool csi = s[pos + 1] == '[';
  size_t i = pos + 2;
  if (i == s.size()) {
    if (!final) return Step::NeedMore;
    // Nothing followed: the user typed Alt+[ or Alt+O.
    out.push_back(csi ? InputEvent::Character('[', kAlt | extra)
                      : InputEvent::KeyDown(LetterKey('O'), kAlt | kShift | extra));
    pos = i;
    return Step::Done;
  }
  if (csi && s[i] == '[') {  // Linux console F1-F5: ESC [ [ A..E
    if (i + 1 == s.size()) {
      if (!final) return Step::NeedMore;
      pos = i + 1;
      return Step::Done;
    }
    uint8_t f = Byte(s, i + 1);
    if (!IsFinalByte(f)) {
      pos = i + 1;
      return Step::Done;
    }
    if (f >= 'A' && f <= 'E') out.push_back(InputEvent::KeyDown(FunctionKey(f - 'A' + 1), extra));
    pos = i + 2;
    return Step::Done;
  }
  if (csi && s[i] == 'M') {
    // X10 mouse report: button, column and row as three raw bytes of any value, never keys.
    if (s.size() - i < 4) {
      if (!final) return Step::NeedMore;
      pos = s.size();  // cut short: what came of it goes too
      return Step::Done;
    }
    MouseReport(Byte(s, i + 1) - 32, out);
    pos = i + 4;
    return Step::Done;
  }
  size_t start = i;
  // SS3 takes digits only; CSI any parameter or intermediate byte.
  while (i < s.size() && (csi ? IsParamByte(Byte(s, i)) : ((s[i] >= '0' && s[i] <= '9') || s[i] == ';'))) ++i;
  if (i == s.size()) {
    if (!final) return Step::NeedMore;
    pos = i;
    return Step::Done;
  }
  uint8_t f = Byte(s, i);
  if (!IsFinalByte(f)) {
    if (!csi && i == start) {
      // ESC O then a byte that is no final: Alt+Shift+O typed before it.
      out.push_back(InputEvent::KeyDown(LetterKey('O'), kAlt | kShift | extra));
    }
    // A control byte cuts a sequence short; it is a key of its own.
    pos = i;
    return Step::Done;
  }
  std::string_view params = s.substr(start, i - start);
  // Private markers, intermediates and sub-parameters fail ParseParams: no key uses them.
  if (csi) {
    DecodeCsi(params, static_cast<char>(f), extra, out);
  } else {
    DecodeSs3(params, static_cast<char>(f), extra, out);
  }
  pos = i + 1;
  return Step::Done;
}

// s[pos] is Esc.
Step Escape(std::string_view s, size_t& pos, bool final, Events& out) {
  size_t i = pos + 1;
  if (i == s.size()) {
    if (!final) return Step::NeedMore;
    out.push_back(InputEvent::Character(27));
    pos = i;
    return Step::Done;
  }
  uint8_t b = Byte(s, i);
  if (b == '[' || b == 'O') return Introduced(s, pos, final, 0, out);
  if (b == kEsc) {
    // ESC ESC [ A: some terminals send Alt+key this way.
    if (i + 1 < s.size() && (s[i + 1] == '[' || s[i + 1] == 'O')) {
      // No terminal puts Alt before a mouse report: the first Esc was a key typed just before.
      if (s[i + 1] == '[' && i + 2 < s.size() && (s[i + 2] == '<' || s[i + 2] == 'M')) {
        out.push_back(InputEvent::Character(27));
        pos = i;
        return Step::Done;
      }
      size_t p = i;
      Events keys;
      Step st = Introduced(s, p, false, kAlt, keys);
      if (st == Step::NeedMore && !final) return st;
      if (st == Step::Done) {
        out.insert(out.end(), keys.begin(), keys.end());
        pos = p;
        return Step::Done;
      }
    } else if (i + 1 == s.size() && !final) {
      return Step::NeedMore;
    }
    out.push_back(InputEvent::Character(27));
    pos = i;
    return Step::Done;
  }
  if (b >= 0x80) {
    size_t p = i;
    Events ch;
    Step st = Utf8Char(s, p, final, kAlt, ch);
    if (st == Step::NeedMore) return st;
    if (!ch.empty()) {
      out.push_back(ch.front());
      pos = p;
    } else {
      pos = i;  // malformed: the Esc goes with it
    }
    return Step::Done;
  }
  if (b >= 'a' && b <= 'z') {
    out.push_back(InputEvent::KeyDown(LetterKey(static_cast<char>(b - 32)), kAlt));
  } else if (b >= 'A' && b <= 'Z') {
    out.push_back(InputEvent::KeyDown(LetterKey(static_cast<char>(b)), kAlt | kShift));
  } else if (b >= '0' && b <= '9') {
    out.push_back(InputEvent::KeyDown(static_cast<Key>(b), kAlt));
  } else if (b < 32 || b == 127) {
    out.push_back(ControlByte(b, kAlt));
  } else {
    out.push_back(InputEvent::Character(b, kAlt));
  }
  pos = i + 1;
  return Step::Done;
}

Step One(std::string_view s, size_t& pos, bool final, Events& out) {
  uint8_t b = Byte(s, pos);
  if (b == kEsc) return Escape(s, pos, final, out);
  if (b >= 0x80) return Utf8Char(s, pos, final, 0, out);
  if (b < 32 || b == 127) {
    out.push_back(ControlByte(b, 0));
  } else {
    out.push_back(InputEvent::Character(b));
  }
  ++pos;
  return Step::Done;
}

}  // namespace

void TerminalKeyDecoder::Feed(std::string_view bytes, std::vector<InputEvent>& events) {
  held_.append(bytes);
  size_t pos = 0;
  while (pos < held_.size() && One(held_, pos, false, events) == Step::Done) {
  }
  held_.erase(0, pos);
  // What is held is an unfinished parameter string; cut, it still reads as too long and is dropped.
  if (held_.size() > kMaxHeld) held_.resize(kMaxHeld);
}

void TerminalKeyDecoder::Timeout(std::vector<InputEvent>& events) {
  size_t pos = 0;
  while (pos < held_.size()) One(held_, pos, true, events);
  held_.clear();
}

}  // namespace tirel::platform
