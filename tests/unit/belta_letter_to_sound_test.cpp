/*
 * Checks the letter-to-sound stage: the context symbols of the rule file, stress marks on phoneme
 * lines, the exception list, stress positions, unstressed words, and the transcription of coded
 * entries into phoneme lines. Rules and exceptions are global state. RulesTest and TranscribeTest
 * each load their own rule file in SetUp, and a later load replaces the earlier one. The golden
 * test loads the installed data through test::LoadInstalled. Phonemes flattens one word's line
 * list into a blank-joined string, so most cases compare a single string.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "speech/belta/pipeline.h"
#include "tests/unit/belta_test_util.h"

namespace tirel::belta {
namespace {

using test::Cp;
using test::Utf8;

// The lines of a word's phonemes joined by blanks, without the closing empty line.
std::string Phonemes(const std::string& word, int stress) {
  std::vector<std::string> lines;
  // WordToPhonemes appends one line per phoneme and closes the word with an empty line, which the
  // loop below leaves out.
  WordToPhonemes(Cp(word), stress, lines);
  EXPECT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "") << "a word ends with an empty line";
  std::string out;
  // The bound is written as i + 1 < size so it cannot wrap when lines is empty after the failed
  // check above.
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    EXPECT_FALSE(lines[i].empty()) << word << ": an empty line inside the word";
    out += (out.empty() ? "" : " ") + lines[i];
  }
  return out;
}

// Every context symbol, each on a letter of its own; every letter is otherwise itself in lower case.
const char* const kSymbolRules =
    "; one rule per context symbol\n"
    "\n"
    "()=empty|\n"
    "no centre=x|\n"
    "(ABCDEFGH)=long|\n"
    "%(A)=A1|\n"
    "#(B)=B1|\n"
    "](C)=C1|\n"
    "_(D)=D1|\n"
    "|(F)=F1|\n"
    "(G)#=G1|\n"
    "(H)%=H1|\n"
    "(J)&=J1|\n"
    "(K)*=K1|\n"
    "(P)+=P1|\n"
    "(Q)[=Q1|\n"
    "(T)\\U=T1|\n"
    "X(V)=V1|\n"
    "(R)=r|\n"
    "(RS)=never|\n"
    "(W)=w1&w2|\n"
    "(Y)=&y1&&|\n"
    "(Z)=|\n"
    "(M)=abcdefghijklmnopqrstuvwxyz|\n";

class RulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string text = kSymbolRules;
    // Appends a fallback for A to X after the symbol rules, each giving the letter in lower case
    // (c + 32). Since the first rule that fits wins, these only catch a letter whose context rule
    // above did not fit. For example, LB gives l b because #(B) needs a vowel before B.
    for (char c = 'A'; c <= 'X'; ++c) text += std::string("(") + c + ")=" + static_cast<char>(c + 32) + "|\n";
    ASSERT_TRUE(LoadLetterRules(files_.Write("r.nrl", text)));
  }
  test::TempFiles files_;
};

TEST_F(RulesTest, ContextSymbols) {
  const struct {
    const char* word;
    const char* phonemes;
  } cases[] = {
      {"AO", "A1 o"}, {"OA", "o a"},                           // % start
      {"OB", "o B1"}, {"LB", "l b"}, {"B", "b"},               // # vowel
      {"OC", "o C1"}, {"ÓC", "C1"}, {"EC", "e c"},             // ] back vowel (Ó has no rule: silent)
      {"D", "D1"}, {"OD", "o D1"}, {"LD", "l d"},              // _ start or vowel
      {"NF", "n F1"}, {"SF", "s F1"}, {"LF", "l f"}, {"F", "f"},  // | N R S, not the start
      {"GO", "G1 o"}, {"GL", "g l"}, {"G", "g"},               // # vowel on the right
      {"OH", "o H1"}, {"HO", "h o"},                           // % end
      {"JL", "J1 l"}, {"JZ", "J1"}, {"JT", "j t"}, {"J", "j"},   // & L M N R Z
      {"KT", "K1 t"}, {"KL", "k l"}, {"K", "k"},               // * consonant but L, R, not read
      {"PE", "P1 e"}, {"PÍ", "P1"}, {"PA", "p a"},             // + front vowel
      {"Q", "Q1"}, {"QT", "Q1 t"}, {"QH", "q H1"}, {"QA", "q a"},  // [ end or consonant but H
      {"TU", "T1 u"}, {"TSU", "T1 s u"}, {"TA", "t a"},        // \ an optional S
      {"XV", "x V1"}, {"AV", "A1 v"},                          // a letter for itself
      {"tu", "T1 u"},                                         // letters compared upper-cased
      {"RS", "r s"},                                          // the first rule that fits wins
      {"ABCDEX", "long x"},                                   // a centre keeps 5 characters
      {"M", "abcdefghijklmnopqrst"},                          // an output keeps 20
      {"WA", "w1 w2 a"},
      {"AZA", "A1 a"},                                        // an empty output is silent
      {"\x01" "A", "a"},                                      // no rules below code 32
  };
  // With stress 0 no phoneme carries the > mark, so each expected string holds plain names.
  for (const auto& c : cases) EXPECT_EQ(Phonemes(c.word, 0), c.phonemes) << c.word;
}

TEST_F(RulesTest, StressMarkAndEmptyPhonemes) {
  // The stress argument counts letters from 1. At 1 the mark goes on the first phoneme W gives; at
  // 2 it goes on A's phoneme.
  EXPECT_EQ(Phonemes("WA", 1), ">w1 w2 a");
  EXPECT_EQ(Phonemes("WA", 2), "w1 w2 >a");
  EXPECT_EQ(Phonemes("ZA", 1), ">a");  // a silent stressed letter hands the mark on
  EXPECT_EQ(Phonemes("AZ", 2), "A1");  // no phoneme left for it: no mark
  // "&" at either end of an output, or doubled, makes no empty phoneme line.
  EXPECT_EQ(Phonemes("YA", 0), "y1 a");
  EXPECT_EQ(Phonemes("YA", 1), ">y1 a");
}

// Each load replaces the whole rule set. After the small file B has no rule and is silent, so AB
// gives only x.
TEST_F(RulesTest, LoadingReplacesAndMissingFileFails) {
  ASSERT_TRUE(LoadLetterRules(files_.Write("small.nrl", "(A)=x|\n")));
  EXPECT_EQ(Phonemes("AB", 0), "x");
  // A missing file returns false and leaves no rules, so every letter is silent and the word comes
  // back empty.
  EXPECT_FALSE(LoadLetterRules(files_.Missing()));
  EXPECT_EQ(Phonemes("AB", 0), "");
}

TEST(ExceptionsTest, SuffixRetryCommentsAndLimits) {
  test::TempFiles files;
  const std::string longLine = "longa=" + std::string(300, 'x');
  // The file mixes a comment, an entry with text after |, a CRLF line, a line without =, an empty
  // key, blanks around key and value, and an over-long value.
  ASSERT_TRUE(LoadExceptions(files.Write(
      "e.exc", "; comment=X\ncasa=KAZA|ignored\r\nsemigual\n=VAZIO\n pé = péé \n" + longLine + "\n")));
  const struct {
    const char* word;
    const char* result;
  } cases[] = {
      {"CASA", "KAZA"}, {"CASAS", "KAZAS"}, {"CASAM", "KAZAM"}, {"CASASS", "KAZASS"}, {"CASAMS", "KAZAMS"},
      {"CASAX", "CASAX"}, {"CAS", "CAS"}, {"S", "S"}, {"", ""},
      // A line without "=" is no entry: the word keeps its letters.
      {"SEMIGUAL", "SEMIGUAL"}, {"; COMMENT", "; COMMENT"},
      {"PÉ", "PÉÉ"}, {"PÉS", "PÉÉS"},
  };
  // A word matches a key directly, or once final S and M letters are taken off (CASAMS drops MS).
  // The taken letters follow the result. CASAX and CAS show that no other ending or partial key
  // matches.
  for (const auto& c : cases) EXPECT_EQ(Utf8(ApplyExceptions(Cp(c.word))), c.result) << c.word;
  // The value comes back upper-cased and holds 255 less the six characters of longa=, so the
  // length limit counts the key and the =.
  EXPECT_EQ(ApplyExceptions("LONGA"), std::string(255 - 6, 'X'));

  std::string many;
  for (int i = 0; i < 15000; ++i) many += "W" + std::to_string(i) + "=R\n";
  ASSERT_TRUE(LoadExceptions(files.Write("many.exc", many + "LAST=R\n")));
  // W14999 is the 15000th entry and is still found, but LAST on the line after is ignored.
  EXPECT_EQ(ApplyExceptions("W14999"), "R");
  EXPECT_EQ(ApplyExceptions("LAST"), "LAST");

  EXPECT_FALSE(LoadExceptions(files.Missing()));
  // A failed load empties the table, so W1 keeps its letters.
  EXPECT_EQ(ApplyExceptions("W1"), "W1");
}

// Positions count letters from 1, and 0 means none was found, as for bprs and a lone ü. An
// accented letter fixes the position, e.g. café 4 and ÁRVORE 1.
TEST(StressTest, Positions) {
  const struct {
    const char* word;
    int position;
  } cases[] = {
      {"casa", 2}, {"CASAS", 2}, {"falam", 2}, {"jardim", 5}, {"mulher", 5}, {"tanque", 2}, {"lua", 2},
      {"pai", 2}, {"café", 4}, {"pneu", 3}, {"fui", 2}, {"caiu", 3}, {"qual", 3}, {"guarda", 3},
      {"quase", 3}, {"ÁRVORE", 1}, {"lâmpada", 2}, {"coração", 6}, {"bprs", 0}, {"rio", 2},
      {"bom", 2}, {"algum", 4}, {"cantam", 2}, {"tatu", 4}, {"Paris", 4}, {"pires", 2}, {"ü", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(StressPosition(Cp(c.word)), c.position) << c.word;
}

// Only the listed upper-case spellings count. Lower-case por, NAO without its tilde and the plural
// SIMS are stressed words.
TEST(StressTest, UnstressedWords) {
  for (const char* w : {"A", "DE", "PÉ", "POR", "DAS", "DOS", "COM", "NÃO", "SIM"}) EXPECT_TRUE(IsUnstressedWord(Cp(w))) << w;
  for (const char* w : {"CASA", "ELE", "PARA", "SIMS", "NAO", "por"}) EXPECT_FALSE(IsUnstressedWord(Cp(w))) << w;
}

class TranscribeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A minimal rule set: R and S at the end of a word (%) give r2 and s2, E is silent, and A, M,
    // O, Z, U and L read as themselves. The empty exception file leaves every word unchanged.
    ASSERT_TRUE(LoadLetterRules(files_.Write("t.nrl", "(R)%=r2|\n(S)%=s2|\n(E)=|\n(A)=a|\n(M)=m|\n(O)=o|\n(Z)=z|\n(U)=u|\n(L)=l|\n")));
    ASSERT_TRUE(LoadExceptions(files_.Write("t.exc", "")));
  }
  test::TempFiles files_;
};

TEST_F(TranscribeTest, MarkersPausesAndBoundaries) {
  const std::vector<std::string> entries = {"555|", "567|mar", "333|,", "444|maz", "111| ", "222|!", "555|"};
  // Each entry first gives its ; line. An empty word adds the pause __ and an empty line. A word
  // adds its phonemes with the stress mark and an empty line. Punctuation adds _ and its mark with
  // no empty line. A blank gives only its ; line. One more __ closes the list.
  const std::vector<std::string> expected = {";555|", "__", "",  ";567|mar", "m", ">a", "r2", "",
                                             ";333|,", "_,", ";444|maz", "m", ">a", "z", "",
                                             ";111| ", ";222|!", "_!", ";555|", "__", "", "__"};
  EXPECT_EQ(TranscribeEntries(entries), expected);
}

TEST_F(TranscribeTest, FinalRAndSLinkToAVowel) {
  auto lastOfFirstWord = [](const std::vector<std::string>& entries) {
    const std::vector<std::string> lines = TranscribeEntries(entries);
    // Starting at 1 skips the first entry's ; line; the scan stops at the empty line that closes
    // the first word.
    size_t end = 1;
    while (end < lines.size() && !lines[end].empty()) ++end;
    return lines[end - 1];
  };
  // A final r2 or s2 becomes r or z before a word that starts with a vowel. A following consonant,
  // or a pause in between, keeps r2.
  EXPECT_EQ(lastOfFirstWord({"555|mar", "555|azul"}), "r");
  EXPECT_EQ(lastOfFirstWord({"555|mas", "555|olas"}), "z");
  EXPECT_EQ(lastOfFirstWord({"555|mar", "555|mar"}), "r2");
  EXPECT_EQ(lastOfFirstWord({"555|mar", "555|,", "555|azul"}), "r2");
  // The stressed final phoneme keeps its mark.
  EXPECT_EQ(lastOfFirstWord({"555|mer", "555|o"}), ">r");
}

// The engine's own rules and exceptions.
TEST(BrazilianWordsTest, Golden) {
  test::LoadInstalled();
  const struct {
    const char* word;
    const char* phonemes;
  } cases[] = {
      {"casa", "k >a z a"},           {"casas", "k >a z a s2"},         {"cidade", "s i d >a d y"},
      {"tanque", "t >an k y"},         {"lua", "l >u a"},                {"pai", "p >a y"},
      {"café", "k a f >ee"},           {"jardim", "j a r2 d >in"},        {"falam", "f >a l @ w"},
      {"mulher", "m u lh >ee r2"},     {"também", "t an b >en i"},        {"não", "n @ w"},
      {"mãe", "m >@ y"},               {"põe", "p >on y"},               {"coração", "k o r a s >@ w"},
      {"trabalho", "t r a b >a lh w"}, {"quatorze", "k w a t >o r2 z y"}, {"cinqüenta", "s in k w >en t a"},
      {"cinquenta", "s in k w >en t a"}, {"gente", "j >en t y"},          {"guitarra", "g i t >a rr a"},
      {"queijo", "k >e y j w"},        {"quando", "k w >an d w"},         {"carro", "k >a rr w"},
      {"rato", "rr >a t w"},           {"honra", ">on rr a"},             {"porta", "p >oo r2 t a"},
      {"Brasil", "b r a z >i w"},      {"sol", "s >oo w"},               {"mesmo", "m >e s2 m w"},
      // Clusters the voice lacks get the i Brazilians say.
      {"pneu", "p i n >e w"},          {"digno", "d >i g i n w"},         {"ritmo", "rr >i t i m w"},
      {"objeto", "o b i j >ee t w"},   {"psicólogo", "p s i k >oo l o g w"},
      // x
      {"táxi", "t >a k s i"},          {"próximo", "p r >oo s i m w"},    {"exame", "e z >a m y"},
      {"texto", "t >e s2 t w"},        {"enxada", "en x >a d a"},         {"caixa", "k >a y x a"},
      {"tórax", "t >oo r a k s2"},     {"exceto", "e s >e t w"},
      // Open e and o, and stresses the plain reading misses.
      {"ela", ">ee l a"},              {"velho", "v >ee lh w"},           {"hora", ">oo r a"},
      {"ainda", "a >in d a"},          {"praia", "p r >a y a"},           {"rainha", "rr a >i nh a"},
      {"sair", "s a >i r2"},           {"raiz", "rr a >i s2"},            {"internet", "in t e r2 n >ee t i"},
  };
  for (const auto& c : cases) {
    // Each word goes in with code 555. The loop starts at 1 to skip the ; line, and drops the
    // empty line and the __ pauses.
    const std::vector<std::string> lines = TranscribeEntries({"555|" + Cp(c.word)});
    std::string out;
    for (size_t i = 1; i < lines.size(); ++i)
      if (!lines[i].empty() && lines[i] != "__") out += (out.empty() ? "" : " ") + lines[i];
    EXPECT_EQ(Utf8(out), c.phonemes) << c.word;
  }
}

}  // namespace
}  // namespace tirel::belta
