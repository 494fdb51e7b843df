// Intelligibility measure of the Tradutor's data: every word of a word list goes through the rules
// (WordToPhonetic) and the unit set (SynthesisePhonetic); a word is clean when no unit was missing, that is
// no noise burst and no dropped unit. Prints the share of clean words, the words that fell back to
// spelling a letter, and the segments that most often lack a unit.
//
//   tradutor_coverage [--words FILE] [--data DIR] [--top N]
//   tradutor_coverage --show PHRASE...         the phonetic string of each word
//   tradutor_coverage --wav FILE PHRASE...     the phrase's audio as a WAV file, to listen to
//
// FILE is UTF-8, one word a line (default /usr/share/dict/brazilian, Debian package wbrazilian); DIR holds
// DIFONES2.IND/.DIF, regras.rgr and portug.exc (default: the build's share/tirel/som/difones).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/paths.h"
#include "platform/text.h"
#include "speech/tradutor/letter_to_sound.h"
#include "speech/tradutor/tradutor.h"

namespace {

std::vector<uint8_t> g_audio;  // sample bytes of every image played, headers removed
bool g_keepAudio = false;

void TakeImage(const uint8_t* image, size_t size) {
  if (g_keepAudio && size > 44) g_audio.insert(g_audio.end(), image + 44, image + size);
}
void NoWait() {}

bool Missing(const tirel::TradutorStats& s) { return s.noiseBursts > 0 || s.unitsDropped > 0; }

void PutLe(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

bool WriteWav(const std::string& path, const std::vector<uint8_t>& samples) {
  std::string w = "RIFF";
  PutLe(w, static_cast<uint32_t>(36 + samples.size()), 4);
  w += "WAVEfmt ";
  PutLe(w, 16, 4);
  PutLe(w, 1, 2);
  PutLe(w, 1, 2);
  PutLe(w, 11025, 4);
  PutLe(w, 11025, 4);
  PutLe(w, 1, 2);
  PutLe(w, 8, 2);
  w += "data";
  PutLe(w, static_cast<uint32_t>(samples.size()), 4);
  w.append(samples.begin(), samples.end());
  std::ofstream f(path, std::ios::binary);
  f.write(w.data(), static_cast<std::streamsize>(w.size()));
  return static_cast<bool>(f);
}

std::string Join(char** first, char** last) {
  std::string text;
  for (char** a = first; a != last; ++a) text += (text.empty() ? "" : " ") + std::string(*a);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string share = tirel::platform::ExecutableDirectory() + "/../share/tirel/som";
  std::string words = "/usr/share/dict/brazilian";
  std::string data = share + "/difones";
  size_t top = 30;
  std::string wavPath;
  bool show = false;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--words" && i + 1 < argc) words = argv[++i];
    else if (a == "--data" && i + 1 < argc) data = argv[++i];
    else if (a == "--top" && i + 1 < argc) top = static_cast<size_t>(std::max(0, std::atoi(argv[++i])));
    else if (a == "--wav" && i + 1 < argc) wavPath = argv[++i];
    else if (a == "--show") show = true;
    else break;
  }
  const std::string phrase = tirel::Utf8ToCp1252(Join(argv + i, argv + argc));
  if ((show || !wavPath.empty()) == phrase.empty()) {
    std::fprintf(stderr, "usage: tradutor_coverage [--words FILE] [--data DIR] [--top N]\n"
                         "       tradutor_coverage [--data DIR] --show PHRASE...\n"
                         "       tradutor_coverage [--data DIR] --wav FILE PHRASE...\n");
    return 2;
  }
  if (const int rc = tirel::TradutorStart(share + "/letras", data, {TakeImage, NoWait}); rc != 0) {
    std::fprintf(stderr, "tradutor_coverage: the Tradutor does not start from %s (code %d)\n", data.c_str(), rc);
    return 1;
  }

  if (show || !wavPath.empty()) {
    g_keepAudio = true;
    tirel::TradutorTakeStats();
    // One word at a time, as the speech front calls it for a phrase of letters and spaces.
    const std::string phonetic = tirel::WordToPhonetic(phrase);
    tirel::SynthesisePhonetic(phonetic, false);
    const tirel::TradutorStats stats = tirel::TradutorTakeStats();
    std::printf("%s\n", tirel::Cp1252ToUtf8(phonetic).c_str());
    std::printf("units %d, noise bursts %d, dropped units %d, letter recordings %d, %.2f s\n", stats.unitsPlayed,
                stats.noiseBursts, stats.unitsDropped, stats.letterRecordings, static_cast<double>(g_audio.size()) / 11025);
    if (!wavPath.empty() && !WriteWav(wavPath, g_audio)) {
      std::fprintf(stderr, "tradutor_coverage: cannot write %s\n", wavPath.c_str());
      return 1;
    }
    tirel::TradutorClose();
    return 0;
  }

  std::ifstream list(words);
  if (!list) {
    std::fprintf(stderr, "tradutor_coverage: cannot read %s (the Debian package wbrazilian installs it)\n", words.c_str());
    return 1;
  }
  long total = 0, clean = 0, spelled = 0, composed = 0;
  std::map<std::string, std::pair<long, std::string>> gaps;  // segment -> (words, first example)
  std::string line;
  while (std::getline(list, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const std::string word = tirel::Utf8ToCp1252(line);
    const std::string phonetic = tirel::WordToPhonetic(word);
    tirel::TradutorTakeStats();
    tirel::SynthesisePhonetic(phonetic, true);
    const tirel::TradutorStats stats = tirel::TradutorTakeStats();
    ++total;
    if (stats.letterRecordings > 0) ++spelled;
    if (stats.unitsComposed > 0) ++composed;
    if (!Missing(stats)) {
      ++clean;
      continue;
    }
    // Which segments lack a unit: each is played alone.
    for (const std::string& segment : tirel::PhoneticSegments(phonetic)) {
      tirel::SynthesisePhonetic("[" + segment + "]", true);
      if (!Missing(tirel::TradutorTakeStats())) continue;
      auto& gap = gaps[segment];
      if (gap.first++ == 0) gap.second = line + " " + tirel::Cp1252ToUtf8(phonetic);
    }
  }
  tirel::TradutorClose();

  std::printf("words: %ld\n", total);
  std::printf("words with every unit present: %ld (%.2f %%)\n", clean, total > 0 ? 100.0 * static_cast<double>(clean) / static_cast<double>(total) : 0.0);
  std::printf("words with a letter spelled (no vowel, or capitals that make no syllable): %ld\n", spelled);
  std::printf("words with a unit composed of two: %ld\n", composed);
  std::vector<std::pair<std::string, std::pair<long, std::string>>> sorted(gaps.begin(), gaps.end());
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second.first > b.second.first; });
  if (!sorted.empty()) std::printf("segments lacking a unit (words, first example):\n");
  for (size_t k = 0; k < std::min(top, sorted.size()); ++k) {
    std::printf("  %-12s %6ld  %s\n", tirel::Cp1252ToUtf8(sorted[k].first).c_str(), sorted[k].second.first,
                sorted[k].second.second.c_str());
  }
  return 0;
}
