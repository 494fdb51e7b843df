/*
 * Checks ParseKeyScript, which turns text with braced key names into a list of input events and
 * pauses. Want describes one expected item, and the small builders keep the case tables short. A
 * pause sets only waitMs, while -1 there marks an ordinary event. The first test compares each
 * parsed item field by field. The second checks that a bad script gives an error naming the
 * problem and no items at all.
 */
#include "platform/key_script.h"

#include <gtest/gtest.h>

namespace tirel::platform {
namespace {

using T = InputEvent::Type;

// One expected item; waitMs of -1 means an event, and any other value means a pause of that many
// milliseconds.
struct Want {
  T type;
  Key key;
  int ch;
  uint8_t mods;
  int waitMs;
};

Want Ch(int c, uint8_t m = 0) { return {T::Char, Key::None, c, m, -1}; }
Want Down(Key k, uint8_t m = 0) { return {T::KeyDown, k, 0, m, -1}; }
Want Pause(int ms) { return {T::Char, Key::None, 0, 0, ms}; }
Want Ev(T type, int code) { return {type, Key::None, code, 0, -1}; }

// Key names ignore letter case. Enter, Esc, Tab, Backspace and Space become characters, while
// arrows and function keys become KeyDown events. Ctrl with a letter gives its control character,
// and Alt gives the letter's key. "{{" is a literal brace, and CR LF is dropped.
TEST(KeyScript, ParsesEveryForm) {
  struct Case {
    const char* script;
    std::vector<Want> want;
  } cases[] = {
      {"ab", {Ch('a'), Ch('b')}},
      {"é€", {Ch(0xE9), Ch(0x80)}},
      {"{Enter}{Esc}{Tab}{Backspace}{Space}", {Ch(13), Ch(27), Ch(9), Ch(8), Ch(32)}},
      {"{enter}{ESC}", {Ch(13), Ch(27)}},
      {"{Up}{PgDn}{Ins}{Del}{F1}{F12}", {Down(Key::Up), Down(Key::PageDown), Down(Key::Insert), Down(Key::Delete),
                                          Down(Key::F1), Down(Key::F12)}},
      {"{Ctrl+Alt+F9}{Shift+Right}", {Down(Key::F9, kCtrl | kAlt), Down(Key::Right, kShift)}},
      {"{Ctrl+c}{Ctrl+C}{Ctrl+\\}", {Ch(3, kCtrl), Ch(3, kCtrl), Ch(28, kCtrl)}},
      {"{Alt+x}{Alt+1}{Ctrl+Alt+q}", {Down(LetterKey('X'), kAlt), Down(static_cast<Key>('1'), kAlt),
                                       Down(LetterKey('Q'), kCtrl | kAlt)}},
      {"{Ctrl+Enter}{Ctrl+Backspace}", {Ch(13, kCtrl), Ch(8, kCtrl)}},
      {"{{x}", {Ch('{'), Ch('x'), Ch('}')}},
      {"a{Wait 500}b\r\n", {Ch('a'), Pause(500), Ch('b')}},
      {"{Click}{rightclick}{MiddleClick}{WheelUp}{WHEELDOWN}",
       {Ev(T::MouseButton, kMouseLeft), Ev(T::MouseButton, kMouseRight), Ev(T::MouseButton, kMouseMiddle),
        Ev(T::Wheel, kWheelAway), Ev(T::Wheel, kWheelTowards)}},
      {"{FocusLost}{FocusGained}{FocusGainedClick}",
       {Ev(T::FocusLost, 0), Ev(T::FocusGained, 0), Ev(T::FocusGained, 1)}},
      {"", {}},
  };
  for (const auto& c : cases) {
    KeyScript s = ParseKeyScript(c.script);
    ASSERT_EQ(s.error, "") << c.script;
    ASSERT_EQ(s.items.size(), c.want.size()) << c.script;
    for (size_t i = 0; i < c.want.size(); ++i) {
      const auto& got = s.items[i];
      const auto& w = c.want[i];
      EXPECT_EQ(got.waitMs, w.waitMs) << c.script << " #" << i;
      // A pause carries no event to compare.
      if (w.waitMs >= 0) continue;
      EXPECT_EQ(got.event.type, w.type) << c.script << " #" << i;
      EXPECT_EQ(got.event.key, w.key) << c.script << " #" << i;
      EXPECT_EQ(got.event.ch, w.ch) << c.script << " #" << i;
      EXPECT_EQ(got.event.modifiers, w.mods) << c.script << " #" << i;
    }
  }
}

// The error only needs to contain the phrase. Positions count from 1. One bad part refuses the
// whole script, even after valid text.
TEST(KeyScript, BadScriptsNameTheProblem) {
  struct Case {
    const char *script, *error;
  } cases[] = {
      {"ab{Foo}c", "unknown key name {Foo}"},
      {"{Ctrl+Hyper+a}", "unknown key name {Ctrl+Hyper+a}"},
      {"{F13}", "unknown key name {F13}"},
      {"{Ctrl+}", "unknown key name {Ctrl+}"},
      {"{Ctrl+Click}", "unknown key name {Ctrl+Click}"},  // the mouse keys have no modifiers
      {"{Click 2}", "unknown key name {Click 2}"},
      {"abc{Enter", "unclosed { at character 4"},
      {"{Wait x}", "bad wait {Wait x}"},
      {"{Wait 99999999}", "bad wait {Wait 99999999}"},
      {"日", "character U+65E5 has no Windows-1252 byte"},
      {"\xFF", "byte 0xff is not UTF-8"},
  };
  for (const auto& c : cases) {
    KeyScript s = ParseKeyScript(c.script);
    EXPECT_NE(s.error.find(c.error), std::string::npos) << c.script << " -> " << s.error;
    EXPECT_TRUE(s.items.empty());
  }
}

}  // namespace
}  // namespace tirel::platform
