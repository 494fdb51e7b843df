#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "speech/belta/pipeline.h"
#include "tests/unit/belta_test_util.h"

namespace tirel::belta {
namespace {

using test::Cp;
using test::Utf8;
using Lines = std::vector<std::string>;

std::string ProsodyText(const std::string& durations, const std::string& keys, const std::string& patterns) {
  return "[DURAÇÃO]\n" + durations + "\n[CHAVES]\n" + keys + "\n[PROSÓDIA]\n" + patterns + "\n";
}

class ProsodyTest : public ::testing::Test {
 protected:
  void Load(const std::string& text) {
    std::string message;
    ASSERT_TRUE(LoadProsody(files_.Write("p.pro", text), message)) << Utf8(message);
    EXPECT_EQ(message, "");
  }
  void Diphones(const std::string& text) { ASSERT_TRUE(LoadDiphones(files_.Write("d.dfn", text))); }
  // No inventory from another test: every pair joins.
  void SetUp() override { Diphones(""); }
  void TearDown() override { Diphones(""); }
  test::TempFiles files_;
};

TEST_F(ProsodyTest, LoadFailuresAndTheirMessages) {
  const std::string d = "a=80\n", k = "COM=PR\n", p = "|XX|=555\n";
  const struct {
    std::string text;
    bool loads;
    const char* message;
  } cases[] = {
      {"[CHAVES]\n" + k + "[PROSÓDIA]\n" + p, false, "Duração dos difones errada ou ausente"},
      {ProsodyText("a 80", k, p), false, "Configuração da prosódia: fonema errado: a 80"},
      {"[DURAÇÃO]\n" + d + "[PROSÓDIA]\n" + p, false, "Prosódia: palavras chaves ausentes"},
      {ProsodyText(d, "COM PR", p), false, "Configuração da prosódia: chave errada: COM PR"},
      {"[DURAÇÃO]\n" + d + "[CHAVES]\n" + k, false, "Prosódia: especificações ausentes"},
      {ProsodyText(d, k, "|XX| 555"), false, "Configuração da prosódia: chave errada: |XX| 555"},
      {ProsodyText(d, k, "|XX|=55"), false, "Configuração da prosódia: chave errada: |XX|=55"},
      {ProsodyText(d, k, "|XX|=5555"), false, "Configuração da prosódia: chave errada: |XX|=5555"},
      {ProsodyText(d, k, "hertz=alto"), false, "Configuração da prosódia: chave errada: hertz=alto"},
      {ProsodyText(d, k, "TABHERTZ=1,2,3"), false, "Configuração da prosódia: chave errada: TABHERTZ=1,2,3"},
      {ProsodyText(d, k, "TABHERTZ=1,2,3,4,5,6,7,8,9,x"), false,
       "Configuração da prosódia: chave errada: TABHERTZ=1,2,3,4,5,6,7,8,9,x"},
      // A duration that is not a number is reported, but the phoneme keeps 100 ms and the file loads.
      {ProsodyText("a=oitenta", k, p), true, "Configuração da prosódia: fonema errado: a=oitenta"},
      // Sections in any order, with comments, blank lines and a heading with blanks around it.
      {"; notes\n[PROSÓDIA]\n* a comment\n" + p + "\n  [CHAVES]  \n" + k + "[DURAÇÃO]\n;x\n" + d, true, ""},
  };
  for (const auto& c : cases) {
    std::string message = "stale";
    EXPECT_EQ(LoadProsody(files_.Write("case.pro", c.text), message), c.loads) << c.text;
    EXPECT_EQ(Utf8(message), c.message) << c.text;
  }
  std::string message = "stale";
  EXPECT_FALSE(LoadProsody(files_.Missing(), message));
  EXPECT_EQ(message, "");
}

TEST_F(ProsodyTest, DurationsStressAndSpeed) {
  Load(ProsodyText("a=80\nk=60\n__=250\n_,=200\nnamelong=40\n", "", ""));
  EXPECT_EQ(GeneratePho({"a", ">a", "a", ""}, 1.0, 0.8), (Lines{"a 64", "a 92", "a 92", ""}));
  // After the end of a word the stress factor falls back; a phoneme missing from the table lasts 100 ms;
  // names keep two characters.
  EXPECT_EQ(GeneratePho({">a", "", "a", "zz", "na"}, 1.0, 1.0), (Lines{"a 116", "", "a 80", "zz 100", "na 40"}));
  // Silences: their own duration, a given one, 100 for a lone "_".
  EXPECT_EQ(GeneratePho({"__", "_,", "_ 30", "_", "_ x"}, 1.0, 1.0),
            (Lines{"_ 250", "_ 200", "_ 30", "_ 100", "_ 100"}));
}

TEST_F(ProsodyTest, LongWordsAreQuickerBeforeTheirStress) {
  Load(ProsodyText("a=100\n", "", ""));
  auto durations = [](const std::string& word) {
    return GeneratePho({";555|" + word, "a", ">a", "a", ""}, 1.0, 1.0);
  };
  EXPECT_EQ(durations("abcdefgh"), (Lines{";abcdefgh", "a 100", "a 145", "a 145", ""}));
  EXPECT_EQ(durations("abcdefghi"), (Lines{";abcdefghi", "a 90", "a 145", "a 145", ""}));
  EXPECT_EQ(durations("abcdefghijkl"), (Lines{";abcdefghijkl", "a 90", "a 145", "a 145", ""}));
  EXPECT_EQ(durations("abcdefghijklm"), (Lines{";abcdefghijklm", "a 80", "a 145", "a 145", ""}));
}

TEST_F(ProsodyTest, PitchTargets) {
  Load(ProsodyText("k=50\na=100\nz=80\n", "", "TABHERTZ=100,100,100,100,100,100,100,100,100,100"));
  EXPECT_EQ(GeneratePho({";123|kaz", "k", ">a", "z", ""}, 1.0, 1.0),
            (Lines{";kaz", "k 50 50 230", "a 145 80 230", "z 116 50 230", ""}));
  // Stressed on its last phoneme: no third target; unstressed: only the first.
  EXPECT_EQ(GeneratePho({";123|ka", "k", ">a", "", ";555|za", "z", "a", ""}, 1.0, 1.0),
            (Lines{";ka", "k 50 50 230", "a 145 80 230", "", ";za", "z 80 50 230", "a 100", ""}));

  Load(ProsodyText("a=100\n", "", "HERTZ=200\nTABHERTZ=0,10,20,30,40,50,60,70,80,90"));
  EXPECT_EQ(GeneratePho({";159|aa", "a", ">a", "a", ""}, 1.5, 1.0),
            (Lines{";aa", "a 100 50 30", "a 145 80 150", "a 145 50 270", ""}));
  // A digit whose percentage is 0, and a code character that is no digit, give no target.
  EXPECT_EQ(GeneratePho({";0x9|aa", "a", ">a", "a", ""}, 1.0, 1.0), (Lines{";aa", "a 100", "a 145", "a 145 50 180", ""}));
  // A pitch factor of 0 (the lowest pitch setting) gives no target rather than 0 Hz.
  EXPECT_EQ(GeneratePho({";999|a", "a", ""}, 0.0, 1.0), (Lines{";a", "a 100", ""}));

  // Loading a file without TABHERTZ leaves no table from an earlier load behind.
  Load(ProsodyText("a=100\n", "", ""));
  EXPECT_EQ(GeneratePho({";999|a", "a", ""}, 1.0, 1.0), (Lines{";a", "a 100", ""}));
}

TEST_F(ProsodyTest, ExtremeValuesStayNumbersMbrolaReads) {
  Load(ProsodyText("a=2000000000\nb=-50\n", "", "HERTZ=2000000000\nTABHERTZ=100,100,100,100,100,100,100,100,100,100"));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(GeneratePho({";555|ab", ">a", "b", ""}, 1e300, 1e300), (Lines{";ab", "a 60000 80 2000", "b 0 50 2000", ""}));
  EXPECT_EQ(GeneratePho({";555|ab", ">a", "b", ""}, nan, nan), (Lines{";ab", "a 0", "b 0", ""}));
  // A name MBROLA would read as two fields, or as its flush, is no phoneme.
  EXPECT_EQ(GeneratePho({"a b", "#", "\tb", "b"}, 1.0, 1.0), (Lines{"b 0 50 2000"}));
}

TEST_F(ProsodyTest, EntriesAndTheirClasses) {
  Load(ProsodyText("", "com = pr\ncomo=QUESTION\nnão=NG\nvazio=\n", ""));
  EXPECT_EQ(BuildEntryList("Bom dia! Tudo bem?"),
            (Lines{"[--]", "[XX]Bom", "[XX]dia", "[!!]!", "[--]", "[XX]Tudo", "[XX]bem", "[??]?", "[--]"}));
  EXPECT_EQ(BuildEntryList("a.. b"), (Lines{"[--]", "[XX]a", "[.-].", "[--]", "[XX]b"}));
  EXPECT_EQ(BuildEntryList(Cp("Com, como NÃO vazio (x)")),
            (Lines{"[--]", "[PR]Com", "[,,],", "[QU]como", Cp("[NG]NÃO"), "[XX]vazio", "[((](", "[XX]x", "[))])"}));
  // A hyphen parts a word like a blank; as an entry its code would be a sentence boundary's.
  EXPECT_EQ(BuildEntryList("guarda-chuva"), (Lines{"[--]", "[XX]guarda", "[XX]chuva"}));
  EXPECT_EQ(BuildEntryList(""), (Lines{"[--]"}));
}

TEST_F(ProsodyTest, IntonationPatterns) {
  // The first pattern that fits; empty fields fit anything, an empty entry has an empty class.
  Load(ProsodyText("", "", "|XX|..=123\n--| XX |=8?9\n"));
  EXPECT_EQ(ApplyIntonation({"[--]", "[XX]um", "[XX]dois", "[..].", "[--]", "[XX]tres", ""}),
            (Lines{"555|", "8?9|um", "123|dois", "555|.", "555|", "8?9|tres", "555|"}));
  // "?" goes on from the last digit of the value before.
  Load(ProsodyText("", "", "XX|XX|=?57\n|XX|=123\n"));
  EXPECT_EQ(ApplyIntonation({"[XX]a", "[XX]b", "[XX]c"}), (Lines{"123|a", "357|b", "757|c"}));
}

TEST_F(ProsodyTest, DiphoneFile) {
  Load(ProsodyText("", "", ""));
  EXPECT_FALSE(LoadDiphones(files_.Missing()));
  Diphones("! comment\n* comment\n; comment\n\n  A-B rest of line\nc\td\ne  - :f\nm2 @\n_ _\nlonely\n-x\n"
           "_ a\n_ b\n_ c\n_ e\n_ m2\n_ lonely\n");
  EXPECT_EQ(GeneratePho({"a", "b"}, 1.0, 1.0), (Lines{"a 100", "b 100"}));
  EXPECT_EQ(GeneratePho({"C", "D"}, 1.0, 1.0), (Lines{"C 100", "D 100"}));  // without regard to case
  EXPECT_EQ(GeneratePho({"e", "f"}, 1.0, 1.0), (Lines{"e 100", "f 100"}));
  EXPECT_EQ(GeneratePho({"m2", "@"}, 1.0, 1.0), (Lines{"m2 100", "@ 100"}));
  // A pair the inventory lacks, and no nearer one: a 50 ms glue between the two phonemes.
  EXPECT_EQ(GeneratePho({"b", "a"}, 1.0, 1.0), (Lines{"b 100", "_ 50", "a 100"}));
  EXPECT_EQ(GeneratePho({"lonely", "x"}, 1.0, 1.0), (Lines{"lonely 100", "_ 50", "x 100"}));
}

TEST_F(ProsodyTest, NoSilenceBetweenWordsThatJoin) {
  Load(ProsodyText("b=50\na=50\n", "", ""));
  Diphones("_ b\nb a\na b\na _\n_ _\n");
  EXPECT_EQ(GeneratePho({";555|", "__", "", ";555|ba", "b", "a", "", ";555|ba", "b", "a", "", "__"}, 1.0, 1.0),
            (Lines{";", "_ 100", "", ";ba", "b 50", "a 50", "", ";ba", "b 50", "a 50", "", "_ 100"}));
}

TEST_F(ProsodyTest, MissingPairsTakeTheNearestTheVoiceHas) {
  Load(ProsodyText("", "", ""));
  Diphones("_ _\n_ a\na r2\nr2 s\ns a\na r\nr a\na y\ny s\ns _\na _\n_ rr\nrr a\nt y\ny _\nk _\n");
  // r-s: the r before is said as the coda r2, which joins s.
  EXPECT_EQ(test::PhoNames(GeneratePho({"a", "r", "s", "a"}, 1.0, 1.0)), (Lines{"a", "r2", "s", "a"}));
  // _-r: the strong rr.
  EXPECT_EQ(test::PhoNames(GeneratePho({"_", "r2", "a"}, 1.0, 1.0)), (Lines{"_", "rr", "a"}));
  // t-_: nothing near t joins; a y between them does.
  EXPECT_EQ(GeneratePho({"t", "_ 20"}, 1.0, 1.0), (Lines{"_ 50", "t 100", "y 50", "_ 20"}));
  // k-s: no way the voice has: the design's glue, a silence.
  EXPECT_EQ(test::PhoNames(GeneratePho({"k", "s"}, 1.0, 1.0)), (Lines{"_", "k", "_", "s"}));
}

// The engine's own data over every pair of br4's phonemes, after every phoneme: nothing falls
// into a pair the voice lacks.
TEST(BeltaVoiceTest, EveryPairOfPhonemesJoins) {
  test::LoadInstalled();
  std::set<std::string> inventory, phonemes;
  std::ifstream in(test::InstalledPaths().diphones);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == ';') continue;
    const std::string a = line.substr(0, line.find(' ')), b = line.substr(line.find(' ') + 1);
    inventory.insert(a + "-" + b);
    phonemes.insert(a);
    phonemes.insert(b);
  }
  ASSERT_EQ(phonemes.size(), 39u);
  int missing = 0;
  for (const std::string& before : phonemes)
    for (const std::string& x : phonemes)
      for (const std::string& y : phonemes) {
        std::string previous = "_";
        for (const std::string& name : test::PhoNames(GeneratePho({";555|w", before, x, y, "", "__"}, 1.0, 1.0))) {
          if (!inventory.count(previous + "-" + name) && ++missing < 10)
            ADD_FAILURE() << before << " " << x << " " << y << ": " << previous << "-" << name;
          previous = name;
        }
      }
  EXPECT_EQ(missing, 0);
}

}  // namespace
}  // namespace tirel::belta
