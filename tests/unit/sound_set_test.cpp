// The recorded sound set made by tools/make_sounds at build time, checked in the build tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "platform/paths.h"

namespace tirel {
namespace {

// Resolved from the running executable's directory, so the checks read whatever the build placed
// under share/tirel/som beside it rather than an installed copy.
std::string SoundDirectory() { return platform::ExecutableDirectory() + "/../share/tirel/som/"; }

// A checked WAV file: ReadWav sets rate and bits only after the header matched them, and data
// holds every byte after the 44-byte header.
struct Wav {
  int rate = 0;
  int bits = 0;
  std::vector<uint8_t> data;

  // Bytes divided by bytes per sample, then by the rate: 11025 bytes at 8 bits and 11025 Hz give
  // 1.0 s; 22050 bytes at 16 bits and 22050 Hz give 0.5 s.
  double Seconds() const { return static_cast<double>(data.size()) / (bits / 8) / rate; }
  // Samples as signed values: 8-bit ones around 0 (-128..127), 16-bit ones as stored.
  std::vector<int> Samples() const {
    std::vector<int> s;
    if (bits == 8) {
      for (uint8_t b : data) s.push_back(b - 128);
    } else {
      // Little-endian pairs read as signed: bytes 0x18 0xFC give -1000. An odd trailing byte is
      // dropped.
      for (size_t i = 0; i + 1 < data.size(); i += 2)
        s.push_back(static_cast<int16_t>(data[i] | data[i + 1] << 8));
    }
    return s;
  }
};

// Assembles a little-endian number by walking from the last byte down: bytes 0x10 0x27 with a
// width of 2 give 0x2710, which is 10000. The caller keeps at + bytes within the string.
uint32_t Le(const std::string& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
  return v;
}

// The player reads a fixed 44-byte header: every field must be exactly where and what it expects.
::testing::AssertionResult ReadWav(const std::string& name, int rate, int bits, Wav& wav) {
  const std::string path = SoundDirectory() + name + ".wav";
  std::ifstream in(path, std::ios::binary);
  if (!in) return ::testing::AssertionFailure() << path << " is missing";
  const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto fail = [&](const char* what) { return ::testing::AssertionFailure() << path << ": " << what; };
  // Besides requiring at least one sample byte, this makes every header offset read below, up to
  // byte 43, exist.
  if (b.size() <= 44) return fail("no samples");
  if (b.compare(0, 4, "RIFF") || b.compare(8, 8, "WAVEfmt ") || b.compare(36, 4, "data"))
    return fail("chunk ids");
  // The RIFF size counts everything after its own id and size, the first 8 bytes.
  if (Le(b, 4, 4) != b.size() - 8) return fail("RIFF size disagrees with the file length");
  // fmt chunk length 16, format tag 1 (PCM) and one channel.
  if (Le(b, 16, 4) != 16 || Le(b, 20, 2) != 1 || Le(b, 22, 2) != 1) return fail("not a 16-byte PCM mono fmt");
  const uint32_t align = static_cast<uint32_t>(bits / 8);
  // The byte rate is the rate times the block align: 22050 Hz at 16 bits gives align 2 and 44100
  // bytes per second.
  if (Le(b, 24, 4) != static_cast<uint32_t>(rate) || Le(b, 34, 2) != static_cast<uint32_t>(bits) ||
      Le(b, 28, 4) != rate * align || Le(b, 32, 2) != align)
    return fail("rate, bits, byte rate or block align");
  // The data chunk has to run to the end of the file and hold whole samples only.
  if (Le(b, 40, 4) != b.size() - 44 || (b.size() - 44) % align)
    return fail("data size disagrees with the file length");
  wav.rate = rate;
  wav.bits = bits;
  wav.data.assign(b.begin() + 44, b.end());
  return ::testing::AssertionSuccess();
}

// Largest magnitude over all samples; 8-bit silence (byte 128) maps to 0, so a silent file peaks
// at 0.
int Peak(const Wav& w) {
  int peak = 0;
  for (int x : w.Samples()) peak = std::max(peak, std::abs(x));
  return peak;
}

// "_" + the word, ã/õ unaccented, cut to 8 characters in all; dezessete would clash with dezesseis.
std::string NumberWordFile(std::string word) {
  // Cut to eight characters it would be "_dezesse", the same name dezesseis gets.
  if (word == "dezessete") return "_dezeset";
  // Replaces every occurrence: "milhões" becomes "milhoes", then "_milhoes"; "quatrocentos" is cut
  // to "_quatroc".
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"ã", "a"}, {"õ", "o"}})
    for (size_t at; (at = word.find(from)) != std::string::npos;) word.replace(at, from.size(), to);
  return ("_" + word).substr(0, 8);
}

const char* const kNumberWords[] = {
    "um", "dois", "tres", "quatro", "cinco", "seis", "sete", "oito", "nove", "dez", "onze", "doze", "treze",
    "quatorze", "quinze", "dezesseis", "dezessete", "dezoito", "dezenove", "vinte", "trinta", "quarenta",
    "cinquenta", "sessenta", "setenta", "oitenta", "noventa", "cento", "duzentos", "trezentos", "quatrocentos",
    "quinhentos", "seiscentos", "setecentos", "oitocentos", "novecentos", "zero", "cem", "e", "mil", "milhão",
    "milhões", "bilhão", "bilhões", "trilhão", "trilhões"};

std::vector<std::string> LetterSetFiles() {
  std::vector<std::string> files;
  // One recording per byte code, named by its decimal value, "_0" to "_255".
  for (int code = 0; code < 256; ++code) files.push_back("_" + std::to_string(code));
  // Phonetic letter names carry the code too: 'A' gives "_FON65".
  for (int code = 'A'; code <= 'Z'; ++code) files.push_back("_FON" + std::to_string(code));
  for (int code = 'a'; code <= 'z'; ++code) files.push_back("_FON" + std::to_string(code));
  for (const char* word : kNumberWords) files.push_back(NumberWordFile(word));
  for (const char* name :
       {"_unknown", "_MENOS", "_FON9", "_DEL", "_APFCPO", "_APICPO", "_CPOAPA", "_FALACI", "_FALDLG", "_VELOC",
        "_SEMBAT", "_SEMENER", "_TRACO", "_uma", "_duas", "_hora", "_horas", "_EHORA", "_minuto", "_minutos",
        "_primeir", "_de", "_Domingo", "_Segunda", "_Terca", "_Quarta", "_Quinta", "_Sexta", "_Sabado",
        "_Janeiro", "_Feverei", "_Marco", "_Abril", "_Maio", "_Junho", "_Julho", "_Agosto", "_Setembr",
        "_Outubro", "_Novembr", "_Dezembr"})
    files.push_back(name);
  return files;
}

TEST(SoundSet, EveryLetterFileIsAShortAudible8BitRecording) {
  for (const std::string& name : LetterSetFiles()) {
    SCOPED_TRACE(name);
    Wav w;
    ASSERT_TRUE(ReadWav("letras/" + name, 11025, 8, w));
    EXPECT_LT(w.Seconds(), 2.5);
    // The recording for code zero must be silent; any other must reach 20 out of the 8-bit range
    // of 128.
    if (name == "_0")
      EXPECT_EQ(Peak(w), 0);
    else
      EXPECT_GE(Peak(w), 20);
  }
}

TEST(SoundSet, SpellingAndNumbersAreQuick) {
  // A character name is heard at every key press.
  std::vector<int> codes;
  // Codes 48 to 57, 65 to 90 and 97 to 122, read from files such as "_48".
  for (int c = '0'; c <= '9'; ++c) codes.push_back(c);
  for (int c = 'A'; c <= 'Z'; ++c) codes.push_back(c);
  for (int c = 'a'; c <= 'z'; ++c) codes.push_back(c);
  for (int code : codes) {
    SCOPED_TRACE(code);
    Wav w;
    ASSERT_TRUE(ReadWav("letras/_" + std::to_string(code), 11025, 8, w));
    EXPECT_LT(w.Seconds(), 0.5);
  }
  // Number words are played back to back: any silence at their ends is heard as a gap.
  const size_t edge = 11025 / 100;
  for (const char* word : kNumberWords) {
    SCOPED_TRACE(word);
    Wav w;
    ASSERT_TRUE(ReadWav("letras/" + NumberWordFile(word), 11025, 8, w));
    const std::vector<int> s = w.Samples();
    // first moves forward and last backward over samples below 2 in magnitude; ReadWav guarantees
    // at least one sample, so size() - 1 does not wrap.
    size_t first = 0, last = s.size() - 1;
    while (first < s.size() && std::abs(s[first]) < 2) ++first;
    while (last > 0 && std::abs(s[last]) < 2) --last;
    EXPECT_LE(first, edge);
    EXPECT_LE(s.size() - 1 - last, edge);
  }
}

double Goertzel(const std::vector<int>& s, double frequency, int rate) {
  // Goertzel's two-term recurrence for one frequency: at 697 Hz and 11025 Hz, k is
  // 2·cos(2π·0.0632).
  const double k = 2 * std::cos(2 * std::numbers::pi * frequency / rate);
  double s1 = 0, s2 = 0;
  for (int x : s) {
    const double s0 = x + k * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  // The squared magnitude of that frequency over the whole recording.
  return s1 * s1 + s2 * s2 - k * s1 * s2;
}

TEST(SoundSet, TouchTonesAreTheKeypadRowAndColumnPairs) {
  const double kFrequencies[] = {697, 770, 852, 941, 1209, 1336, 1477, 1633};
  const struct {
    const char* file;
    double row, column;
  } kTones[] = {{"dtmf_1", 697, 1209}, {"dtmf_2", 697, 1336}, {"dtmf_3", 697, 1477}, {"dtmf_4", 770, 1209},
                {"dtmf_5", 770, 1336}, {"dtmf_6", 770, 1477}, {"dtmf_7", 852, 1209}, {"dtmf_8", 852, 1336},
                {"dtmf_9", 852, 1477}, {"dtmf_X", 941, 1209}, {"dtmf_0", 941, 1336}, {"dtmf_#", 941, 1477}};
  for (const auto& tone : kTones) {
    SCOPED_TRACE(tone.file);
    Wav w;
    ASSERT_TRUE(ReadWav(std::string("letras/") + tone.file, 11025, 8, w));
    EXPECT_NEAR(w.Seconds(), 0.120, 0.02);
    // Faded in and out, so the tone does not click on or off.
    const std::vector<int> s = w.Samples();
    EXPECT_LE(std::abs(s.front()), 2);
    EXPECT_LE(std::abs(s.back()), 2);
    // Powers start at -1 while real ones are never negative, so the first frequency always takes
    // the top slot and the previous top moves down.
    double first = 0, second = 0, firstPower = -1, secondPower = -1;
    for (double f : kFrequencies) {
      const double p = Goertzel(s, f, w.rate);
      if (p > firstPower) {
        second = first, secondPower = firstPower;
        first = f, firstPower = p;
      } else if (p > secondPower) {
        second = f, secondPower = p;
      }
    }
    // Every row frequency is below every column one, so the lower of the two loudest must be the
    // row.
    EXPECT_EQ(std::min(first, second), tone.row);
    EXPECT_EQ(std::max(first, second), tone.column);
  }
}

// Zero crossings per second over a stretch: a rough pitch, enough to tell rising from falling.
double CrossingRate(const std::vector<int>& s, size_t from, size_t to, int rate) {
  int crossings = 0;
  // A sign change counts as one crossing, with zero taken as non-negative. A cycle crosses twice,
  // so 100 crossings over 2205 samples at 22050 Hz is 1000 per second, a pitch near 500 Hz.
  for (size_t i = from + 1; i < to; ++i) crossings += (s[i - 1] < 0) != (s[i] < 0);
  return crossings * static_cast<double>(rate) / static_cast<double>(to - from);
}

TEST(SoundSet, ProgramSoundsAreShortDistinctChimes) {
  const struct {
    const char* file;
    bool rising;
  } kChimes[] = {{"prompt", true}, {"envio", true}, {"recepcao", false}};
  std::vector<std::vector<uint8_t>> seen;
  for (const auto& chime : kChimes) {
    SCOPED_TRACE(chime.file);
    Wav w;
    ASSERT_TRUE(ReadWav(chime.file, 22050, 16, w));
    EXPECT_GE(w.Seconds(), 0.15);
    EXPECT_LE(w.Seconds(), 0.4);
    EXPECT_GE(Peak(w), 3000);
    const std::vector<int> s = w.Samples();
    const size_t n = s.size();
    // The first quarter is compared with the second half, leaving the middle as a gap between
    // them.
    const double start = CrossingRate(s, 0, n / 4, w.rate), end = CrossingRate(s, n / 2, n, w.rate);
    EXPECT_EQ(end > start, chime.rising) << start << " Hz then " << end << " Hz";
    // Each chime's bytes must differ from every chime checked before it.
    for (const auto& other : seen) EXPECT_NE(w.data, other);
    seen.push_back(w.data);
  }
}

}  // namespace
}  // namespace tirel
