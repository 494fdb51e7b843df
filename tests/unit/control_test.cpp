/*
 * Checks the interpreter's ordering comparison, its condition parser, the silent failures of
 * control commands, the lista subcommands and how termina ends a run. Most cases run single lines
 * through ExecuteLine on the fixture's interpreter. Tests that need a stored program build it with
 * Store, which resets the interpreter first so that no program text carries over.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "interpreter/condition.h"
#include "interpreter/interpreter.h"
#include "interpreter_fixture.h"

namespace tirel {
namespace {

class ControlTest : public test::InterpreterFixture {
 protected:
  void Store(const std::vector<std::string>& lines) {
    InterpreterReset();
    for (size_t i = 0; i < lines.size(); ++i) InterpreterAddLine(lines[i], static_cast<int>(i) + 1);
  }
};

// Each case is checked in both argument orders, and the expected sign must flip between them.
TEST_F(ControlTest, OrderingPreparation) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  } cases[] = {
      {"7", "007", 0},
      {"10", "9", 1},
      {"a", "A", 0},
      {"\xE3", "\xC3", 0},  // Latin-1 upper case
      {"\xE9", "z", 1},     // unsigned bytes: an accented letter sorts after z
      {"000", "0", 0},
      {"", "0", -1},  // the empty text is twenty zeros, a prefix of the 21 of "0"
      {"", "", 0},
      {"abc", "ab", 1},
      {"-5", "3", -1},  // signed numbers are texts: the minus sign sorts before the digits
      {"-5", "-3", 1},
      {"1000000000000000000000", "9", -1},  // only the last 21 digits count
      {"1234567890123456789012", "234567890123456789012", 0},
      {"12a", "12A", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareForOrdering(c.a, c.b), c.order) << c.a << " ? " << c.b;
    EXPECT_EQ(CompareForOrdering(c.b, c.a), -c.order) << c.b << " ? " << c.a;
  }
}

// Each result tells whether the text parsed, whether the condition holds, and what text follows
// it. The cases show that == compares with case while >= and <= do not, and that *=* finds the
// text anywhere. Both =* and *= hold for "ab" because "abab" starts and ends with it, but *= with
// an empty text never holds. A leading nao in any case negates, with or without a blank after it.
TEST_F(ControlTest, ConditionForms) {
  // $v is set to "abab" once, before the table, and every $v case compares against it.
  ExecuteLine("seja $v \"abab\"", false);
  struct Case {
    const char* text;
    bool valid;
    bool holds;
    const char* rest;
  } cases[] = {
      {"1 = 1", true, true, ""},
      {"1=1x", true, true, "x"},
      {"$v >= \"ABAB\" fala", true, true, "fala"},
      {"$v <= \"abaa\"", true, false, ""},
      {"$v == \"ABAB\"", true, false, ""},
      {"$v <> 1", true, true, ""},
      {"$v *=* \"ba\"", true, true, ""},
      {"$v =* \"ab\"", true, true, ""},
      {"$v *= \"ab\"", true, true, ""},
      {"$v *= \"\"", true, false, ""},
      {"2 < 10", true, true, ""},
      {"2 > 10", true, false, ""},
      {"n\xE3o 1 = 1", true, false, ""},
      {"NAO1 = 2", true, true, ""},
      {"nAo 1 = 2 x", true, true, "x"},
      {"N\xC3O", false, false, ""},
      {"nao  ", false, false, ""},
      {"", false, false, ""},
      {"1", false, false, ""},
      {"1 =", false, false, ""},
      {"1 ! 2", false, false, ""},
      {"1 = +2", false, false, ""},
      {"ab = 1", false, false, ""},  // two letters are two values: B is no operator
      {"1 em", false, false, ""},
      {"1 em x", false, false, ""},
      {"1 em []", false, false, ""},
      {"1 em [semfim", false, false, ""},
      {"1 em [naoexiste]", false, false, ""},
  };
  for (const auto& c : cases) {
    Condition got = EvaluateCondition(c.text);
    EXPECT_EQ(got.valid, c.valid) << c.text;
    // Invalid results say nothing about holds or rest, so only valid ones check them.
    if (!c.valid) continue;
    EXPECT_EQ(got.holds, c.holds) << c.text;
    EXPECT_EQ(got.rest, c.rest) << c.text;
  }
}

// Every bad form returns false without printing on row 1. The stored program has label @a, so the
// second loop's jumps succeed, finding the label in either case or by its quoted name.
TEST_F(ControlTest, BadArgumentsFailSilently) {
  Store({"@a", "* fim"});
  for (const char* line : {"sen\xE3o x", "retorna x", "desvia", "chama", "desvia @a b", "desvia @b", "desvia a",
                           "desvia \"a\" x", "repete i x", "repete 1 3", "repete i", "enquanto a", "se", "fim"}) {
    ConsoleClear();
    EXPECT_FALSE(ExecuteLine(line, false)) << line;
    EXPECT_EQ(ConsoleRowText(1), "") << line;
  }
  for (const char* line : {"desvia @a", "desvia @A", "desvia \"a\"", "fim se", "fim xyz", "senao"})
    EXPECT_TRUE(ExecuteLine(line, false)) << line;
}

// The cases run in order on one list a, each depending on what the earlier ones left. Deleting "x"
// succeeds though "X" was added, and the second apaga fails once the first has run.
TEST_F(ControlTest, ListaArgumentsInOrder) {
  struct Case {
    const char* line;
    bool ok;
  } cases[] = {
      {"lista [a] cria", true},
      {"lista [a] cria x", false},
      {"lista a cria", false},
      {"lista [] cria", false},
      {"lista [a cria", false},
      {"lista [a] junta 1", false},
      {"lista [A] adiciona 1", false},  // names keep their case
      {"lista [a] adiciona", false},
      {"lista [a] adiciona \"X\"", true},
      {"lista [a] item x v", false},  // an empty variable is no number
      {"lista [a] item 0", false},
      {"lista [a] item -1 v", false},
      {"lista [a] item 0 v", true},
      {"lista [a] tamanho", false},
      {"lista [a] deleta \"y\"", false},
      {"lista [a] deleta \"x\"", true},
      {"lista [a] apaga x", false},
      {"lista [a] apaga", true},
      {"lista [a] apaga", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ExecuteLine(c.line, false), c.ok) << c.line;
}

// Only termina followed by mudo and nothing more gives the Silent outcome; another word after
// termina, or an extra word after mudo, gives Ended.
TEST_F(ControlTest, TerminaClearsTheSilentEndUnlessMudo) {
  Store({"termina mudo"});
  EXPECT_EQ(InterpreterRunAndReport(), RunOutcome::Silent);
  Store({"termina xyz"});
  EXPECT_EQ(InterpreterRunAndReport(), RunOutcome::Ended);
  Store({"TERMINA MUDO x"});
  EXPECT_EQ(InterpreterRunAndReport(), RunOutcome::Ended);
}

}  // namespace
}  // namespace tirel
