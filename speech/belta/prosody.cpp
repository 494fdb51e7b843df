/*
 * Holds the prosody tables and the voice's diphone inventory in file-wide state, filled by
 * LoadProsody and LoadDiphones, which must run before anything reads them. BuildEntryList tags
 * each token with a two-character key code. ApplyIntonation turns each code, in its neighbours'
 * context, into three intonation digits. GeneratePho turns the phoneme list into timed pho lines
 * and uses FindRepair to route around pairs the inventory lacks.
 */
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"
#include "speech/belta/data_file.h"
#include "speech/belta/pipeline.h"

namespace tirel::belta {
namespace {

constexpr size_t kMaxDurations = 100, kMaxKeys = 1000, kMaxPatterns = 300;
constexpr int kDefaultHertz = 230;
constexpr int kDefaultDuration = 100;
// Percentages applied to a phoneme's duration: 145 from a stressed phoneme until the word's
// closing empty line or a 0xA8 mark resets it.
constexpr int kStressedFactor = 145, kPlainFactor = 100;
// MBROLA reads durations and pitches as numbers; a data file's extreme values are kept within these.
constexpr double kMaxMilliseconds = 60000, kMaxHertz = 2000;

struct Duration {  // TDuracao
  std::string name;
  int ms;
};
struct Key {  // TChave
  std::string word, code;
};
struct Pattern {  // TProsodia
  std::string previous, current, next, value;
};

struct Prosody {
  std::vector<Duration> durations;
  std::vector<Key> keys;
  std::vector<Pattern> patterns;
  int hertz = kDefaultHertz;
  // Ten percentages of hertz, indexed by an intonation digit; all zero until TABHERTZ is read, and
  // a zero entry gives no pitch target.
  std::array<int, 10> tabHertz{};
} g;

std::vector<std::string> g_diphones;  // "a-b", lower case, sorted

// Accepts surrounding blanks and one leading '+': "+12" gives 12, while "12ms", "" and
// out-of-range values give false.
bool ParseInt(std::string_view text, int& value) {
  text = TrimView(text);
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// The lines of a section: from the line after its heading to the next heading or the end;
// nullopt when the heading is missing.
std::optional<std::vector<std::string>> Section(const std::vector<std::string>& lines, const std::string& heading) {
  // Sections are searched from the file's start each time, so their order in the file does not
  // matter.
  auto it = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return Trim(l) == heading; });
  if (it == lines.end()) return std::nullopt;
  std::vector<std::string> body;
  for (++it; it != lines.end(); ++it) {
    const std::string_view t = TrimView(*it);
    if (t.empty() || t[0] == ';' || t[0] == '*') continue;
    if (t[0] == '[') break;
    body.push_back(*it);
  }
  return body;
}

// First matching name, or 100 ms; stored names are cut to two characters.
int DurationOf(std::string_view name) {
  for (const Duration& d : g.durations)
    if (d.name == name) return d.ms;
  return kDefaultDuration;
}

// "[XX]casa" gives "XX"; an entry under three characters gives "".
std::string CodeOf(const std::string& entry) { return entry.size() >= 3 ? entry.substr(1, 2) : ""; }

bool Fits(const std::string& field, const std::string& code) { return field.empty() || field == code; }

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

// Binary search on the lower-case "a-b" key needs g_diphones sorted and deduplicated.
bool HasDiphone(std::string_view a, std::string_view b) {
  const std::string key = Lower(a) + "-" + Lower(b);
  return std::binary_search(g_diphones.begin(), g_diphones.end(), key);
}

bool IsNameChar(char c) { return c == '2' || c == '@' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// ---- pairs the voice lacks ----------------------------------------------------------------
// The phonemes nearest to each one, in the order they are tried when a pair with it is missing
// (docs/BELTA.md): first the same sound in the voice's other position (a coda r, s, m for the
// syllable-initial one and back), then the oral or nasal twin, then the voicing twin.
struct Near {
  const char* phoneme;
  std::array<const char*, 3> nearest;
};
constexpr Near kNear[] = {
    {"r", {"r2", "rr"}},  {"r2", {"r", "rr"}},   {"rr", {"r", "r2", "h"}}, {"h", {"rr"}},
    {"s", {"s2", "z"}},   {"s2", {"s", "z"}},    {"z", {"s2", "s"}},       {"x", {"s2", "j"}},
    {"j", {"z", "x"}},    {"m", {"m2", "n"}},    {"m2", {"m", "n"}},       {"n", {"m", "m2"}},
    {"l", {"w"}},         {"lh", {"l", "y"}},    {"nh", {"n", "y"}},       {"y", {"i", "e"}},
    {"i", {"y", "e"}},    {"w", {"u", "o"}},     {"u", {"w", "o"}},        {"e", {"ee", "y"}},
    {"ee", {"e"}},        {"o", {"oo", "w"}},    {"oo", {"o"}},            {"a", {"an"}},
    {"an", {"@", "a"}},   {"@", {"an", "a"}},    {"en", {"e", "in"}},      {"in", {"i", "en"}},
    {"on", {"o", "un"}},  {"un", {"u", "on"}},   {"d", {"t"}},             {"t", {"d"}},
    {"b", {"p"}},         {"p", {"b"}},          {"g", {"k"}},             {"k", {"g"}},
    {"v", {"f"}},         {"f", {"v"}},
};
// Short sounds put between two phonemes the voice cannot join: the design's y and silence first.
constexpr std::array<const char*, 6> kGlues = {"y", "_", "i", "w", "u", "e"};

// The candidates for a phoneme in trial order, e.g. "rr" gives r, r2, h; a phoneme not in kNear
// gives none.
std::vector<std::string> NearestTo(std::string_view phoneme) {
  for (const Near& n : kNear) {
    if (phoneme != n.phoneme) continue;
    std::vector<std::string> out;
    for (const char* p : n.nearest)
      if (p != nullptr) out.emplace_back(p);
    return out;
  }
  return {};
}

struct Repair {
  enum Kind { kNone, kPrevious, kCurrent, kGlue, kGlueAndCurrent, kBlind } kind = kNone;
  std::string previous, current, glue;
};

// What to do when previous-current is missing: before is the phoneme in front of previous (empty
// when previous cannot be changed: the silence at the start, or a pause).
Repair FindRepair(const std::string& before, const std::string& previous, const std::string& current) {
  // Tried in order: a twin for previous that joins both before and current; a twin for current
  // that previous joins; a glue before current or one of its twins; else an unchecked glue. With
  // before "k", previous "a" and current "r", "an" replaces "a" if k-an and an-r exist.
  Repair r;
  // An empty inventory, or a pair the voice has, needs no repair.
  if (g_diphones.empty() || HasDiphone(previous, current)) return r;
  if (!before.empty())
    for (const std::string& p : NearestTo(previous))
      if (HasDiphone(before, p) && HasDiphone(p, current)) return {Repair::kPrevious, p, current, ""};
  for (const std::string& c : NearestTo(current))
    if (HasDiphone(previous, c)) return {Repair::kCurrent, previous, c, ""};
  std::vector<std::string> currents = {current};
  for (std::string& c : NearestTo(current)) currents.push_back(std::move(c));
  for (const std::string& c : currents)
    for (const char* glue : kGlues)
      if (HasDiphone(previous, glue) && HasDiphone(glue, c))
        return {c == current ? Repair::kGlue : Repair::kGlueAndCurrent, previous, c, glue};
  // Nothing the voice has joins them: the design's own glue.
  if (previous == "_" && HasDiphone("_", "_")) return {Repair::kBlind, previous, current, "_"};
  // These last glues are checked only against previous, or not at all.
  if (HasDiphone(previous, "y")) return {Repair::kBlind, previous, current, "y"};
  return {Repair::kBlind, previous, current, "_"};
}

}  // namespace

bool LoadProsody(const std::string& path, std::string& message) {
  message.clear();
  // A load that fails midway keeps the sections read before the failure.
  g = Prosody{};
  auto lines = ReadDataLines(path);
  if (!lines) return false;
  const std::string wrongPhoneme = Cp("Configuração da prosódia: fonema errado: ");
  const std::string wrongKey = Cp("Configuração da prosódia: chave errada: ");

  auto durations = Section(*lines, Cp("[DURAÇÃO]"));
  if (!durations) {
    message = Cp("Duração dos difones errada ou ausente");
    return false;
  }
  for (const std::string& line : *durations) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
      message = wrongPhoneme + line;
      return false;
    }
    // The name is trimmed and cut to two characters: " aa = 80" stores "aa" with 80.
    Duration d{Trim(line.substr(0, eq)).substr(0, 2), kDefaultDuration};
    // A non-numeric duration keeps 100 ms; only the first such line is reported and the load goes
    // on.
    if (!ParseInt(std::string_view(line).substr(eq + 1), d.ms)) {
      d.ms = kDefaultDuration;
      if (message.empty()) message = wrongPhoneme + line;
    }
    if (g.durations.size() < kMaxDurations) g.durations.push_back(std::move(d));
  }

  auto keys = Section(*lines, Cp("[CHAVES]"));
  if (!keys) {
    message = Cp("Prosódia: palavras chaves ausentes");
    return false;
  }
  for (const std::string& line : *keys) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
      message = wrongKey + line;
      return false;
    }
    // Word and code are trimmed and upper-cased; the code is cut to two characters, so "casa=xyz"
    // stores "CASA" with "XY".
    if (g.keys.size() < kMaxKeys)
      g.keys.push_back({Latin1Upper(Trim(line.substr(0, eq))), Latin1Upper(Trim(line.substr(eq + 1))).substr(0, 2)});
  }
  // Sorted for BuildEntryList's lower_bound; stable, so of duplicate words the first in the file
  // is found.
  std::stable_sort(g.keys.begin(), g.keys.end(), [](const Key& a, const Key& b) { return a.word < b.word; });

  auto patterns = Section(*lines, Cp("[PROSÓDIA]"));
  if (!patterns) {
    message = Cp("Prosódia: especificações ausentes");
    return false;
  }
  for (const std::string& raw : *patterns) {
    // Upper-cased so HERTZ= and TABHERTZ= match in any case; errors report the raw line.
    const std::string line = Latin1Upper(raw);
    if (line.rfind("HERTZ=", 0) == 0) {
      if (!ParseInt(std::string_view(line).substr(6), g.hertz)) {
        message = wrongKey + raw;
        return false;
      }
      continue;
    }
    if (line.rfind("TABHERTZ=", 0) == 0) {
      std::string_view rest = std::string_view(line).substr(9);
      // Needs ten comma-separated integers; a missing comma before the tenth fails, and text after
      // a comma following the tenth is ignored.
      for (int i = 0; i < 10; ++i) {
        const size_t comma = rest.find(',');
        if ((i < 9 && comma == std::string_view::npos) || !ParseInt(rest.substr(0, comma), g.tabHertz[i])) {
          message = wrongKey + raw;
          return false;
        }
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      }
      continue;
    }
    const size_t eq = line.find('=');
    std::string value = eq == std::string::npos ? "" : Trim(line.substr(eq + 1));
    // The later stages read exactly three characters of a value.
    if (eq == std::string::npos || value.size() != 3) {
      message = wrongKey + raw;
      return false;
    }
    std::array<std::string, 3> fields;
    // The key part is PREVIOUS|CURRENT|NEXT, each trimmed and cut to three characters; absent
    // fields stay empty and fit any code.
    std::string_view rest = TrimView(std::string_view(line).substr(0, eq));
    for (std::string& f : fields) {
      const size_t bar = rest.find('|');
      f = Trim(rest.substr(0, bar)).substr(0, 3);
      rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
    }
    // File order is priority: ApplyIntonation uses the first pattern that fits.
    if (g.patterns.size() < kMaxPatterns)
      g.patterns.push_back({fields[0], fields[1], fields[2], std::move(value)});
  }
  return true;
}

bool LoadDiphones(const std::string& path) {
  // Cleared first, so a failed load leaves an empty inventory and FindRepair repairs nothing.
  g_diphones.clear();
  auto lines = ReadDataLines(path);
  if (!lines) return false;
  for (const std::string& raw : *lines) {
    const std::string_view line = TrimView(raw);
    if (line.empty() || line[0] == '!' || line[0] == '*' || line[0] == ';') continue;
    // First name, one separator byte, any further non-name bytes, then the second name: "a-rr 120"
    // gives "a-rr"; a line with one name is skipped.
    size_t p = 0;
    while (p < line.size() && IsNameChar(line[p])) ++p;
    const std::string_view first = line.substr(0, p);
    if (p < line.size()) ++p;
    while (p < line.size() && !IsNameChar(line[p])) ++p;
    const size_t start = p;
    while (p < line.size() && IsNameChar(line[p])) ++p;
    const std::string_view second = line.substr(start, p - start);
    if (first.empty() || second.empty()) continue;
    g_diphones.push_back(Lower(first) + "-" + Lower(second));
  }
  std::sort(g_diphones.begin(), g_diphones.end());
  g_diphones.erase(std::unique(g_diphones.begin(), g_diphones.end()), g_diphones.end());
  return true;
}

std::vector<std::string> BuildEntryList(const std::string& text) {
  // The list opens with a boundary, so the first word's previous code is "--".
  std::vector<std::string> entries = {"[--]"};
  size_t p = 0;
  auto at = [&](size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : -1; };
  for (;;) {
    // A hyphen inside a word ("guarda-chuva") parts it like a blank: as a token of its own its
    // code "--" would read as a sentence boundary.
    while (p < text.size() && (at(p) <= 32 || at(p) == '-')) ++p;
    if (p >= text.size()) break;
    std::string code, token;
    // Two or more dots make one entry "[.-]."; a single dot becomes "[..].".
    if (at(p) == '.' && at(p + 1) == '.') {
      code = ".-";
      token = ".";
      while (at(p) == '.') ++p;
    } else if (!IsTextLetter(at(p))) {
      code = std::string(2, text[p]);
      token = std::string(1, text[p]);
      ++p;
    } else {
      const size_t start = p;
      while (IsTextLetter(at(p))) ++p;
      token = text.substr(start, p - start);
      const std::string upper = Latin1Upper(token);
      // A word not among the keys, or with an empty code, gets "XX".
      auto it = std::lower_bound(g.keys.begin(), g.keys.end(), upper,
                                 [](const Key& k, const std::string& w) { return k.word < w; });
      code = it != g.keys.end() && it->word == upper && !it->code.empty() ? it->code : "XX";
    }
    entries.push_back("[" + code + "]" + token);
    // "Sim." gives [--], [XX]Sim, [..]., [--] when Sim is no key.
    if (token[0] == '!' || token[0] == '.' || token[0] == '?') entries.emplace_back("[--]");
  }
  return entries;
}

std::vector<std::string> ApplyIntonation(const std::vector<std::string>& entries) {
  std::vector<std::string> out;
  char last = '5';
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string previous = i > 0 ? CodeOf(entries[i - 1]) : "";
    const std::string current = CodeOf(entries[i]);
    const std::string next = i + 1 < entries.size() ? CodeOf(entries[i + 1]) : "";
    std::string value = "555";
    for (const Pattern& p : g.patterns) {
      if (Fits(p.previous, previous) && Fits(p.current, current) && Fits(p.next, next)) {
        value = p.value;
        break;
      }
    }
    // A '?' first digit continues from the last digit of the previous entry's value, '5' for the
    // first entry.
    if (value[0] == '?') value[0] = last;
    last = value[2];
    // "[XX]casa" with value "535" gives "535|casa", a boundary "535|".
    out.push_back(value + "|" + (entries[i].size() > 4 ? entries[i].substr(4) : ""));
  }
  return out;
}

std::vector<std::string> GeneratePho(const std::vector<std::string>& phonemes, double pitchFactor,
                                     double durationFactor) {
  std::vector<std::string> out;
  int stressFactor = kPlainFactor;
  std::string intonation = "555";
  // 0: the word has no pitch target yet; 1: its first target is given; 2: the stressed phoneme is
  // being written; 3: past the stress.
  int stressState = 0;
  size_t wordLength = 0;
  // The latest phoneme, the one in front of it, and where its line stands in out (none at first:
  // the silence before the utterance cannot be changed).
  std::string previous = "_", before;
  std::ptrdiff_t previousLine = -1;

  auto hertz = [&](char digit) -> int {
    if (digit < '0' || digit > '9') return 0;
    // tabHertz 95, hertz 230 and pitchFactor 1 give 21850 / 100, written 218 Hz; a non-digit or
    // non-positive result gives no target.
    const double hz = std::trunc(g.tabHertz[digit - '0'] * pitchFactor * g.hertz) / 100;
    return hz > 0 ? static_cast<int>(std::min(hz, kMaxHertz)) : 0;
  };

  for (size_t i = 0; i < phonemes.size(); ++i) {
    std::string line = phonemes[i];
    const bool lastOfWord = i + 1 == phonemes.size() || phonemes[i + 1].empty();
    if (line.empty()) {
      stressFactor = kPlainFactor;
      out.emplace_back();
      continue;
    }
    if (line[0] == ';') {
      // ";NNN|word" sets the intonation digits and is written as ";word"; wordLength counts the
      // ';', so "casa" gives 5.
      if (line.size() >= 5 && line[4] == '|') {
        intonation = line.substr(1, 3);
        line.erase(1, 4);
        wordLength = line.size();
        stressState = 0;
      }
      out.push_back(std::move(line));
      continue;
    }

    // The 145 factor set here stays for the phonemes after it until the word closes or a 0xA8
    // mark.
    if (line[0] == '>') {
      stressFactor = kStressedFactor;
      stressState = 2;
      line.erase(0, 1);
      if (!line.empty() && line[0] == '\xA8') line.erase(0, 1);
    } else if (line[0] == '\xA8') {
      line.erase(0, 1);
      stressFactor = kPlainFactor;
    }
    // A mark without its phoneme; a name MBROLA would read as more than one field, or as its flush.
    if (line.empty() || line[0] == '#' ||
        (line[0] != '_' && std::any_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) <= 32; })))
      continue;

    std::string name;
    double d;
    // "_ 250" is a 250 ms pause, "_" with a name is looked up in the table, and a bare "_" is 100
    // ms.
    if (line[0] == '_') {
      name = "_";
      int given = kDefaultDuration;
      if (line.size() > 1 && line[1] == ' ') {
        if (!ParseInt(std::string_view(line).substr(2), given)) given = kDefaultDuration;
      } else if (line.size() > 1) {
        given = DurationOf(line);
      }
      d = given;
    } else {
      name = line;
      d = DurationOf(line);
      // Before the stress, a wordLength over 9 keeps 90% and over 13 keeps 80%: 100 ms in a word
      // of length 11 becomes 90.
      if (stressState < 2) {
        if (wordLength > 13) d = std::trunc(d * 80 / 100);
        else if (wordLength > 9) d = std::trunc(d * 90 / 100);
      }
    }
    // d 80, stressed 145 and durationFactor 1 give 11600 / 100 = 116 ms; clamped to 60000, zero
    // when non-positive.
    const double ms = std::trunc(std::trunc(d * stressFactor * durationFactor) / 100);
    std::string pho = name + " " + std::to_string(ms > 0 ? static_cast<long>(std::min(ms, kMaxMilliseconds)) : 0L);

    char digit = 0;
    int position = 0;
    // First phoneme: first digit at 50%; stressed phoneme: second digit at 80%; the word's last
    // phoneme after the stress: third digit at 50%. An unstressed word gets only the first.
    if (stressState == 0) {
      digit = intonation[0], position = 50, stressState = 1;
    } else if (stressState == 2) {
      digit = intonation[1], position = 80, stressState = 3;
    } else if (stressState == 3 && lastOfWord) {
      digit = intonation[2], position = 50;
    }
    if (const int hz = hertz(digit); hz > 0) pho += " " + std::to_string(position) + " " + std::to_string(hz);

    // Pauses and the opening silence are never replaced; empty and comment lines do not reset
    // previous, so pairs across words are repaired too.
    const Repair r = FindRepair(previousLine >= 0 && previous != "_" ? before : "", previous, name);
    switch (r.kind) {
      case Repair::kNone:
        break;
      case Repair::kPrevious:
        out[previousLine].replace(0, previous.size(), r.previous);
        previous = r.previous;
        break;
      case Repair::kCurrent:
        pho.replace(0, name.size(), r.current);
        name = r.current;
        break;
      case Repair::kGlueAndCurrent:
        pho.replace(0, name.size(), r.current);
        name = r.current;
        [[fallthrough]];
      case Repair::kGlue:
      case Repair::kBlind:
        // The 50 ms glue line, without pitch, goes in front of the current phoneme and becomes its
        // previous.
        out.push_back(r.glue + " 50");
        previous = r.glue;
        break;
    }
    out.push_back(std::move(pho));
    before = previous;
    previous = name;
    previousLine = static_cast<std::ptrdiff_t>(out.size()) - 1;
  }
  return out;
}

}  // namespace tirel::belta
