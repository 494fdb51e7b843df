#include "console/console.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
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

// Whether the date and time parts are the C library's local time of the moment (or of a second
// or so after it: the clock runs on from the moment while it is read).
bool PartsShowTheMoment(const char* moment) {
  tm set{};
  strptime(moment, "%Y-%m-%d %H:%M:%S", &set);
  set.tm_isdst = -1;
  const time_t start = mktime(&set);
  const time_t before = time(nullptr);
  const DateParts d = ConsoleDateParts();
  const TimeParts t = ConsoleTimeParts();
  const time_t elapsed = time(nullptr) - before;
  std::fprintf(stderr, "%04d-%02d-%02d (%d) %02d:%02d:%02d.%02d\n", d.year, d.month, d.day, d.dayOfWeek, t.hour,
               t.minute, t.second, t.hundredths);
  tm want{};
  localtime_r(&start, &want);
  if (d.year != want.tm_year + 1900 || d.month != want.tm_mon + 1 || d.day != want.tm_mday ||
      d.dayOfWeek != want.tm_wday || t.hundredths < 0 || t.hundredths > 99)
    return false;
  for (time_t s = 0; s <= elapsed; ++s) {
    const time_t at = start + s;
    localtime_r(&at, &want);
    if (t.hour == want.tm_hour && t.minute == want.tm_min && t.second == want.tm_sec) return true;
  }
  return false;
}

// The moment TIREL_RELOGIO sets is read once per process, so the check runs in a process of its
// own. Day and month are both valid either way round, the hour is past noon.
TEST(ConsoleTime, PartsAreTheCLibrarysLocalTimeOfTheMomentSet) {
  static constexpr const char* kMoment = "2025-03-07 21:34:30";
  setenv("TIREL_RELOGIO", kMoment, 1);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(PartsShowTheMoment(kMoment) ? 0 : 1), ::testing::ExitedWithCode(0), "");
  unsetenv("TIREL_RELOGIO");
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
