/*
 * Tests the interpreter's value layer: how text converts to 32-bit integers, how a value or an
 * assignment target is parsed off the front of a line, and the number a variable keeps beside its
 * text. It also covers the commands that change variables (seja, soma, subtrai, multiplica,
 * divide, concatena), the named-variable limit, the random generator and the reset. Each test
 * works on the interpreter's shared variables, registry and seed, sets them with Set or script
 * lines run through ExecuteLine, and checks them with Read and the message on console row 1.
 */
#include "interpreter/values.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "console/console.h"
#include "interpreter/interpreter.h"
#include "interpreter_fixture.h"

namespace tirel {
namespace {

class ValuesTest : public test::InterpreterFixture {
 protected:

  // The text a value reads, as a script would see it.
  static std::string Read(const std::string& value) {
    std::string rest = value, text;
    EXPECT_TRUE(ParseValue(rest, text)) << value;
    return text;
  }
  // ASSERT_TRUE inside this void helper ends only the helper, so a target that does not parse
  // skips the assignment while the calling test goes on.
  static void Set(const std::string& target, const std::string& text) {
    std::string rest = target;
    int slot = -1;
    ASSERT_TRUE(ParseTarget(rest, slot)) << target;
    VariableText(slot) = text;
  }
};

// Leading blanks, one sign and the hexadecimal prefixes $, x, X and 0x are accepted. Anything
// after the digits is refused, and so is a value outside 32 bits, which is refused rather than
// wrapped: "$80000000" is 2147483648 and fails, while "-2147483648" fits because the negative
// range is one larger.
TEST_F(ValuesTest, IntegerConversion) {
  struct Case {
    const char* text;
    std::optional<int32_t> number;
  } cases[] = {
      {"0", 0},
      {"12", 12},
      {"  12", 12},
      {"\t-7", -7},
      {"+5", 5},
      {"007", 7},
      {"$1A", 26},
      {"x1a", 26},
      {"X1A", 26},
      {"0x1A", 26},
      {"0XfF", 255},
      {"-$10", -16},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"$7FFFFFFF", 2147483647},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"$80000000", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {"$", std::nullopt},
      {"0x", std::nullopt},
      {"12 ", std::nullopt},
      {"1 2", std::nullopt},
      {"12a", std::nullopt},
      {"$1G", std::nullopt},
      {"--1", std::nullopt},
      {"1.5", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(TextToInteger(c.text), c.number) << '"' << c.text << '"';
  // INT32_MIN cannot be negated in 32 bits, so its text is checked on its own.
  EXPECT_EQ(IntegerToText(INT32_MIN), "-2147483648");
  EXPECT_EQ(IntegerToText(0), "0");
}

// The number kept beside a text: only a text written exactly as the arithmetic writes numbers
// is "decimal", the form SOMA and the conditions may take as a plain integer.
TEST_F(ValuesTest, WhatATextReadsAsAndWhenItIsForgotten) {
  using K = TextNumber::Kind;
  // " 12", "+5", "007" and "-0" convert but are not Decimal, since the arithmetic would write them
  // as "12", "5", "7" and "0".
  struct Case {
    const char* text;
    K kind;
    int32_t value;
  } cases[] = {
      {"", K::None, 0},          {"12", K::Decimal, 12},   {"-12", K::Decimal, -12},
      {"0", K::Decimal, 0},      {" 12", K::Number, 12},   {"+5", K::Number, 5},
      {"007", K::Number, 7},     {"-0", K::Number, 0},     {"$1A", K::Number, 26},
      {"0x10", K::Number, 16},   {"12 ", K::None, 0},      {"-", K::None, 0},
      {"2147483647", K::Decimal, 2147483647},              {"-2147483648", K::Decimal, INT32_MIN},
      {"2147483648", K::None, 0},
  };
  for (const auto& c : cases) {
    TextNumber n = ReadTextNumber(c.text);
    EXPECT_EQ(n.kind, c.kind) << '"' << c.text << '"';
    // The value is only compared when the text reads as a number at all.
    if (c.kind != K::None) {
      EXPECT_EQ(n.value, c.value) << '"' << c.text << '"';
    }
  }
  const int a = LetterSlot('a');
  VariableText(a) = "5";
  EXPECT_EQ(VariableNumber(a).value, 5);
  VariableText(a) += "0";  // any change through the text forgets the number
  // 50 rather than 5: the number was read again from the changed text.
  EXPECT_EQ(VariableNumber(a).value, 50);
  SetVariableNumber(a, -7);
  EXPECT_EQ(VariableValue(a), "-7");
  EXPECT_EQ(VariableNumber(a).kind, K::Decimal);
  SetVariableNumber(a, 123456);  // a longer number than the text held
  EXPECT_EQ(VariableValue(a), "123456");
  EXPECT_EQ(VariableNumber(a).value, 123456);
  // A count goes up in its own digits, carrying into a new one.
  for (auto [from, to] : {std::pair{"0", "1"}, {"8", "9"}, {"9", "10"}, {"199", "200"}, {"2147483646", "2147483647"}}) {
    // Each pair starts from a text, reads its number and stores that number plus one. "9" grows
    // into "10", and "199" changes all three digits to give "200".
    VariableText(a) = from;
    // Called only to read the number beside the text before it is updated.
    VariableNumber(a);
    SetVariableNumber(a, ReadTextNumber(from).value + 1);
    EXPECT_EQ(VariableValue(a), to) << from;
    EXPECT_EQ(VariableNumber(a).value, ReadTextNumber(to).value) << from;
  }
}

// Three variables are set first so the letter and name forms in the cases have something to read.
TEST_F(ValuesTest, ValueForms) {
  Set("a", "letra");
  Set("B", "b\xEA");
  Set("$nome", "Ana");
  struct Case {
    const char* input;
    const char* text;
    const char* rest;
  } cases[] = {
      {"007 x", "007", "x"},
      {"-12abc", "-12", "abc"},
      {"- 5", "-", "5"},
      {"  42  ", "42", ""},
      {"\"ol\xE1 mundo\"  fim", "ol\xE1 mundo", "fim"},
      {"\"\"", "", ""},
      {"\"a\"\"b\"", "a\"b", ""},
      {"\"\\n", "\\n", ""},  // never closed: the rest of the line
      {"\"aberta \"\"", "aberta \"", ""},
      {"$NOME resto", "Ana", "resto"},
      {"$nome#1", "Ana", "#1"},
      {"A", "letra", ""},
      {"ab", "letra", "b"},  // one letter at a time
      {"b_", "b\xEA", "_"},
  };
  for (const auto& c : cases) {
    // ParseValue takes the value off the front of rest and leaves the remainder without its
    // leading blanks, as the "  42  " and "$NOME resto" cases show.
    std::string rest = c.input, text;
    ASSERT_TRUE(ParseValue(rest, text)) << c.input;
    EXPECT_EQ(text, c.text) << c.input;
    EXPECT_EQ(rest, c.rest) << c.input;
  }
  // "+1" fails here although TextToInteger accepts it. "(1+2" fails for want of its closing
  // parenthesis.
  for (const char* input : {"", "   ", "+1", "$", "$ x", "#1", "=1", "(1+2"}) {
    std::string rest = input, text;
    EXPECT_FALSE(ParseValue(rest, text)) << input;
  }
}

// Inside quotes each doubled quote stands for one quote, so the closing """ is one literal quote
// followed by the end of the text.
TEST_F(ValuesTest, DoubledQuotesInAJsonLiteral) {
  EXPECT_TRUE(ExecuteLine(
      "seja $dadospost \"{\"\"model\"\":\"\"gpt-4o\"\","
      "\"\"messages\"\":[{\"\"role\"\":\"\"user\"\","
      "\"\"content\"\":\"\"\"",
      false));
  EXPECT_EQ(Read("$DADOSPOST"),
            "{\"model\":\"gpt-4o\",\"messages\":[{\"role\":\"user\",\"content\":\"");
}

// A target is one letter not followed by a letter or digit, or $ with a name of letters, digits
// and underscores. "b_x" leaves "_x" behind, while "ab" and "a1" fail outright.
TEST_F(ValuesTest, TargetForms) {
  struct Case {
    const char* input;
    bool ok;
    const char* rest;
  } cases[] = {
      {"a = 1", true, "= 1"},
      {"  Z", true, ""},
      {"b_x", true, "_x"},
      {"$conta_2 1", true, "1"},
      {"ab 1", false, ""},
      {"a1 1", false, ""},
      {"$ 1", false, ""},
      {"1", false, ""},
      {"\"a\"", false, ""},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    std::string rest = c.input;
    int slot = -1;
    EXPECT_EQ(ParseTarget(rest, slot), c.ok) << c.input;
    if (c.ok) {
      EXPECT_EQ(rest, c.rest) << c.input;
    }
  }
}

// Only $Resposta counts, so letters are not entered in the name registry.
TEST_F(ValuesTest, LetterAndNameCaseDoNotMatter) {
  EXPECT_TRUE(ExecuteLine("seja a \"x\"", false));
  EXPECT_EQ(Read("A"), "x");
  EXPECT_TRUE(ExecuteLine("seja $Resposta 3", false));
  EXPECT_EQ(Read("$RESPOSTA"), "3");
  EXPECT_EQ(RegisteredNameCount(), 1);
  // $A is a named variable of its own, not the letter A.
  EXPECT_TRUE(ExecuteLine("seja $a \"y\"", false));
  EXPECT_EQ(Read("a"), "x");
  EXPECT_EQ(Read("$A"), "y");
}

TEST_F(ValuesTest, ReadingAnUnknownNameRegistersItEmpty) {
  EXPECT_EQ(Read("$novo"), "");
  EXPECT_EQ(RegisteredNameCount(), 1);
  EXPECT_EQ(Read("$NOVO"), "");
  EXPECT_EQ(RegisteredNameCount(), 1);
}

// An optional "=" sits between target and value, and exactly one value must follow. A failed line
// leaves the old text in place.
TEST_F(ValuesTest, Seja) {
  struct Case {
    const char* line;
    bool ok;
    const char* x;
  } cases[] = {
      {"seja x 5", true, "5"},
      {"seja x = 5", true, "5"},
      {"seja x=5", true, "5"},
      {"seja x \"\"", true, ""},
      {"seja x", false, "antes"},
      {"seja x =", false, "antes"},
      {"seja x 1 2", false, "antes"},
      {"seja x \"a\" \"b\"", false, "antes"},
      {"seja xy 1", false, "antes"},
      {"seja x (1)", true, "1"},
  };
  for (const auto& c : cases) {
    // Resetting to "antes" before each case shows that a failed line did not touch x.
    Set("x", "antes");
    EXPECT_EQ(ExecuteLine(c.line, false), c.ok) << c.line;
    EXPECT_EQ(Read("x"), c.x) << c.line;
  }
}

// Only the number at the end of the text changes: "abc9" + 1 becomes "abc10" and "x-3" + 1 becomes
// "x-2". Text with no number at the end gets the sum appended, so "7a" becomes "7a1", and a lone
// trailing "-" is replaced, so "a-" becomes "a1". A whole text that reads as a number, such as
// "007", is rewritten plainly as "8".
TEST_F(ValuesTest, SomaAddsToTheNumericSuffix) {
  struct Case {
    const char* before;
    const char* value;
    const char* after;
  } cases[] = {
      {"", "1", "1"},
      {"9", "1", "10"},
      {"abc9", "1", "abc10"},
      {"x-3", "1", "x-2"},
      {"7a", "1", "7a1"},
      {"a-", "1", "a1"},
      {"-", "5", "5"},
      {"007", "1", "8"},
      {"v1-2", "-5", "v1-7"},
      {"10", "\"$10\"", "26"},  // hexadecimal in a quoted text; bare $10 is a name
      {"2147483647", "1", "-2147483648"},
      {"x", "-1", "x-1"},
  };
  for (const auto& c : cases) {
    Set("t", c.before);
    // Words after the value are ignored by soma, unlike seja.
    EXPECT_TRUE(ExecuteLine(std::string("soma t ") + c.value + " resto ignorado", false))
        << c.before;
    EXPECT_EQ(Read("t"), c.after) << c.before << " + " << c.value;
  }
  Set("t", "5");
  for (const char* line : {"soma t", "soma t abc", "soma t \"1 \"", "soma 1 1"})
    EXPECT_FALSE(ExecuteLine(line, false)) << line;
  EXPECT_EQ(Read("t"), "5");
  // The suffix 99999999999 does not fit 32 bits, so the sum is refused.
  Set("t", "a99999999999");
  EXPECT_FALSE(ExecuteLine("soma t 1", false));
}

// These commands take the whole text as a number, so " 12" and "$1A" are accepted. Results wrap
// modulo 2^32 (65536 × 65536 = 2^32 gives 0, and 2147483647 × 2 gives -2), and division truncates
// toward zero, so -7 / 2 is -3.
TEST_F(ValuesTest, SubtraiMultiplicaDivide) {
  struct Case {
    const char* before;
    const char* line;
    bool ok;
    const char* after;
  } cases[] = {
      {"10", "subtrai t 3", true, "7"},
      {" 12", "subtrai t $C", true, "0"},
      {"$1A", "multiplica t 2", true, "52"},
      {"404", "divide t 100", true, "4"},
      {"-7", "divide t 2", true, "-3"},
      {"7", "divide t -2", true, "-3"},
      {"-2147483648", "subtrai t 1", true, "2147483647"},
      {"65536", "multiplica t 65536", true, "0"},
      {"2147483647", "multiplica t 2", true, "-2"},
      // The one quotient that does not fit wraps like the other operations.
      {"-2147483648", "divide t -1", true, "-2147483648"},
      {"", "subtrai t 1", false, ""},
      {"12 ", "subtrai t 1", false, "12 "},
      {"abc", "multiplica t 2", false, "abc"},
      {"10", "divide t x", false, "10"},
      {"10", "subtrai t 1 2", false, "10"},
      {"10", "subtrai t", false, "10"},
  };
  for (const auto& c : cases) {
    Set("t", c.before);
    // $c is set to "12" so that " 12" minus $C gives 0.
    Set("$c", "12");
    EXPECT_EQ(ExecuteLine(c.line, false), c.ok) << c.before << " / " << c.line;
    EXPECT_EQ(Read("t"), c.after) << c.before << " / " << c.line;
  }
  // None of the refused cases above wrote a message to row 1.
  EXPECT_EQ(ConsoleRowText(1), "");
}

TEST_F(ValuesTest, DivisionByZeroSaysSoAndFails) {
  Set("$http_status", "404");
  EXPECT_FALSE(ExecuteLine("divide $http_status 0", false));
  EXPECT_TRUE(ErrorFlag());
  EXPECT_EQ(ConsoleRowText(1), "Divis\xE3o por zero");
  EXPECT_EQ(Read("$HTTP_STATUS"), "404");
}

// The \n in the quoted text stays two characters, not a line break.
TEST_F(ValuesTest, Concatena) {
  Set("$conv", "a");
  EXPECT_TRUE(ExecuteLine("concatena $conv \"\\n", false));
  EXPECT_EQ(Read("$conv"), "a\\n");
  EXPECT_TRUE(ExecuteLine("concatena $conv 007", false));
  EXPECT_EQ(Read("$conv"), "a\\n007");
  EXPECT_FALSE(ExecuteLine("concatena $conv \"x\" \"y\"", false));
  EXPECT_FALSE(ExecuteLine("concatena $conv", false));
  EXPECT_EQ(Read("$conv"), "a\\n007");
}

// 600 + 600 = 1200 is past the 1000 limit and refused, while 500 + 500 = 1000 is accepted, so the
// limit itself is allowed. The limit is then set back to 64 MiB.
TEST_F(ValuesTest, DoublingATextStopsAtTheLimitWithAMessage) {
  SetMaxTextLength(1000);
  Set("a", std::string(600, 'x'));
  EXPECT_FALSE(ExecuteLine("concatena a a", false));
  EXPECT_EQ(Read("a").size(), 600u);
  EXPECT_EQ(ConsoleRowText(1), "Texto grande demais");
  Set("a", std::string(500, 'x'));
  EXPECT_TRUE(ExecuteLine("concatena a a", false));
  SetMaxTextLength(size_t{64} << 20);
}

// The message names the refused variable in capitals and gives the limit as 101.
TEST_F(ValuesTest, TheHundredAndSecondNameIsRefused) {
  for (int i = 0; i < kMaxNamedVariables; ++i)
    ASSERT_TRUE(ExecuteLine("seja $v" + std::to_string(i) + " " + std::to_string(i), false)) << i;
  EXPECT_EQ(RegisteredNameCount(), kMaxNamedVariables);
  EXPECT_EQ(ConsoleRowText(1), "");
  EXPECT_FALSE(ExecuteLine("seja $demais 1", false));
  EXPECT_EQ(ConsoleRowText(1),
            "Vari\xE1vel $DEMAIS recusada: o limite \xE9 de 101 vari\xE1veis com nome");
  EXPECT_FALSE(ExecuteLine("seja a $outro", false));  // read as a value too
  EXPECT_EQ(RegisteredNameCount(), kMaxNamedVariables);
  // Names already known keep working.
  EXPECT_TRUE(ExecuteLine("soma $v100 1", false));
  EXPECT_EQ(Read("$V100"), "101");
  EXPECT_EQ(Read("$v0"), "0");
}

// Each step sets seed = seed × 134775813 + 1 modulo 2^32 and returns (seed × range) >> 32. From
// seed 0 the new seed is 1, and (1 × 100) >> 32 is 0. Inside uint64_t{...} the product is formed
// in 32-bit arithmetic, so it wraps before it is widened.
TEST_F(ValuesTest, RandomGeneratorSequence) {
  EXPECT_EQ(RandomSeed(), 0u);
  // seed 0 -> 1 -> 134775814: high 32 bits of seed * range.
  EXPECT_EQ(RandomNext(100), 0u);
  EXPECT_EQ(RandomSeed(), 1u);
  EXPECT_EQ(RandomNext(100), static_cast<uint32_t>((134775814ull * 100) >> 32));
  EXPECT_EQ(RandomSeed(), 134775814u);
  SetRandomSeed(0xFFFFFFFFu);
  EXPECT_EQ(RandomNext(1000),
            static_cast<uint32_t>((uint64_t{0xFFFFFFFFu * 134775813u + 1u} * 1000) >> 32));
  SetRandomSeed(0x80000000u);
  EXPECT_EQ(RandomNext(0xFFFFFFFFu),
            static_cast<uint32_t>((uint64_t{0x80000000u * 134775813u + 1u} * 0xFFFFFFFFull) >> 32));
}

// With an argument the command fails and the seed stays 0. Without one, the seed is below the
// 86,400,000 milliseconds of a day.
TEST_F(ValuesTest, RandomizaTakesNoArgumentAndSeedsWithinADay) {
  EXPECT_FALSE(ExecuteLine("randomiza 1", false));
  EXPECT_EQ(RandomSeed(), 0u);
  EXPECT_TRUE(ExecuteLine("RANDOMIZA", false));
  EXPECT_LT(RandomSeed(), 24u * 60 * 60 * 1000);
}

// A reset clears the names, the letter variables and the seed alike.
TEST_F(ValuesTest, ResetEmptiesVariablesAndRegistry) {
  EXPECT_TRUE(ExecuteLine("seja $x 1", false));
  EXPECT_TRUE(ExecuteLine("seja q 2", false));
  SetRandomSeed(9);
  InterpreterReset();
  EXPECT_EQ(RegisteredNameCount(), 0);
  EXPECT_EQ(Read("q"), "");
  EXPECT_EQ(Read("$x"), "");
  EXPECT_EQ(RandomSeed(), 0u);
}

}  // namespace
}  // namespace tirel
