/*
 * Checks the whole chain from text to pho lines. PipelineLoad reads the five data files and
 * reports the first failure in its error string. PipelineTextToPho normalises, transcribes and
 * times text, scaling by a pitch factor and a speed factor. Names keeps only the phoneme names, so
 * the golden cases compare the transcription without durations or pitch targets. PipelineTest
 * loads the installed data before each case.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "speech/belta/pipeline.h"
#include "tests/unit/belta_test_util.h"

namespace tirel::belta {
namespace {

using test::Cp;
using test::Utf8;
using Lines = std::vector<std::string>;

// The phoneme names of an utterance's pho lines, joined by blanks.
std::string Names(const std::string& text) {
  std::string out;
  // Pitch factor 1.0 and speed factor 0.8, the same as the first WholeLines case.
  for (const std::string& name : test::PhoNames(PipelineTextToPho(Cp(text), 1.0, 0.8)))
    out += (out.empty() ? "" : " ") + name;
  return out;
}

TEST(PipelineLoadTest, TheErrorOfTheFileThatFailsFirst) {
  test::TempFiles files;
  const DataPaths good = test::InstalledPaths();
  const std::string missing = files.Missing();
  const std::string noPatterns = files.Write("bad.pro", "[DURAÇÃO]\na=80\n[CHAVES]\n");
  const std::string badDuration = files.Write("warn.pro", "[DURAÇÃO]\na=muito\n[CHAVES]\n[PROSÓDIA]\n");
  const struct {
    DataPaths paths;
    bool loads;
    const char* error;
  } cases[] = {
      {{missing, good.exceptions, good.diphones, good.prosody, missing}, false, "Erro na base de dados de português"},
      {{good.rules, missing, good.diphones, good.prosody, good.abbreviations}, false,
       "Erro na base de dados de português"},
      {{good.rules, good.exceptions, missing, missing, missing}, false, "Erro no arquivo de abreviaturas"},
      {{good.rules, good.exceptions, good.diphones, missing, good.abbreviations}, false,
       "Erro no arquivo de prosódia"},
      {{good.rules, good.exceptions, good.diphones, noPatterns, good.abbreviations}, false,
       "Erro no arquivo de prosódia: Prosódia: especificações ausentes"},
      {{good.rules, good.exceptions, missing, good.prosody, good.abbreviations}, false,
       "Erro no arquivo de prosódia"},
      {{good.rules, good.exceptions, good.diphones, badDuration, good.abbreviations}, true,
       "Configuração da prosódia: fonema errado: a=muito"},
      {good, true, ""},
  };
  for (const auto& c : cases) {
    // Starting from a non-empty text shows that a clean load clears error to empty.
    std::string error = "stale";
    EXPECT_EQ(PipelineLoad(c.paths, error), c.loads) << c.error;
    EXPECT_EQ(Utf8(error), c.error);
  }
}

class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override { test::LoadInstalled(); }
};

// The speed factor scales durations and the pitch factor scales the targets. For example, the
// opening pause is 200 at speed 0.8 and 200 × 0.6 / 0.8 = 150 at 0.6, and its target 225 at pitch
// 1.0 becomes 225 × 1.2 = 270.
TEST_F(PipelineTest, WholeLines) {
  // An empty ; entry and its pause open the utterance. Each word has its ; line and an empty line,
  // the final dot gives a longer pause, and a closing pause and a single # end the list.
  EXPECT_EQ(PipelineTextToPho("Casa.", 1.0, 0.8),
            (Lines{";", "_ 200 50 225", "", ";Casa", "k 64 50 238", "a 110 80 202", "z 92", "a 110 50 175", "",
                   ";.", "_ 360 50 225", ";", "_ 200 50 225", "", "_ 200", "#"}));
  // Stress: the stressed phoneme and those after it last longer and carry the middle target.
  EXPECT_EQ(PipelineTextToPho(Cp("Sabiá, sábia, sabia."), 1.0, 0.8),
            (Lines{";", "_ 200 50 225", "", Cp(";Sabiá"), "s 76 50 213", "a 76", "b 52", "i 60", "a 110 80 238", "",
                   ";,", "_ 160 50 225", Cp(";sábia"), "s 76 50 213", "a 110 80 238", "b 75", "i 87",
                   "a 110 50 254", "", ";,", "_ 160 50 225", ";sabia", "s 76 50 238", "a 76", "b 52",
                   "i 87 80 202", "a 110 50 175", "", ";.", "_ 360 50 225", ";", "_ 200 50 225", "", "_ 200", "#"}));
  // Pitch and speed factors scale the targets and the durations.
  EXPECT_EQ(PipelineTextToPho("Bom dia!", 1.2, 0.6),
            (Lines{";", "_ 150 50 270", "", ";Bom", "b 39 50 286", "on 82 80 305", "", ";dia", "d 36 50 286",
                   "i 65 80 326", "a 82 50 243", "", ";!", "_ 270 50 270", ";", "_ 150 50 270", "", "_ 150", "#"}));
}

// Each string starts with the opening pause and ends with the closing ones. The last case shows r
// linked before azul but kept as r2 before a dot, and fewer closing pauses when the text has no
// final mark.
TEST_F(PipelineTest, GoldenPhonemes) {
  const struct {
    const char* text;
    const char* names;
  } cases[] = {
      // numbers
      {"Custa 1.250 reais.", "_ k u s2 t a m i w i d u z en t w z i s in k w en t a rr e a y s2 _ _ _"},
      {"Os meus 2 filhos têm 15 e 21 anos.",
       "_ u s2 m e w s2 d o y s2 f i lh w s2 t en i k in z y i v in t y i un a n w s2 _ _ _"},
      // dates and times
      {"Nasceu em 12/05/1990.",
       "_ n a s e w en i d o z y b a rr a z ee r w s in k w b a rr a m i w i n o v e s en t w z i n o v en t a _ _ _"},
      {"Chegou às 10:30, não às 9h.", "_ x e g o a s2 d ee s2 _ t r in t a _ n @ w a s2 n oo v y _ _ _"},
      // money
      {"Pagou R$ 3,50.", "_ p a g o ee rr y s i f r @ w t r e s2 v i r2 g u l a s in k w en t a _ _ _"},
      // ordinals
      {"Ficou em 2º lugar na 3ª prova.",
       "_ f i k o en i s e g un d w l u g a r2 n a t e r2 s e y r a p r o v a _ _ _"},
      {"A 1ª vez foi em 2001, às 7h.",
       "_ a p r i m e y r a v e s2 f o y en i d o y s2 m i w i un _ a s2 s ee t y _ _ _"},
      // abbreviations
      {"O Sr. Silva mora na Av. Brasil, nº 7.",
       "_ u s e nh o r2 s i w v a m o r a n a a v e n i d a b r a z i w _ n u m e r w s ee t y _ _ _"},
      {"Dr. Paulo, p.ex. , disse: não.", "_ d o t o r2 p a w l w _ p o r e z en p l w _ d i s y _ n @ w _ _ _"},
      // pauses, sentence boundaries and linking
      {"Saí; voltei: e você?", "_ s a i _ v o w t e y _ i v o s e _ _ _"},
      {"Olha! Que beleza... Fim.", "_ oo lh a _ _ k y b e l e z a _ _ f in _ _ _"},
      {"Ele é do Rio e ela, de São Paulo.", "_ e l y ee d w rr i w i ee l a _ d y s @ w p a w l w _ _ _"},
      {"mar azul, mar. Azul", "_ m a r a z u w _ m a r2 _ _ a z u w _"},
  };
  for (const auto& c : cases) EXPECT_EQ(Names(c.text), c.names) << c.text;
}

TEST_F(PipelineTest, BlankTextOnlyFlushes) {
  // Text that leaves no words gives only the flush #, and any text gives exactly one #, as its
  // last line.
  EXPECT_EQ(PipelineTextToPho("", 1.0, 1.0), (Lines{"#"}));
  EXPECT_EQ(PipelineTextToPho(" \t\r\n", 1.0, 1.0), (Lines{"#"}));
  const Lines pho = PipelineTextToPho("a", 1.0, 1.0);
  EXPECT_EQ(pho.back(), "#");
  EXPECT_EQ(std::count(pho.begin(), pho.end(), "#"), 1);
}

}  // namespace
}  // namespace tirel::belta
