#include "speech/tradutor/letter_to_sound.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/text.h"

namespace tirel {
namespace {

constexpr size_t kLeftWidth = 5, kCentreWidth = 5, kRightWidth = 5, kOutputWidth = 11;
constexpr int kFirstRuleCode = 32, kRuleLists = 64;
constexpr size_t kMaxExceptions = 15000;
constexpr size_t kMaxExceptionLine = 255;
constexpr size_t kMaxWord = 256;

struct Rule {
  std::string left, centre, right, output;
  int next = -1;
};

struct Exception {
  std::string key, replacement;
};

struct State {
  std::vector<Rule> rules;
  std::array<int, kRuleLists> heads;
  std::vector<Exception> exceptions;
  State() { heads.fill(-1); }
};

State s;

bool Has(std::string_view set, char c) { return c != '\0' && set.find(c) != std::string_view::npos; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsVowel(char c) { return Has("AEIOUaeiou", c); }
bool IsConsonant(char c) { return IsLetter(c) && !IsVowel(c); }
bool IsMark(char c) { return Has("`'^~\"", c); }
bool IsWordChar(char c) { return IsLetter(c) || IsMark(c); }
bool IsPauseMark(char c) { return Has(" !,.:;?", c); }
bool IsBackVowel(char c) { return Has("AOao", c); }
bool IsFrontVowel(char c) { return Has("EIei", c); }
bool IsVowelOrMark(char c) { return IsVowel(c) || IsMark(c); }

// Notation of the bytes 192-222 (Ü is "w": the u of agüentar, lingüiça is said, a glide after g or q); the lower-case twins 224-254 (but 247) share it. "": the byte
// stays as it is, or (208) gives nothing, which GivesNothing answers first.
constexpr std::array<const char*, 31> kAccented = {
    "a`", "a'", "a^", "a~", "a~", "aa", "ae", "ss",        // 192-199
    "e`", "e'", "e^", "e\"", "i`", "i'", "i^", "i\"",      // 200-207
    "", "nh", "o`", "o'", "o^", "o~", "o`", "",            // 208-215
    "oe", "u`", "u'", "u^", "w", "y", "th"};               // 216-222

bool GivesNothing(unsigned char c) {
  switch (c) {
    case 129: case 130: case 131: case 132: case 136: case 138: case 139: case 140: case 141:
    case 142: case 143: case 144: case 152: case 154: case 155: case 156: case 157: case 158:
    case 159: case 166: case 173: case 182: case 208: case 240:
      return true;
    default:
      return c < 32;
  }
}

// Appends the notation of c; false when c gives nothing.
bool AppendNotation(std::string& out, unsigned char c) {
  if (GivesNothing(c)) return false;
  unsigned char folded = c >= 224 && c != 247 && c != 255 ? static_cast<unsigned char>(c - 32) : c;
  if (folded >= 192 && folded <= 222 && *kAccented[folded - 192] != '\0') {
    out += kAccented[folded - 192];
  } else if (c == 223) {
    out += "ss";
  } else if (c == 255) {
    out += 'y';
  } else {
    out += static_cast<char>(c);
  }
  return true;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(NativePath(path), ec)) return std::nullopt;
  std::ifstream in(NativePath(path), std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Lines without their line ends; a file written on the original desktop ends them in CR LF.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// The text from pos up to delimiter (or the end), at most width characters; pos moves past the
// delimiter, or to the end when it is missing so the fields after it stay empty.
std::string Field(std::string_view line, size_t& pos, char delimiter, size_t width) {
  size_t end = line.find(delimiter, pos);
  const bool found = end != std::string_view::npos;
  std::string_view field = line.substr(std::min(pos, line.size()), found ? end - pos : std::string_view::npos);
  pos = found ? end + 1 : line.size();
  return std::string(field.substr(0, width));
}

// ---- rule matching -------------------------------------------------------------------------

using Pos = std::ptrdiff_t;

bool LeftFits(std::string_view context, const std::string& w, Pos cursor) {
  auto at = [&](Pos k) { return k >= 0 && k < static_cast<Pos>(w.size()) ? w[k] : '\0'; };
  // A vowel of the class, possibly followed by a mark; read leftwards, so the mark comes first.
  auto vowelWithMark = [&](bool (*isClass)(char)) {
    if (IsMark(at(cursor)) && isClass(at(cursor - 1))) {
      cursor -= 2;
      return true;
    }
    if (isClass(at(cursor))) {
      --cursor;
      return true;
    }
    return false;
  };
  for (auto it = context.rbegin(); it != context.rend(); ++it) {
    switch (*it) {
      case '%':
        if (cursor >= 0) return false;
        break;
      case '#':
        if (!IsVowelOrMark(at(cursor))) return false;
        while (IsVowelOrMark(at(cursor))) --cursor;
        break;
      case ']':
        if (!vowelWithMark(IsBackVowel)) return false;
        break;
      case '_':
        if (cursor >= 0 && !vowelWithMark(IsVowel)) return false;
        break;
      case '|':
        if (!Has("nrs", Lower(at(cursor)))) return false;
        --cursor;
        break;
      default:
        if (cursor < 0 || Upper(at(cursor)) != *it) return false;
        --cursor;
    }
  }
  return true;
}

bool RightFits(std::string_view context, const std::string& w, Pos cursor) {
  const Pos n = static_cast<Pos>(w.size());
  auto at = [&](Pos k) { return k >= 0 && k < n ? w[k] : '\0'; };
  for (char symbol : context) {
    switch (symbol) {
      case '%':
        if (cursor < n) return false;
        break;
      case '#':
        if (!IsVowelOrMark(at(cursor))) return false;
        while (IsVowelOrMark(at(cursor))) ++cursor;
        break;
      case '&':
        if (!Has("lmnrz", Lower(at(cursor)))) return false;
        ++cursor;
        break;
      case '*':
        if (!IsConsonant(at(cursor)) || Has("rl", Lower(at(cursor)))) return false;
        break;
      case '+':
        if (!IsFrontVowel(at(cursor))) return false;
        ++cursor;
        if (IsMark(at(cursor))) ++cursor;
        break;
      case '[':
        if (cursor < n && (!IsConsonant(at(cursor)) || Lower(at(cursor)) == 'h')) return false;
        break;
      case '\\':
        if (Lower(at(cursor)) == 's') ++cursor;
        break;
      default:
        if (cursor >= n || Upper(at(cursor)) != symbol) return false;
        ++cursor;
    }
  }
  return true;
}

bool Fits(const Rule& r, const std::string& w, size_t p) {
  if (r.centre.size() > w.size() - p) return false;
  for (size_t k = 0; k < r.centre.size(); ++k)
    if (Upper(w[p + k]) != r.centre[k]) return false;
  return LeftFits(r.left, w, static_cast<Pos>(p) - 1) &&
         RightFits(r.right, w, static_cast<Pos>(p + r.centre.size()));
}

const Rule* FindRule(const std::string& w, size_t p) {
  int code = static_cast<unsigned char>(Upper(w[p]));
  if (code < kFirstRuleCode || code >= kFirstRuleCode + kRuleLists) return nullptr;
  for (int r = s.heads[code - kFirstRuleCode]; r != -1; r = s.rules[r].next)
    if (Fits(s.rules[r], w, p)) return &s.rules[r];
  return nullptr;
}

// ---- words ---------------------------------------------------------------------------------

const Exception* FindException(const std::string& key) {
  auto it = std::lower_bound(s.exceptions.begin(), s.exceptions.end(), key,
                             [](const Exception& e, const std::string& k) { return e.key < k; });
  return it != s.exceptions.end() && it->key == key ? &*it : nullptr;
}

std::string ApplyExceptions(const std::string& word) {
  std::string w = word, suffix;
  // An empty word is never looked up: it would meet a line without a key.
  while (!w.empty()) {
    if (const Exception* e = FindException(w)) return e->replacement + suffix;
    char last = w.back();
    if (last != 's' && last != 'm') break;
    suffix.insert(suffix.begin(), last);
    w.pop_back();
  }
  return word;
}

// An accent mark on a vowel (the diaeresis marks no stress): the word's, or its replacement's.
bool HasAccent(const std::string& w) {
  for (size_t k = 1; k < w.size(); ++k)
    if (IsMark(w[k]) && w[k] != '"' && IsLetter(w[k - 1])) return true;
  return false;
}

// Words said without a stress of their own, leaning on the next: articles, prepositions, object
// pronouns, conjunctions. Every other word of one syllable is stressed (mar, bom, sim).
bool IsClitic(std::string_view w) {
  static constexpr std::string_view kClitics[] = {
      "a", "ao", "aos", "as", "com", "da", "das", "de", "do", "dos", "e", "em", "lhe", "lhes", "mas",
      "me", "na", "nas", "nem", "no", "nos", "num", "o", "os", "ou", "por", "que", "se", "sem", "te",
      "um", "uns"};
  return std::find(std::begin(kClitics), std::end(kClitics), w) != std::end(kClitics);
}

// Whether a run of consonants can stand where it stands in a Portuguese word: an onset (one
// consonant, a digraph, a plosive or f v before r or l), after a coda (s r l m n x) or as a learned
// pair with the epenthetic i (pacto, ritmo, advogado); at the end one closing consonant.
bool ConsonantsFit(std::string_view run, bool first, bool last) {
  static constexpr std::string_view kLearned[] = {"bj", "bs", "bt", "ct", "cc", "cn", "dj", "dm", "dv", "gm",
                                                  "gn", "mn", "pc", "pn", "ps", "pt", "tm"};
  auto onset = [](std::string_view o) {
    static constexpr std::string_view kDigraphs[] = {"ch", "lh", "nh", "ss", "rr", "qu", "gu", "ph", "th"};
    if (o.size() <= 1) return true;
    if (std::find(std::begin(kDigraphs), std::end(kDigraphs), o) != std::end(kDigraphs)) return true;
    return o.size() == 2 && Has("bcdfgkptv", o[0]) && Has("rl", o[1]);
  };
  if (last) return run.size() <= 1 ? run.empty() || Has("lmnrsxz", run[0]) : run == "ns";
  if (first) return onset(run);
  if (onset(run)) return true;
  if (!run.empty() && Has("lmnrsx", run[0]) && onset(run.substr(1))) return true;
  return std::find(std::begin(kLearned), std::end(kLearned), run) != std::end(kLearned);
}

bool Pronounceable(const std::string& w) {
  size_t k = 0;
  while (k <= w.size()) {
    const size_t end = std::find_if(w.begin() + static_cast<Pos>(k), w.end(), IsVowel) - w.begin();
    if (!ConsonantsFit(std::string_view(w).substr(k, end - k), k == 0, end == w.size())) return false;
    if (end == w.size()) return true;
    k = std::find_if_not(w.begin() + static_cast<Pos>(end), w.end(), IsVowel) - w.begin();
  }
  return true;
}

void MarkStress(std::string& w) {
  enum class St { kStart, kAfterConsonant, kAfterM, kAfterS, kAfterIU, kAfterVowel, kHiatus };
  const Pos n = static_cast<Pos>(w.size());
  auto at = [&](Pos k) { return k >= 0 && k < n ? w[k] : '\0'; };
  auto mark = [&](Pos k) { w[k] = Upper(w[k]); };
  St state = St::kStart;
  Pos pending = -1;    // the i or u that may carry the stress
  Pos candidate = -1;  // the leftmost vowel met: stressed when nothing before it is (isso, uma, mas)
  for (Pos i = n - 1; i >= 0; --i) {
    const char c = w[i];
    const bool aeo = Has("aeo", c), iu = Has("iu", c);
    // The u of que, qui, gue, gui only writes the consonant: it is no vowel of the word.
    if (c == 'u' && Has("gq", at(i - 1)) && Has("ei", at(i + 1))) continue;
    if (IsVowel(c)) candidate = i;
    switch (state) {
      case St::kStart:
        if (aeo) state = St::kAfterVowel;
        else if (iu) { state = St::kAfterIU; pending = i; }
        else if (Has("lnrxz", c)) state = St::kAfterConsonant;
        else if (c == 'm') state = St::kAfterM;
        else if (c == 's') state = St::kAfterS;
        break;
      case St::kAfterConsonant:
        if (IsVowel(c)) return mark(i);
        break;
      case St::kAfterM:
        if (c == 'o') return mark(i);
        if (Has("ae", c)) state = St::kAfterVowel;
        else if (iu) { state = St::kAfterIU; pending = i; }
        break;
      case St::kAfterS:
        if (aeo) state = St::kAfterVowel;
        else if (iu) { state = St::kAfterIU; pending = i; }
        break;
      case St::kAfterIU:
        return mark(IsConsonant(c) ? pending : i);
      case St::kAfterVowel:
        if (aeo) return mark(i);
        if (iu) { state = St::kHiatus; pending = i; }
        break;
      case St::kHiatus: {
        if (IsConsonant(c)) return mark(pending);
        // A vowel before the i or u: "ainda", "rainha" stress the i, "coisa" and "bairro" the vowel
        // before (rr is an onset: it closes no syllable).
        const char first = at(pending + 1), second = at(pending + 2);
        const bool nh = first == 'n' && second == 'h', rr = first == 'r' && second == 'r';
        const bool closed = Has("lmnrz", first) && (nh || (!rr && IsConsonant(second) && second != 'h'));
        return mark(closed ? pending : i);
      }
    }
  }
  if (candidate >= 0) mark(candidate);
}

std::string Spell(const std::string& w) {
  std::string out;
  for (char c : w) {
    out += "[ /_";
    out += c;
    out += ']';
  }
  return out;
}

std::string ApplyRules(const std::string& w) {
  std::string out = "[";
  size_t p = 0;
  while (p < w.size()) {
    std::string output = " /_";
    output += Upper(w[p]);
    size_t length = 1;
    if (const Rule* r = FindRule(w, p)) {
      output = r->output;
      length = r->centre.size();
    }
    if (w[p] >= 'A' && w[p] <= 'Z' && IsVowel(w[p])) {
      auto v = std::find_if(output.begin(), output.end(), IsVowel);
      if (v != output.end()) *v = Upper(*v);
    }
    out += output;
    p += length;
    if (p < w.size()) out += '/';
  }
  out += ']';
  return out;
}

}  // namespace

std::string TextToNotation(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (Has("WwYy", c)) {
      bool before = !out.empty() && IsLetter(out.back());
      bool after = i + 1 < text.size() && IsLetter(text[i + 1]);
      if (before || after) {
        out += Lower(c) == 'w' ? 'u' : 'i';
        continue;
      }
    }
    if (c == '\'' && i > 0 && Lower(text[i - 1]) == 'd') continue;
    if (!AppendNotation(out, static_cast<unsigned char>(c))) {
      out += ' ';
      out += '\0';
      out += ' ';
    }
  }
  return out;
}

std::string WordToPhonetic(const std::string& text) {
  const std::string t = TextToNotation(text);
  std::string result;
  size_t i = 0;
  for (;;) {
    while (i < t.size() && t[i] == ' ') ++i;
    if (i >= t.size()) break;
    std::string word;
    int vowels = 0;
    bool capitals = false;  // two letters at least, every one an unaccented capital: maybe an acronym
    if (IsLetter(t[i])) {
      const size_t start = i;
      for (; i < t.size() && IsWordChar(t[i]); ++i) {
        if (word.size() >= kMaxWord) continue;  // an overlong word is cut
        char c = Lower(t[i]);
        if (IsVowel(c)) ++vowels;
        word += c;
      }
      capitals = i - start >= 2 && std::all_of(t.begin() + static_cast<Pos>(start), t.begin() + static_cast<Pos>(i),
                                              [](char c) { return c >= 'A' && c <= 'Z'; });
    } else {
      // The NUL left by a character that gives nothing is an empty word: it says nothing.
      if (t[i] != '\0') word = Lower(t[i]);
      ++i;
    }
    const std::string listed = ApplyExceptions(word);
    // Capitals that make no Portuguese syllables are spelled (IBGE, INSS); the exceptions say how
    // a pronounceable one that is spelled all the same is said.
    if (capitals && listed == word && !Pronounceable(word)) {
      result += Spell(AsciiUpper(word));
      continue;
    }
    const bool clitic = IsClitic(word);
    word = listed;
    if (vowels > 0 && !clitic && !HasAccent(word)) MarkStress(word);
    bool spelled = std::all_of(word.begin(), word.end(), [](char c) { return IsConsonant(c) || IsPauseMark(c); });
    result += spelled ? Spell(word) : ApplyRules(word);
  }
  return result;
}

std::vector<std::string> PhoneticSegments(std::string_view phonetic) {
  std::vector<std::string> out;
  std::string current;
  for (char c : phonetic) {
    if (c == '[' || c == '/') continue;
    if (c == ' ' || c == ']') {
      if (!current.empty()) out.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) out.push_back(current);
  return out;
}

bool LoadRules(const std::string& path) {
  ReleaseRules();
  std::optional<std::string> text = ReadWholeFile(path);
  if (!text) return false;
  int previous = -1;
  for (std::string_view line : Lines(*text)) {
    if (!line.empty() && line[0] == ';') continue;
    Rule r;
    size_t pos = 0;
    r.left = Field(line, pos, '(', kLeftWidth);
    r.centre = Field(line, pos, ')', kCentreWidth);
    r.right = Field(line, pos, '=', kRightWidth);
    r.output = Field(line, pos, '|', kOutputWidth);
    if (r.centre.empty()) continue;
    int code = static_cast<unsigned char>(r.centre[0]);
    if (code < kFirstRuleCode || code >= kFirstRuleCode + kRuleLists) continue;
    int index = static_cast<int>(s.rules.size());
    s.rules.push_back(std::move(r));
    // A rule whose list exists is linked behind the rule read just before it, wherever that
    // one stands: rules of one first character must stand together in the file.
    int& head = s.heads[code - kFirstRuleCode];
    if (head == -1) head = index;
    else s.rules[previous].next = index;
    previous = index;
  }
  return true;
}

bool LoadExceptions(const std::string& path) {
  s.exceptions.clear();
  std::optional<std::string> text = ReadWholeFile(path);
  if (!text) return false;
  for (std::string_view line : Lines(*text)) {
    if (s.exceptions.size() >= kMaxExceptions) break;
    line = line.substr(0, kMaxExceptionLine);
    if (line.empty() || line[0] == ';') continue;
    size_t pos = 0;
    Exception e;
    e.key = Field(line, pos, '=', kMaxExceptionLine);
    e.replacement = Field(line, pos, '|', kMaxExceptionLine);
    s.exceptions.push_back(std::move(e));
  }
  // Stable, so of two equal keys the first in the file is found.
  std::stable_sort(s.exceptions.begin(), s.exceptions.end(),
                   [](const Exception& a, const Exception& b) { return a.key < b.key; });
  return true;
}

void ReleaseRules() {
  s.rules.clear();
  s.rules.shrink_to_fit();
  s.heads.fill(-1);
  s.exceptions.clear();
  s.exceptions.shrink_to_fit();
}

}  // namespace tirel
