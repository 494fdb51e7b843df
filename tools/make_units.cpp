// Build-time generator of the Tradutor's unit set: DIFONES2.IND (15-byte entries sorted by name) and
// DIFONES2.DIF (raw 8-bit unsigned 11025 Hz mono), cut from the MBROLA voice br4, or from espeak-ng when
// MBROLA or br4 is missing. The inventory is the one docs/PHONETICS.md describes: it must hold every unit
// the rules of data/regras.rgr can ask for.
// Usage: make_units OUTPUT_DIRECTORY
#include <espeak-ng/speak_lib.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tools/speech_level.h"

extern char** environ;

namespace {

constexpr const char* kVoice = "/usr/share/mbrola/br4/br4";
constexpr int kVoiceRate = 16000;
constexpr int kRate = 11025;
// br4 read a little faster than its own timing, as its documentation advises.
constexpr double kTempo = 0.9;
// One flat pitch for every unit, a little under br4's own: units of different pitch would jump at every join.
constexpr int kPitch = 215;

// A phone of a carrier: br4 phoneme and duration in ms (before kTempo).
struct Phone {
  std::string name;
  int ms;
};

// A stretch of a carrier: from the start of phone `from` plus fromMs, to the start of phone `to` plus toMs.
struct Piece {
  std::vector<Phone> carrier;
  int from;
  int fromMs;
  int to;
  int toMs;
};

struct Unit {
  std::string name;  // "$KA", upper case, at most 8 characters
  std::vector<Piece> pieces;  // concatenated in order
  std::string espeak;         // phoneme mnemonics for the espeak-ng fallback
};

// ---------------------------------------------------------------------------------------------- inventory

struct Onset {
  const char* notation;
  std::vector<Phone> phones;  // empty for the affricates, which are spliced
  const char* espeak;
  const char* lead = "a";     // the vowel before it in the carrier
};

struct Nucleus {
  const char* notation;
  std::vector<Phone> phones;
  int keepMs;  // how much of the last phone is kept (the rest is there so that the cut misses its decay)
  const char* espeak;
};

const std::vector<Onset>& Onsets() {
  static const std::vector<Onset> k = {
      {"p", {{"p", 75}}, "p"},     {"b", {{"b", 65}}, "b"},     {"t", {{"t", 70}}, "t"},
      {"d", {{"d", 60}}, "d"},     {"k", {{"k", 75}}, "k"},     {"g", {{"g", 65}}, "g"},
      {"f", {{"f", 90}}, "f"},     {"v", {{"v", 70}}, "v"},     {"s", {{"s", 95}}, "s"},
      {"z", {{"z", 80}}, "z"},     {"x", {{"x", 95}}, "S"},     {"j", {{"j", 80}}, "Z"},
      {"m", {{"m", 70}}, "m"},     {"n", {{"n", 65}}, "n"},     {"nh", {{"nh", 80}}, "n^"},
      {"l", {{"l", 65}}, "l"},     {"lh", {{"lh", 85}}, "l^"},  {"r", {{"r", 35}}, "*"},
      {"rr", {{"rr", 90}}, "x"},   {"ks", {{"k", 60}, {"s", 80}}, "ks"},
      {"kw", {{"k", 70}, {"w", 45}}, "kw"},                     {"gw", {{"g", 60}, {"w", 45}}, "gw"},
      {"tch", {}, "tS"},           {"dj", {}, "dZ"},
      // The glide that joins a vowel to i or u before it (dia, lua): cut from after that i or u.
      {"y", {{"y", 45}}, "j", "i"}, {"w", {{"w", 45}}, "w", "u"},
  };
  return k;
}

// Closed e and o are the plain letters; "'" opens them; "^" is the nasalised vowel before a nasal onset
// (cama) and before a nasal diphthong; "~" the nasal vowel closing its syllable, with a short murmur.
const std::vector<Nucleus>& Nuclei() {
  static const std::vector<Nucleus> k = {
      {"a", {{"a", 160}}, 115, "a"},
      {"e", {{"e", 160}}, 115, "e"},
      {"e'", {{"ee", 160}}, 115, "E"},
      {"i", {{"i", 160}}, 110, "i"},
      {"o", {{"o", 160}}, 115, "o"},
      {"o'", {{"oo", 160}}, 115, "O"},
      {"u", {{"u", 160}}, 110, "u"},
      {"a^", {{"an", 160}}, 115, "&~"},
      {"e^", {{"en", 160}}, 115, "e~"},
      {"o^", {{"on", 160}}, 115, "o~"},
      {"u^", {{"un", 160}}, 110, "u~"},
      {"a~", {{"an", 105}, {"n", 35}}, 35, "&~n"},
      {"e~", {{"en", 105}, {"n", 35}}, 35, "e~n"},
      {"i~", {{"in", 100}, {"n", 35}}, 35, "i~n"},
      {"o~", {{"on", 105}, {"n", 35}}, 35, "o~n"},
      {"u~", {{"un", 100}, {"n", 35}}, 35, "u~n"},
      {"e'w", {{"ee", 95}, {"w", 65}}, 65, "Ew"},
      {"e'y", {{"ee", 95}, {"y", 65}}, 65, "Ej"},
      {"o'w", {{"oo", 95}, {"w", 65}}, 65, "Ow"},
      {"o'y", {{"oo", 95}, {"y", 65}}, 65, "Oj"},
  };
  return k;
}

// "$" + the chunk, with the marks spelled the way the engine looks units up.
std::string UnitName(const std::string& chunk) {
  std::string name = "$";
  for (char c : chunk) {
    if (c == '^') {
      name += "CIRC";
    } else if (c == '~') {
      name += "TIL";
    } else {
      name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
  }
  return name;
}

const Phone kLead{"_", 50};
const Phone kTail{"_", 100};

// A carrier: silence, a vowel (a, so that consonants get their usual onset from a vowel; none for a unit
// that starts from silence), the phones, silence.
std::vector<Phone> Carrier(const std::vector<Phone>& phones, const char* lead) {
  std::vector<Phone> c = {kLead};
  if (lead != nullptr) c.push_back({lead, 80});
  c.insert(c.end(), phones.begin(), phones.end());
  c.push_back(kTail);
  return c;
}

// From the first of `phones` to `keepMs` into the last of them.
Piece Stretch(const std::vector<Phone>& phones, int keepMs, const char* lead) {
  const int first = lead != nullptr ? 2 : 1;
  const int last = first + static_cast<int>(phones.size()) - 1;
  return {Carrier(phones, lead), first, 0, last, keepMs};
}

// The release of an affricate: t or d before i, which br4 says as the Brazilian affricate, up to the i.
Piece AffricateRelease(const char* plosive) {
  return {Carrier({{plosive, 80}, {"i", 100}}, "a"), 2, 0, 3, 0};
}

// The closure and release of k before s, up to the s.
Piece KRelease() { return {Carrier({{"k", 60}, {"s", 80}}, "a"), 2, 0, 3, 0}; }

std::vector<Unit> Inventory() {
  std::vector<Unit> units;
  auto add = [&units](const std::string& chunk, std::vector<Piece> pieces, std::string espeak) {
    units.push_back({UnitName(chunk), std::move(pieces), std::move(espeak)});
  };

  // Onset + vowel: the bulk of the set.
  for (const Onset& o : Onsets()) {
    for (const Nucleus& n : Nuclei()) {
      const std::string chunk = std::string(o.notation) + n.notation;
      const std::string es = std::string(o.espeak) + "'" + n.espeak;
      if (std::string(o.notation) == "ks") {
        // br4's s after k lies almost all above 5 kHz, which 11025 Hz cannot carry: the k of "k s", then
        // the s and vowel of "s V".
        std::vector<Phone> vowel = {{"s", 80}};
        vowel.insert(vowel.end(), n.phones.begin(), n.phones.end());
        Piece tail = Stretch(vowel, n.keepMs, "a");
        add(chunk, {KRelease(), tail}, es);
        continue;
      }
      if (!o.phones.empty()) {
        std::vector<Phone> phones = o.phones;
        phones.insert(phones.end(), n.phones.begin(), n.phones.end());
        add(chunk, {Stretch(phones, n.keepMs, o.lead)}, es);
        continue;
      }
      const char* plosive = std::string(o.notation) == "tch" ? "t" : "d";
      if (n.phones[0].name == "i" || n.phones[0].name == "in") {
        std::vector<Phone> phones = {{plosive, 80}};
        phones.insert(phones.end(), n.phones.begin(), n.phones.end());
        add(chunk, {Stretch(phones, n.keepMs, "a")}, es);
      } else {
        // br4 has no t or d before x or j: the affricate's release from "ti", then the vowel as it
        // comes out of x or j.
        std::vector<Phone> vowel = {{plosive[0] == 't' ? "x" : "j", 60}};
        vowel.insert(vowel.end(), n.phones.begin(), n.phones.end());
        Piece tail = Stretch(vowel, n.keepMs, "a");
        tail.from = 3;
        add(chunk, {AffricateRelease(plosive), tail}, es);
      }
    }
  }
  // Vowels alone (hiatus, the start of a word), with their attack from silence.
  for (const Nucleus& n : Nuclei()) add(n.notation, {Stretch(n.phones, n.keepMs, nullptr)}, std::string("'") + n.espeak);
  // Diphthongs: played after a syllable cut short, so they start inside their vowel.
  struct Diphthong {
    const char* chunk;
    std::vector<Phone> phones;
    const char* espeak;
  };
  const std::vector<Diphthong> diphthongs = {
      {"aw", {{"a", 110}, {"w", 70}}, "aU"},     {"ay", {{"a", 110}, {"y", 70}}, "aI"},
      {"ew", {{"e", 110}, {"w", 70}}, "eU"},     {"ey", {{"e", 110}, {"y", 70}}, "eI"},
      {"iw", {{"i", 110}, {"w", 70}}, "iU"},     {"ow", {{"o", 110}, {"w", 70}}, "oU"},
      {"oy", {{"o", 110}, {"y", 70}}, "oI"},     {"uy", {{"u", 110}, {"y", 70}}, "uI"},
      {"uw", {{"u", 110}, {"w", 70}}, "uU"},     {"aw~", {{"@", 110}, {"w", 75}}, "&~U~"},
      {"ay~", {{"@", 110}, {"y", 75}}, "&~I~"},  {"ey~", {{"en", 110}, {"in", 75}}, "e~I~"},
      {"oy~", {{"on", 110}, {"y", 75}}, "o~I~"}, {"uy~", {{"un", 110}, {"in", 75}}, "u~I~"},
  };
  for (const Diphthong& d : diphthongs) {
    Piece p = Stretch(d.phones, d.phones.back().ms, nullptr);
    p.fromMs = 40;
    add(d.chunk, {p}, d.espeak);
  }
  // A vowel closed by z (asma, esmalte): the vowel starts its segment, so its attack stays.
  for (const Nucleus& n : Nuclei()) {
    if (n.phones.size() != 1 || std::strchr(n.notation, '^') != nullptr) continue;
    add(std::string(n.notation) + "z", {Stretch({n.phones[0], {"z", 75}, {"a", 60}}, 0, nullptr)},
        std::string("'") + n.espeak + "z");
  }
  // Consonants alone. The first of a cluster (t of tra) is cut from before a vowel, with the release that
  // br4 puts at the vowel's first milliseconds: before r it releases too weakly.
  for (const char* c : {"p", "b", "t", "d", "k", "g", "f", "v"}) {
    add(c, {{Carrier({{c, 75}, {"a", 60}}, "a"), 2, 0, 3, 10}}, c);
  }
  // Codas, cut from their own position, and the pieces the engine's fallbacks play.
  const std::vector<std::pair<const char*, Piece>> alone = {
      // Not br4's coda s2: nearly all of its energy lies above what 11025 Hz can carry.
      {"s", {Carrier({{"s", 95}}, "a"), 2, 0, 2, 95}},
      {"z", {Carrier({{"z", 80}, {"a", 60}}, "a"), 2, 0, 3, 0}},
      {"x", {Carrier({{"x", 90}, {"a", 60}}, "a"), 2, 0, 3, 0}},
      {"j", {Carrier({{"j", 80}, {"a", 60}}, "a"), 2, 0, 3, 0}},
      {"m", {Carrier({{"m", 70}, {"a", 60}}, "a"), 2, 0, 3, 0}},
      {"n", {Carrier({{"n", 65}, {"a", 60}}, "a"), 2, 0, 3, 0}},
      {"nh", {Carrier({{"nh", 80}, {"a", 60}}, "a"), 2, 0, 3, 0}},
      {"l", {Carrier({{"l", 65}, {"a", 60}}, "a"), 2, 0, 3, 0}},
      {"lh", {Carrier({{"lh", 85}, {"a", 60}}, "a"), 2, 0, 3, 0}},
      {"r", {Carrier({{"r", 35}, {"a", 60}}, "a"), 2, 0, 3, 0}},
      // The closing r of mar, porta: br4's coda r, long enough to survive the unit cut of an unstressed unit.
      {"rr", {Carrier({{"r2", 100}}, "a"), 2, 0, 2, 100}},
      {"w", {Carrier({{"w", 70}}, nullptr), 1, 0, 1, 70}},
      {"y", {Carrier({{"y", 70}}, nullptr), 1, 0, 1, 70}},
      {"ks", KRelease()},
      {"kw", {Carrier({{"k", 70}, {"w", 50}, {"a", 60}}, "a"), 2, 0, 4, 0}},
      {"gw", {Carrier({{"g", 60}, {"w", 50}, {"a", 60}}, "a"), 2, 0, 4, 0}},
      {"tch", AffricateRelease("t")},
      {"dj", AffricateRelease("d")},
      // The nasal murmur the engine adds after a nasal vowel it has no unit for.
      {"nn", {Carrier({{"an", 60}, {"n", 90}}, nullptr), 2, 0, 2, 90}},
  };
  const std::map<std::string, std::string> espeakAlone = {
      {"s", "s"},   {"z", "z"},   {"x", "S"},   {"j", "Z"},   {"m", "m"},   {"n", "n"},  {"nh", "n^I"},
      {"l", "l"},   {"lh", "l^"}, {"r", "*"},   {"rr", "x"},  {"w", "U"},   {"y", "I"},  {"ks", "ks"},
      {"kw", "kU"}, {"gw", "gU"}, {"tch", "tS"}, {"dj", "dZ"}, {"nn", "&~n"}};
  for (const auto& [chunk, piece] : alone) {
    if (std::string(chunk) == "ks") {
      add(chunk, {piece, {Carrier({{"s", 80}, {"a", 60}}, "a"), 2, 0, 3, 0}}, espeakAlone.at(chunk));
    } else {
      add(chunk, {piece}, espeakAlone.at(chunk));
    }
  }
  // br4 says t and d before i as the affricates, so these are the same sounds as tchi and dji.
  add("ti", {Stretch({{"t", 80}, {"i", 160}}, 110, "a")}, "tS'i");
  add("di", {Stretch({{"d", 80}, {"i", 160}}, 110, "a")}, "dZ'i");

  std::erase_if(units, [](const Unit& u) { return u.name.size() > 8; });
  std::sort(units.begin(), units.end(), [](const Unit& a, const Unit& b) { return a.name < b.name; });
  units.erase(std::unique(units.begin(), units.end(), [](const Unit& a, const Unit& b) { return a.name == b.name; }),
              units.end());
  return units;
}

// ---------------------------------------------------------------------------------------------- synthesis

// Runs `argv` with `input` on its standard input and returns its standard output.
std::optional<std::string> RunFilter(const std::vector<std::string>& argv, const std::string& input) {
  int in[2];
  int out[2];
  if (pipe(in) != 0) return std::nullopt;
  if (pipe(out) != 0) {
    close(in[0]);
    close(in[1]);
    return std::nullopt;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  if (rc != 0) {
    close(in[1]);
    close(out[0]);
    return std::nullopt;
  }
  // Carriers are far smaller than a pipe's buffer: writing everything first cannot block.
  const char* p = input.data();
  size_t left = input.size();
  while (left > 0) {
    const ssize_t n = write(in[1], p, left);
    if (n <= 0) break;
    p += n;
    left -= static_cast<size_t>(n);
  }
  close(in[1]);
  std::string result;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    result.append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return result;
}

std::string Pho(const std::vector<Phone>& carrier, int pitch) {
  std::string pho;
  for (const Phone& p : carrier) pho += p.name + " " + std::to_string(p.ms) + " 50 " + std::to_string(pitch) + "\n";
  return pho + "#\n";
}

std::optional<std::vector<float>> MbrolaSynth(const std::vector<Phone>& carrier) {
  char tempo[16];
  std::snprintf(tempo, sizeof tempo, "%.2f", kTempo);
  // mbrola occasionally gives up on one exact pitch ("check your pitch"); a hertz or two away it does not.
  std::optional<std::string> raw;
  for (int pitch : {kPitch, kPitch + 2, kPitch - 2, kPitch + 5}) {
    raw = RunFilter({"mbrola", "-e", "-t", tempo, kVoice, "-", "-.raw"}, Pho(carrier, pitch));
    if (raw && raw->size() >= 2) break;
  }
  if (!raw || raw->size() < 2) return std::nullopt;
  std::vector<float> samples(raw->size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    int16_t v;
    std::memcpy(&v, raw->data() + 2 * i, 2);
    samples[i] = static_cast<float>(v) / 32768.0f;
  }
  return samples;
}

// Windowed-sinc resampling with its cut-off below the new Nyquist frequency, so nothing folds back into
// the band. Only output samples [first, last) are computed; the others stay 0.
std::vector<float> Resample(const std::vector<float>& in, int fromRate, size_t first = 0, size_t last = SIZE_MAX) {
  const double ratio = static_cast<double>(fromRate) / kRate;
  // s keeps a third of its energy between 4 and 5 kHz: the pass band reaches 5 kHz, the window is long
  // enough to stop before 5.5 kHz.
  const double cutoff = 5000.0 / fromRate;  // cycles per input sample
  constexpr int kHalf = 64;
  const size_t outCount = static_cast<size_t>(static_cast<double>(in.size()) / ratio);
  std::vector<float> out(outCount);
  for (size_t n = first; n < std::min(last, outCount); ++n) {
    const double t = static_cast<double>(n) * ratio;
    const long centre = static_cast<long>(std::floor(t));
    double acc = 0;
    for (long k = centre - kHalf + 1; k <= centre + kHalf; ++k) {
      if (k < 0 || k >= static_cast<long>(in.size())) continue;
      const double x = t - static_cast<double>(k);
      const double arg = 2 * cutoff * x;
      const double sinc = std::abs(arg) < 1e-9 ? 1.0 : std::sin(std::numbers::pi * arg) / (std::numbers::pi * arg);
      const double w = 0.42 + 0.5 * std::cos(std::numbers::pi * x / kHalf) + 0.08 * std::cos(2 * std::numbers::pi * x / kHalf);
      acc += in[static_cast<size_t>(k)] * 2 * cutoff * sinc * w;
    }
    out[n] = static_cast<float>(acc);
  }
  return out;
}

// Where a piece starts or ends, in output samples.
size_t Position(const std::vector<Phone>& carrier, int phone, int offsetMs) {
  double ms = offsetMs;
  for (int i = 0; i < phone; ++i) ms += carrier[static_cast<size_t>(i)].ms;
  return static_cast<size_t>(std::lround(ms * kTempo * kRate / 1000.0));
}

constexpr size_t Ms(double ms) { return static_cast<size_t>(ms * kRate / 1000.0); }

void Fade(std::vector<float>& x, size_t inSamples, size_t outSamples) {
  inSamples = std::min(inSamples, x.size());
  outSamples = std::min(outSamples, x.size());
  for (size_t i = 0; i < inSamples; ++i) {
    x[i] *= static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(i) / static_cast<double>(inSamples)));
  }
  for (size_t i = 0; i < outSamples; ++i) {
    x[x.size() - 1 - i] *=
        static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(i) / static_cast<double>(outSamples)));
  }
}

// A plosive's closure is silence: keep enough of it to be heard as a closure between vowels, no more.
void TrimLeadingSilence(std::vector<float>& x) {
  constexpr float kThreshold = 0.01f;
  size_t first = 0;
  while (first < x.size() && std::abs(x[first]) < kThreshold) ++first;
  const size_t keep = Ms(35);
  if (first > keep) x.erase(x.begin(), x.begin() + static_cast<long>(first - keep));
}

void TrimTrailingSilence(std::vector<float>& x) {
  constexpr float kThreshold = 0.004f;
  size_t end = x.size();
  while (end > 0 && std::abs(x[end - 1]) < kThreshold) --end;
  x.resize(std::min(x.size(), end + Ms(3)));
}

// A unit that starts inside a sound (a diphthong after a syllable cut short) starts where its wave
// rises through zero, as the cut before it ends near zero: the join has no step.
void StartAtZeroCrossing(std::vector<float>& x) {
  if (x.empty() || std::abs(x[0]) < 0.01f) return;
  for (size_t i = 1; i < std::min(x.size(), Ms(6)); ++i) {
    if (x[i - 1] < 0 && x[i] >= 0) {
      x.erase(x.begin(), x.begin() + static_cast<long>(i));
      return;
    }
  }
}

// The engine plays only the first part of a unit: 0.6 of it before a diphthong's glide, 0.7 before a final
// s, 0.9 in its fallbacks, and the unit cut (400 bytes at the default speed) off every unstressed unit.
// Those cuts fall inside a vowel and would click. The unit's length is chosen, a few milliseconds either
// way, so that they land where the wave is near zero.
void EndForCleanCuts(std::vector<float>& x) {
  struct Cut {
    double factor;
    int unitCut;
    double weight;
  };
  static constexpr Cut kCuts[] = {{0.6, 0, 1.0}, {0.6, 400, 0.6}, {1.0, 400, 0.6}, {0.7, 0, 0.3}, {0.9, 0, 0.2}};
  const auto cost = [&x](size_t length) {
    double c = 0;
    for (const Cut& cut : kCuts) {
      if (length <= static_cast<size_t>(cut.unitCut) + 2) continue;
      // The engine's own arithmetic: truncate(f x L).
      const auto end = static_cast<size_t>(cut.factor * static_cast<double>(length - static_cast<size_t>(cut.unitCut)));
      if (end < 2 || end > x.size()) continue;
      c += cut.weight * (std::abs(x[end - 1]) + 0.5 * std::abs(x[end - 2]));
    }
    return c;
  };
  const size_t shortest = x.size() > Ms(10) ? x.size() - Ms(10) : x.size();
  size_t best = x.size();
  double bestCost = cost(best);
  for (size_t length = shortest; length < x.size(); ++length) {
    const double c = cost(length);
    if (c < bestCost) {
      bestCost = c;
      best = length;
    }
  }
  x.resize(best);
}

using Synth = std::optional<std::vector<float>> (*)(const std::vector<Phone>&);

bool IsVowelPhone(const std::string& name) {
  static const std::set<std::string> kVowels = {"a", "e", "ee", "i", "o", "oo", "u", "an", "en", "in", "on", "un", "@"};
  return kVowels.contains(name);
}

// 11025 Hz keeps little of a fricative's energy and 8 bits bury what is left of it and of a plosive's
// burst: consonants are raised against the vowels, which also makes them easier to tell apart.
float PhoneGain(const std::string& name) {
  static const std::map<std::string, float> kGains = {
      {"p", 2.0f}, {"t", 2.0f}, {"k", 2.0f}, {"b", 1.3f}, {"d", 1.3f}, {"g", 1.3f}, {"f", 3.0f},
      {"s", 2.0f}, {"x", 1.6f}, {"v", 1.3f}, {"z", 1.5f}, {"j", 1.5f}, {"rr", 1.3f}};
  const auto it = kGains.find(name);
  return it == kGains.end() ? 1.0f : it->second;
}

struct Cut {
  std::vector<float> samples;
  std::string vowel;      // the br4 vowel most of the unit's vowel part is made of; empty if none
  double vowelRms = 0;
};

Cut CutPiece(const Piece& piece, const std::vector<float>& x) {
  std::vector<size_t> bounds;
  for (size_t i = 0; i <= piece.carrier.size(); ++i) bounds.push_back(std::min(Position(piece.carrier, static_cast<int>(i), 0), x.size()));
  size_t from = std::min(Position(piece.carrier, piece.from, piece.fromMs), x.size());
  size_t mute = 0;
  const size_t to = std::min(Position(piece.carrier, piece.to, piece.toMs), x.size());
  const std::string& first = piece.carrier[static_cast<size_t>(piece.from)].name;
  if (piece.fromMs == 0 && (first == "p" || first == "t" || first == "k")) {
    // The preceding vowel rings on into the closure: silence it up to the quietest moment of the first
    // 40 ms, keeping the closure's length.
    size_t best = from;
    double bestEnergy = -1;
    for (size_t s = from; s + Ms(5) < std::min(to, from + Ms(40)); s += Ms(1)) {
      double e = 0;
      for (size_t i = s; i < s + Ms(5); ++i) e += x[i] * x[i];
      if (bestEnergy < 0 || e < bestEnergy) {
        bestEnergy = e;
        best = s;
      }
    }
    mute = best - from;
  } else if (piece.fromMs == 0 && !IsVowelPhone(first) && first != "_") {
    // Skip the end of the carrier's a, which the first milliseconds of a voiced consonant still colour.
    from = std::min(to, from + (first == "r" ? Ms(4) : Ms(6)));
  }
  Cut cut;
  if (to <= from) return cut;
  std::vector<float> gain(to - from);
  std::map<std::string, size_t> vowelSamples;
  double squares = 0;
  size_t count = 0;
  for (size_t s = from; s < to; ++s) {
    const size_t phone = static_cast<size_t>(std::upper_bound(bounds.begin(), bounds.end(), s) - bounds.begin()) - 1;
    const std::string& name = piece.carrier[std::min(phone, piece.carrier.size() - 1)].name;
    gain[s - from] = PhoneGain(name);
    if (IsVowelPhone(name)) {
      ++vowelSamples[name];
      squares += x[s] * x[s];
      ++count;
    }
  }
  // A gain that steps at a phone boundary would click: smooth it over 5 ms.
  const size_t half = Ms(2.5);
  std::vector<float> smooth(gain.size());
  for (size_t i = 0; i < gain.size(); ++i) {
    const size_t a = i >= half ? i - half : 0;
    const size_t b = std::min(gain.size(), i + half + 1);
    float sum = 0;
    for (size_t j = a; j < b; ++j) sum += gain[j];
    smooth[i] = sum / static_cast<float>(b - a);
  }
  cut.samples.resize(to - from);
  for (size_t i = 0; i < cut.samples.size(); ++i) cut.samples[i] = x[from + i] * smooth[i];
  const size_t ramp = std::min(Ms(3), cut.samples.size() - std::min(mute, cut.samples.size()));
  for (size_t i = 0; i < std::min(mute + ramp, cut.samples.size()); ++i) {
    cut.samples[i] *= i < mute ? 0.0f : static_cast<float>(i - mute) / static_cast<float>(ramp);
  }
  // A few milliseconds of vowel after a release (the t of tra) do not make a vowel unit.
  if (count >= Ms(30)) {
    cut.vowel = std::max_element(vowelSamples.begin(), vowelSamples.end(), [](const auto& a, const auto& b) {
                  return a.second < b.second;
                })->first;
    cut.vowelRms = std::sqrt(squares / static_cast<double>(count));
  }
  return cut;
}

std::optional<Cut> CutUnit(const Unit& unit, Synth synth) {
  Cut result;
  for (const Piece& piece : unit.pieces) {
    auto voice = synth(piece.carrier);
    if (!voice) return std::nullopt;
    const size_t margin = Ms(50);
    const size_t first = Position(piece.carrier, piece.from, piece.fromMs);
    const size_t last = Position(piece.carrier, piece.to, piece.toMs) + margin;
    Cut part = CutPiece(piece, Resample(*voice, kVoiceRate, first > margin ? first - margin : 0, last));
    if (part.samples.empty()) return std::nullopt;
    if (!part.vowel.empty()) {
      result.vowel = part.vowel;
      result.vowelRms = part.vowelRms;
    }
    // Spliced pieces meet inside a sound: a short cross-over instead of a full fade.
    if (!result.samples.empty()) {
      std::vector<float>& r = result.samples;
      const size_t overlap = std::min({Ms(4), part.samples.size(), r.size()});
      for (size_t i = 0; i < overlap; ++i) {
        const float w = static_cast<float>(i + 1) / static_cast<float>(overlap + 1);
        r[r.size() - overlap + i] = r[r.size() - overlap + i] * (1 - w) + part.samples[i] * w;
      }
      r.insert(r.end(), part.samples.begin() + static_cast<long>(overlap), part.samples.end());
    } else {
      result.samples = std::move(part.samples);
    }
  }
  TrimLeadingSilence(result.samples);
  StartAtZeroCrossing(result.samples);
  TrimTrailingSilence(result.samples);
  if (!result.vowel.empty()) EndForCleanCuts(result.samples);
  Fade(result.samples, Ms(2), Ms(6));
  return result;
}

// ---------------------------------------------------------------------------------------------- espeak-ng

std::vector<float>* gEspeakOut = nullptr;

int EspeakCallback(short* wav, int count, espeak_EVENT*) {
  if (wav != nullptr && gEspeakOut != nullptr) {
    for (int i = 0; i < count; ++i) gEspeakOut->push_back(static_cast<float>(wav[i]) / 32768.0f);
  }
  return 0;
}

// The fallback has no phone boundaries to cut at: each unit is its syllable said alone.
std::optional<Cut> EspeakUnit(const Unit& unit, int rate) {
  std::vector<float> samples;
  gEspeakOut = &samples;
  const std::string text = "[[" + unit.espeak + "]]";
  const int rc = espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_AUTO | espeakPHONEMES, nullptr,
                              nullptr);
  gEspeakOut = nullptr;
  if (rc != EE_OK || samples.empty()) return std::nullopt;
  std::vector<float> x = Resample(samples, rate);
  size_t first = 0;
  while (first < x.size() && std::abs(x[first]) < 0.004f) ++first;
  x.erase(x.begin(), x.begin() + static_cast<long>(first));
  TrimTrailingSilence(x);
  if (x.empty()) return std::nullopt;
  Fade(x, Ms(2), Ms(6));
  return Cut{std::move(x), "", 0};
}

// ---------------------------------------------------------------------------------------------- output

bool MbrolaUsable() {
  if (!std::filesystem::exists(kVoice)) return false;
  auto probe = MbrolaSynth({{"_", 50}, {"a", 100}, {"_", 50}});
  return probe && !probe->empty();
}

void PutLe(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "make_units: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return Fail("usage: make_units OUTPUT_DIRECTORY");
  // An mbrola that dies early must fail its unit, not end this program through a write to its pipe.
  std::signal(SIGPIPE, SIG_IGN);
  const std::filesystem::path dir = argv[1];
  const auto started = std::chrono::steady_clock::now();

  const std::vector<Unit> units = Inventory();
  std::vector<Cut> cuts;
  cuts.reserve(units.size());
  std::string source;
  if (MbrolaUsable()) {
    source = "MBROLA br4";
    for (const Unit& u : units) {
      auto a = CutUnit(u, MbrolaSynth);
      if (!a) return Fail("MBROLA gave no sound for the unit " + u.name);
      cuts.push_back(std::move(*a));
    }
  } else {
    const int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 500, nullptr, 0);
    if (rate <= 0 || espeak_SetVoiceByName("pt-br") != EE_OK) {
      return Fail("neither MBROLA with the br4 voice (" + std::string(kVoice) +
                  ") nor espeak-ng with Brazilian Portuguese is usable: install the Debian packages mbrola and "
                  "mbrola-br4, or espeak-ng (scripts/setup installs them)");
    }
    source = "espeak-ng pt-br (MBROLA or br4 missing)";
    espeak_SetSynthCallback(EspeakCallback);
    espeak_SetParameter(espeakRATE, 200, 0);
    espeak_SetParameter(espeakPITCH, 50, 0);
    for (const Unit& u : units) {
      auto a = EspeakUnit(u, rate);
      if (!a) return Fail("espeak-ng gave no sound for the unit " + u.name);
      cuts.push_back(std::move(*a));
    }
    espeak_Terminate();
  }

  // The voice's diphones differ in level (its a after k is softer than after p): every unit is brought to
  // the median level of its vowel, within limits, so that syllables do not jump in loudness.
  std::map<std::string, std::vector<double>> levels;
  for (const Cut& c : cuts)
    if (!c.vowel.empty()) levels[c.vowel].push_back(c.vowelRms);
  std::map<std::string, double> medians;
  for (auto& [vowel, list] : levels) {
    std::nth_element(list.begin(), list.begin() + static_cast<long>(list.size() / 2), list.end());
    medians[vowel] = list[list.size() / 2];
  }
  for (Cut& c : cuts) {
    if (c.vowel.empty() || c.vowelRms <= 0) continue;
    const float g = static_cast<float>(std::clamp(medians[c.vowel] / c.vowelRms, 0.6, 1.7));
    for (float& v : c.samples) v *= g;
  }
  // Then one gain brings the set to the speech level the recordings share; a unit whose peak that gain
  // would clip gets less (a clipped sample is a crackle in every word that plays the unit).
  std::vector<float> all;
  for (const Cut& c : cuts) all.insert(all.end(), c.samples.begin(), c.samples.end());
  const double level = tirel::tools::SpeechLevelDbfs(all, 1.0f, Ms(10));
  for (Cut& c : cuts) {
    float peak = 0;
    for (float v : c.samples) peak = std::max(peak, std::abs(v));
    const float g = tirel::tools::LevellingGain(level, peak, 1.0f);
    for (float& v : c.samples) v *= g;
  }
  std::string index;
  std::string data;
  for (size_t i = 0; i < units.size(); ++i) {
    const std::string& name = units[i].name;
    const auto& a = cuts[i].samples;
    if (a.size() > 65535) return Fail("the unit " + name + " is too long");
    index.push_back(static_cast<char>(name.size()));
    std::string padded = name;
    padded.resize(8, '\0');
    index += padded;
    PutLe(index, a.size(), 2);
    PutLe(index, data.size(), 4);
    for (float v : a) {
      const long q = std::lround(128.0 + std::clamp(v, -1.0f, 1.0f) * 127.0);
      data.push_back(static_cast<char>(std::clamp(q, 0L, 255L)));
    }
  }

  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // The whole set or nothing: write both under temporary names, then rename.
  const auto write = [](const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
  };
  if (!write(dir / "DIFONES2.DIF.tmp", data) || !write(dir / "DIFONES2.IND.tmp", index)) {
    return Fail("cannot write into " + dir.string());
  }
  std::filesystem::rename(dir / "DIFONES2.DIF.tmp", dir / "DIFONES2.DIF", ec);
  if (!ec) std::filesystem::rename(dir / "DIFONES2.IND.tmp", dir / "DIFONES2.IND", ec);
  if (ec) return Fail("cannot write into " + dir.string() + ": " + ec.message());

  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("make_units: %zu units, %zu bytes of sound, from %s, in %.1f s\n", units.size(), data.size(), source.c_str(),
              seconds);
  return 0;
}
