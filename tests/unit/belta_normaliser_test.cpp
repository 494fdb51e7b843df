/*
 * Checks text normalisation, where numbers, ordinals, dates, money, abbreviations, spelled letters
 * and symbols become words. It also tests the helpers behind it: CardinalToWords, OrdinalToWords,
 * CharacterName and the abbreviation table. NormaliserTest loads the installed abbreviation file
 * before each case. Its Check helper compares each text, after NormaliseText and Squeeze, with the
 * expected UTF-8. The abbreviation table is global: LoadAbbreviations replaces it, and a failed
 * load leaves it empty.
 */
#include <gtest/gtest.h>

#include <string>

#include "speech/belta/data_file.h"
#include "speech/belta/pipeline.h"
#include "tests/unit/belta_test_util.h"

namespace tirel::belta {
namespace {

using test::Cp;
using test::Squeeze;
using test::Utf8;

struct TextCase {
  const char* text;
  const char* normalised;
};

class NormaliserTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(LoadAbbreviations(test::InstalledPaths().abbreviations)); }
  void Check(const TextCase* first, const TextCase* last) {
    // Walks the half-open range std::begin and std::end give, and reports the source text on a
    // mismatch.
    for (const TextCase* c = first; c != last; ++c)
      EXPECT_EQ(Utf8(Squeeze(NormaliseText(Cp(c->text)))), c->normalised) << "text: " << c->text;
  }
};

TEST_F(NormaliserTest, Numbers) {
  // A dot before a group of three digits is a thousands separator and a comma is a decimal mark.
  // Still, 3.14 is read with ponto, and numbers with a leading zero or an inner hyphen are read
  // digit by digit.
  const TextCase cases[] = {
      {"1.000.000", "um milhão"},
      {"1.000 pessoas", "mil pessoas"},
      {"3.14", "três ponto quatorze"},
      {"3,5", "três vírgula cinco"},
      {"3,14,15", "três vírgula quatorze vírgula quinze"},
      {"007", "zero zero sete"},
      {"nota 0", "nota zero"},
      {"0", "zéro"},  // one character alone is named
      {"-5", "menos cinco"},
      {"123-45", "um dois três traço quatro cinco"},
      {"2500 reais", "dois mil e quinhentos reais"},
      // 16 digits: a 15-digit number, then one more.
      {"1234567890123456",
       "cento e vinte e três trilhões quatrocentos e cinqüenta e seis bilhões setecentos e oitenta e nove "
       "milhões doze mil e trezentos e quarenta e cinco seis"},
      // A thousands separator that would lead past 15 digits is read as a point.
      {"123456789012345.678", "cento e vinte e três trilhões quatrocentos e cinqüenta e seis bilhões setecentos "
                              "e oitenta e nove milhões doze mil e trezentos e quarenta e cinco ponto seiscentos e "
                              "setenta e oito"},
  };
  Check(std::begin(cases), std::end(cases));
}

TEST_F(NormaliserTest, OrdinalsDatesTimesMoney) {
  // º and ª choose masculine and feminine, and a trailing os. or as. makes the plural. 2000º comes
  // back as the cardinal dois mil, as OrdinalToWords does below.
  const TextCase cases[] = {
      {"2º", "segundo"},
      {"2ª", "segunda"},
      {"2as.", "segundas"},
      {"3os. lugares", "terceiros lugares"},
      {"1o. andar", "primeiro andar"},
      {"21ª vez", "vigésima primeira vez"},
      {"2000º", "dois mil"},
      {"007º", "sétimo"},  // the zeros are read only before a cardinal
      {"12/05/2024", "doze barra zero cinco barra dois mil e vinte e quatro"},
      {"10:30", "dez : trinta"},
      {"10h30", "dez agá trinta"},
      {"R$ 10,50", "érre cifrão dez vírgula cinqüenta"},
      {"50%", "cinqüenta porcento"},
  };
  Check(std::begin(cases), std::end(cases));
}

TEST_F(NormaliserTest, WordsAbbreviationsAndSymbols) {
  // Expansions come from the installed abbreviation file. A lone consonant or consonant-only word
  // such as b, BR or CPF is spelled by letter names. A dot joining two words with no blank is read
  // as ponto, and a free-standing hyphen becomes a comma.
  const TextCase cases[] = {
      {"Sr. Silva", "senhor Silva"},
      {"Bom dia, Sr.", "Bom dia, Sr."},  // at the very end the dot may end the sentence
      {"Av. Paulista", "avenida Paulista"},
      {"R. Augusta", "rua Augusta"},
      {"5 km. de distância", "cinco quilômetros de distância"},
      {"p.ex. isto", "por exemplo isto"},
      {"no ano 300 a.C.", "no ano trezentos antes de Cristo."},
      {"nº 5", "número cinco"},
      {"etc. e tal", "etcétera e tal"},
      {"BR", "bê érre"},
      {"CPF", "sê pê éfe"},
      {"a b", "a bê"},
      {"guarda-chuva", "guarda-chuva"},
      {"ola.tudo", "ola ponto tudo"},
      {"sim - não", "sim , não"},
      {"...", "..."},
      {"x", "xis"},
      {"à", "A grave"},
      {"a@b", "a arrôba bê"},
      {"6÷2", "seis dividido por dois"},
      {"6×2", "seis vezes dois"},
      // Line breaks and tabs part words; other control bytes and nameless bytes leave only blanks.
      {"um\tdois\r\ntrês", "um dois três"},
      {"fim.\nOutra", "fim. Outra"},
      {"a\x01" "b\x7F" "c", "a bê sê"},
  };
  Check(std::begin(cases), std::end(cases));
}

TEST_F(NormaliserTest, OnlyWordsAndThePassThroughMarksRemain) {
  std::string all;
  // Every byte from 1 to 255 is fed in, alone and doubled with mixed text. The output may hold
  // only text letters and the blank and marks in the set below.
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  for (const std::string& text : {all, all + all + "12.345,67 2ª 3os. Sr. x-y"}) {
    const std::string out = NormaliseText(text);
    for (char c : out)
      EXPECT_TRUE(IsTextLetter(static_cast<unsigned char>(c)) || std::string(" !(),.:;?-").find(c) != std::string::npos)
          << "byte " << static_cast<int>(static_cast<unsigned char>(c)) << " in " << Utf8(out);
  }
}

TEST(CardinalToWordsTest, Groups) {
  const struct {
    int64_t value;
    const char* words;
  } cases[] = {
      {0, "zero"},
      {21, "vinte e um"},
      {100, "cem"},
      {101, "cento e um"},
      {105, "cento e cinco"},
      {110, "cento e dez"},
      {1000, "mil "},
      {1001, "mil e um"},
      {2500, "dois mil e quinhentos"},
      {100000, "cem mil "},
      {1000000, "um milhão "},
      {2000000, "dois milhões "},
      {1000001, "um milhão e um"},
      {1234567, "um milhão duzentos e trinta e quatro mil e quinhentos e sessenta e sete"},
      {1000000000000, "um trilhão "},
      {999999999999999, "novecentos e noventa e nove trilhões novecentos e noventa e nove bilhões novecentos e "
                        "noventa e nove milhões novecentos e noventa e nove mil e novecentos e noventa e nove"},
      // Outside the range, the digits one by one.
      {-12, "menos um dois"},
      {1000000000000000, "um zero zero zero zero zero zero zero zero zero zero zero zero zero zero zero"},
  };
  // Round groups keep a trailing blank (mil , um milhão ). The range is 0 to 999999999999999;
  // outside it the digits are read one by one, with menos before a negative.
  for (const auto& c : cases) EXPECT_EQ(Utf8(CardinalToWords(c.value)), c.words) << c.value;
}

TEST(OrdinalToWordsTest, MasculineFeminineAndLarge) {
  const struct {
    Gender gender;
    int64_t value;
    const char* words;
  } cases[] = {
      {Gender::Masculine, 1, "primeiro"},
      {Gender::Masculine, 21, "vigésimo primeiro"},
      {Gender::Feminine, 21, "vigésima primeira"},
      {Gender::Masculine, 100, "centésimo"},
      {Gender::Feminine, 1010, "milésima décima"},
      {Gender::Masculine, 1999, "milésimo nongentésimo nonagésimo nono"},
      {Gender::Feminine, 2000, "dois mil "},
      {Gender::Feminine, 0, "zero"},
  };
  // Each group is read as an ordinal word, so 1010 gives milésima décima. But 2000 falls back to
  // the cardinal with its trailing blank, and 0 gives zero.
  for (const auto& c : cases) EXPECT_EQ(Utf8(OrdinalToWords(c.gender, c.value)), c.words) << c.value;
}

TEST(CharacterNameTest, Table) {
  const struct {
    int code;
    const char* name;
  } cases[] = {
      {32, "espaço"}, {47, "barra"}, {48, "zéro"}, {64, "arrôba"}, {67, " sê"}, {100, " dê"}, {90, "zê"},
      {96, "crase"}, {126, "til"}, {161, "exclamação reversa"}, {191, "interrogação reversa"},
      {192, "A grave"}, {215, "vezes"}, {220, "U com trema"}, {224, "A grave"}, {252, "U com trema"},
      {247, "dividido por"},
      {0, ""}, {31, ""}, {127, ""}, {160, ""}, {221, ""}, {223, ""}, {253, ""}, {255, ""}, {-1, ""}, {256, ""},
  };
  // Codes with no name, and any code below 0 or above 255, give an empty string. Upper- and
  // lower-case letters share a name (192 and 224), and some names begin with a blank (67, 100).
  for (const auto& c : cases) EXPECT_EQ(Utf8(CharacterName(c.code)), c.name) << c.code;
}

TEST(AbbreviationFileTest, LinesCommentsAndFirstMatch) {
  test::TempFiles files;
  EXPECT_FALSE(LoadAbbreviations(files.Missing()));
  // A missing path and a directory both fail, and the table is left empty.
  EXPECT_FALSE(LoadAbbreviations(files.dir()));
  EXPECT_EQ(FindAbbreviation("sr"), "");

  const std::string longExpansion(1200, 'x');
  // Keys are trimmed and matched without regard to case. The first entry for a key wins, so
  // SR=outro is never found. Lines without = or with an empty key add nothing, and an expansion
  // keeps 999 characters.
  ASSERT_TRUE(LoadAbbreviations(files.Write("a.abr", "; comment\n\n  sr = senhor  \r\nSR=outro\nsemigual\n"
                                                      "=vazio\nlong=" + longExpansion + "\nsé=sé\n")));
  EXPECT_EQ(FindAbbreviation("Sr"), "senhor");
  EXPECT_EQ(FindAbbreviation("semigual"), "");
  EXPECT_EQ(FindAbbreviation(""), "");
  EXPECT_EQ(FindAbbreviation("long"), std::string(999, 'x'));
  EXPECT_EQ(FindAbbreviation(Cp("SÉ")), Cp("sé"));
  EXPECT_EQ(FindAbbreviation("; comment"), "");

  // Without the entry a consonant-only word is spelled.
  ASSERT_TRUE(LoadAbbreviations(files.Write("b.abr", "dr=doutor\n")));
  // With only dr loaded, Sr has no entry and is spelled letter by letter, and its dot stays as a
  // mark.
  EXPECT_EQ(Utf8(Squeeze(NormaliseText("Sr. Silva"))), "ésse érre. Silva");
  EXPECT_EQ(FindAbbreviation("sr"), "");
}

TEST(AbbreviationFileTest, EntriesBeyondTwoThousandAreIgnored) {
  test::TempFiles files;
  std::string text;
  for (int i = 1; i <= 2000; ++i) text += "k" + std::to_string(i) + "=v" + std::to_string(i) + "\n";
  ASSERT_TRUE(LoadAbbreviations(files.Write("many.abr", text + "last=never\n")));
  // Only the first 2000 entries are kept: k2000 is found, and the 2001st line is not.
  EXPECT_EQ(FindAbbreviation("k2000"), "v2000");
  EXPECT_EQ(FindAbbreviation("last"), "");
}

}  // namespace
}  // namespace tirel::belta
