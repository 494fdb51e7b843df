// The Tradutor's Brazilian Portuguese data as the build installs it: rules (regras.rgr), exceptions
// (portug.exc) and the unit set (DIFONES2.IND/.DIF) under share/tirel/som/difones. docs/PHONETICS.md
// describes the alphabet and the units; the strings below are the ones listed there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/text.h"
#include "speech/tradutor/letter_to_sound.h"
#include "speech/tradutor/tradutor.h"
#include "tools/speech_level.h"

namespace tirel {
namespace {

std::string SoundDirectory() { return platform::ExecutableDirectory() + "/../share/tirel/som"; }
std::string UnitDirectory() { return SoundDirectory() + "/difones"; }

std::vector<uint8_t> g_audio;
void Collect(const uint8_t* image, size_t size) {
  if (size > 44) g_audio.insert(g_audio.end(), image + 44, image + size);
}
void NoWait() {}

class PhoneticsData : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(TradutorStart(SoundDirectory() + "/letras", UnitDirectory(), {Collect, NoWait}), 0)
        << "no installed data under " << UnitDirectory();
    TradutorTakeStats();
    g_audio.clear();
  }
  void TearDown() override { TradutorClose(); }
};

struct Sample {
  const char* word;  // UTF-8 here; the engine takes Windows-1252
  const char* phonetic;
};

// One word for each thing the rules must get right: s between vowels, c before i, ç and ão, ch, gu and rr
// with an open e (exception), gua, qua with a nasal, que with ei, x as ks (exception) and as z, closing x,
// silent h, lh, nh after a nasalised a, t before a final e, l closing a syllable, open e and o before it,
// ãe, õe, final am, ém, em, open e in a pronoun (exception), an epenthetic i, initial and closing r, the
// glide that joins a hiatus after i or u, the nasal ui of muito (exception).
constexpr Sample kSamples[] = {
    {"casa", "[ k/A/ z/a]"},
    {"cidade", "[ s/i/ d/A/ dj/i]"},
    {"ação", "[a/ s/A~w]"},
    {"chave", "[ x/A/ v/i]"},
    {"guerra", "[ g/E'/ rr/a]"},
    {"água", "[A/ gw/a]"},
    {"quando", "[ kw/A~/ d/u]"},
    {"queijo", "[ k/E/y/ j/u]"},
    {"táxi", "[ t/A/ k/s/i]"},
    {"exame", "[e/ z/A^/ m/i]"},
    {"texto", "[ t/E/s/ t/u]"},
    {"hoje", "[/O/ j/i]"},
    {"filho", "[ f/I/ lh/u]"},
    {"banho", "[ b/A^/ nh/u]"},
    {"leite", "[ l/E/y/ tch/i]"},
    {"mal", "[ m/A/w]"},
    {"papel", "[ p/a/ p/E'/w]"},
    {"sol", "[ s/O'/w]"},
    {"mãe", "[ m/A~y]"},
    {"põe", "[ p/O~y]"},
    {"falam", "[ f/A/ l/a~w]"},
    {"também", "[ t/a~/ b/E~y]"},
    {"homem", "[/O^/ m/e~y]"},
    {"ela", "[E'/ l/a]"},
    {"ritmo", "[ rr/I/ tchi/ m/u]"},
    {"rato", "[ rr/A/ t/u]"},
    {"mar", "[ m/A/rr]"},
    {"praia", "[ p/r/A/y/ ya]"},
    {"dia", "[ dj/I/ ya]"},
    {"lua", "[ l/U/ wa]"},
    {"muito", "[ m/U~/y/ t/u]"},
};

TEST_F(PhoneticsData, WordsBecomeTheirPhoneticStrings) {
  for (const Sample& s : kSamples) EXPECT_EQ(WordToPhonetic(Utf8ToCp1252(s.word)), s.phonetic) << s.word;
}

// Every unit a sample needs is in the set: nothing is replaced by noise, dropped or spelled, and sound comes.
TEST_F(PhoneticsData, SamplesPlayFromUnitsAlone) {
  std::vector<std::string> texts;
  for (const Sample& s : kSamples) texts.push_back(s.word);
  texts.push_back("o sistema está pronto pressione enter para continuar");
  for (const std::string& text : texts) {
    g_audio.clear();
    SynthesisePhonetic(WordToPhonetic(Utf8ToCp1252(text)), true);
    const TradutorStats stats = TradutorTakeStats();
    EXPECT_GT(stats.unitsPlayed, 0) << text;
    EXPECT_EQ(stats.noiseBursts, 0) << text;
    EXPECT_EQ(stats.unitsDropped, 0) << text;
    EXPECT_EQ(stats.letterRecordings, 0) << text;
    const auto loud = std::count_if(g_audio.begin(), g_audio.end(), [](uint8_t b) { return b < 108 || b > 148; });
    EXPECT_GT(loud, 100) << text;
  }
}

// An accent mark that no rule takes along with its vowel would be spelled as a character of its own.
TEST_F(PhoneticsData, EveryAccentedLetterHasARule) {
  for (const char* word : {"àquela", "lá", "lâmpada", "irmã", "café", "você", "aí", "avó", "avô", "põe", "baú",
                           "agüentar", "pingüim", "lingüiça", "ação", "Noël", "güe", "mãos", "pães", "têm", "pôr",
                           "crêem", "vêm", "parabéns", "hífen", "cômodo", "ênfase", "índio", "ótimo", "último"}) {
    const std::string phonetic = WordToPhonetic(Utf8ToCp1252(word));
    EXPECT_EQ(phonetic.find('_'), std::string::npos) << word << " gives " << Cp1252ToUtf8(phonetic);
  }
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PhoneticsUnitSet, IndexIsSortedAndEveryUnitSoundsAndSurvivesTheUnitCut) {
  const std::vector<uint8_t> index = ReadAll(UnitDirectory() + "/DIFONES2.IND");
  const std::vector<uint8_t> data = ReadAll(UnitDirectory() + "/DIFONES2.DIF");
  ASSERT_FALSE(index.empty());
  ASSERT_EQ(index.size() % 15, 0u);
  std::string previous;
  for (size_t at = 0; at < index.size(); at += 15) {
    const size_t nameLength = index[at];
    ASSERT_GE(nameLength, 2u);
    ASSERT_LE(nameLength, 8u);
    const std::string name(reinterpret_cast<const char*>(&index[at + 1]), nameLength);
    EXPECT_EQ(name[0], '$') << name;
    EXPECT_EQ(name, AsciiUpper(name)) << "the engine upper-cases the names it looks up";
    EXPECT_LT(previous, name) << "the index is searched by halving";
    previous = name;
    const size_t length = index[at + 9] | index[at + 10] << 8;
    const size_t offset = index[at + 11] | index[at + 12] << 8 | index[at + 13] << 16 | static_cast<size_t>(index[at + 14]) << 24;
    ASSERT_LE(offset + length, data.size()) << name;
    // An unstressed unit loses 400 bytes at the default speed; a name of one or two characters is never cut.
    if (nameLength > 2) {
      EXPECT_GE(length, 400u + 220u) << name << " would be cut to almost nothing";
    }
    const auto loud = std::count_if(data.begin() + static_cast<long>(offset), data.begin() + static_cast<long>(offset + length),
                                    [](uint8_t b) { return b < 124 || b > 132; });
    EXPECT_GT(loud, 20) << name << " is silent";
  }
}

// Units and the recordings said between words (letters, digits, punctuation names) speak at one level,
// and no sample of either sits at full scale.
TEST(PhoneticsUnitSet, UnitsAndRecordingsSpeakAtOneLevelUnclipped) {
  auto asFloat = [](const std::vector<uint8_t>& bytes) {
    std::vector<float> x;
    for (uint8_t b : bytes) x.push_back((b - 128.0f) / 128.0f);
    return x;
  };
  auto clipped = [](const std::vector<uint8_t>& bytes, size_t from) {
    return std::count_if(bytes.begin() + static_cast<long>(from), bytes.end(), [](uint8_t b) { return b == 0 || b == 255; });
  };
  const std::vector<uint8_t> units = ReadAll(UnitDirectory() + "/DIFONES2.DIF");
  ASSERT_FALSE(units.empty());
  EXPECT_EQ(clipped(units, 0), 0);
  std::vector<uint8_t> recordings;
  for (int code : {'A', 'B', 'K', 'R', 'S', 'X', '0', '5', '7', ',', '?'}) {
    const std::vector<uint8_t> wav = ReadAll(SoundDirectory() + "/letras/_" + std::to_string(code) + ".wav");
    ASSERT_GT(wav.size(), 44u) << code;
    EXPECT_EQ(clipped(wav, 44), 0) << code;
    recordings.insert(recordings.end(), wav.begin() + 44, wav.end());
  }
  const double unitLevel = tools::SpeechLevelDbfs(asFloat(units), 1.0f, 110);
  const double recordingLevel = tools::SpeechLevelDbfs(asFloat(recordings), 1.0f, 110);
  EXPECT_NEAR(unitLevel, tools::kSpeechLevelDbfs, 1.5);
  EXPECT_NEAR(recordingLevel, unitLevel, 2.0);
}

}  // namespace
}  // namespace tirel
