/*
 * Built-in functions of the interpreter, each tested by running a SEJA statement through the
 * shared interpreter fixture and comparing the text stored in x, or checking that SEJA fails. The
 * cases cover integer expressions and their wraparound, nesting limits, text and encoding
 * functions, the environment, URL splitting, the seeded generator, command-line parameters, and
 * date and time. Tests set the interpreter state they read (variables, command line, seed, clock)
 * before the call, since that state is shared through the fixture.
 */
#include "interpreter/builtins.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "console/console.h"
#include "interpreter/expression.h"
#include "interpreter/interpreter.h"
#include "interpreter/values.h"
#include "platform/clock.h"
#include "platform/command_line.h"
#include "interpreter_fixture.h"

namespace tirel {
namespace {

class BuiltinsTest : public test::InterpreterFixture {
 protected:
  // Runs "seja x FORM": the text x gets, or nullopt when SEJA fails.
  static std::optional<std::string> Seja(const std::string& form) {
    // The sentinel "antes" tells the two outcomes apart: on failure x must still hold it, which
    // shows that a failed SEJA writes nothing.
    Var("x") = "antes";
    if (!ExecuteLine("seja x " + form, false)) {
      EXPECT_EQ(Var("x"), "antes") << form;
      return std::nullopt;
    }
    return Var("x");
  }
};

// Lookup of $tammax ignores case. Division truncates toward zero, so 7/2 gives 3 and -7/2 gives
// -3. Subtraction is left-associative: 10-2-3 gives 5. Literal digit runs are cut to 32 bits: 2^32
// gives 0 and 2147483648 gives -2147483648. Arithmetic itself runs in 64 bits, so $mil*$mil gives
// 10^10, and 10^25 is reduced modulo 2^64.
TEST_F(BuiltinsTest, Expressions) {
  Var("a") = "7";
  Var("$tammax") = "10";
  Var("$mil") = "100000";
  Var("$texto") = "abc";
  Var("$com_sub") = "5";
  struct Case {
    const char* form;
    std::optional<std::string> result;
  } cases[] = {
      {"(2 + 3 * 4)", "14"},
      {"((2 + 3) * 4)", "20"},
      {"(-(2))", "-2"},
      {"(- -2)", "2"},
      {"(7 / 2)", "3"},
      {"(-7 / 2)", "-3"},
      {"(10 - 2 - 3)", "5"},
      {"(3*)", "3"},          // an operator without its operand is dropped
      {"(3 +)", "3"},
      {"(3 * 2 +)", "6"},
      {"(2 ** 3)", std::nullopt},
      {"(2 */ 3)", std::nullopt},
      {"(1 ++ 2)", std::nullopt},
      {"($tammax + a)", "17"},
      {"($TAMMAX*$tammax)", "100"},
      {"($mil * $mil)", "10000000000"},  // 64-bit, beyond a number
      {"(4294967296)", "0"},               // a digit run wraps at 32 bits
      {"(2147483648)", "-2147483648"},
      {"($texto + 1)", std::nullopt},
      {"($com_sub + 1)", std::nullopt},  // no "_" in an expression's names
      {"(ab)", std::nullopt},
      {"(1", std::nullopt},
      {"(1))", std::nullopt},             // text left over for SEJA
      {"((1)", std::nullopt},
      {"()", std::nullopt},
      {"(1 # 2)", std::nullopt},
      {"(9223372036854775807 + 1)", "0"},  // the run wraps to -1 at 32 bits first
      {"($mil * $mil * $mil * $mil * $mil)", "1590897978359414784"},  // 10^25 wraps at 64 bits, never traps
  };
  // Seja yields nullopt on failure, so one optional comparison covers both the result text and the
  // failure cases.
  for (const auto& c : cases) EXPECT_EQ(Seja(c.form), c.result) << c.form;
}

// The message goes to console row 1 in Windows-1252 (0xE3 is ã), and x keeps its old value.
TEST_F(BuiltinsTest, ExpressionDivisionByZeroSaysSoAndFails) {
  Var("z") = "0";
  EXPECT_EQ(Seja("(5 / z)"), std::nullopt);
  EXPECT_EQ(ConsoleRowText(1), "Divis\xE3o por zero");
}

// 200000 nested brackets, or 200000 unary minus signs, must end in failure, while 50 levels still
// evaluate. The nesting limit therefore lies between those counts.
TEST_F(BuiltinsTest, DeepNestingFailsInsteadOfOverflowingTheStack) {
  std::string deep(200000, '(');
  EXPECT_EQ(Seja(deep + "1" + std::string(200000, ')')), std::nullopt);
  EXPECT_EQ(Seja("(" + std::string(200000, '-') + "1)"), std::nullopt);
  EXPECT_EQ(Seja(std::string(50, '(') + "1" + std::string(50, ')')), "1");
}

// Positions count from 1: the first blank in "HTTP/1.1 200 OK" follows 8 characters, so pos gives
// 9. asc gives "#" and the decimal code, and chr keeps the low 8 bits, so 321 - 256 = 65 gives
// "A". utf8 gives 1 only for valid UTF-8 that has a multibyte sequence. deutf8 maps to
// Windows-1252 bytes, for example the em dash to 0x97 and the euro sign to 0x80.
TEST_F(BuiltinsTest, TextFunctions) {
  Var("$dadospost") = "{\"a\":1}";
  Var("$http_status") = "HTTP/1.1 200 OK";
  Var("$frase") = "um dois tres";
  Var("$lead") = " um dois";
  struct Case {
    const char* form;
    std::optional<std::string> result;
  } cases[] = {
      {"tamanho $dadospost", "7"},
      {"TAMANHO \"\"", "0"},
      {"maiusc \"a\xE7\xE3o x\"", "A\xC7\xC3O X"},
      {"trim \"  a b \"", "a b"},
      {"pos \" \" $http_status", "9"},
      {"pos \"zz\" $http_status", "0"},
      {"pos \"\" $http_status", "0"},
      {"palavra 2 $frase", "dois"},
      {"palavra 1 $frase", "um"},
      {"palavra 4 $frase", ""},
      {"palavra 2147483647 $frase", ""},
      {"palavra 1 $lead", ""},  // a leading blank is an empty first word
      {"palavra 2 $lead", "um"},
      {"palavra 0 $frase", std::nullopt},
      {"palavra x $frase", std::nullopt},
      {"palavra 1", std::nullopt},
      {"tamanho", std::nullopt},  // "TAMANHO" alone is the letter T followed by text
      {"tamanho $frase x", std::nullopt},
      {"asc \"A\"", "#65"},
      {"asc \"\xE7\"", "#231"},
      {"asc \"AB\"", ""},
      {"chr \"#65\"", "A"},
      {"chr \"010#65\"", "A"},
      {"chr \"012#65\"", ""},
      {"chr \"#0#72\"", ""},
      {"chr \"#065\"", ""},
      {"chr \"65\"", ""},
      {"chr \"#x\"", ""},
      {"chr \"#321\"", "A"},  // the lowest 8 bits
      {"crlf", "\r\n"},
      {"CrLf", "\r\n"},
      {"crlf x", std::nullopt},  // the letter C, then text left over
      {"rand x", std::nullopt},
      {"rand -1", std::nullopt},
      {"utf8 \"Ol\xC3\xA1 \xE2\x80\x94\"", "1"},
      {"utf8 \"Ol\xE1\"", "0"},        // Windows-1252
      {"utf8 \"ascii\"", "0"},           // nothing to tell apart, nothing to convert
      {"utf8 \"\xC3\"", "0"},           // a cut sequence
      {"utf8 \"\xE2\x80\"", "0"},
      {"utf8 \"\xC3\xA1\xE9\"", "0"},  // UTF-8 and Windows-1252 mixed
      {"deutf8 \"Ol\xC3\xA1 \xE2\x80\x94 \xE2\x80\x9C\xE2\x82\xAC\xE2\x80\x9D\"", "Ol\xE1 \x97 \x93\x80\x94"},
      {"deutf8 \"\xCE\xA9 ascii\"", "? ascii"},  // not in the code page
  };
  for (const auto& c : cases) EXPECT_EQ(Seja(c.form), c.result) << c.form;
}

// The variable is set in UTF-8 and read back in Windows-1252 (0xE1), because the environment is
// converted from system text.
TEST_F(BuiltinsTest, AmbienteReadsTheEnvironmentAsTextOfTheSystem) {
  setenv("KODAL_TESTE_AMBIENTE", "ol\xC3\xA1", 1);
  unsetenv("KODAL_TESTE_AUSENTE");
  Var("$nome") = "KODAL_TESTE_AMBIENTE";
  EXPECT_EQ(Seja("ambiente $nome"), "ol\xE1");
  EXPECT_EQ(Seja("AMBIENTE \"KODAL_TESTE_AUSENTE\""), "");
  // A name with "=" would read another variable's tail; an empty one names nothing.
  EXPECT_EQ(Seja("ambiente \"KODAL_TESTE_AMBIENTE=x\""), "");
  EXPECT_EQ(Seja("ambiente \"\""), "");
  // With no name at all, SEJA fails; an empty name only gives empty text.
  EXPECT_EQ(Seja("ambiente"), std::nullopt);
  // Removed here so later tests in the same process do not see it.
  unsetenv("KODAL_TESTE_AMBIENTE");
}

// The result is the scheme, host, port and path joined by blanks. A missing port defaults to 80 or
// 443, the scheme is lowercased, outer blanks are trimmed, and a blank in the path becomes %20.
// The result is empty text, not a SEJA failure, in these cases: another scheme, no scheme, no
// host, a port outside 1..65535 or not numeric, or CR/LF in the URL.
TEST_F(BuiltinsTest, UrlGivesSchemeHostPortAndPathOrNothing) {
  struct Case {
    const char* url;
    const char* parts;
  } cases[] = {
      {"https://api.openai.com/v1", "https api.openai.com 443 /v1"},
      {"http://localhost:11434/v1/", "http localhost 11434 /v1/"},
      {"HTTP://127.0.0.1", "http 127.0.0.1 80 /"},
      {"  https://h:8443  ", "https h 8443 /"},
      {"http://h/a b", "http h 80 /a%20b"},
      {"ftp://h/v1", ""},
      {"localhost:11434/v1", ""},
      {"http:///v1", ""},
      {"http://h:0/", ""},
      {"http://h:65536/", ""},
      {"http://h:porta/", ""},
      {"http://h/\r\nX: y", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    Var("$u") = c.url;
    EXPECT_EQ(Seja("url $u"), c.parts) << c.url;
  }
}

// Reseeding with the same value must repeat the draw. The loop checks that 200 later draws from
// the same generator stay within 0..9.
TEST_F(BuiltinsTest, RandDrawsFromTheSeededGenerator) {
  SetRandomSeed(0);
  auto first = Seja("rand 10");
  SetRandomSeed(0);
  EXPECT_EQ(Seja("rand 10"), first);
  // seed 0 -> 1; high 32 bits of 1 * 10 are 0; then 134775814 * 10 >> 32 = 0.
  SetRandomSeed(0);
  EXPECT_EQ(Seja("rand 10"), "0");
  EXPECT_EQ(Seja("rand 0"), "0");
  for (int i = 0; i < 200; ++i) {
    int n = std::stoi(*Seja("rand 10"));
    EXPECT_GE(n, 0);
    EXPECT_LT(n, 10);
  }
}

// params gives the count and then each argument after a blank, with blanks inside an argument
// written as %20. The empty third argument leaves only its blank separator, hence the trailing
// blank.
TEST_F(BuiltinsTest, ParamsCountsAndEscapesBlanks) {
  SetCommandLine("prog", {});
  EXPECT_EQ(Seja("params"), "0");
  SetCommandLine("prog", {"um", "dois tres", ""});
  EXPECT_EQ(Seja("PARAMS"), "3 um dois%20tres ");
}

// The date is 10 characters (DD/MM/YYYY) with the year at offset 6, and the time is HH:MM:SS. Day
// names are indexed by dayOfWeek, with 0 for Domingo.
TEST_F(BuiltinsTest, DateHourAndDayHaveTheirShapes) {
  LocalTime t = ClockLocalNow();
  auto date = *Seja("data");
  ASSERT_EQ(date.size(), 10u);
  EXPECT_EQ(date.substr(6), std::to_string(t.year));
  EXPECT_EQ(date[2], '/');
  EXPECT_EQ(date[5], '/');
  auto hour = *Seja("hora");
  ASSERT_EQ(hour.size(), 8u);
  EXPECT_EQ(hour[2], ':');
  EXPECT_EQ(hour[5], ':');
  const char* days[] = {"Domingo", "Segunda", "Ter\xE7" "a", "Quarta", "Quinta", "Sexta", "S\xE1" "bado"};
  EXPECT_EQ(Seja("dia"), days[ClockLocalNow().dayOfWeek]);
}

TEST_F(BuiltinsTest, TempoCountsHundredthsAcrossMidnightAndDays) {
  LocalTime saturday{2024, 3, 9, 6, 23, 59, 59, 990};
  LocalTime sunday{2024, 3, 10, 0, 0, 0, 0, 0};
  // 23:59:59.99 in hundredths since midnight: ((23*60+59)*60+59)*100+99 = 8639999.
  int64_t start = ((23 * 60 + 59) * 60 + 59) * 100 + 99;
  EXPECT_EQ(HundredthsSince(start, 6, saturday), 0);
  EXPECT_EQ(HundredthsSince(start, 6, sunday), 1);  // day of week wraps from 6 to 0
  LocalTime nextSaturday = saturday;
  nextSaturday.dayOfWeek = 6;
  // A start and a now with the same day of week and time count as zero elapsed.
  EXPECT_EQ(HundredthsSince(start, 6, nextSaturday), 0);  // whole weeks are not counted

  // TakeStartClock restarts the count, so tempo read at once is under 100 hundredths. A day of
  // advance (86400000 ms) must then add about 8640000.
  TakeStartClock();
  auto before = std::stoll(*Seja("tempo"));
  EXPECT_GE(before, 0);
  EXPECT_LT(before, 100);
  ClockAdvance(24LL * 60 * 60 * 1000);
  auto later = std::stoll(*Seja("tempo"));
  EXPECT_NEAR(static_cast<double>(later - before), 24.0 * 60 * 60 * 100, 100);
}

}  // namespace
}  // namespace tirel
