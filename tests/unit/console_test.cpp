#include "console/console.h"

#include <gtest/gtest.h>

#include <string>

#include "test_env.h"

namespace tirel {
namespace {

void Write(const std::string& s) { ConsoleWrite(s.data(), s.size()); }

class ConsoleGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ConsoleEnsureWindow();
    ConsoleSetBackground(0);
    ConsoleSetTextColour(15);
    ConsoleClear();
  }
  test::TempHome home_;
};

TEST_F(ConsoleGridTest, WrapHappensBeforeTheByteAfterAFullRow) {
  Write(std::string(80, 'a'));
  EXPECT_EQ(ConsoleColumn(), 81);
  EXPECT_EQ(ConsoleRow(), 1);
  Write("b");
  EXPECT_EQ(ConsoleRow(), 2);
  EXPECT_EQ(ConsoleColumn(), 2);
  EXPECT_EQ(ConsoleRowText(2), "b");

  ConsoleClear();
  Write(std::string(80, 'a') + "\r\nc");  // CR LF after a full row: no empty row
  EXPECT_EQ(ConsoleRowText(2), "c");
}

TEST_F(ConsoleGridTest, ControlBytes) {
  Write("ab\tc");  // tab writes nothing
  EXPECT_EQ(ConsoleRowText(1), "abc");
  Write("\b\bX");
  EXPECT_EQ(ConsoleRowText(1), "aX");
  Write("\rZ");  // CR: column 1 of the same row
  EXPECT_EQ(ConsoleRowText(1), "ZX");
  EXPECT_EQ(ConsoleRow(), 1);
  ConsoleGoTo(1, 3);
  Write("\b\b");  // backspace at column 1 does nothing
  EXPECT_EQ(ConsoleColumn(), 1);
  EXPECT_EQ(ConsoleRow(), 3);
  Write(std::string("\x01\x0b\x0c\x1b", 4));
  EXPECT_EQ(ConsoleColumn(), 1);
  Write("\n");
  EXPECT_EQ(ConsoleRow(), 4);
  EXPECT_EQ(ConsoleColumn(), 1);
}

TEST_F(ConsoleGridTest, LineFeedOnLastRowScrollsAndCarriageReturnNever) {
  for (int i = 1; i <= 25; ++i) Write("linha " + std::to_string(i) + (i < 25 ? "\r\n" : ""));
  EXPECT_EQ(ConsoleRowText(1), "linha 1");
  Write("\r\r");
  EXPECT_EQ(ConsoleRowText(1), "linha 1");
  ConsoleSetBackground(1);
  Write("\n");
  EXPECT_EQ(ConsoleRow(), 25);
  EXPECT_EQ(ConsoleRowText(1), "linha 2");
  EXPECT_EQ(ConsoleRowText(24), "linha 25");
  EXPECT_EQ(ConsoleRowText(25), "");
  EXPECT_EQ(ConsoleCellAttribute(1, 25), 0x1F);  // new row takes the current attribute
  EXPECT_EQ(ConsoleCellAttribute(1, 24), 0x0F);
}

TEST_F(ConsoleGridTest, GoToClampsAndClearToEnd) {
  ConsoleGoTo(0, 0);
  EXPECT_EQ(ConsoleColumn(), 1);
  EXPECT_EQ(ConsoleRow(), 1);
  ConsoleGoTo(200, 99);
  EXPECT_EQ(ConsoleColumn(), 80);
  EXPECT_EQ(ConsoleRow(), 25);
  ConsoleGoTo(1, 2);
  Write("abcdef");
  ConsoleGoTo(3, 2);
  ConsoleSetBackground(4);
  ConsoleClearToEnd();
  EXPECT_EQ(ConsoleRowText(2), "ab");
  EXPECT_EQ(ConsoleCellAttribute(3, 2), 0x4F);
  EXPECT_EQ(ConsoleCellAttribute(80, 2), 0x4F);
  EXPECT_EQ(ConsoleCellAttribute(2, 2), 0x0F);
}

TEST_F(ConsoleGridTest, ColoursGoIntoTheAttributeNibbles) {
  ConsoleSetBackground(17);  // only the low nibble of 17 * 16 survives
  EXPECT_EQ(ConsoleTextAttribute(), 0x1F);
  ConsoleSetTextColour(0x2A);
  EXPECT_EQ(ConsoleTextAttribute(), 0x1A);
  Write("x");
  EXPECT_EQ(ConsoleCellCharacter(1, 1), 'x');
  EXPECT_EQ(ConsoleCellAttribute(1, 1), 0x1A);
}

TEST(ConsoleTime, PartsAreInRange) {
  DateParts d = ConsoleDateParts();
  TimeParts t = ConsoleTimeParts();
  EXPECT_GE(d.year, 2024);
  EXPECT_TRUE(d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31);
  EXPECT_TRUE(d.dayOfWeek >= 0 && d.dayOfWeek <= 6);
  EXPECT_TRUE(t.hour < 24 && t.minute < 60 && t.second < 61 && t.hundredths < 100);
}

}  // namespace
}  // namespace tirel

namespace tirel {
namespace {

class ConsoleSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { ConsoleEnsureWindow(); }
  void TearDown() override {
    test::TempHome::WriteFile(home_.UserIni(), "");
    ConsoleReadSettings();
  }
  void Settings(const std::string& video) {
    test::TempHome::WriteFile(home_.UserIni(), "[VIDEO]\r\n" + video);
    ConsoleReadSettings();
    ConsoleClear();
  }
  test::TempHome home_;
};

TEST_F(ConsoleSettingsTest, FirstAttributeFromSettings) {
  struct Case {
    const char* video;
    int attribute;
  } cases[] = {
      {"", 0x0F},                                // absent: white on black
      {"CORFUNDO=1\r\nCORLETRA=14\r\n", 0x1E},
      {"CORFUNDO=\r\nCORLETRA=\r\n", 0x07},      // present but empty: light grey on black
      {"CORFUNDO=2x\r\nCORLETRA=99999999999999\r\n", 0x2F},  // leading digits; the nibble of a huge one
  };
  for (const auto& c : cases) {
    Settings(c.video);
    EXPECT_EQ(ConsoleTextAttribute(), c.attribute) << c.video;
  }
}

TEST_F(ConsoleSettingsTest, FixedColoursIgnoreColourChanges) {
  Settings("CORESFIXAS=Sim\r\nCORFUNDO=1\r\nCORLETRA=14\r\n");
  ConsoleSetBackground(4);
  ConsoleSetTextColour(2);
  EXPECT_EQ(ConsoleTextAttribute(), 0x1E);
}

TEST_F(ConsoleSettingsTest, ColourMapDecidesTheDrawnColours) {
  struct Case {
    const char* map;
    int background, foreground;
    int drawn;
  } cases[] = {
      {"TABCORES=15,14,13\r\n", 4, 2, 0x4D},      // entries beyond the list keep the identity
      {"TABCORES=0, 16 ,2\r\n", 1, 2, 0x02},      // an entry above 15 draws black; blanks ignored
      {"TABCORES=3,4x,9\r\n", 1, 2, 0x42},        // a bad piece keeps its digits and ends the map
      {"TABCORES=5,,9\r\n", 1, 2, 0x02},          // an empty piece ends it with 0
  };
  for (const auto& c : cases) {
    Settings(std::string(c.map) + "CORFUNDO=" + std::to_string(c.background) + "\r\nCORLETRA=" +
             std::to_string(c.foreground) + "\r\n");
    ConsoleWrite("x", 1);
    EXPECT_EQ(ConsoleDrawnColours(1, 1), c.drawn) << c.map;
  }
}

}  // namespace
}  // namespace tirel
