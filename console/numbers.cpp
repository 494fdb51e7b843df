/*
 * Speaks numbers, the time and the date by joining short word recordings. NumberToWords spells a
 * number in Portuguese words. SpeakNumberWords maps each word to a recording name, appends each
 * recording's samples into one shared WAV image and plays it as a single sound. SpeakTime and
 * SpeakDate mix such numbers with single recordings played by PlaySoundName. The buffers in s are
 * allocated on the first SpeakNumberWords call.
 */
#include "console/numbers.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/keyboard.h"
#include "console/speech.h"
#include "console/wavplayer.h"
#include "platform/text.h"
#include "platform/trace.h"

namespace tirel {
namespace {

constexpr const char* kUnits[10] = {"",      "um",   "dois", "tres", "quatro",
                                    "cinco", "seis", "sete", "oito", "nove"};
constexpr const char* kTeens[10] = {"dez",   "onze",      "doze",      "treze",   "quatorze",
                                    "quinze", "dezesseis", "dezessete", "dezoito", "dezenove"};
constexpr const char* kTens[10] = {"",        "",        "vinte",   "trinta",  "quarenta",
                                   "cinquenta", "sessenta", "setenta", "oitenta", "noventa"};
constexpr const char* kHundreds[10] = {"",          "cento",      "duzentos",   "trezentos", "quatrocentos",
                                       "quinhentos", "seiscentos", "setecentos", "oitocentos", "novecentos"};
// Windows-1252: \xE3 is "ã", \xF5 is "õ"; the split literals keep "es" out of the hex escape.
constexpr const char* kGroupSingular[4] = {"trilh\xE3o ", "bilh\xE3o ", "milh\xE3o ", "mil "};
constexpr const char* kGroupPlural[4] = {"trilh\xF5" "es ", "bilh\xF5" "es ", "milh\xF5" "es ", "mil "};

constexpr const char* kWeekdays[7] = {"Domingo", "Segunda", "Terca", "Quarta", "Quinta", "Sexta", "Sabado"};
constexpr const char* kMonths[12] = {"Janeiro", "Fevereiro", "Marco",    "Abril",   "Maio",     "Junho",
                                     "Julho",   "Agosto",    "Setembro", "Outubro", "Novembro", "Dezembro"};

constexpr size_t kMaxSamples = 30000;
constexpr size_t kImageSize = kWavHeaderSize + kMaxSamples;
// A word file of this size or more is not supported: the recordings are short words.
constexpr size_t kMaxWordFile = 65536;
constexpr int kRate = 11025;

// image is a WAV header followed by up to kMaxSamples collected samples, file holds the raw bytes
// of one word file, and count is the number of samples collected so far.
struct NumbersState {
  std::unique_ptr<uint8_t[]> image;
  std::unique_ptr<uint8_t[]> file;
  size_t count = 0;
};

NumbersState s;

// Spells one three-digit group that g points at: "100" gives "cem", "115" gives "cento e quinze",
// "120" gives "cento e vinte", and "000" gives the empty text.
std::string GroupWords(const char* g) {
  const int a = g[0] - '0', b = g[1] - '0', c = g[2] - '0';
  if (a == 0 && b == 0 && c == 0) return "";
  if (a == 1 && b == 0 && c == 0) return "cem";
  std::string out;
  if (a != 0) {
    out += kHundreds[a];
    if (b == 0 && c == 0) return out;
    out += " e ";
  }
  if (b == 1) return out + kTeens[c];
  if (b != 0) {
    out += kTens[b];
    if (c == 0) return out;
    out += " e ";
  }
  if (c != 0) out += kUnits[c];
  return out;
}

// Writes the header for the collected samples and plays the image. It then blocks, polling through
// ConsoleWaitOrKey, until IsSpeaking reports false, and the buffer starts empty again.
void PlayCollected() {
  WavHeader(s.image.get(), static_cast<uint32_t>(s.count), kRate, 1, 8);
  WaitPendingUtterance();
  WavPlayImage(s.image.get(), kWavHeaderSize + s.count);
  while (IsSpeaking()) ConsoleWaitOrKey(10);
  s.count = 0;
}

void AppendSamples(const uint8_t* samples, size_t n) {
  // Flushing first keeps a recording in one piece when it fits in an empty buffer.
  if (s.count + n > kMaxSamples) PlayCollected();
  // Only a recording longer than the whole buffer gets here: it is played in buffer-sized parts.
  while (n > kMaxSamples - s.count) {
    const size_t part = kMaxSamples - s.count;
    std::copy_n(samples, part, s.image.get() + kWavHeaderSize + s.count);
    s.count += part;
    PlayCollected();
    samples += part;
    n -= part;
  }
  std::copy_n(samples, n, s.image.get() + kWavHeaderSize + s.count);
  s.count += n;
}

// A missing file is skipped silently; the bytes after the first kWavHeaderSize are taken as
// samples.
void AddWordFile(const std::string& name) {
  const std::string path = LettersDirectory() + name + ".wav";
  FILE* f = std::fopen(NativePath(path).c_str(), "rb");
  if (!f) return;
  const size_t size = std::fread(s.file.get(), 1, kMaxWordFile, f);
  std::fclose(f);
  // A read that fills the buffer cannot tell a full file from a cut one, so the word is dropped.
  if (size >= kMaxWordFile) return;
  Trace("sound", path);
  if (size > kWavHeaderSize) AppendSamples(s.file.get() + kWavHeaderSize, size - kWavHeaderSize);
}

// Clock and script values are never meant to be negative; one that is counts as zero.
std::string WordsOf(int value) { return NumberToWords(static_cast<uint64_t>(std::max(value, 0))); }

// January and February count in the previous year. Example: 1 January 2000 gives (1999 + 499 - 19
// + 4 + 0 + 1) % 7 = 2484 % 7 = 6, "Sabado".
int DayOfWeek(int day, int month, int year) {
  static constexpr int kMonthOffset[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (month < 3) year -= 1;
  const int w = (year + year / 4 - year / 100 + year / 400 + kMonthOffset[month - 1] + day) % 7;
  return w < 0 ? w + 7 : w;
}

}  // namespace

std::string NumberToWords(uint64_t n) {
  if (n == 0) return "zero";
  const std::string decimal = std::to_string(n);
  // Pads to exactly 15 digits, keeping the last 15: 1234 becomes "000000000001234", five groups of
  // three.
  const std::string digits = (std::string(14, '0') + decimal).substr(decimal.size() - 1);
  std::string texts[5];
  int last = -1;
  for (int i = 0; i < 5; ++i) {
    const char* g = digits.c_str() + 3 * i;
    texts[i] = GroupWords(g);
    if (texts[i].empty()) continue;
    // Only the first four groups get a name, because the fifth holds the units; a group of exactly
    // "001" takes the singular.
    if (i < 4)
      texts[i] += std::string(" ") + (std::string_view(g, 3) == "001" ? kGroupSingular[i] : kGroupPlural[i]);
    last = i;
  }
  std::string out;
  for (int i = 0; i < 5; ++i) {
    // "e" goes only before the last nonempty group: 1234 builds "um mil " and then "e duzentos e
    // trinta e quatro".
    if (i == last && !out.empty()) out += "e ";
    out += texts[i];
  }
  // A lone thousand is "mil", not "um mil", while "um milh..." keeps its "um".
  if (out.starts_with("um mil") && !out.starts_with("um milh")) out.erase(0, 3);
  return out;
}

std::string NumberWordSoundName(const std::string& word) {
  std::string w = word;
  for (char& c : w) {
    if (c == '\xE3') c = 'a';
    if (c == '\xF5') c = 'o';
  }
  // Without this, "dezessete" and "dezesseis" would both be cut to "_dezesse".
  if (w == "dezessete") w = "dezeset";
  return ("_" + w).substr(0, 8);
}

void SpeakNumberWords(const std::string& words, bool feminine) {
  if (!s.image) {
    s.image = std::make_unique<uint8_t[]>(kImageSize);
    s.file = std::make_unique<uint8_t[]>(kMaxWordFile);
  }
  s.count = 0;
  std::vector<std::string> names;
  // Runs of spaces are skipped, so a group name's trailing space gives no empty word.
  for (size_t pos = 0; (pos = words.find_first_not_of(' ', pos)) != std::string::npos;) {
    const size_t end = std::min(words.find(' ', pos), words.size());
    names.push_back(NumberWordSoundName(words.substr(pos, end - pos)));
    pos = end;
  }
  // Only the last word changes, so "vinte e um" becomes "vinte e uma".
  if (feminine && !names.empty()) {
    if (names.back() == "_um") names.back() = "_uma";
    if (names.back() == "_dois") names.back() = "_duas";
  }
  for (const std::string& name : names) AddWordFile(name);
  if (s.count > 0) PlayCollected();
}

void SpeakTime(int hour, int minute) {
  SpeakNumberWords(WordsOf(hour), true);
  // With minutes and SpeakEverything off, one "_EHORA" recording replaces the hour word and no
  // minute word follows. Hours 0 and 1 take the singular.
  if (!SpeakEverything() && minute != 0)
    PlaySoundName("_EHORA");
  else
    PlaySoundName(hour <= 1 ? "_hora" : "_horas");
  if (minute == 0) return;
  SpeakNumberWords(WordsOf(minute), false);
  if (SpeakEverything()) PlaySoundName(minute <= 1 ? "_minuto" : "_minutos");
}

void SpeakDate(int day, int month, int year) {
  // Callers pass the system date; with a month outside 1-12 nothing is said.
  if (month < 1 || month > 12) return;
  PlaySoundName(std::string("_") + kWeekdays[DayOfWeek(day, month, year)]);
  // The first of the month uses its own recording instead of "um".
  if (day == 1)
    PlaySoundName("_primeir");
  else
    SpeakNumberWords(WordsOf(day), false);
  PlaySoundName("_de");
  // The month is cut to 8 characters like the word recordings, so "Fevereiro" plays "_Feverei".
  PlaySoundName(("_" + std::string(kMonths[month - 1])).substr(0, 8));
  PlaySoundName("_de");
  SpeakNumberWords(WordsOf(year), false);
}

void SpeakTimeNow() {
  const TimeParts t = ConsoleTimeParts();
  SpeakTime(t.hour, t.minute);
}

void SpeakDateNow() {
  const DateParts d = ConsoleDateParts();
  SpeakDate(d.day, d.month, d.year);
}

}  // namespace tirel
