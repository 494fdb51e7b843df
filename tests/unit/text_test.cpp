#include "platform/text.h"

#include <gtest/gtest.h>

namespace tirel {
namespace {

TEST(Text, UpperCasingAndTrimming) {
  EXPECT_EQ(Latin1Upper("sen\xE3o t\xEDtulo \xF7\xFF"), "SEN\xC3O T\xCDTULO \xD7\xDF");  // every byte 224-255
  EXPECT_EQ(AsciiUpper("sen\xE3o"), "SEN\xE3O");
  EXPECT_EQ(Trim(std::string("\t \x01 a b \x1f\x20", 9)), "a b");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_TRUE(Latin1EqualNoCase("Corfundo", "CORFUNDO"));
  EXPECT_FALSE(Latin1EqualNoCase("CORFUNDO", "CORFUNDOX"));
}

TEST(Text, Windows1252AndUtf8) {
  struct Case {
    const char *cp1252, *utf8;
  } cases[] = {
      {"ol\xE1", "olá"},
      {"\x80 \x93x\x94 \x85", "€ “x” …"},
      {"\x81", "\xC2\x81"},  // undefined bytes travel as their C1 controls
      {"\xFF\xE7", "ÿç"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Cp1252ToUtf8(c.cp1252), c.utf8);
    EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252);
  }
  EXPECT_EQ(Utf8ToCp1252("日本 ok"), "?? ok");
  // Symbols and emoji are no text to read: a blank, their joiners and selectors nothing.
  EXPECT_EQ(Utf8ToCp1252("ok♥ →x 😀!"), "ok   x  !");
  EXPECT_EQ(Utf8ToCp1252("👍🏽 ❤️ 👨‍👩‍👧"), std::string(7, ' '));
  EXPECT_EQ(Utf8ToCp1252("\xC3"), "?");          // cut sequence
  EXPECT_EQ(Utf8ToCp1252("\xC0\xAF"), "??");     // overlong
  EXPECT_EQ(Utf8ToCp1252("\xED\xA0\x80"), "???");  // surrogate
  EXPECT_TRUE(IsValidUtf8("olá"));
  EXPECT_FALSE(IsValidUtf8("ol\xE1"));
}

TEST(Text, FileNamesOfTheSystem) {
  EXPECT_EQ(NativePath("som\\letras\\_97.wav"), "som/letras/_97.wav");
  EXPECT_EQ(NativePath("c:\\m\xFAsica"), "c:/música");
}

}  // namespace
}  // namespace tirel
