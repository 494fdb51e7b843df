/*
 * Tests for profile (INI) handling, at two levels. First, pure functions work on text: lookup,
 * in-place update and setting-number parsing. Second, the IniRead family works against the files
 * of a TempHome. Which copy answers depends on which files exist. With only a legacy file, the
 * platform directory is home/etc and that file is read. Once a user copy exists, the directory is
 * home/config/tirel, and the legacy file answers only after IniRefreshLegacy sees LEGADO=Sim.
 * Values expand "@" to the program directory and "@@" to the platform directory.
 */
#include "console/config.h"

#include <gtest/gtest.h>

#include "console/ini_file.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "test_env.h"

namespace tirel {
namespace {

using test::TempHome;

// Blank and comment lines, and lines without "=", are skipped rather than rejected. The last
// argument caps the returned length.
TEST(ProfileFile, LookupFollowsProfileRules) {
  const std::string ini =
      "; comment\r\n"
      "garbage line without equals\r\n"
      "[Video]\r\n"
      "  corFundo =  3  \r\n"
      "QUOTED=\"  spaced  \"\r\n"
      "EMPTY=\r\n"
      "=novalue\r\n"
      "[VIDEO]\r\n"
      "CORFUNDO=9\r\n"
      "LATE=late\r\n"
      "[TIREL]\n"
      "FALANDO=Sim";
  struct Case {
    const char *section, *key;
    std::optional<std::string> want;
  } cases[] = {
      {"VIDEO", "CORFUNDO", "3"},            // names ignore case, first match wins, value trimmed
      {"video", "quoted", "  spaced  "},     // quotes keep inner blanks
      {"VIDEO", "EMPTY", ""},                // present but empty
      {"VIDEO", "MISSING", std::nullopt},
      {"VIDEO", "LATE", "late"},             // a repeated section is searched too
      {"TIREL", "FALANDO", "Sim"},           // LF endings and no final line end
      {"NOSECTION", "X", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ProfileLookup(ini, c.section, c.key, 50000), c.want) << c.section << "/" << c.key;
  // A limit of 4 keeps only the first four characters of the value.
  EXPECT_EQ(ProfileLookup("[A]\nK=0123456789\n", "A", "K", 4), "0123");
}

// An existing key is rewritten in place, using the caller's spelling of the name. A new key goes
// after the section's last entry, before the blank line. A new section is appended after a blank
// line, except in an empty file. Appended lines always end in CRLF, even in an LF file that lacks
// a final line end.
TEST(ProfileFile, UpdateKeepsOtherLinesAndPlacesNewEntries) {
  const std::string ini = "; keep me\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n";
  EXPECT_EQ(ProfileUpdate(ini, "a", "X", "7"), "; keep me\r\n[A]\r\nX=7\r\n\r\n[B]\r\ny=2\r\n");
  EXPECT_EQ(ProfileUpdate(ini, "A", "z", "3"), "; keep me\r\n[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n");
  EXPECT_EQ(ProfileUpdate(ini, "C", "k", "v"), ini + "\r\n[C]\r\nk=v\r\n");
  EXPECT_EQ(ProfileUpdate("", "C", "k", "v"), "[C]\r\nk=v\r\n");
  EXPECT_EQ(ProfileUpdate("[A]\nx=1", "A", "y", "2"), "[A]\nx=1\r\ny=2\r\n");
  // A value cannot smuggle in a line of its own.
  EXPECT_EQ(ProfileUpdate("", "A", "k", "v\r\n[B]"), "[A]\r\nk=v  [B]\r\n");
}

// "$" and "0x" both introduce hex. Leading blanks and a sign are accepted. Trailing text of any
// kind, even a single blank, keeps the parsed prefix but clears ok, as does overflow.
TEST(SettingNumber, ConvertsLikeTheSettingsDo) {
  struct Case {
    const char* text;
    int value;
    bool ok;
  } cases[] = {
      {"15", 15, true},     {"  -7", -7, true},  {"+3", 3, true},        {"$1F", 31, true},
      {"0x10", 16, true},   {"12abc", 12, false}, {"", 0, false},       {"abc", 0, false},
      {"2147483647", 2147483647, true},           {"-2147483648", -2147483647 - 1, true},
      {"99999999999999999999", 999999999, false}, {"7 ", 7, false},
  };
  for (const auto& c : cases) {
    SettingNumber n = ParseSettingNumber(c.text);
    EXPECT_EQ(n.value, c.value) << c.text;
    EXPECT_EQ(n.ok, c.ok) << c.text;
  }
}

// "@" at the start expands only when alone or followed by "\"; an "@" inside a value stays
// literal. PGMTIREL in [TIREL] replaces the executable directory as the program directory.
TEST(Config, MacrosExpandToProgramAndPlatformDirectories) {
  TempHome home;
  const std::string x = FromSystemText(platform::ExecutableDirectory());
  TempHome::WriteFile(home.UserIni(),
                      "[T]\r\nAT=@\r\nPROG=@\\som\\letras\r\nPLAT=@@\\dados\r\nPLAIN=a@b\r\n");
  EXPECT_EQ(IniRead("T", "AT"), x);
  EXPECT_EQ(IniRead("T", "PROG"), x + "\\som\\letras");
  EXPECT_EQ(IniRead("T", "PLAT"), PlatformDirectory() + "\\dados");
  EXPECT_EQ(IniRead("T", "PLAIN"), "a@b");
  EXPECT_EQ(PlatformDirectory(), home.dir() + "/config/tirel");

  TempHome::WriteFile(home.UserIni(), "[TIREL]\r\nPGMTIREL=/opt/tirel\r\n[T]\r\nPROG=@\\som\r\n");
  EXPECT_EQ(IniRead("T", "PROG"), "/opt/tirel\\som");
  // A program directory that itself starts with "@" falls back to the program's own.
  TempHome::WriteFile(home.UserIni(), "[TIREL]\r\nPGMTIREL=@x\r\n[T]\r\nPROG=@\\som\r\n");
  EXPECT_EQ(IniRead("T", "PROG"), x + "\\som");
  // A program directory whose expansion brings "@\" back forever is refused, not followed.
  for (const char* pgm : {"/a@\\b", "@\\x"}) {
    TempHome::WriteFile(home.UserIni(), std::string("[TIREL]\r\nPGMTIREL=") + pgm + "\r\n[T]\r\nPROG=@\\som\r\n");
    EXPECT_EQ(IniRead("T", "PROG"), "") << pgm;
  }
}

// When the key is absent or blank, IniReadDefault returns the default and also writes it to the
// user file.
TEST(Config, ReadDefaultWritesBackSoTheNextRunFindsIt) {
  TempHome home;
  EXPECT_EQ(IniRead("TIREL", "FALANDO"), "");
  EXPECT_EQ(IniReadDefault("TIREL", "FALANDO", "Sim"), "Sim");
  EXPECT_EQ(IniRead("TIREL", "FALANDO"), "Sim");
  EXPECT_NE(TempHome::ReadFile(home.UserIni()).find("[TIREL]\r\nFALANDO=Sim\r\n"), std::string::npos);
  // Blanks count as empty; an existing value is returned trimmed and left alone.
  TempHome::WriteFile(home.UserIni(), "[TIREL]\r\nFALANDO=   \r\nECO= Nao \r\n");
  EXPECT_EQ(IniReadDefault("TIREL", "FALANDO", "Sim"), "Sim");
  EXPECT_EQ(IniReadDefault("TIREL", "ECO", "Sim"), "Nao");
  // Only the blank entry was rewritten; ECO keeps its blanks on disk even though the read trimmed
  // them.
  EXPECT_EQ(TempHome::ReadFile(home.UserIni()), "[TIREL]\r\nFALANDO=Sim\r\nECO= Nao \r\n");
}

// With a user copy present, writes still go to the legacy file while it is enabled, as the
// ProfileRead of NEW shows.
TEST(Config, LegacyCopyIsUsedWhenTheUserHasNone) {
  TempHome home;
  TempHome::WriteFile(home.LegacyIni(), "[TIREL]\r\nLEGADO=Sim\r\n[T]\r\nK=legado\r\n");
  EXPECT_EQ(PlatformDirectory(), home.dir() + "/etc");
  EXPECT_EQ(IniRead("T", "K"), "legado");

  // With a user copy, the legacy copy answers only for empty values, and only once enabled.
  TempHome::WriteFile(home.UserIni(), "[TIREL]\r\nLEGADO=Sim\r\n[T]\r\nOWN=own\r\n");
  EXPECT_EQ(PlatformDirectory(), home.dir() + "/config/tirel");
  EXPECT_EQ(IniRead("T", "K"), "");
  IniRefreshLegacy();
  EXPECT_EQ(IniRead("T", "K"), "legado");
  EXPECT_EQ(IniRead("T", "OWN"), "own");
  IniWrite("T", "NEW", "1");
  EXPECT_EQ(ProfileRead(home.LegacyIni(), "T", "NEW", 100), "1");
  TempHome::WriteFile(home.UserIni(), "[TIREL]\r\nLEGADO=Nao\r\n");
  // After LEGADO switches to Nao, a refresh stops the legacy copy from answering.
  IniRefreshLegacy();
  EXPECT_EQ(IniRead("T", "K"), "");
}

// Malformed lines are ignored. IniRead caps a value at 50000 characters and IniReadPlain at 80. An
// overlong number fails to parse instead of wrapping.
TEST(Config, GarbageAndHugeValuesAreHarmless) {
  TempHome home;
  std::string huge(200000, 'x');
  TempHome::WriteFile(home.UserIni(), std::string("\x01\x02garbage\r\n[[[\r\n]\r\n[VIDEO\r\n=\r\n[T]\r\nBIG=") +
                                          huge + "\r\nN=99999999999999999999999\r\n");
  EXPECT_EQ(IniRead("T", "BIG").size(), 50000u);
  EXPECT_EQ(IniReadPlain("T", "BIG")->size(), 80u);
  EXPECT_FALSE(ParseSettingNumber(IniRead("T", "N")).ok);
}

TEST(Config, DefaultFileIsCreatedOnFirstStartAndPointsAtTheData) {
  TempHome home;
  // The default file is created when none exists, and true is returned both when creating it and
  // when one already exists.
  ASSERT_TRUE(IniCreateDefaultIfMissing());
  ASSERT_TRUE(platform::FileExists(home.UserIni()));
  // Tests run from build/tests, a sibling of build/bin: "@" resolves beside the data the same way.
  EXPECT_EQ(IniRead("TRADUTOR", "DIRLETRAS"),
            FromSystemText(platform::ExecutableDirectory()) + "\\..\\share\\tirel\\som\\letras");
  // An existing file is left alone.
  TempHome::WriteFile(home.UserIni(), "[A]\r\nB=1\r\n");
  ASSERT_TRUE(IniCreateDefaultIfMissing());
  EXPECT_EQ(TempHome::ReadFile(home.UserIni()), "[A]\r\nB=1\r\n");
}

}  // namespace
}  // namespace tirel
