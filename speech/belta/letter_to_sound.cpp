/*
 * Turns text entries into phoneme lines for Portuguese words. LoadLetterRules and LoadExceptions
 * each clear and refill a module-level table: rules are bucketed by the first byte of their
 * centre, and exceptions are sorted by key. Both must run before TranscribeEntries reads them. For
 * each word, TranscribeEntries applies the exceptions and picks a stress position with a
 * right-to-left state machine. WordToPhonemes then applies the first fitting rule at each
 * position, and a final pass rewrites word-final r and s phonemes before a following vowel.
 */
#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"
#include "speech/belta/data_file.h"
#include "speech/belta/pipeline.h"

namespace tirel::belta {
namespace {

// A rule's fields are cut to these byte widths on load, so a six-letter centre keeps only its
// first five.
constexpr size_t kLeftWidth = 5, kCentreWidth = 5, kRightWidth = 5, kOutputWidth = 20;
constexpr size_t kMaxExceptions = 15000;
constexpr size_t kMaxExceptionLine = 255;
// Bytes below 32 start no rule; a bucket's index is its centre's first byte minus 32, e.g. 'A'
// (65) uses g_rules[33].
constexpr int kFirstRuleCode = 32;

// One line of the rule file: centre is the letters the rule consumes, left and right are context
// patterns around it, and output holds phonemes split by '&'.
struct Rule {
  std::string left, centre, right, output;
};

struct Exception {
  std::string key, replacement;
};

// Within a bucket, rules keep file order, and FindRule takes the first that fits, so earlier lines
// win.
std::array<std::vector<Rule>, 256 - kFirstRuleCode> g_rules;
std::vector<Exception> g_exceptions;

int Byte(char c) { return static_cast<unsigned char>(c); }
char UpperAZ(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// The classes of the rule contexts; a byte is looked up in both cases.
bool In(std::string_view upperSet, char c) {
  if (c == '\0') return false;
  return upperSet.find(Latin1UpperChar(c)) != std::string_view::npos;
}
const std::string& Vowels() {
  static const std::string s = Cp("AEIOUÀÁÂÃÉÊÌÍÓÔÕÙÚÜ");
  return s;
}
const std::string& Consonants() {
  static const std::string s = Cp("BCDFGHJKLMNPQRSTVWXYZÇÑ");
  return s;
}
const std::string& BackVowels() {
  static const std::string s = Cp("AOÁÂÓÔ");
  return s;
}
const std::string& FrontVowels() {
  static const std::string s = Cp("EIÉÍ");
  return s;
}
bool IsVowel(char c) { return In(Vowels(), c); }
bool IsConsonant(char c) { return In(Consonants(), c); }

// The text from pos up to the delimiter (or the end), at most width bytes; pos moves past the
// delimiter, or to the end when it is missing so that the fields after it stay empty.
std::string Field(std::string_view line, size_t& pos, char delimiter, size_t width) {
  // Example: line "#(CH)A=x|" with pos 0 and delimiter '(' gives "#" and pos 2; the min guards a
  // pos already past the end.
  const size_t end = line.find(delimiter, pos);
  const bool found = end != std::string_view::npos;
  std::string_view field = line.substr(std::min(pos, line.size()), found ? end - pos : std::string_view::npos);
  pos = found ? end + 1 : line.size();
  return std::string(field.substr(0, width));
}

// Matches the left context from its last symbol to its first, with cursor starting at the letter
// just before the centre and moving left. '#' needs a vowel, ']' a back vowel, '|' N, R or S, '%'
// the word start, and '_' a vowel or the start; other symbols are literal letters. '%' and an
// out-of-word '_' leave the cursor in place, so context "%" fits a centre at 0.
bool LeftFits(std::string_view context, const std::string& w, std::ptrdiff_t cursor) {
  auto at = [&](std::ptrdiff_t k) { return k >= 0 && k < static_cast<std::ptrdiff_t>(w.size()) ? w[k] : '\0'; };
  for (auto it = context.rbegin(); it != context.rend(); ++it) {
    const char c = at(cursor);
    switch (*it) {
      case '#':
        if (!IsVowel(c)) return false;
        break;
      case '%':
        if (cursor >= 0) return false;
        continue;
      case ']':
        if (!In(BackVowels(), c)) return false;
        break;
      case '_':
        if (cursor < 0) continue;
        if (!IsVowel(c)) return false;
        break;
      case '|':
        if (!In("NRS", c)) return false;
        break;
      default:
        if (cursor < 0 || UpperAZ(c) != *it) return false;
    }
    --cursor;
  }
  return true;
}

// Matches the right context from the letter after the centre. '#', '&' (L M N R Z), '+' (front
// vowel) and literal letters each consume a letter. '*' checks for a consonant other than L or R
// without consuming it, '%' needs the end, '[' passes at the end or before a consonant other than
// H, and '\' swallows an optional S.
bool RightFits(std::string_view context, const std::string& w, size_t cursor) {
  const size_t n = w.size();
  auto at = [&](size_t k) { return k < n ? w[k] : '\0'; };
  for (char symbol : context) {
    const char c = at(cursor);
    switch (symbol) {
      case '#':
        if (!IsVowel(c)) return false;
        ++cursor;
        break;
      case '%':
        if (cursor < n) return false;
        break;
      case '&':
        if (!In("LMNRZ", c)) return false;
        ++cursor;
        break;
      case '*':
        if (!IsConsonant(c) || In("LR", c)) return false;
        break;
      case '+':
        if (!In(FrontVowels(), c)) return false;
        ++cursor;
        break;
      case '[':
        if (cursor < n && (!IsConsonant(c) || In("H", c))) return false;
        break;
      case '\\':
        if (In("S", c)) ++cursor;
        break;
      default:
        if (cursor >= n || UpperAZ(c) != symbol) return false;
        ++cursor;
    }
  }
  return true;
}

// Precondition: p < w.size(). Returns the first rule in the upper-cased byte's bucket whose centre
// matches at p, folded on A-Z only, and whose contexts fit; otherwise nullptr.
const Rule* FindRule(const std::string& w, size_t p) {
  const int code = Byte(UpperAZ(w[p]));
  if (code < kFirstRuleCode) return nullptr;
  for (const Rule& r : g_rules[code - kFirstRuleCode]) {
    if (p + r.centre.size() > w.size()) continue;
    bool centre = true;
    for (size_t k = 0; k < r.centre.size() && centre; ++k) centre = UpperAZ(w[p + k]) == r.centre[k];
    if (centre && LeftFits(r.left, w, static_cast<std::ptrdiff_t>(p) - 1) && RightFits(r.right, w, p + r.centre.size()))
      return &r;
  }
  return nullptr;
}

// Stress machine states, scanning from the last letter to the first.
enum class State { Start, AfterFinalVowel, Penultimate, PenultimateIU, FinalVowelAfterU, PenultimateAfterU,
                   FinalU, FinalI, FinalIAfterU, FinalConsonant, FinalM };

char Latin1Lower(char c) {
  const int b = Byte(c);
  if ((b >= 'A' && b <= 'Z') || (b >= 192 && b <= 222 && b != 215)) return static_cast<char>(b + 32);
  return c;
}
bool IsStressVowel(char c) { return std::string_view("aeiouwy\xFC").find(c) != std::string_view::npos; }
bool IsAOE(char c) { return c == 'a' || c == 'o' || c == 'e'; }

}  // namespace

// Rule lines read left(centre)right=output|, and lines starting with ';' are skipped; a missing
// delimiter leaves the following fields empty. The buckets are cleared first, so on an unreadable
// file they stay empty and the result is false.
bool LoadLetterRules(const std::string& path) {
  for (auto& list : g_rules) list.clear();
  auto lines = ReadDataLines(path);
  if (!lines) return false;
  for (const std::string& line : *lines) {
    if (!line.empty() && line[0] == ';') continue;
    size_t pos = 0;
    Rule r;
    r.left = Field(line, pos, '(', kLeftWidth);
    r.centre = Field(line, pos, ')', kCentreWidth);
    r.right = Field(line, pos, '=', kRightWidth);
    r.output = Field(line, pos, '|', kOutputWidth);
    // A rule without a centre would fit without reading a letter.
    if (r.centre.empty() || Byte(r.centre[0]) < kFirstRuleCode) continue;
    g_rules[Byte(r.centre[0]) - kFirstRuleCode].push_back(std::move(r));
  }
  return true;
}

// Exception lines read KEY=REPLACEMENT|, passed through Latin1Upper and cut to 255 bytes before
// parsing. The stable sort keeps file order among equal keys, so lower_bound finds the first one
// listed.
bool LoadExceptions(const std::string& path) {
  g_exceptions.clear();
  auto lines = ReadDataLines(path);
  if (!lines) return false;
  for (const std::string& raw : *lines) {
    if (g_exceptions.size() == kMaxExceptions) break;
    const std::string line = Latin1Upper(std::string_view(raw).substr(0, kMaxExceptionLine));
    // Comments, and lines that would silence a word with an empty replacement, are no entries.
    const size_t eq = line.find('=');
    if (line.empty() || line[0] == ';' || eq == std::string::npos) continue;
    size_t pos = eq + 1;
    Exception e{Trim(line.substr(0, eq)), Trim(Field(line, pos, '|', kMaxExceptionLine))};
    if (e.key.empty()) continue;
    g_exceptions.push_back(std::move(e));
  }
  std::stable_sort(g_exceptions.begin(), g_exceptions.end(),
                   [](const Exception& a, const Exception& b) { return a.key < b.key; });
  return true;
}

// Tries the whole word, then strips trailing S or M letters one at a time and keeps them as a
// suffix after the replacement. Example: "CASAS" fails, then "CASA" is tried with suffix "S"; if
// that also fails, its last letter A ends the search and the word comes back unchanged.
std::string ApplyExceptions(const std::string& word) {
  // The stem is the word without its last `stripped` letters, which become the suffix.
  for (size_t stripped = 0;; ++stripped) {
    const std::string_view stem = std::string_view(word).substr(0, word.size() - stripped);
    auto it = std::lower_bound(g_exceptions.begin(), g_exceptions.end(), stem,
                               [](const Exception& e, std::string_view k) { return e.key < k; });
    if (it != g_exceptions.end() && it->key == stem) return it->replacement + word.substr(stem.size());
    if (stem.empty() || (stem.back() != 'S' && stem.back() != 'M') || stem.size() == 1) return word;
  }
}

// Stress 0 means no stress mark. It goes to words under three bytes and to the listed words, which
// are compared byte for byte with these upper-case spellings.
bool IsUnstressedWord(const std::string& word) {
  if (word.size() < 3) return true;
  static const std::array<std::string, 6> kWords = {"POR", "DAS", "DOS", "COM", Cp("NÃO"), "SIM"};
  return std::find(kWords.begin(), kWords.end(), word) != kWords.end();
}

// Returns the 1-based position of the stressed letter, or 0 for a word with no vowel. The last
// written accent decides if there is one; otherwise a state machine walks back from the last
// letter, with r holding the candidate. Example "casa": a at 4 sets r=4, s gives Penultimate, and
// a at 2 returns 2.
int StressPosition(const std::string& word) {
  std::string w;
  for (char c : word) w += Latin1Lower(c);
  static const std::string kAccented = Cp("àáâãéêíóôõú");
  const size_t accent = w.find_last_of(kAccented);
  if (accent != std::string::npos) return static_cast<int>(accent) + 1;
  if (std::none_of(w.begin(), w.end(), IsStressVowel)) return 0;

  State s = State::Start;
  int r = 0;
  for (int here = static_cast<int>(w.size()); here >= 1; --here) {
    const char c = w[here - 1];
    switch (s) {
      case State::Start:
        // A trailing s is passed over, so "casas" is stressed like "casa".
        if (IsAOE(c)) r = here, s = State::AfterFinalVowel;
        else if (c == 'u') r = here, s = State::FinalU;
        else if (c == 'i') r = here, s = State::FinalI;
        else if (c == 's') {}
        else if (c == 'm') s = State::FinalM;
        else s = State::FinalConsonant;
        break;
      case State::AfterFinalVowel:
        if (c == 'u') s = State::FinalVowelAfterU;
        else if (IsStressVowel(c)) return here;
        else s = State::Penultimate;
        break;
      case State::Penultimate:
        if (IsAOE(c)) return here;
        if (c == 'i' || c == 'u') r = here, s = State::PenultimateIU;
        break;
      case State::PenultimateIU:
        if (IsAOE(c)) return here;
        if (c == 'u') s = State::PenultimateAfterU;
        else return r;
        break;
      case State::FinalVowelAfterU:
        // After gu or qu, r moves to the final vowel at here + 2 and the scan goes on for the
        // penultimate one; otherwise the u at here + 1 is returned, e.g. "rua" gives 2.
        if (c == 'g' || c == 'q') {
          r = here + 2;
          s = State::Penultimate;
        } else {
          return here + 1;
        }
        break;
      case State::PenultimateAfterU:
        return c == 'g' || c == 'q' ? here + 2 : here + 1;
      case State::FinalU:
        return IsAOE(c) || c == 'i' ? here : r;
      case State::FinalI:
        if (IsAOE(c)) r = here;
        else if (c == 'u') s = State::FinalIAfterU;
        else return r;
        break;
      case State::FinalIAfterU:
        return c == 'g' || c == 'q' ? here + 2 : here + 1;
      case State::FinalConsonant:
        if (IsStressVowel(c)) return here;
        break;
      case State::FinalM:
        if (c == 'i' || c == 'o' || c == 'u') return here;
        if (c == 'a' || c == 'e') r = here, s = State::AfterFinalVowel;
        else s = State::Start;
        break;
    }
  }
  return r;
}

// Appends the word's phonemes, scanning left to right. At each position, the first fitting rule's
// output is split on '&' and its centre is skipped; a byte that no rule fits is skipped. The '>'
// mark goes before the output of the first rule at or past the stress position: with stress 2, a
// rule at p 0 consuming two letters leaves the mark to the rule at p 2.
void WordToPhonemes(const std::string& word, int stress, std::vector<std::string>& phonemes) {
  std::string current;
  bool marked = false;
  // A rule output that begins or ends with "&", or doubles it, would give an empty phoneme line,
  // which the timing stage takes for the end of the word; a lone mark waits for its phoneme.
  auto emit = [&] {
    if (current.empty() || current == ">") return;
    phonemes.push_back(std::move(current));
    current.clear();
  };
  size_t p = 0;
  while (p < word.size()) {
    const Rule* rule = FindRule(word, p);
    if (rule == nullptr) {
      ++p;
      continue;
    }
    for (char c : rule->output) {
      if (stress > 0 && static_cast<int>(p) + 1 >= stress && !marked) {
        current += '>';
        marked = true;
      }
      if (c == '&') emit();
      else current += c;
    }
    if (!rule->output.empty()) emit();
    p += rule->centre.size();
  }
  // After the loop, current holds only "" or a lone mark, so the line pushed here is always empty:
  // the word's end line.
  if (current == ">") current.clear();
  phonemes.push_back(current);
}

// Each entry yields a ";" line, then the phonemes of its text after the first four bytes and an
// empty end line. An empty word gives "__" and an empty line, punctuation gives "_" plus the mark,
// and a leading space adds nothing. The list ends with "__".
std::vector<std::string> TranscribeEntries(const std::vector<std::string>& entries) {
  std::vector<std::string> out;
  for (const std::string& e : entries) {
    out.push_back(";" + e);
    std::string w = e.size() > 4 ? Latin1Upper(std::string_view(e).substr(4)) : "";
    if (w.empty()) {
      out.push_back("__");
      out.emplace_back();
      continue;
    }
    switch (w[0]) {
      case '!': case '(': case ')': case ',': case '.': case ':': case ';': case '?':
        out.push_back(std::string("_") + w[0]);
        continue;
      case ' ':
        continue;
      default:
        break;
    }
    w = ApplyExceptions(w);
    WordToPhonemes(w, IsUnstressedWord(w) ? 0 : StressPosition(w), out);
  }
  out.push_back("__");

  // A word's final r and s link to a vowel that starts the next word ("mar azul", "os olhos").
  for (size_t i = 3; i + 1 < out.size(); ++i) {
    if (out[i].empty() || out[i][0] != ';') continue;
    std::string_view next = out[i + 1];
    while (!next.empty() && (next[0] == '>' || next[0] == '\xA8')) next.remove_prefix(1);
    if (next.empty() || std::string_view("aeiouwy").find(next[0]) == std::string_view::npos) continue;
    std::string& last = out[i - 2];
    const size_t mark = last.find_first_not_of(">\xA8");
    if (mark == std::string::npos) continue;
    if (last.compare(mark, std::string::npos, "r2") == 0) last.replace(mark, std::string::npos, "r");
    else if (last.compare(mark, std::string::npos, "s2") == 0) last.replace(mark, std::string::npos, "z");
  }
  return out;
}

}  // namespace tirel::belta
