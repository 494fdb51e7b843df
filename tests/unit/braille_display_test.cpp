// brltty's key codes as the display's keys; the suite's name keeps it under `ctest -R braille`.
#include <brlapi.h>
#include <gtest/gtest.h>

#include "platform/braille_display.h"

namespace tirel::platform {
namespace {

using Kind = BrailleDisplayKey::Kind;

// Each row pairs a brltty key code with the display key BrailleDisplayKeyFromCode must return.
// PASSDOTS dots become a bit mask, so dots 1 and 2 give 3 and dots 7 and 8 give 192. DOTC sets
// space instead of a dot bit. ROUTE's low bits become the cell. Unicode 0xE7 becomes byte 231,
// backspace becomes 8 and linefeed becomes 13.
TEST(brailleDisplayKeys, BrlttyCodesAsDisplayKeys) {
  // Fields mirror BrailleDisplayKey; a field that a kind does not use is expected to be 0.
  const struct {
    uint64_t code;
    Kind kind;
    uint8_t dots, ch;
    bool space;
    int cell;
  } kCases[] = {
      {BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_PASSDOTS | BRLAPI_DOT1 | BRLAPI_DOT2, Kind::Dots, 3, 0, false, 0},
      {BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_PASSDOTS | BRLAPI_DOTC | BRLAPI_DOT1, Kind::Dots, 1, 0, true, 0},
      {BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_PASSDOTS | BRLAPI_DOT7 | BRLAPI_DOT8, Kind::Dots, 192, 0, false, 0},
      {BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_PASSDOTS | BRLAPI_DOTC, Kind::Dots, 0, 0, true, 0},
      {BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_LNUP, Kind::LineUp, 0, 0, false, 0},
      {BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_LNDN, Kind::LineDown, 0, 0, false, 0},
      {BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_TOP_LEFT, Kind::Top, 0, 0, false, 0},
      {BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_BOT, Kind::Bottom, 0, 0, false, 0},
      {BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_ROUTE | 5, Kind::Route, 0, 0, false, 5},
      {BRLAPI_KEY_TYPE_SYM | 'x', Kind::Character, 0, 'x', false, 0},
      {BRLAPI_KEY_TYPE_SYM | BRLAPI_KEY_SYM_UNICODE | 0xE7, Kind::Character, 0, 231, false, 0},
      {BRLAPI_KEY_TYPE_SYM | BRLAPI_KEY_SYM_BACKSPACE, Kind::Character, 0, 8, false, 0},
      {BRLAPI_KEY_TYPE_SYM | BRLAPI_KEY_SYM_LINEFEED, Kind::Character, 0, 13, false, 0},
  };
  // Every field is compared for every row, so a stray value in a field that a kind ignores also
  // fails the row.
  for (const auto& c : kCases) {
    const auto key = BrailleDisplayKeyFromCode(c.code);
    // ASSERT rather than EXPECT, so an empty result stops this row before key is dereferenced. The
    // code is printed in hex to name the failing row.
    ASSERT_TRUE(key.has_value()) << std::hex << c.code;
    EXPECT_EQ(key->kind, c.kind) << std::hex << c.code;
    EXPECT_EQ(key->dots, c.dots) << std::hex << c.code;
    EXPECT_EQ(key->ch, c.ch) << std::hex << c.code;
    EXPECT_EQ(key->space, c.space) << std::hex << c.code;
    EXPECT_EQ(key->cell, c.cell) << std::hex << c.code;
  }
  // What stays with brltty, and characters the console has no byte for.
  for (uint64_t code : {BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_FWINRT, BRLAPI_KEY_TYPE_CMD | BRLAPI_KEY_CMD_HOME,
                        BRLAPI_KEY_TYPE_SYM | BRLAPI_KEY_SYM_UNICODE | 0x20AC, BRLAPI_KEY_TYPE_SYM | 0x07})
    EXPECT_FALSE(BrailleDisplayKeyFromCode(code).has_value()) << std::hex << code;
}

}  // namespace
}  // namespace tirel::platform
