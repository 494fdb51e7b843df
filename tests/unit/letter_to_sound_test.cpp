#include "speech/tradutor/letter_to_sound.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tirel {
namespace {

using namespace std::string_literals;

class LetterToSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/lts-test-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override {
    ReleaseRules();
    std::filesystem::remove_all(dir_);
  }

  std::string Write(const std::string& name, const std::string& contents) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << contents;
    return path;
  }
  void Rules(const std::string& text) { ASSERT_TRUE(LoadRules(Write("regras.rgr", text))); }
  void Exceptions(const std::string& text) { ASSERT_TRUE(LoadExceptions(Write("portug.exc", text))); }
  // Every letter stands for itself, so a group shows the word as the rules see it.
  void IdentityRules(const std::string& extra = "") {
    std::string text = extra;
    for (char c = 'A'; c <= 'Z'; ++c) text += "("s + c + ")=" + static_cast<char>(c + 32) + "|\n";
    Rules(text);
  }

  std::string dir_;
};

TEST(NotationTest, CharacterMapAndLetterRules) {
  struct Case {
    std::string text, notation;
  } cases[] = {
      {"A\xE7\xE3o", "Assa~o"},
      {"\xC0\xC1\xC2\xC3\xE0\xE1\xE2\xE3", "a`a'a^a~a`a'a^a~"},
      {"\xC4\xE4\xC5\xE5\xC6\xE6", "a~a~aaaaaeae"},
      {"\xC8\xC9\xCA\xCB\xEB", "e`e'e^e\"e\""},
      {"\xCC\xCD\xCE\xCF\xEF", "i`i'i^i\"i\""},
      {"\xD1\xF1\xDF", "nhnhss"},
      {"\xD2\xD3\xD4\xD5\xD6\xF6\xD8\xF8", "o`o'o^o~o`o`oeoe"},
      {"\xD9\xDA\xDB\xDC\xFC", "u`u'u^ww"},
      {"\xDD\xFD\xFF\xDE\xFE", "yyythth"},
      // Unlisted bytes stay, the lower-case twin of one included (not folded onto x).
      {"\xD7\xF7\x80\xA9", "\xD7\xF7\x80\xA9"},
      // A character that gives nothing still separates words.
      {"a\x81" "b", "a \0 b"s},
      {"a\tb\xD0\xF0", "a \0 b \0  \0 "s},
      {"d'agua D'Ouro", "dagua DOuro"},
      {"l'a o'", "l'a o'"},
      {"Wagner", "uagner"},
      {"Nw kiwi Yara", "Nu kiui iara"},
      {"w W y \xE1w w1", "w W y a'w w1"},
  };
  for (const Case& c : cases) EXPECT_EQ(TextToNotation(c.text), c.notation) << c.text;
}

TEST_F(LetterToSoundTest, StressedVowel) {
  IdentityRules();
  struct Case {
    const char* word;
    const char* phonetic;
  } cases[] = {
      {"casa", "[c/A/s/a]"},           {"CASAS", "[c/A/s/a/s]"},
      {"falam", "[f/A/l/a/m]"},        {"homem", "[h/O/m/e/m]"},
      {"jardim", "[j/a/r/d/I/m]"},     {"jovens", "[j/O/v/e/n/s]"},
      {"papel", "[p/a/p/E/l]"},        {"mulher", "[m/u/l/h/E/r]"},
      {"feliz", "[f/e/l/I/z]"},        {"len\xE7ol", "[l/e/n/s/s/O/l]"},
      {"mal", "[m/A/l]"},              {"mar", "[m/A/r]"},
      {"bom", "[b/O/m]"},              {"ela", "[E/l/a]"},
      {"tatu", "[t/a/t/U]"},           {"urubu", "[u/r/u/b/U]"},
      {"pai", "[p/A/i]"},              {"fui", "[f/U/i]"},
      {"saiu", "[s/a/I/u]"},           {"aqui", "[a/q/u/I]"},
      {"caqui", "[c/a/q/u/I]"},        {"guerra", "[g/u/E/r/r/a]"},
      {"quero", "[q/u/E/r/o]"},        {"enguia", "[e/n/g/u/I/a]"},
      {"tranquila", "[t/r/a/n/q/u/I/l/a]"},
      {"pires", "[p/I/r/e/s]"},
      // Hiatus: the i or u is stressed before "nh", "rr" or l m n r z + consonant.
      {"rainha", "[r/a/I/n/h/a]"},     {"moinho", "[m/o/I/n/h/o]"},
      {"ainda", "[a/I/n/d/a]"},        {"coisa", "[c/O/i/s/a]"},
      {"ideia", "[i/d/E/i/a]"},
      {"Wagner", "[u/a/g/n/E/r]"},
      // The first vowel when nothing after it takes the stress; bairro's rr is an onset.
      {"uma", "[U/m/a]"},              {"isso", "[I/s/s/o]"},
      {"bairro", "[b/A/i/r/r/o]"},     {"sim", "[s/I/m]"},
      // The u of que, gue writes the consonant: never stressed.
      {"clique", "[c/l/I/q/u/e]"},     {"segue", "[s/E/g/u/e]"},
      {"quem", "[q/u/E/m]"},
      // Clitics lean on the next word.
      {"que", "[q/u/e]"},              {"mas", "[m/a/s]"},
      // A word with its own accent is not marked; the diaeresis is no accent.
      {"caf\xE9", "[c/a/f/e/ /_']"},   {"no\xEBl", "[n/o/E/ /_\"/l]"},
  };
  for (const Case& c : cases) EXPECT_EQ(WordToPhonetic(c.word), c.phonetic) << c.word;
}

TEST_F(LetterToSoundTest, WordsWithoutVowelsAndSingleCharactersAreSpelled) {
  IdentityRules();
  struct Case {
    std::string text, phonetic;
  } cases[] = {
      {"tv", "[ /_t][ /_v]"},
      {"w", "[ /_w]"},
      {"a tv, ba.", "[a][ /_t][ /_v][ /_,][b/A][ /_.]"},
      {"la\x81le", "[l/A][l/E]"},
      {"a\tb", "[a][ /_b]"},
      {"\x81", ""},
      {"  ", ""},
      {"5", "[ /_5]"},
      {"'a", "[ /_'][a]"},
      // Capitals that make no Portuguese syllables are spelled; others are read.
      {"IBGE", "[ /_I][ /_B][ /_G][ /_E]"},
      {"INSS", "[ /_I][ /_N][ /_S][ /_S]"},
      {"ONU CASAS Ibge", "[o/n/U][c/A/s/a/s][I/b/g/e]"},
  };
  for (const Case& c : cases) EXPECT_EQ(WordToPhonetic(c.text), c.phonetic) << c.text;
  // An overlong run is cut to 256 characters, the rest of it dropped.
  std::string spelled;
  for (int i = 0; i < 256; ++i) spelled += "[ /_b]";
  EXPECT_EQ(WordToPhonetic(std::string(300, 'b') + " v"), spelled + "[ /_v]");
}

TEST_F(LetterToSoundTest, WithoutRulesEveryLetterIsSpelledInUpperCase) {
  ReleaseRules();
  EXPECT_EQ(WordToPhonetic("casa"), "[ /_C/ /_A/ /_S/ /_A]");
  Rules("(A)=xa|\n");
  EXPECT_EQ(WordToPhonetic("casa"), "[ /_C/xA/ /_S/xa]");
  Rules("(A)=x|\n");
  EXPECT_EQ(WordToPhonetic("casa"), "[ /_C/x/ /_S/x]");
}

TEST_F(LetterToSoundTest, ContextSymbols) {
  struct Case {
    const char* rule;
    const char* word;
    bool fires;
  } cases[] = {
      // left, read from the centre leftwards
      {"%(B)=1|", "ba", true},          {"%(B)=1|", "aba", false},
      {"#(B)=1|", "aba", true},         {"#(B)=1|", "cba", false},
      {"#(B)=1|", "ba", false},         {"C#(B)=1|", "caeba", true},
      {"C#(B)=1|", "c\xE1" "ba", true},
      {"](B)=1|", "oba", true},         {"](B)=1|", "ebe", false},
      {"C](B)=1|", "c\xE3" "ba", true}, {"](B)=1|", "\xE9" "ba", false},
      {"_(B)=1|", "ba", true},          {"_(B)=1|", "aba", true},
      {"_(B)=1|", "cba", false},        {"C_(B)=1|", "caba", true},
      {"C_(B)=1|", "c\xE9" "ba", true}, {"C_(B)=1|", "ba", false},
      {"|(B)=1|", "anba", true},        {"|(B)=1|", "arba", true},
      {"|(B)=1|", "asba", true},        {"|(B)=1|", "atba", false},
      {"|(B)=1|", "ba", false},
      {"CA(B)=1|", "caba", true},       {"CA(B)=1|", "acba", false},
      // right
      {"(B)%=1|", "ab", true},          {"(B)%=1|", "aba", false},
      {"(B)#=1|", "ba", true},          {"(B)#=1|", "abc", false},
      {"(B)#=1|", "ab", false},         {"(B)#C=1|", "baec", true},
      {"(B)#C=1|", "b\xE1" "c", true},
      {"(B)&=1|", "abl", true},         {"(B)&=1|", "abm", true},
      {"(B)&=1|", "abn", true},         {"(B)&=1|", "abr", true},
      {"(B)&=1|", "abz", true},         {"(B)&=1|", "abs", false},
      {"(B)&=1|", "ab", false},
      {"(B)*=1|", "abta", true},        {"(B)*T=1|", "abta", true},
      {"(B)*=1|", "abra", false},       {"(B)*=1|", "abla", false},
      {"(B)*=1|", "aba", false},        {"(B)*=1|", "ab", false},
      {"(B)+=1|", "abe", true},         {"(B)+=1|", "abi", true},
      {"(B)+=1|", "aba", false},        {"(B)+C=1|", "ab\xE9" "c", true},
      {"(B)+C=1|", "abec", true},
      {"(B)[=1|", "ab", true},          {"(B)[=1|", "abta", true},
      {"(B)[T=1|", "abta", true},       {"(B)[=1|", "abha", false},
      {"(B)[=1|", "aba", false},
      {"(B)\\A=1|", "absa", true},      {"(B)\\A=1|", "aba", true},
      {"(B)\\A=1|", "abxa", false},
      {"(B)A=1|", "aba", true},         {"(B)A=1|", "abe", false},
      // centre
      {"(BA)=1|", "ba", true},          {"(b)=1|", "ba", false},
      {"(\xE1)=1|\n(B)=2|", "ba", false},
      // overlong contexts keep their first five characters
      {"CCCCCX(B)=1|", "acccccba", true}, {"(B)AAAAAX=1|", "baaaaac", true},
  };
  for (const Case& c : cases) {
    Rules(c.rule);
    std::string phonetic = WordToPhonetic(c.word);
    EXPECT_EQ(phonetic.find('1') != std::string::npos, c.fires) << c.rule << " " << c.word << " -> " << phonetic;
  }
}

TEST_F(LetterToSoundTest, RuleFileFormat) {
  struct Case {
    const char* rules;
    const char* word;
    const char* phonetic;
  } cases[] = {
      {"(B)=1|\n(BA)=2|\n", "ba", "[1/ /_A]"},  // the first fitting rule wins
      {"(BA)=2|\n", "bab", "[2/ /_B]"},
      {"(B)=123456789012345|\n", "ba", "[12345678901/ /_A]"},
      {"(BAAAAAX)=1|\n", "baaaaax", "[1/ /_A/ /_X]"},
      {"(B)A\n", "ba", "[/ /_A]"},  // no "=": no output
      {"(B)=xy\n", "ba", "[xy/ /_A]"},
      {"(B)=xy\r\n", "ba", "[xy/ /_A]"},
      {"(B)=xy|z\r\n", "ba", "[xy/ /_A]"},
      {"(BA\n", "ba", "[]"},
      {";(B)=1|\n", "ba", "[ /_B/ /_A]"},
      {"B=1|\n()=1|\n\n(B)=2|\n", "ba", "[2/ /_A]"},
      // Rules of one first character must stand together: (B)=3 hangs behind (C)O and is
      // tried only for "c", where (C)=4 behind it is still found.
      {"(B)A=1|\n(C)O=2|\n(B)=3|\n(C)=4|\n", "be", "[ /_B/ /_E]"},
      {"(B)A=1|\n(C)O=2|\n(B)=3|\n(C)=4|\n", "ba", "[1/ /_A]"},
      {"(B)A=1|\n(C)O=2|\n(B)=3|\n(C)=4|\n", "ce", "[4/ /_E]"},
  };
  for (const Case& c : cases) {
    Rules(c.rules);
    EXPECT_EQ(WordToPhonetic(c.word), c.phonetic) << c.rules;
  }
}

TEST_F(LetterToSoundTest, Exceptions) {
  IdentityRules();
  const std::string longKey(250, 'b');
  Exceptions("pe=p|a comment\n"
             "ola=oola\r\n"
             "\n"
             "CASA=zzz\n"
             "=zz\n"
             "abc\n"
             ";olha=xx|\n" +
             longKey + "=" + std::string(49, 'c') + "\n");
  struct Case {
    std::string word, phonetic;
  } cases[] = {
      {"ola", "[o/O/l/a]"},
      {"olas", "[o/O/l/a/s]"},
      {"olam", "[o/O/l/a/m]"},
      {"olams", "[o/O/l/a/m/s]"},
      {"olax", "[o/l/A/x]"},
      {"olasa", "[o/l/A/s/a]"},
      {"pes", "[ /_p][ /_s]"},
      {"s", "[ /_s]"},          // the emptied word is not looked up
      {"Casa", "[c/A/s/a]"},    // keys are not upper-cased
      {"abc", ""},              // a line without "=" silences its word
      {";olha", "[ /_;][O/l/h/a]"},  // a comment is no entry
      {longKey, "[ /_c][ /_c][ /_c][ /_c]"},  // the line was cut to 255 characters
  };
  for (const Case& c : cases) EXPECT_EQ(WordToPhonetic(c.word), c.phonetic) << c.word;

  // Loading the rules empties the exception table.
  IdentityRules();
  EXPECT_EQ(WordToPhonetic("ola"), "[O/l/a]");
}

TEST_F(LetterToSoundTest, AtMostFifteenThousandExceptionsSorted) {
  IdentityRules();
  // Keys of letters that are no suffix (s, m) and no vowel (w, y).
  const std::string letters = "bcdfghjknpqrtvxz";
  auto code = [&](int i) {
    std::string c;
    for (int k = 0; k < 4; ++k, i /= 16) c += letters[i % 16];
    return c;
  };
  std::string text;
  for (int i = 19999; i >= 0; --i) text += "a" + code(i) + "=e" + code(i) + "\n";
  Exceptions(text);
  for (int i : {19999, 15000, 12345, 5000}) EXPECT_EQ(WordToPhonetic("a" + code(i)).substr(0, 3), "[E/") << i;
  for (int i : {4999, 0}) EXPECT_EQ(WordToPhonetic("a" + code(i)).substr(0, 3), "[A/") << i;
}

TEST_F(LetterToSoundTest, MissingFilesAreReported) {
  EXPECT_FALSE(LoadRules(dir_ + "/none.rgr"));
  EXPECT_FALSE(LoadExceptions(dir_ + "/none.exc"));
  EXPECT_FALSE(LoadRules(dir_));
}

}  // namespace
}  // namespace tirel
