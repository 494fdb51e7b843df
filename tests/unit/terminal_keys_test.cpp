/*
 * Tests the decoder that turns raw terminal bytes into InputEvents: keys, characters, mouse and
 * focus reports, and terminal answers. A table of cases pairs byte strings with the events they
 * should give. Each case is fed whole and then followed by Timeout, and the same case is fed again
 * split at every byte position. Events are compared through their Describe text, so a failure
 * prints readable event lists. Further tests cover what Pending reports while a sequence is
 * incomplete, a lone Esc that only the pause resolves, endless parameter runs, and random byte
 * streams, which must yield only known kinds of events.
 */
#include "platform/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tirel::platform {
namespace {

using Type = InputEvent::Type;
using Events = std::vector<InputEvent>;

// Renders one event as text so that EXPECT_EQ failures show readable lists. Modifiers are prefixed
// in Ctrl, Alt, Shift order, so Ch('A', kShift) becomes "Char(Shift+65)". Mouse, wheel and report
// events print only ch, so their modifiers take no part in comparisons made through Describe.
std::string Describe(const InputEvent& e) {
  std::string mods;
  if (e.modifiers & kCtrl) mods += "Ctrl+";
  if (e.modifiers & kAlt) mods += "Alt+";
  if (e.modifiers & kShift) mods += "Shift+";
  switch (e.type) {
    case Type::Char: return "Char(" + mods + std::to_string(e.ch) + ")";
    case Type::KeyDown: return "Key(" + mods + std::to_string(static_cast<int>(e.key)) + ")";
    case Type::Close: return "Close";
    case Type::FocusGained: return "FocusGained";
    case Type::FocusLost: return "FocusLost";
    case Type::Exhausted: return "Exhausted";
    case Type::KeyUp: return "KeyUp(" + mods + std::to_string(static_cast<int>(e.key)) + ")";
    case Type::MouseButton: return "Mouse(" + std::to_string(e.ch) + ")";
    case Type::Wheel: return "Wheel(" + std::to_string(e.ch) + ")";
    case Type::Report: return "Report(" + std::to_string(e.ch) + ")";
  }
  // Reached only when type holds a value outside the listed enumerators.
  return "?";
}

std::string Describe(const Events& events) {
  std::string s;
  // Joins events with single spaces and no leading space, so an empty list describes as an empty
  // string and matches an expected {}.
  for (const auto& e : events) s += (s.empty() ? "" : " ") + Describe(e);
  return s;
}

// The int parameter is narrowed to uint8_t, so Windows-1252 values such as Ch(0xe9) can be written
// as plain numbers.
InputEvent Ch(int c, uint8_t mods = 0) { return InputEvent::Character(static_cast<uint8_t>(c), mods); }
InputEvent K(Key k, uint8_t mods = 0) { return InputEvent::KeyDown(k, mods); }
// Takes an uppercase letter and requires modifiers, because every letter-key case in the table
// carries some, even if only 0.
InputEvent L(char upper, uint8_t mods) { return InputEvent::KeyDown(LetterKey(upper), mods); }
InputEvent F(int n, uint8_t mods = 0) { return InputEvent::KeyDown(FunctionKey(n), mods); }
// Built by brace initialization, because a key release has no factory among the helpers used here;
// ch is 0.
InputEvent Up(Key k, uint8_t mods = 0) { return {Type::KeyUp, k, 0, mods}; }
InputEvent Click(uint8_t button) { return InputEvent::Of(Type::MouseButton, button); }
InputEvent Wheel(uint8_t way) { return InputEvent::Of(Type::Wheel, way); }

// Everything fed at once, then the pause that ends a lone Esc.
Events Decode(const std::string& bytes) {
  TerminalKeyDecoder d;
  Events out;
  d.Feed(bytes, out);
  d.Timeout(out);
  // Checks that Timeout resolves or drops every held byte, so no case can leave a partial sequence
  // behind unnoticed.
  EXPECT_FALSE(d.Pending());
  return out;
}

// The name only labels failure messages; the bytes may contain NUL, so they are held in a
// std::string.
struct Case {
  const char* name;
  std::string bytes;
  Events expected;
};

// Shorthand masks for the modifier combinations the table uses repeatedly.
const uint8_t kCS = kCtrl | kShift;
const uint8_t kCA = kCtrl | kAlt;
const uint8_t kAll = kCtrl | kAlt | kShift;

// Modifier parameters follow the xterm rule that the value minus one is a bitmask with Shift 1,
// Alt 2 and Ctrl 4. For example, "\x1b[1;5C" gives 5-1=4, which is Ctrl+Right, and "1;8" gives 7,
// which is all three. Strings containing NUL are built with an explicit length because a literal
// would end at the NUL. Literals split after "\x1b" keep a following hex digit such as 'a' from
// being read into the escape.
const std::vector<Case> kCases = {
    // Plain bytes and their control meanings.
    {"printable", "aZ 9~", {Ch('a'), Ch('Z'), Ch(' '), Ch('9'), Ch('~')}},
    {"enter", "\r", {Ch(13)}},
    {"ctrl+enter is LF", "\n", {Ch(13, kCtrl)}},
    {"backspace", "\x7f", {Ch(8)}},
    {"ctrl+backspace", "\x08", {Ch(8, kCtrl)}},
    {"tab", "\t", {Ch(9)}},
    {"ctrl letters", "\x01\x03\x11\x13\x1a",
     {Ch(1, kCtrl), Ch(3, kCtrl), Ch(17, kCtrl), Ch(19, kCtrl), Ch(26, kCtrl)}},
    {"ctrl 28..31", "\x1c\x1d\x1e\x1f", {Ch(28, kCtrl), Ch(29, kCtrl), Ch(30, kCtrl), Ch(31, kCtrl)}},
    {"ctrl+space NUL", std::string("\0", 1), {Ch(' ', kCtrl)}},
    // UTF-8 text to Windows-1252.
    {"accented", "\xc3\xa9\xc3\x87\xc3\xa3", {Ch(0xe9), Ch(0xc7), Ch(0xe3)}},
    {"euro has a 1252 byte", "\xe2\x82\xac", {Ch(0x80)}},
    {"no 1252 byte", "\xe2\x86\x92\xf0\x9f\x98\x80", {Ch('?'), Ch('?')}},
    // Cursor and editing keys, CSI letter forms.
    {"arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {K(Key::Up), K(Key::Down), K(Key::Right), K(Key::Left)}},
    {"xterm home end", "\x1b[H\x1b[F", {K(Key::Home), K(Key::End)}},
    {"modified arrows", "\x1b[1;2A\x1b[1;5C\x1b[1;3D\x1b[1;6B",
     {K(Key::Up, kShift), K(Key::Right, kCtrl), K(Key::Left, kAlt), K(Key::Down, kCS)}},
    {"every modifier value", "\x1b[1;4H\x1b[1;7H\x1b[1;8H\x1b[1;1H",
     {K(Key::Home, kShift | kAlt), K(Key::Home, kCA), K(Key::Home, kAll), K(Key::Home)}},
    {"CSI F1-F4", "\x1b[P\x1b[1;5P\x1b[1;2Q\x1b[1;3R\x1b[S",
     {F(1), F(1, kCtrl), F(2, kShift), F(3, kAlt), F(4)}},
    {"shift+tab", "\x1b[Z", {Ch(9, kShift)}},
    // SS3 forms.
    {"SS3 arrows", "\x1bOA\x1bOB\x1bOC\x1bOD\x1bOH\x1bOF",
     {K(Key::Up), K(Key::Down), K(Key::Right), K(Key::Left), K(Key::Home), K(Key::End)}},
    {"SS3 F1-F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {F(1), F(2), F(3), F(4)}},
    {"SS3 with modifier", "\x1bO5P\x1bO1;2A", {F(1, kCtrl), K(Key::Up, kShift)}},
    {"SS3 keypad", "\x1bOM\x1bOp\x1bOy\x1bOk", {Ch(13), Ch('0'), Ch('9'), Ch('+')}},
    // CSI n ~ forms.
    {"tilde editing keys", "\x1b[1~\x1b[7~\x1b[2~\x1b[3~\x1b[4~\x1b[8~\x1b[5~\x1b[6~",
     {K(Key::Home), K(Key::Home), K(Key::Insert), K(Key::Delete), K(Key::End), K(Key::End), K(Key::PageUp),
      K(Key::PageDown)}},
    {"tilde F1-F5", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", {F(1), F(2), F(3), F(4), F(5)}},
    {"tilde F6-F12 skipping 16 and 22", "\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
     {F(6), F(7), F(8), F(9), F(10), F(11), F(12)}},
    {"tilde with modifier", "\x1b[15;5~\x1b[3;2~\x1b[24;8~\x1b[6;3~",
     {F(5, kCtrl), K(Key::Delete, kShift), F(12, kAll), K(Key::PageDown, kAlt)}},
    {"linux console F1-F5", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {F(1), F(2), F(3), F(4), F(5)}},
    // Esc-prefixed keys.
    {"alt letters", "\x1b" "a\x1bz", {L('A', kAlt), L('Z', kAlt)}},
    {"alt shift letter", "\x1b" "A", {L('A', kAlt | kShift)}},
    {"alt digits", "\x1b" "0\x1b" "9", {K(Key::Digit0, kAlt), K(static_cast<Key>('9'), kAlt)}},
    {"ctrl+alt letters", "\x1b\x01\x1b\x03\x1b\x1a", {L('A', kCA), L('C', kCA), L('Z', kCA)}},
    {"esc + CR, Tab, BS are ctrl+alt letters", "\x1b\r\x1b\t\x1b\x08\x1b\n",
     {L('M', kCA), L('I', kCA), L('H', kCA), L('J', kCA)}},
    {"alt+backspace, ctrl+alt+space", std::string("\x1b\x7f\x1b\0", 4), {Ch(8, kAlt), Ch(' ', kCA)}},
    {"alt other printable", "\x1b.\x1b-", {Ch('.', kAlt), Ch('-', kAlt)}},
    {"alt accented", "\x1b\xc3\xa7", {Ch(0xe7, kAlt)}},
    {"esc esc prefix adds alt", "\x1b\x1b[A\x1b\x1bOP", {K(Key::Up, kAlt), F(1, kAlt)}},
    {"esc esc then letter", "\x1b\x1b" "b", {Ch(27), L('B', kAlt)}},
    {"focus reports", "\x1b[I\x1b[O", {InputEvent::Of(Type::FocusGained), InputEvent::Of(Type::FocusLost)}},
    // Mouse reports, SGR form: presses only, modifiers dropped.
    {"SGR buttons", "\x1b[<0;10;5M\x1b[<1;1;1M\x1b[<2;80;25M",
     {Click(kMouseLeft), Click(kMouseMiddle), Click(kMouseRight)}},
    {"SGR wheel", "\x1b[<64;3;4M\x1b[<65;3;4M", {Wheel(kWheelAway), Wheel(kWheelTowards)}},
    {"SGR releases are no keys", "\x1b[<0;10;5m\x1b[<2;1;1m\x1b[<64;1;1m", {}},
    {"SGR modifiers dropped", "\x1b[<4;1;1M\x1b[<8;1;1M\x1b[<16;1;1M\x1b[<30;1;1M\x1b[<81;1;1M",
     {Click(kMouseLeft), Click(kMouseLeft), Click(kMouseLeft), Click(kMouseRight), Wheel(kWheelTowards)}},
    {"SGR motion, horizontal wheel, extra buttons",
     "\x1b[<32;5;5M\x1b[<35;5;5M\x1b[<66;1;1M\x1b[<67;1;1M\x1b[<128;1;1M", {}},
    {"SGR far corner of a wide terminal", "\x1b[<0;1000;300M", {Click(kMouseLeft)}},
    {"SGR between keys", "a\x1b[<65;1;1Mb\x1b[<0;1;1m\r", {Ch('a'), Wheel(kWheelTowards), Ch('b'), Ch(13)}},
    {"esc typed just before a report", "\x1b\x1b[<0;1;1M\x1b\x1b[M !!",
     {Ch(27), Click(kMouseLeft), Ch(27), Click(kMouseLeft)}},
    // Malformed reports: dropped whole, the keys after them kept.
    {"SGR malformed", "\x1b[<0;1Ma\x1b[<0;1;1;1Mb\x1b[<;;Mc\x1b[<0;;1Md\x1b[<-1;1;1Me\x1b[<999;1;1Mf",
     {Ch('a'), Ch('b'), Ch('c'), Ch('d'), Ch('e'), Ch('f')}},
    {"SGR number too long", "\x1b[<000000;1;1Mx", {Ch('x')}},
    {"SGR over-long", "\x1b[<" + std::string(100, '1') + ";1;1Mx\x1b[<0;1;1M",
     {Ch('x'), Click(kMouseLeft)}},
    // The keyboard protocol that tells releases (all keys as sequences, event types, text).
    {"kitty letter press and release", "\x1b[102u\x1b[102;1:3u",
     {L('F', 0), Ch('f'), Up(LetterKey('F'))}},
    {"kitty chord of two keys", "\x1b[102u\x1b[100u\x1b[100;1:3u\x1b[102;1:3u",
     {L('F', 0), Ch('f'), L('D', 0), Ch('d'), Up(LetterKey('D')), Up(LetterKey('F'))}},
    {"kitty space and its release", "\x1b[32u\x1b[32;1:3u", {K(static_cast<Key>(' ')), Ch(' '), Up(static_cast<Key>(' '))}},
    {"kitty repeat types again", "\x1b[97;1:2u", {L('A', 0), Ch('a')}},
    {"kitty shifted text", "\x1b[97;2;65u\x1b[97;2u", {L('A', kShift), Ch('A', kShift), L('A', kShift), Ch('A', kShift)}},
    {"kitty accented text and a layout's own key", "\x1b[233;1;233u\x1b[231u", {Ch(0xe9), Ch(0xe7)}},
    {"kitty ctrl and alt letters", "\x1b[99;5u\x1b[120;3u\x1b[102;5:3u",
     {L('C', kCtrl), Ch(3, kCtrl), L('X', kAlt), Up(LetterKey('F'), kCtrl)}},
    {"kitty enter tab backspace esc", "\x1b[13u\x1b[13;5u\x1b[9u\x1b[127u\x1b[27u\x1b[57414u",
     {Ch(13), Ch(13, kCtrl), Ch(9), Ch(8), Ch(27), Ch(13)}},
    {"kitty releases of keys without a character are dropped", "\x1b[13;1:3u\x1b[57441u\x1b[57441;2:3u", {}},
    {"kitty legacy finals with event types", "\x1b[1;1:3A\x1b[1;5:1B\x1b[15;1:3~\x1b[3;2:2~",
     {Up(Key::Up), K(Key::Down, kCtrl), Up(FunctionKey(5)), K(Key::Delete, kShift)}},
    {"kitty locks are no modifiers", "\x1b[97;65u\x1b[97;129u", {L('A', 0), Ch('a'), L('A', 0), Ch('a')}},
    {"kitty malformed dropped", "\x1b[97;1:9ux\x1b[97;;;1uy\x1b[9999999uz\x1b[97;0u", {Ch('x'), Ch('y'), Ch('z')}},
    {"terminal answers", "\x1b[?27u\x1b[?1;2c\x1b[?62;22c",
     {InputEvent::Of(Type::Report, kReportKeyFlags), InputEvent::Of(Type::Report, kReportAttributes),
      InputEvent::Of(Type::Report, kReportAttributes)}},
    {"SGR other finals", "\x1b[<0;1;1A\x1b[<0;1;1~x", {Ch('x')}},
    {"SGR cut by a key", "\x1b[<0;12\x1b[A", {K(Key::Up)}},
    // Mouse reports, X10 form: three raw bytes, never keys of their own.
    {"X10 buttons and a release", "\x1b[M !!\x1b[M!!!\x1b[M\"!!\x1b[M#!!",
     {Click(kMouseLeft), Click(kMouseMiddle), Click(kMouseRight)}},
    {"X10 wheel, modifiers, motion", "\x1b[M`!!\x1b[Ma!!\x1b[M4!!\x1b[M@!!",
     {Wheel(kWheelAway), Wheel(kWheelTowards), Click(kMouseLeft)}},
    {"X10 raw coordinates", std::string("\x1b[M \xff\x80\x1b[M \x1b\x00x", 13),
     {Click(kMouseLeft), Click(kMouseLeft), Ch('x')}},
    {"X10 bad button byte", std::string("\x1b[M\x00!!\x1b[M\xff!!y", 13), {Ch('y')}},
    {"X10 cut short by the pause", "\x1b[M !", {}},
    // What the pause resolves.
    {"lone esc", "\x1b", {Ch(27)}},
    {"two escs", "\x1b\x1b", {Ch(27), Ch(27)}},
    {"alt+[ alone", "\x1b[", {Ch('[', kAlt)}},
    {"alt+shift+O alone", "\x1bO", {L('O', kAlt | kShift)}},
    {"unfinished CSI dropped", "\x1b[1;5", {}},
    {"unfinished UTF-8 dropped", "\xc3", {}},
    // Garbage: dropped whole, nothing leaks.
    {"unknown tilde codes", "\x1b[16~\x1b[22~\x1b[99~\x1b[0~\x1b[200~", {}},
    {"unknown finals", "\x1b[1;5E\x1b[5A\x1b[>0;276;0c\x1b[12;40R\x1b[2 q\x1bOz", {}},
    {"too many parameters", "\x1b[1;5;7~\x1b[1;2;3A\x1b[27;5;9~", {}},
    {"linux console out of range", "\x1b[[Z", {}},
    {"sub-parameters", "\x1b[1:5A", {}},
    {"huge number", "\x1b[99999999999999999999~", {}},
    {"overlong parameter string", "\x1b[" + std::string(100, '1') + "~", {}},
    {"stray continuation and bad leads", "\x80\xbf\xfe\xff\xc0\xaf", {}},
    {"UTF-8 C1 control", "\xc2\x85", {}},
    {"truncated UTF-8 before ascii", "\xe2\x82x", {Ch('x')}},
    {"esc before a bad byte", "\x1b\xff" "a", {Ch('a')}},
    // A control byte cuts a sequence short and still counts.
    {"CR inside CSI", "\x1b[1;\r", {Ch(13)}},
    {"esc inside CSI restarts", "\x1b[1\x1b[B", {K(Key::Down)}},
    {"SS3 cut by CR", "\x1bO\r", {L('O', kAlt | kShift), Ch(13)}},
    {"SS3 parameter cut by CR", "\x1bO5\r", {Ch(13)}},
    {"mixed stream", "x\x1b[A\xc3\xa9\x1b" "b\r", {Ch('x'), K(Key::Up), Ch(0xe9), L('B', kAlt), Ch(13)}},
};

// The case name is streamed into the failure message, so one bad entry is identified without
// stopping the rest of the loop.
TEST(TerminalKeyDecoder, DecodesWholeInput) {
  for (const auto& c : kCases) {
    EXPECT_EQ(Describe(Decode(c.bytes)), Describe(c.expected)) << c.name;
  }
}

// A key is the same key however the terminal's bytes are split between reads.
TEST(TerminalKeyDecoder, EverySplitGivesTheSameKeys) {
  // The reference is what Decode produces for the whole input, not the expected list. This test
  // therefore checks only that splitting changes nothing, separately from whether the decoding is
  // right. Cuts run from 1 to size-1: a three-byte "\x1b[A" is tried at cuts 1 and 2, and empty or
  // one-byte cases run no splits.
  for (const auto& c : kCases) {
    std::string whole = Describe(Decode(c.bytes));
    for (size_t cut = 1; cut < c.bytes.size(); ++cut) {
      TerminalKeyDecoder d;
      Events out;
      d.Feed(c.bytes.substr(0, cut), out);
      d.Feed(c.bytes.substr(cut), out);
      // Timeout comes only after both halves, so a cut right after an Esc must still wait for the
      // second Feed rather than resolve early.
      d.Timeout(out);
      EXPECT_EQ(Describe(out), whole) << c.name << " cut at " << cut;
    }
  }
}

// "\x1b[15;5" is fed one byte at a time, and Pending must stay true with nothing emitted. Then "~"
// completes it as F5 (code 15) with modifier 5, which is Ctrl.
TEST(TerminalKeyDecoder, ByteByByteFeedHoldsUntilComplete) {
  TerminalKeyDecoder d;
  Events out;
  for (char b : std::string("\x1b[15;5")) {
    d.Feed(std::string(1, b), out);
    EXPECT_TRUE(d.Pending());
  }
  EXPECT_TRUE(out.empty()) << Describe(out);
  d.Feed("~", out);
  EXPECT_FALSE(d.Pending());
  EXPECT_EQ(Describe(out), Describe(Events{F(5, kCtrl)}));

  out.clear();
  // A UTF-8 lead byte alone is held. With its continuation byte, "\xc3\xa9" becomes the single
  // Windows-1252 character 0xe9.
  d.Feed("\xc3", out);
  EXPECT_TRUE(d.Pending());
  d.Feed("\xa9", out);
  EXPECT_EQ(Describe(out), Describe(Events{Ch(0xe9)}));
}

TEST(TerminalKeyDecoder, LoneEscWaitsForThePause) {
  TerminalKeyDecoder d;
  Events out;
  // The 'a' is emitted at once, but the Esc is held because more bytes could turn it into a
  // sequence.
  d.Feed("a\x1b", out);
  EXPECT_EQ(Describe(out), Describe(Events{Ch('a')}));
  EXPECT_TRUE(d.Pending());
  d.Timeout(out);
  EXPECT_FALSE(d.Pending());
  EXPECT_EQ(Describe(out), Describe(Events{Ch('a'), Ch(27)}));

  // After the pause a new sequence starts clean.
  out.clear();
  // The Esc was already resolved by the pause, so "[A" is read as two plain characters rather than
  // as an Up arrow.
  d.Feed("[A", out);
  EXPECT_EQ(Describe(out), Describe(Events{Ch('['), Ch('A')}));

  // Nothing held: the pause adds nothing.
  out.clear();
  d.Timeout(out);
  EXPECT_TRUE(out.empty());
}

// 10000 "1;" pairs give 20000 parameter bytes, and the decoder must still be waiting. The final
// "A" ends the oversized sequence without producing a key, and the following "b" shows that
// decoding resumes normally.
TEST(TerminalKeyDecoder, EndlessParametersStayBounded) {
  TerminalKeyDecoder d;
  Events out;
  d.Feed("\x1b[", out);
  for (int i = 0; i < 10000; ++i) d.Feed("1;", out);
  EXPECT_TRUE(d.Pending());
  d.Feed("A", out);
  d.Feed("b", out);
  EXPECT_EQ(Describe(out), Describe(Events{Ch('b')}));
}

// Any byte soup: no crash, and what comes out is only what the decoder can produce.
TEST(TerminalKeyDecoder, RandomBytesNeverCrash) {
  // A fixed-seed linear congruential generator makes every round reproducible; each value is bits
  // 16 to 23 of the state.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<uint8_t>(seed >> 16);
  };
  // Pieces are biased toward sequence bytes so that escape sequences actually form in the random
  // input. sizeof-1 leaves out the terminating NUL.
  static const char kPieces[] = "\x1b[O;0123456789~ABCDHFPQRSZ<Mm\r\x7f\xc3\xa9";
  for (int round = 0; round < 2000; ++round) {
    std::string bytes;
    // Each round has between 0 and 23 bytes, half of them fully random and half drawn from the
    // pieces.
    int len = next() % 24;
    for (int i = 0; i < len; ++i)
      bytes += next() % 2 ? static_cast<char>(next()) : kPieces[next() % (sizeof kPieces - 1)];
    TerminalKeyDecoder d;
    Events out;
    for (size_t at = 0; at < bytes.size();) {
      // Chunks are 1 to 5 bytes long; substr stops at the end of the string, so the last chunk may
      // be shorter.
      size_t n = 1 + next() % 5;
      d.Feed(std::string_view(bytes).substr(at, n), out);
      at += n;
    }
    d.Timeout(out);
    EXPECT_FALSE(d.Pending());
    // Checks every event against what the decoder can legitimately produce, rather than against an
    // exact expected list.
    for (const auto& e : out) {
      if (e.type == Type::Char) {
        // NUL, LF and DEL always stand for other keys.
        EXPECT_FALSE(e.ch == 0 || e.ch == 10 || e.ch == 127) << Describe(e) << " in round " << round;
      } else if (e.type == Type::KeyDown) {
        auto k = static_cast<int>(e.key);
        // The range check treats every Key value from F1 through Right as a named key, and also
        // accepts digit and uppercase letter codes.
        bool named = k >= static_cast<int>(Key::F1) && k <= static_cast<int>(Key::Right);
        EXPECT_TRUE(named || (k >= '0' && k <= '9') || (k >= 'A' && k <= 'Z')) << Describe(e);
      } else if (e.type == Type::MouseButton || e.type == Type::Wheel) {
        bool known = e.type == Type::Wheel ? (e.ch == kWheelAway || e.ch == kWheelTowards)
                                           : (e.ch >= kMouseLeft && e.ch <= kMouseRight);
        // Mouse and wheel events must carry no modifiers, matching the SGR and X10 cases where
        // modifier bits are dropped.
        EXPECT_TRUE(known && e.modifiers == 0) << Describe(e);
      } else {
        // Any other event type passes only if it is a focus report.
        EXPECT_TRUE(e.type == Type::FocusGained || e.type == Type::FocusLost) << Describe(e);
      }
    }
  }
}

}  // namespace
}  // namespace tirel::platform
