#include "interpreter/synthetic_input.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "interpreter/values.h"
#include "platform/fake_input.h"
#include "platform/text.h"

namespace tirel {
namespace {

constexpr uint8_t kVkShift = 16, kVkCtrl = 17, kVkAlt = 18, kVkNumLock = 144;
constexpr uint32_t kKeysymSpace = 0x20, kKeysymDelete = 0xFFFF;
constexpr unsigned kLeftButton = 1;

// Virtual-key codes and the keysyms they press: a run of codes maps onto a run of keysyms.
// Keys that Windows names by their US position (VK_OEM_*) press the keysym of that position.
struct VirtualKeyRun {
  uint8_t first, last;
  uint32_t keysym;
};
constexpr VirtualKeyRun kVirtualKeys[] = {
    {8, 9, 0xFF08},       // BackSpace, Tab
    {12, 12, 0xFF0B},     // Clear
    {13, 13, 0xFF0D},     // Return
    {16, 16, 0xFFE1},     // Shift_L
    {17, 17, 0xFFE3},     // Control_L
    {18, 18, 0xFFE9},     // Alt_L
    {19, 19, 0xFF13},     // Pause
    {20, 20, 0xFFE5},     // Caps_Lock
    {27, 27, 0xFF1B},     // Escape
    {32, 32, 0x0020},     // space
    {33, 34, 0xFF55},     // Prior, Next
    {35, 35, 0xFF57},     // End
    {36, 40, 0xFF50},     // Home, Left, Up, Right, Down
    {41, 43, 0xFF60},     // Select, Print, Execute
    {44, 44, 0xFF61},     // Print (snapshot)
    {45, 45, 0xFF63},     // Insert
    {46, 46, 0xFFFF},     // Delete
    {47, 47, 0xFF6A},     // Help
    {48, 57, 0x0030},     // 0-9
    {65, 90, 0x0061},     // a-z: the key, whatever case it types
    {91, 92, 0xFFEB},     // Super_L, Super_R
    {93, 93, 0xFF67},     // Menu
    {96, 105, 0xFFB0},    // KP_0-KP_9
    {106, 111, 0xFFAA},   // KP_Multiply, KP_Add, KP_Separator, KP_Subtract, KP_Decimal, KP_Divide
    {112, 135, 0xFFBE},   // F1-F24
    {145, 145, 0xFF14},   // Scroll_Lock
    {160, 160, 0xFFE1},   // Shift_L
    {161, 161, 0xFFE2},   // Shift_R
    {162, 162, 0xFFE3},   // Control_L
    {163, 163, 0xFFE4},   // Control_R
    {164, 164, 0xFFE9},   // Alt_L
    {165, 165, 0xFFEA},   // Alt_R
    {173, 173, 0x1008FF12},  // XF86AudioMute
    {174, 174, 0x1008FF11},  // XF86AudioLowerVolume
    {175, 175, 0x1008FF13},  // XF86AudioRaiseVolume
    {176, 176, 0x1008FF17},  // XF86AudioNext
    {177, 177, 0x1008FF16},  // XF86AudioPrev
    {178, 178, 0x1008FF15},  // XF86AudioStop
    {179, 179, 0x1008FF14},  // XF86AudioPlay
    {186, 186, 0x003B},   // semicolon
    {187, 187, 0x003D},   // equal
    {188, 191, 0x002C},   // comma, minus, period, slash
    {192, 192, 0x0060},   // grave
    {219, 221, 0x005B},   // bracketleft, backslash, bracketright
    {222, 222, 0x0027},   // apostrophe
    {226, 226, 0x003C},   // less (the key beside the left Shift)
};

struct KeyName {
  std::string_view name;
  uint8_t vk;
};
constexpr KeyName kKeyNames[] = {
    {"UP", 38},     {"DOWN", 40},      {"LEFT", 37},  {"RIGHT", 39},  {"ESCAPE", 27},   {"ESC", 27},
    {"ENTER", 13},  {"RETURN", 13},    {"BACKSPACE", 8}, {"TAB", 9},  {"INS", 45},      {"HOME", 36},
    {"DEL", 46},    {"DELETE", 46},    {"END", 35},   {"PAGEUP", 33}, {"PRIOR", 33},    {"PAGEDN", 34},
    {"NEXT", 34},   {"SNAPSHOT", 44},
};
constexpr uint8_t kFirstFunctionKey = 112;
constexpr int kFunctionKeys = 12;

// The prefixes of ACIONA, recognised in this order only.
struct ModifierPrefix {
  std::string_view text;
  bool KeyCombination::*flag;
};
constexpr ModifierPrefix kPrefixes[] = {
    {"CTRL+", &KeyCombination::ctrl}, {"SHIFT+", &KeyCombination::shift}, {"ALT+", &KeyCombination::alt}};

std::optional<uint8_t> NamedKey(std::string_view name) {
  for (const KeyName& k : kKeyNames)
    if (k.name == name) return k.vk;
  const std::string_view digits = name.substr(std::min<size_t>(1, name.size()));
  if (name.size() < 2 || name.size() > 3 || name[0] != 'F' ||
      digits.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  const int n = std::stoi(std::string(digits));
  if (n < 1 || n > kFunctionKeys) return std::nullopt;
  return static_cast<uint8_t>(kFirstFunctionKey + n - 1);
}

std::optional<platform::KeyStroke> StrokeOfVirtualKey(uint8_t vk) {
  const uint32_t keysym = KeysymOfVirtualKey(vk);
  if (keysym == 0) return std::nullopt;
  return platform::KeyForKeysym(keysym);
}

// One key down or up by its virtual-key code; a code without a key here sends nothing.
void SendVirtualKey(uint8_t vk, bool down) {
  if (auto stroke = StrokeOfVirtualKey(vk)) platform::FakeKey(stroke->keycode, down);
}

// Num Lock is the program's own state on the original desktop, never the desktop's: not sent.
void PressKey(uint8_t vk) {
  if (vk == kVkNumLock) return;
  SendVirtualKey(vk, true);
  SendVirtualKey(vk, false);
}

// The modifiers down around a key, let go in the order they were pressed.
template <typename Press>
void WithModifiers(bool shift, bool ctrl, bool alt, Press press) {
  const std::array<std::pair<bool, uint8_t>, 3> held = {{{shift, kVkShift}, {ctrl, kVkCtrl}, {alt, kVkAlt}}};
  for (const auto& [on, vk] : held)
    if (on) SendVirtualKey(vk, true);
  press();
  for (const auto& [on, vk] : held)
    if (on) SendVirtualKey(vk, false);
}

void Pause(int pauseMs) {
  if (pauseMs > 0) ConsoleWait(pauseMs);
}

// A key and the modifiers asked for, with Shift too when the layout gives the character there.
void PressStroke(const platform::KeyStroke& stroke, bool shift, bool ctrl, bool alt) {
  WithModifiers(shift || stroke.shift, ctrl, alt, [&] {
    platform::FakeKey(stroke.keycode, true);
    platform::FakeKey(stroke.keycode, false);
  });
}

// A control byte is Ctrl with the character 64 codes higher (1 Ctrl+A, 27 Ctrl+[), as a
// terminal reads it; the letter's own key, whatever its case.
void TypeControl(uint8_t ch) {
  const uint8_t shown = static_cast<uint8_t>(ch + 64);
  const uint8_t keyChar = shown >= 'A' && shown <= 'Z' ? static_cast<uint8_t>(shown + 32) : shown;
  if (auto stroke = platform::KeyForKeysym(keyChar)) PressStroke(*stroke, false, true, false);
}

void TypeCharacter(uint8_t ch, int pauseMs) {
  if (ch < 32) {
    TypeControl(ch);
  } else {
    // A character no key can give (no keysym, no spare code to bind it to) is a space.
    std::optional<platform::KeyStroke> stroke;
    if (const uint32_t keysym = KeysymOfCharacter(ch)) stroke = platform::KeyForKeysym(keysym);
    if (!stroke) stroke = platform::KeyForKeysym(kKeysymSpace);
    if (stroke) PressStroke(*stroke, false, false, false);
  }
  Pause(pauseMs);
}

}  // namespace

uint32_t KeysymOfVirtualKey(uint8_t vk) {
  for (const VirtualKeyRun& run : kVirtualKeys)
    if (vk >= run.first && vk <= run.last) return run.keysym + (vk - run.first);
  return 0;
}

uint32_t KeysymOfCharacter(uint8_t ch) {
  if (ch == 127) return kKeysymDelete;
  if (ch < 127) return ch;  // ASCII keysyms are the characters
  size_t at = 0;
  const long codePoint = DecodeUtf8(Cp1252ToUtf8(std::string(1, static_cast<char>(ch))), at);
  if (codePoint < 0xA0) return 0;          // the undefined bytes, C1 controls
  if (codePoint <= 0xFF) return static_cast<uint32_t>(codePoint);  // Latin-1 keysyms are the code points
  return 0x01000000 | static_cast<uint32_t>(codePoint);             // X's Unicode keysyms
}

std::optional<KeyCombination> ParseKeyName(std::string_view value) {
  std::string rest = Latin1Upper(value);
  KeyCombination key;
  for (const ModifierPrefix& prefix : kPrefixes)
    if (rest.starts_with(prefix.text)) {
      key.*prefix.flag = true;
      rest.erase(0, prefix.text.size());
    }
  if (rest.empty()) return std::nullopt;
  if (auto vk = NamedKey(rest)) {
    key.vk = *vk;
  } else if (rest[0] == '#') {
    const auto code = TextToInteger(std::string_view(rest).substr(1));
    if (!code || *code < 0 || *code > 255) return std::nullopt;
    key.vk = static_cast<uint8_t>(*code);
  } else if (rest.size() == 1) {
    // Letters and digits are their own virtual-key codes; any other code names another key
    // ("." would be Delete), so another character presses the key that types it.
    const uint8_t c = static_cast<uint8_t>(rest[0]);
    const bool ownCode = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    (ownCode ? key.vk : key.character) = c;
  } else {
    return std::nullopt;
  }
  return key;
}

bool InputStart() { return platform::FakeInputStart(); }

void PressCombination(const KeyCombination& key, int pauseMs) {
  if (key.character == 0) {
    WithModifiers(key.shift, key.ctrl, key.alt, [&] { PressKey(key.vk); });
  } else if (const uint32_t keysym = KeysymOfCharacter(key.character)) {
    if (auto stroke = platform::KeyForKeysym(keysym)) PressStroke(*stroke, key.shift, key.ctrl, key.alt);
  }
  Pause(pauseMs);
}

void TypeText(std::string_view text, int pauseMs) {
  std::array<bool, 256> seen{};
  std::vector<uint32_t> keysyms;
  for (char c : text) {
    const uint8_t ch = static_cast<uint8_t>(c);
    if (ch >= 32 && !seen[ch] && KeysymOfCharacter(ch) != 0) keysyms.push_back(KeysymOfCharacter(ch));
    seen[ch] = true;
  }
  platform::PrepareKeysyms(keysyms);
  for (char c : text) TypeCharacter(static_cast<uint8_t>(c), pauseMs);
}

void TapCharacter(uint8_t ch) {
  if (ch < 32 || ch > 127) {
    TypeCharacter(ch, 1);
    return;
  }
  if (auto stroke = platform::KeyForKeysym(KeysymOfCharacter(ch))) {
    platform::FakeKey(stroke->keycode, true);
    ConsoleWait(1);
    platform::FakeKey(stroke->keycode, false);
    ConsoleWait(1);
  }
}

void MouseAt(int screenX, int screenY, MouseAction action) {
  platform::FakeMotion(screenX, screenY);
  const int clicks = action == MouseAction::DoubleClick ? 2 : action == MouseAction::Click ? 1 : 0;
  for (int i = 0; i < clicks; ++i) {
    platform::FakeButton(kLeftButton, true);
    platform::FakeButton(kLeftButton, false);
  }
}

}  // namespace tirel
