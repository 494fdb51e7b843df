#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "interpreter/condition.h"
#include "interpreter/interpreter.h"
#include "interpreter/script_index.h"
#include "platform/text.h"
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

TEST_F(ControlTest, ConditionForms) {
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
    if (!c.valid) continue;
    EXPECT_EQ(got.holds, c.holds) << c.text;
    EXPECT_EQ(got.rest, c.rest) << c.text;
  }
}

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

TEST_F(ControlTest, TerminaClearsTheSilentEndUnlessMudo) {
  Store({"termina mudo"});
  EXPECT_EQ(InterpreterRunAndReport(), RunOutcome::Silent);
  Store({"termina xyz"});
  EXPECT_EQ(InterpreterRunAndReport(), RunOutcome::Ended);
  Store({"TERMINA MUDO x"});
  EXPECT_EQ(InterpreterRunAndReport(), RunOutcome::Ended);
}

// The scans as written: every answer of the tables must equal them.
int ScanNormalised(int after, const std::string& wanted) {
  for (int n = after + 1; n <= LineCount(); ++n)
    if (NormalisedLine(n) == wanted) return n;
  return 0;
}

int ScanOpener(int before, const std::string& word) {
  for (int n = before - 1; n >= 1; --n) {
    std::string line = Latin1Upper(Trim(ScriptLine(n)));
    size_t blank = line.find_first_of(" \t");
    if (blank != std::string::npos && line.substr(0, blank) == word) return n;
  }
  return 0;
}

int ScanFalseBlock(int from) {
  int depth = 1;
  for (int n = from + 1; n <= LineCount(); ++n) {
    const std::string& line = NormalisedLine(n);
    if (line.rfind("SE ", 0) == 0) {
      Condition c = EvaluateCondition(line.substr(3));
      if (c.valid && c.rest.empty()) ++depth;
    } else if (line == "FIM SE") {
      if (--depth == 0) return n;
    } else if ((line == "SENAO" || line == "SEN\xC3O") && depth == 1) {
      return n;
    }
  }
  return 0;
}

TEST_F(ControlTest, TablesAnswerAsTheScans) {
  const std::vector<std::string> pieces = {
      "se 1 = 2", "  Se  a   <  b ", "se a em [l]", "se 1 = 1 seja a 1", "se xx", "sen\xE3o", "SENAO",
      "fim se", "FIM   SE", "fim se x", "enquanto a = 1", "ENQUANTO", "  repete i 3", "fim enquanto",
      "fim repete", "* coment\xE1rio", "@r\xF3tulo", "@R\xD3TULO", " @x", "@x", "seja a 1", "",
  };
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    std::vector<std::string> lines(60);
    for (auto& line : lines) line = pieces[random() % pieces.size()];
    Store(lines);
    for (bool withList : {false, true}) {
      ExecuteLine(withList ? "lista [l] cria" : "lista [l] apaga", false);
      for (int n = 0; n <= LineCount() + 1; ++n) {
        int expectedElse = ScanFalseBlock(n);
        if (n >= 1 && n <= LineCount()) {
          // A false block SE on line n, twice: the second answer may come from memory.
          for (int pass = 0; pass < 2; ++pass) {
            SetCurrentLineNumber(n);
            ASSERT_TRUE(ExecuteLine("se 1 = 2", false));
            ASSERT_EQ(CurrentLineNumber(), expectedElse ? expectedElse : LineCount()) << round << " " << n;
          }
        }
        ASSERT_EQ(NextClosing(Closing::FimSe, n), ScanNormalised(n, "FIM SE"));
        ASSERT_EQ(NextClosing(Closing::FimEnquanto, n), ScanNormalised(n, "FIM ENQUANTO"));
        ASSERT_EQ(NextClosing(Closing::FimRepete, n), ScanNormalised(n, "FIM REPETE"));
        ASSERT_EQ(PreviousOpener(Opener::Enquanto, n), ScanOpener(n, "ENQUANTO"));
        ASSERT_EQ(PreviousOpener(Opener::Repete, n), ScanOpener(n, "REPETE"));
      }
    }
    int firstLabel = 0;
    for (int n = 1; n <= LineCount() && !firstLabel; ++n)
      if (ScriptLine(n).rfind("@", 0) == 0 && Latin1Upper(ScriptLine(n).substr(1)) == "R\xD3TULO") firstLabel = n;
    EXPECT_EQ(FindLabel("r\xF3tulo"), firstLabel);
  }
}

}  // namespace
}  // namespace tirel
