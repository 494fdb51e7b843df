/*
 * Tests SplitScript, which turns raw bytes into at most a given number of lines or an error, and
 * LoadScriptFile's errors for paths it cannot open or that are not regular files. LF or CRLF ends
 * a line, and a last line without newline still counts. A leading BOM is dropped, and valid UTF-8
 * becomes Windows-1252 while other bytes pass unchanged.
 */
#include "programs/script_file.h"

#include <gtest/gtest.h>

#include "test_env.h"

namespace tirel {
namespace {

TEST(ScriptFile, SplitsLinesAndConvertsUtf8) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb", {"a", "b"}},
      {"\n\n", {"", ""}},                     // blank lines count
      {"\xEF\xBB\xBFol\xC3\xA1\n", {"ol\xE1"}},  // BOM dropped, UTF-8 to Windows-1252
      {"ol\xE1\r\n", {"ol\xE1"}},             // not UTF-8: taken as Windows-1252 already
      {"a\rb\n", {"a\rb"}},                   // a lone CR stays inside its line
      {"", {}},
  };
  for (const auto& c : cases) {
    ScriptText t = SplitScript(c.bytes, 5000);
    EXPECT_EQ(t.error, "");
    EXPECT_EQ(t.lines, c.lines) << c.bytes;
  }
}

TEST(ScriptFile, RefusesWhatIsNotAScript) {
  // A null byte anywhere refuses the whole text.
  EXPECT_NE(SplitScript(std::string("a\0b", 3), 10).error.find("bytes nulos"), std::string::npos);
  std::string many;
  for (int i = 0; i < 11; ++i) many += "* x\n";
  // Eleven lines against a limit of ten yield an error and no lines at all.
  ScriptText t = SplitScript(many, 10);
  EXPECT_NE(t.error.find("mais de 10 linhas"), std::string::npos);
  EXPECT_TRUE(t.lines.empty());
  // The first 40 bytes are exactly ten lines, and the limit itself is accepted.
  EXPECT_EQ(SplitScript(many.substr(0, 40), 10).lines.size(), 10u);

  test::TempHome home;
  EXPECT_NE(LoadScriptFile(home.dir() + "/nada.kod", 10).error.find("não pode ser aberto"), std::string::npos);
  EXPECT_NE(LoadScriptFile(home.dir(), 10).error.find("não é um arquivo comum"), std::string::npos);
}

}  // namespace
}  // namespace tirel
