/*
 * Rewrites Windows-1252 text as words to be spoken in Portuguese. Numbers become cardinals,
 * ordinals or digit strings, abbreviations come from a loaded table, words without a vowel are
 * spelled out, and other symbols are named. NormaliseText moves one position through a Cursor and
 * hands each token to a reader that advances that position itself. LoadAbbreviations must run
 * first: it fills the table and the longest-key bound that FindAbbreviation and
 * ReadDottedAbbreviation use. The word tables are built once, on first use.
 */
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/text.h"
#include "speech/belta/data_file.h"
#include "speech/belta/pipeline.h"

namespace tirel::belta {
namespace {

constexpr size_t kMaxAbbreviations = 2000;
constexpr size_t kMaxExpansion = 999;
// Caps a number token at 15 digits, which keeps its value below the 10^15 limit of
// CardinalToWords.
constexpr int kMaxDigits = 15;
constexpr int kOrdinalMasculine = 186, kOrdinalFeminine = 170;

struct Abbreviation {
  std::string key, expansion;
};
std::vector<Abbreviation> g_abbreviations;
size_t g_longestKey = 0;  // bounds the search for a dotted abbreviation

// Word tables, made once from the source's UTF-8.
struct Words {
  std::array<std::string, 10> units, teens, ordinalUnits, ordinalTens, ordinalHundreds;
  std::array<std::string, 10> tens, hundreds;  // index 0 unused
  std::string thousandth, comma, point;
  // Indexed by byte code; codes that are given no name stay empty.
  std::array<std::string, 256> names;
};

template <size_t N>
std::array<std::string, N> Table(const char* const (&utf8)[N]) {
  std::array<std::string, N> out;
  for (size_t i = 0; i < N; ++i) out[i] = Cp(utf8[i]);
  return out;
}

// Fills consecutive codes from first, e.g. letters at 65 puts "a" at 65 and "zê" at 90; both
// letter cases share one list.
template <size_t N>
void Names(std::array<std::string, 256>& names, int first, const char* const (&utf8)[N]) {
  for (size_t i = 0; i < N; ++i) names[first + i] = Cp(utf8[i]);
}

Words MakeWords() {
  Words w;
  const char* const units[] = {"zero", "um", "dois", "três", "quatro", "cinco", "seis", "sete", "oito", "nove"};
  const char* const teens[] = {"dez", "onze", "doze", "treze", "quatorze", "quinze", "dezesseis", "dezessete",
                               "dezoito", "dezenove"};
  const char* const tens[] = {"", "", "vinte", "trinta", "quarenta", "cinqüenta", "sessenta", "setenta",
                              "oitenta", "noventa"};
  const char* const hundreds[] = {"", "cento", "duzentos", "trezentos", "quatrocentos", "quinhentos",
                                  "seiscentos", "setecentos", "oitocentos", "novecentos"};
  const char* const ordinalUnits[] = {"", "primeiro", "segundo", "terceiro", "quarto", "quinto", "sexto",
                                      "sétimo", "oitavo", "nono"};
  const char* const ordinalTens[] = {"", "décimo", "vigésimo", "trigésimo", "quadragésimo", "quinquagésimo",
                                     "sexagésimo", "septuagésimo", "octagésimo", "nonagésimo"};
  const char* const ordinalHundreds[] = {"", "centésimo", "ducentésimo", "tricentésimo", "quadrigentésimo",
                                         "quingentésimo", "seiscentésimo", "septigentésimo", "octigentésimo",
                                         "nongentésimo"};
  w.units = Table(units);
  w.teens = Table(teens);
  w.tens = Table(tens);
  w.hundreds = Table(hundreds);
  w.ordinalUnits = Table(ordinalUnits);
  w.ordinalTens = Table(ordinalTens);
  w.ordinalHundreds = Table(ordinalHundreds);
  w.thousandth = Cp("milésimo");
  w.comma = Cp("vírgula ");
  w.point = "ponto ";

  const char* const symbols[] = {"espaço", "exclamação", "aspas", "sustenido", "cifrão", "porcento",
                                 "é comercial", "apóstrofo", "abre parênteses", "fecha parênteses",
                                 "asterisco", "mais", "vírgula", "traço", "ponto", "barra"};
  const char* const digits[] = {"zéro", "um", "dois", "três", "quatro", "cinco", "seis", "séte", "oito", "nóve"};
  const char* const marks[] = {"dois pontos", "ponto e vírgula", "menor que", "igual", "maior que",
                               "interrogação", "arrôba"};
  const char* const letters[] = {"a", "bê", " sê", " dê", "é", "éfe", "jê", "agá", "i", "jóta", "cá", "éle", "ême",
                                 "êne", "ó", "pê", "quê", "érre", "ésse", "tê", "u", "vê", "dábliu", "xis",
                                 "ípsilon", "zê"};
  const char* const brackets[] = {"abre colchete", "raiz", "fecha colchete", "circunflexo", "sublinhado", "crase"};
  const char* const braces[] = {"abre chave", "barra vertical", "fecha chave", "til"};
  const char* const latin[] = {
      "exclamação reversa", "centavos de dólar", "libras", "símbolo de moeda", "iene", "barra interrompida",
      "parágrafo", "trema", "copyright", "ordinal feminino", "Aspas esquerdas", "negação", "hífen",
      "Marca registrada", "mácron", "grau", "mais ou menos", "elevado ao quadrado", "elevado ao cubo",
      "acento agudo", "mi", "pi", "ponto no meio", "cedilha", "expoente um", "ordinal masculino",
      "aspas direitas", "um quarto", "um meio", "três quartos", "interrogação reversa"};
  const char* const accented[] = {
      "A grave", "A agudo", "A circunflexo", "A com til", "A com trema", "A bola", "A É", "Cê cedilha",
      "É grave", "É agudo", "É circunflexo", "É com trema", "I grave", "I agudo", "I circunflexo",
      "I com trema", "Dê cortado", "N com til", "Ó grave", "Ó agudo", "Ó circunflexo", "Ó com til",
      "Ó tremado", "vezes", "Ó cortado", "U grave", "U agudo", "U circunflexo", "U com trema"};
  Names(w.names, 32, symbols);
  Names(w.names, 48, digits);
  Names(w.names, 58, marks);
  Names(w.names, 65, letters);
  Names(w.names, 97, letters);
  Names(w.names, 91, brackets);
  Names(w.names, 123, braces);
  Names(w.names, 161, latin);
  Names(w.names, 192, accented);
  // Each of the 29 accented names at 192 to 220 is copied 32 codes up, to 224 to 252.
  for (int c = 224; c <= 252; ++c) w.names[c] = w.names[c - 32];
  // The lower-case twin of × is ÷: read as a multiplication it would turn every sum around.
  w.names[247] = "dividido por";
  return w;
}

const Words& W() {
  static const Words words = MakeWords();
  return words;
}

bool IsDigit(int c) { return c >= '0' && c <= '9'; }
// Any control byte counts as a blank, as in trimming: a line break ends a sentence as a space does.
bool IsBlank(int c) { return c >= 0 && c <= 32; }
// ASCII letters other than the five vowels, plus four further byte codes, are consonants. Any
// other byte, accented vowels included, counts as a vowel for ReadWordToken, which then keeps the
// word as written.
bool IsConsonant(int c) {
  if (c >= 'a' && c <= 'z') c -= 32;
  if (c >= 'A' && c <= 'Z') return c != 'A' && c != 'E' && c != 'I' && c != 'O' && c != 'U';
  return c == 199 || c == 209 || c == 231 || c == 241;
}
bool IsPassThrough(int c) {
  switch (c) {
    case ' ': case '!': case '(': case ')': case ',': case '.': case ':': case ';': case '?':
      return true;
    default:
      return false;
  }
}
bool IsOrdinalSign(int c) { return c == kOrdinalMasculine || c == kOrdinalFeminine; }

// Holds only a reference, so the text must outlive it. At gives -1 past the end, which fails
// IsDigit, IsTextLetter and IsBlank alike, so the readers can look ahead without bounds checks.
class Cursor {
 public:
  explicit Cursor(const std::string& text) : text_(text) {}
  // The byte at k (0-based), or -1 past the end.
  int At(size_t k) const { return k < text_.size() ? static_cast<unsigned char>(text_[k]) : -1; }
  size_t Size() const { return text_.size(); }
  const std::string& Text() const { return text_; }
  // A run of digits is read 15 at a time; once it is known to hold no "-", its rest need not be
  // scanned again for one.
  size_t undashedUntil = 0;

 private:
  const std::string& text_;
};

// Each character becomes a word, with '-' read as "menos", e.g. "-12" gives "menos um dois".
std::string DigitWords(const std::string& digits) {
  std::string out;
  for (char d : digits) {
    if (!out.empty()) out += ' ';
    out += d == '-' ? std::string("menos") : W().units[d - '0'];
  }
  return out;
}

// Reads one number from p. A digit run holding a dash is read digit by digit with "traço", e.g.
// "12-3" gives " um dois traço três". Otherwise, leading zeros are spoken one by one and up to 15
// digits are gathered, skipping thousands dots. An ordinal ending, if present, turns the value
// into an ordinal.
std::string ReadNumberToken(Cursor& t, size_t& p) {
  const Words& w = W();
  size_t end = p;
  bool dashed = false;
  if (p >= t.undashedUntil) {
    while (IsDigit(t.At(end)) || t.At(end) == '-') dashed |= t.At(end++) == '-';
    if (!dashed) t.undashedUntil = end;
  }
  if (dashed) {
    std::string out;
    for (; p < end; ++p) out += t.At(p) == '-' ? Cp(" traço") : " " + w.units[t.At(p) - '0'];
    return out;
  }
  std::string zeros;
  // Only zeros followed by another digit are spoken here, so "007" gives "zero zero " and then 7,
  // while a lone "0" reaches CardinalToWords.
  while (t.At(p) == '0' && IsDigit(t.At(p + 1))) {
    zeros += "zero ";
    ++p;
  }
  int64_t value = 0;
  int taken = 0;
  for (;;) {
    const int c = t.At(p);
    if (IsDigit(c)) {
      if (taken == kMaxDigits) break;
      value = value * 10 + (c - '0');
      ++taken;
      ++p;
    } else if (c == '.' && IsDigit(t.At(p + 1)) && IsDigit(t.At(p + 2)) && IsDigit(t.At(p + 3)) &&
               !IsDigit(t.At(p + 4)) && taken + 3 <= kMaxDigits) {
      ++p;  // a thousands separator; one that would lead past 15 digits stays a "ponto"
    } else {
      break;
    }
  }
  const int c = t.At(p);
  auto ordinal = [&](Gender g, size_t length, bool plural) {
    p += length;
    return OrdinalToWords(g, value) + (plural ? "s" : "");
  };
  // Ordinal endings are the sign bytes, "o."/"a." and the plural "os."/"as.", all consumed; e.g.
  // "3os." gives "terceiros".
  if (c == kOrdinalMasculine) return ordinal(Gender::Masculine, 1, false);
  if (c == kOrdinalFeminine) return ordinal(Gender::Feminine, 1, false);
  if ((c == 'o' || c == 'a') && t.At(p + 1) == '.')
    return ordinal(c == 'o' ? Gender::Masculine : Gender::Feminine, 2, false);
  if ((c == 'o' || c == 'a') && t.At(p + 1) == 's' && t.At(p + 2) == '.')
    return ordinal(c == 'o' ? Gender::Masculine : Gender::Feminine, 3, true);
  return zeros + CardinalToWords(value);
}

// Whether the word may stand for an abbreviation with the byte that follows it: a dot, or (for
// "nº") an ordinal sign whose key holds the sign.
std::string AbbreviationBefore(const std::string& word, int next) {
  if (next == '.') return FindAbbreviation(word);
  if (IsOrdinalSign(next)) return FindAbbreviation(word + static_cast<char>(next));
  return "";
}

// Reads letters from p, taking a hyphen after each letter into the word. A word with a vowel, or
// one that AbbreviationBefore finds with the next byte, is returned as written. Otherwise each
// byte becomes its name after a space, so "PF" gives " pê éfe".
std::string ReadWordToken(const Cursor& t, size_t& p) {
  const size_t start = p;
  bool vowel = false;
  while (IsTextLetter(t.At(p))) {
    vowel |= !IsConsonant(t.At(p));
    ++p;
    if (t.At(p) == '-') ++p;
  }
  std::string word = t.Text().substr(start, p - start);
  if (vowel || !AbbreviationBefore(word, t.At(p)).empty()) return word;
  std::string spelled;
  for (char c : word) spelled += " " + CharacterName(static_cast<unsigned char>(c));
  return spelled;
}

// Abbreviations written with dots inside ("p.ex.", "a.C."): letters and inner dots up to a final
// dot followed by a blank or the end; the key is the run without its final dot.
bool ReadDottedAbbreviation(const Cursor& t, size_t& p, std::string& out) {
  size_t end = p;
  bool inner = false;
  for (;;) {
    while (IsTextLetter(t.At(end))) ++end;
    if (end - p > g_longestKey) return false;
    if (t.At(end) == '.' && IsTextLetter(t.At(end + 1))) {
      inner = true;
      ++end;
      continue;
    }
    break;
  }
  if (!inner || t.At(end) != '.' || !(end + 1 >= t.Size() || IsBlank(t.At(end + 1)))) return false;
  std::string expansion = FindAbbreviation(t.Text().substr(p, end - p));
  if (expansion.empty()) return false;
  out += expansion;
  // At the very end the dot stays, and ends the sentence.
  p = end + 1 < t.Size() ? end + 1 : end;
  return true;
}

std::string NameBetweenBlanks(int c) { return " " + CharacterName(c) + " "; }

}  // namespace

// Lines read KEY=EXPANSION after Trim, with the key passed through Latin1Upper. Comment and blank
// lines are skipped before the 2000-entry cap is checked, but lines without '=' still use a slot.
// The table is cleared even when the file cannot be read.
bool LoadAbbreviations(const std::string& path) {
  auto lines = ReadDataLines(path);
  g_abbreviations.clear();
  g_longestKey = 0;
  if (!lines) return false;
  for (const std::string& raw : *lines) {
    const std::string line = Trim(raw);
    if (line.empty() || line[0] == ';') continue;
    if (g_abbreviations.size() == kMaxAbbreviations) break;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
      g_abbreviations.push_back({"", line.substr(0, kMaxExpansion)});  // takes a slot, never found
      continue;
    }
    g_abbreviations.push_back({Latin1Upper(Trim(line.substr(0, eq))), Trim(line.substr(eq + 1)).substr(0, kMaxExpansion)});
    g_longestKey = std::max(g_longestKey, g_abbreviations.back().key.size());
  }
  return true;
}

// Compares after Latin1Upper, in file order, so the first entry of a duplicate key wins. "" means
// no match, which also covers an entry whose expansion is empty.
std::string FindAbbreviation(const std::string& word) {
  if (word.empty()) return "";
  const std::string key = Latin1Upper(word);
  for (const Abbreviation& a : g_abbreviations)
    if (a.key == key) return a.expansion;
  return "";
}

std::string CharacterName(int code) { return code >= 0 && code <= 255 ? W().names[code] : ""; }

// Values below 0 or from 10^15 up are read digit by digit. Otherwise the value is padded to 15
// digits and read as five groups of three, each spelled as hundreds, tens and units joined by " e
// ", plus a scale word that is singular when the group is 1. Example 1001: "um mil " and "um" join
// as "um mil e um", then the leading "um " is dropped.
std::string CardinalToWords(int64_t value) {
  const Words& w = W();
  constexpr int64_t kLimit = 1'000'000'000'000'000;
  if (value < 0 || value >= kLimit) return DigitWords(std::to_string(value));
  if (value == 0) return w.units[0];
  static const char* const kSingular[] = {"trilhão ", "bilhão ", "milhão ", "mil ", ""};
  static const char* const kPlural[] = {"trilhões ", "bilhões ", "milhões ", "mil ", ""};
  std::string digits = std::to_string(value);
  digits.insert(0, 15 - digits.size(), '0');
  std::array<std::string, 5> groups;
  for (int g = 0; g < 5; ++g) {
    const int x = digits[3 * g] - '0', y = digits[3 * g + 1] - '0', z = digits[3 * g + 2] - '0';
    std::string& out = groups[g];
    if (x == 0 && y == 0 && z == 0) continue;
    if (x == 1 && y == 0 && z == 0) {
      out = "cem";
    } else {
      if (x != 0) {
        out = w.hundreds[x];
        if (y != 0 || z != 0) out += " e ";
      }
      if (y == 1) {
        out += w.teens[z];
      } else {
        if (y != 0) {
          out += w.tens[y];
          if (z != 0) out += " e ";
        }
        if (z != 0) out += w.units[z];
      }
    }
    const bool one = x == 0 && y == 0 && z == 1;
    if (*kSingular[g] != '\0') out += " " + Cp(one ? kSingular[g] : kPlural[g]);
  }
  int lowest = 4;
  while (groups[lowest].empty()) --lowest;
  std::string out;
  for (int g = 0; g < lowest; ++g) out += groups[g];
  // "e " comes only before the lowest non-empty group, e.g. 1000500 gives "um milhão e
  // quinhentos".
  if (!out.empty()) out += "e ";
  out += groups[lowest];
  // "um milhão" keeps its "um"; only "um mil" loses it.
  if (out.rfind("um mil", 0) == 0 && out.rfind("um milh", 0) != 0) out.erase(0, 3);
  return out;
}

// Below 2000, each non-zero place gives one word from thousandth down, e.g. 21 gives "vigésimo
// primeiro"; the feminine ends each word in 'a'. Other values fall back to cardinals.
std::string OrdinalToWords(Gender gender, int64_t value) {
  const Words& w = W();
  if (value < 0 || value >= 2000) return CardinalToWords(value);
  if (value == 0) return w.units[0];
  const int u = static_cast<int>(value % 10), t = static_cast<int>(value / 10 % 10);
  const int h = static_cast<int>(value / 100 % 10), m = static_cast<int>(value / 1000);
  std::vector<std::string> words;
  if (m != 0) words.push_back(w.thousandth);
  if (h != 0) words.push_back(w.ordinalHundreds[h]);
  if (t != 0) words.push_back(w.ordinalTens[t]);
  if (u != 0) words.push_back(w.ordinalUnits[u]);
  std::string out;
  for (std::string word : words) {
    if (gender == Gender::Feminine) word.back() = 'a';
    out += (out.empty() ? "" : " ") + word;
  }
  return out;
}

// A lone byte is first replaced by its name, so the input "?" becomes "interrogação".
std::string NormaliseText(const std::string& input) {
  std::string text = input;
  if (text.size() == 1) text = CharacterName(static_cast<unsigned char>(text[0]));
  Cursor t(text);
  std::string out;
  size_t p = 0;
  while (p < t.Size()) {
    const int c = t.At(p);
    // A dash with a blank on each side becomes a comma. At the end, the -1 is no blank, so a final
    // dash is named instead.
    if (c == '-' && p > 0 && IsBlank(t.At(p - 1)) && IsBlank(t.At(p + 1))) {
      out += ',';
      ++p;
    } else if (c == '-' && IsDigit(t.At(p + 1))) {
      out += "menos ";
      ++p;
    } else if (IsDigit(c)) {
      out += " " + ReadNumberToken(t, p) + " ";
      // Decimal parts are read as separate tokens, e.g. "3,05" gives " três vírgula zero cinco ".
      while ((t.At(p) == ',' || t.At(p) == '.') && IsDigit(t.At(p + 1))) {
        out += t.At(p) == ',' ? W().comma : W().point;
        ++p;
        out += ReadNumberToken(t, p) + " ";
      }
    } else if (IsTextLetter(c)) {
      if (ReadDottedAbbreviation(t, p, out)) continue;
      std::string word = ReadWordToken(t, p);
      const int next = t.At(p);
      std::string expansion;
      // A dot makes the word an abbreviation only with a blank after it; p then skips the dot, so
      // the expansion replaces it.
      if (next == '.' && IsBlank(t.At(p + 1)) && p + 1 < t.Size()) expansion = FindAbbreviation(word);
      if (IsOrdinalSign(next)) expansion = AbbreviationBefore(word, next);
      if (!expansion.empty()) {
        out += expansion;
        ++p;
      } else {
        out += word;
      }
    } else if (c == '.' && t.At(p + 1) == '.' && t.At(p + 2) == '.') {
      out += "... ";
      p += 3;
    } else if (c == '.' && p + 1 < t.Size() && !IsBlank(t.At(p + 1))) {
      out += " ponto ";
      ++p;
    } else {
      if (IsPassThrough(c)) {
        out += static_cast<char>(c);
      } else if (c == 9 || c == 10 || c == 13) {
        out += ' ';  // dropped outright, they would join the words of two lines into one
      } else {
        // Any other byte is named, with blanks keeping the name apart from its neighbours.
        out += NameBetweenBlanks(c);
      }
      ++p;
    }
  }
  return out;
}

}  // namespace tirel::belta
