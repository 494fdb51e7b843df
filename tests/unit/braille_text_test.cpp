// Suites are named in lower case so that `ctest -R braille` picks every Braille test.
#include <gtest/gtest.h>

#include <string>

#include "console/braille.h"
#include "console/braille_text.h"

namespace tirel {
namespace {

std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// A cell as its dot numbers ("146"), cells separated by spaces: how Braille readers write them.
std::string Dots(const std::string& brailleText) {
  std::string out;
  for (char c : brailleText) {
    const uint8_t bits = BrailleDots(static_cast<uint8_t>(c));
    if (!out.empty()) out += ' ';
    if (bits == 0) out += '0';
    for (int d = 0; d < 8; ++d)
      if (bits & (1 << d)) out += static_cast<char>('1' + d);
  }
  return out;
}

struct Golden {
  std::string row, braille, dots;  // dots empty: not checked for this row
};

class brailleTranslate : public ::testing::Test {
 protected:
  void SetUp() override { BrailleTranslateReset(); }
};

TEST_F(brailleTranslate, RowsToBrailleTextAndCells) {
  const Golden kRows[] = {
      // capitals: one letter, an all-caps word, caps run into lower case, an accented capital
      {"Casa", "{casa", "46 14 1 234 1"},
      {"BRASIL", "{{brasil", "46 46 12 1235 1 234 24 123"},
      {"CDs", "{{cd~s", "46 46 14 145 5 234"},
      {B({201, 'S'}), B({'{', '{', 233, 's'}), "46 46 123456 234"},
      {"guarda-chuva", "guarda-chuva", ""},
      // numbers: thousands point, decimal comma and point, letter sign, money, trailing period
      {"2024", "#bjbd", "3456 12 245 12 145"},
      {"3,14", "#c,ad", "3456 14 2 1 145"},
      {"1.000", "#a.jjj", "3456 1 3 245 245 245"},
      {"12.05", "#ab.#je", ""},
      {"5a", "#e~a", "3456 15 5 1"},
      {"R$10", "{r$#aj", ""},
      {"7.", "#g.", ""},
      // ordinals
      {B({'1', 186}), "#,o", "3456 2 135"},
      {"2as.", "#;as", ""},
      {B({'3', 170}), "#:a", ""},
      {"10o.", "#,}o", ""},
      {"1os.", "#,os", ""},
      // math brackets and the symbol forms
      {"(12)", B({234, '#', 'a', 'b', 227}), "126 3456 1 12 345"},
      {"(a)", "(.a\\)", "126 3 1 6 345"},
      {"[1]", B({225, '#', 'a', 250}), ""},
      {"(1 2", "(.#a #b", ""},
      // a fraction; the backquote's math signs
      {"`3/4", "#:4", "3456 25 145"},
      {"`+`-`=", "+-=", ""},
      {"`x`X`*", B({215, 215, 215}), ""},
      {"`e`O", B({128, 'e', 176}), ""},
      {"`(`)", B({234, 227}), ""},
      {"`{`}`%`\"", B({'~', 'l', '_', ',', '_', '}', '}', 252, 252}), ""},
      {"``", "", ""},
      {"`a", "`a", ""},
      // quotes, the symbol table, letters the table leaves alone
      {B({147, 'a', 148}), "\"a\"", ""},
      {"50%", "#ej_}", ""},
      {"a/b", "a\\,b", ""},
      {B({133, 167, 189}), "...ss#,b", ""},
      {B({223}), B({172, 'b'}), ""},
      {B({171, 'x', 187}), "\\\"x\\\"", ""},
      {B({150, 128}), B({'-', '-', 128, 'e'}), ""},
      {"a+b=c!", "a+b=c!", ""},
      // accented lower case
      {B({'A', 231, 227, 'o'}), B({'{', 'a', 231, 227, 'o'}), "46 1 12346 345 135"},
  };
  for (const auto& g : kRows) {
    BrailleTranslateReset();
    const std::string braille = BrailleTranslate(g.row);
    EXPECT_EQ(braille, g.braille) << "row: " << g.row;
    if (!g.dots.empty()) {
      EXPECT_EQ(Dots(braille), g.dots) << "row: " << g.row;
    }
  }
}

// The bracket flag set by an opening that closes nowhere on its row holds on the next row: the
// closing sign there is a plain symbol, not a math bracket.
TEST_F(brailleTranslate, BracketFlagCarriesToTheNextRow) {
  EXPECT_EQ(BrailleTranslate("(1"), "(.#a");
  EXPECT_EQ(BrailleTranslate("2)"), "#b\\)");
  EXPECT_EQ(BrailleTranslate("2)"), B({'#', 'b', 227}));  // the symbol cleared the flag
  BrailleTranslateReset();
  EXPECT_EQ(BrailleTranslate("2]"), B({'#', 'b', 250}));
}

TEST_F(brailleTranslate, EveryByteTranslatesAndHasACell) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::string braille = BrailleTranslate(all + all);
  EXPECT_GE(braille.size(), all.size());
  for (char c : braille) EXPECT_LT(BrailleDots(static_cast<uint8_t>(c)), 64);
  // Bytes without a Braille ASCII character show as a blank cell, never as stray dots.
  EXPECT_EQ(BrailleDots(134), 0);
  EXPECT_EQ(BrailleDots(7), 0);
  EXPECT_EQ(BrailleDots(127), 63);
}

TEST(brailleCells, PaddedAndCutToTheDisplay) {
  BrailleTranslateReset();
  EXPECT_EQ(BrailleRowCells("Casa", 6), (std::vector<uint8_t>{0x28, 0x09, 0x01, 0x0E, 0x01, 0}));
  const std::vector<uint8_t> cut = BrailleRowCells(std::string(100, 'a'), 40);
  EXPECT_EQ(cut, std::vector<uint8_t>(40, 1));
  EXPECT_TRUE(BrailleRowCells("a", 0).empty());
}

TEST(brailleCells, ChordTablesDifferOnlyAtTwoChords) {
  for (int bits = 0; bits < 64; ++bits) {
    if (bits == 4 || bits == 49) continue;
    EXPECT_EQ(kDisplayKeyTable[bits], kBrailleCellTable[bits]) << bits;
  }
  EXPECT_EQ(kDisplayKeyTable[4], '.');
  EXPECT_EQ(kDisplayKeyTable[49], '@');
  EXPECT_EQ(kBrailleCellTable[4], '\'');
  EXPECT_EQ(kDisplayKeyTable[1 | 2 | 8 | 16], 'g');       // dots 1-2-4-5
  EXPECT_EQ(kDisplayKeyTable[1 | 4 | 8 | 16 | 32], 'y');  // dots 1-3-4-5-6
}

TEST(brailleKeys, DisplayKeysAsConsoleKeys) {
  using K = platform::BrailleDisplayKey;
  auto dots = [](uint8_t d, bool space = false) {
    K k{K::Kind::Dots};
    k.dots = d;
    k.space = space;
    return k;
  };
  auto character = [](uint8_t ch) {
    K k{K::Kind::Character};
    k.ch = ch;
    return k;
  };
  const struct {
    K key;
    std::vector<uint8_t> bytes;
  } kCases[] = {
      {dots(1), {'a'}},
      {dots(4), {'.'}},
      {dots(49), {'@'}},
      {dots(64), {8}},
      {dots(128), {13}},
      {dots(192), {27}},
      {dots(0, true), {' '}},
      {dots(1 | 4 | 8, true), {13}},   // space with "m": Enter
      {dots(1 | 64), {}},              // dot 7 with a letter: nothing
      {dots(0), {}},
      {K{K::Kind::LineUp}, {0, 72}},
      {K{K::Kind::LineDown}, {0, 80}},
      {K{K::Kind::Top}, {0, 71}},
      {K{K::Kind::Bottom}, {0, 79}},
      {K{K::Kind::Route}, {}},
      {character('x'), {'x'}},
      {character(231), {231}},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(BrailleKeyBytes(c.key), c.bytes) << static_cast<int>(c.key.kind) << " " << int(c.key.dots);
}

}  // namespace
}  // namespace tirel
