#include "console/braille_text.h"

#include <algorithm>
#include <cstddef>

namespace tirel {
namespace {

// The math-bracket flag: set by a "(" (or "[" before a digit) that opens no math bracket, so the
// closing sign after a digit is written as a plain symbol; carried from one row to the next.
bool g_mathBracket = false;

constexpr char kUpperDigit[] = "jabcdefghi";
constexpr char kLoweredDigit[] = "},;:/?!=\"*";

constexpr char Byte(int b) { return static_cast<char>(b); }

bool IsLowerLetter(uint8_t c) { return (c >= 'a' && c <= 'z') || c >= 224; }
bool IsUpperLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 192 && c <= 223); }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// The bytes a backquote turns into a math sign (rule 7). The backslash has a sign in the table
// below but is not one of them, as the translation gives the class.
bool IsMathSymbol(uint8_t c) {
  switch (c) {
    case '"': case '%': case '\'': case '(': case ')': case '*': case '+': case '-': case '.':
    case '/': case ':': case '=': case 'E': case 'O': case 'X': case '[': case ']': case '^':
    case '_': case '`': case 'e': case 'o': case 'x': case '{': case '}': case 247:
      return true;
    default:
      return false;
  }
}

constexpr char kE[] = {Byte(128), 'e', 0};      // € e
constexpr char kTimes[] = {Byte(215), 0};       // ×
constexpr char kDivide[] = {Byte(247), 0};      // ÷
constexpr char kLetterDivide[] = {'~', Byte(247), 0};

// Rule 7: the signs a backquote and a math symbol become.
std::string_view MathSigns(uint8_t c) {
  static constexpr char kUU[] = {Byte(252), Byte(252), 0};  // ü ü
  static constexpr char kU[] = {Byte(252), 0};              // ü
  static constexpr char kECirc[] = {Byte(234), 0};          // ê
  static constexpr char kATilde[] = {Byte(227), 0};         // ã
  static constexpr char kDegree[] = {Byte(176), 0};         // °
  static constexpr char kAAcute[] = {Byte(225), 0};         // á
  static constexpr char kUAcute[] = {Byte(250), 0};         // ú
  static constexpr char kACirc[] = {Byte(226), 0};          // â
  static constexpr char kARing[] = {Byte(229), 0};          // å
  switch (c) {
    case '"': return kUU;
    case '%': return "_}}";
    case '\'': return kU;
    case '(': return kECirc;
    case ')': return kATilde;
    case '*': case 'x': case 'X': return kTimes;
    case '+': return "+";
    case '-': return "-";
    case '.': return ".";
    case '=': return "=";
    case '/': case ':': return kDivide;
    case 'E': case 'e': return kE;
    case 'O': case 'o': return kDegree;
    case '[': return kAAcute;
    case ']': return kUAcute;
    case '\\': return kACirc;
    case '^': return kARing;
    case '_': case 247: return kLetterDivide;
    case '{': return "~l";
    case '}': return "_,";
    default: return "";  // the backquote itself
  }
}

// Rule 10: a byte's entry in the symbol table, or the byte itself. The bracket flag's changes
// are the caller's.
void AppendSymbol(std::string& r, uint8_t c) {
  static constexpr char kDashes[] = "--";
  static constexpr char kQuoteMark[] = "$\"";
  static constexpr char kBullet[] = {Byte(245), 'o', 0};             // õ o
  static constexpr char kSup2[] = {Byte(229), '#', 'b', 0};          // å # b
  static constexpr char kSup3[] = {Byte(229), '#', 'c', 0};
  static constexpr char kSup1[] = {Byte(229), '#', 'a', 0};
  static constexpr char kSharpS[] = {Byte(172), 'b', 0};             // ¬ b
  std::string_view s;
  switch (c) {
    case '%': s = "_}"; break;
    case '(': s = "(."; break;
    case ')': s = "\\)"; break;
    case '/': s = "\\,"; break;
    case '[': s = "[."; break;
    case '\\': s = "~."; break;
    case ']': s = "\\]"; break;
    case 128: s = kE; break;
    case 133: s = "..."; break;
    case 137: s = "_}}"; break;
    case 145: case 146: s = kQuoteMark; break;
    case 149: s = kBullet; break;
    case 150: case 151: case 173: s = kDashes; break;
    case 156: s = "oe"; break;
    case 167: s = "ss"; break;
    case 171: case 187: s = "\\\""; break;
    case 178: s = kSup2; break;
    case 179: s = kSup3; break;
    case 185: s = kSup1; break;
    case 188: s = "#,d"; break;
    case 189: s = "#,b"; break;
    case 190: s = "#:d"; break;
    case 223: s = kSharpS; break;
    case 230: s = "ae"; break;
    default: r += static_cast<char>(c); return;  // # * ? _ and every other byte: themselves
  }
  r += s;
}

class Translator {
 public:
  explicit Translator(std::string_view s) : s_(s) { r_.reserve(s.size() * 2); }

  std::string Run() {
    while (i_ < s_.size()) Step();
    return std::move(r_);
  }

 private:
  // The byte at p, with whether there is one: every look-ahead goes through these.
  bool Has(size_t p) const { return p < s_.size(); }
  uint8_t At(size_t p) const { return static_cast<uint8_t>(s_[p]); }
  bool DigitAt(size_t p) const { return Has(p) && IsDigit(At(p)); }
  bool ByteAt(size_t p, char c) const { return Has(p) && s_[p] == c; }

  void Step() {
    const uint8_t c = At(i_);
    if (IsLowerLetter(c)) return LowerWord();                       // 1
    if (IsUpperLetter(c) && c != 215 && c != 223) return Capital();  // 2
    if (IsDigit(c)) return Number();                                // 3
    if ((c == '(' || c == '[') && DigitAt(i_ + 1)) return OpeningBeforeDigit(c);  // 4
    if ((c == ')' || c == ']') && i_ >= 1 && IsDigit(At(i_ - 1)) && !g_mathBracket) {  // 5
      r_ += Byte(c == ')' ? 227 : 250);  // ã, ú
      g_mathBracket = false;
      ++i_;
      return;
    }
    if (c == '`' && DigitAt(i_ + 1)) return Fraction();  // 6
    if (c == '`' && Has(i_ + 1) && IsMathSymbol(At(i_ + 1))) {  // 7
      r_ += MathSigns(At(i_ + 1));
      i_ += 2;
      return;
    }
    if (c == '.') {  // 8
      r_ += '.';
    } else if (c == '"' || c == 147 || c == 148) {  // 9
      r_ += '"';
    } else {  // 10
      Symbol(c);
    }
    ++i_;
  }

  void LowerWord() {
    r_ += s_[i_++];
    while (Has(i_) && (IsLowerLetter(At(i_)) || At(i_) == '-')) r_ += s_[i_++];
  }

  void Capital() {
    if (!(Has(i_ + 1) && IsUpperLetter(At(i_ + 1)))) {
      r_ += '{';
      r_ += Byte(At(i_++) + 32);
      return;
    }
    r_ += "{{";
    while (Has(i_) && IsUpperLetter(At(i_))) r_ += Byte(At(i_++) + 32);
    if (Has(i_) && IsLowerLetter(At(i_))) r_ += '~';
  }

  void OpeningBeforeDigit(uint8_t c) {
    g_mathBracket = false;
    // The first closing sign in the rest of the row, which starts after the opening one.
    const size_t rest = i_ + 1;
    const size_t p = FirstFrom(c == '(' ? 0 : 1, rest);
    if (p != std::string_view::npos && p != rest && IsDigit(At(p - 1))) {
      r_ += Byte(c == '(' ? 234 : 225);  // ê, á
    } else {
      g_mathBracket = true;
      Symbol(c);
    }
    ++i_;
  }

  // The first ")" (kind 0) or "]" (kind 1) at `from` or later. Positions only grow, so a sign
  // found once stays the answer until it is passed: a row of openings costs one scan.
  size_t FirstFrom(int kind, size_t from) {
    size_t& found = closing_[kind];
    if (!closingKnown_[kind] || (found != std::string_view::npos && found < from)) {
      found = s_.find(kind == 0 ? ')' : ']', from);
      closingKnown_[kind] = true;
    }
    return found;
  }

  void Symbol(uint8_t c) {
    AppendSymbol(r_, c);
    if (c == '(') g_mathBracket = true;
    if (c == ')') g_mathBracket = false;
  }

  void Fraction() {
    r_ += '#';
    ++i_;
    while (DigitAt(i_)) r_ += kLoweredDigit[At(i_++) - '0'];
    if (ByteAt(i_, '/')) {
      ++i_;
      while (DigitAt(i_)) r_ += s_[i_++];
    }
  }

  // The ordinal letters after the digits ending before p, and the bytes they take.
  struct Ordinal {
    std::string_view letters;
    size_t length = 0;
  };
  Ordinal OrdinalAt(size_t p) const {
    if (!Has(p)) return {};
    const uint8_t c = At(p);
    if (c == 170) return {"a", 1};
    if (c == 186) return {"o", 1};
    if (c != 'a' && c != 'o') return {};
    std::string_view letter = c == 'a' ? "a" : "o";
    if (ByteAt(p + 1, '.')) return {letter, 2};
    if (ByteAt(p + 1, 's') && ByteAt(p + 2, '.')) return {c == 'a' ? "as" : "os", 3};
    return {};
  }

  void Number() {
    r_ += '#';
    size_t end = i_;
    while (DigitAt(end)) ++end;
    if (Ordinal ordinal = OrdinalAt(end); ordinal.length) {
      for (; i_ < end; ++i_) r_ += kLoweredDigit[At(i_) - '0'];
      r_ += ordinal.letters;
      i_ = end + ordinal.length;
      return;
    }
    while (Has(i_)) {
      const uint8_t c = At(i_);
      if (IsDigit(c)) {
        r_ += kUpperDigit[c - '0'];
      } else if (c == '$' || c == ',') {
        r_ += static_cast<char>(c);
      } else if (c == '.') {
        r_ += '.';
        if (DigitAt(i_ + 1)) {
          size_t before = 0, after = 0;
          while (before < i_ && IsDigit(At(i_ - 1 - before))) ++before;
          while (DigitAt(i_ + 1 + after)) ++after;
          if (before < 3 && after < 3) r_ += '#';
        }
      } else if (c >= 'a' && c <= 'j') {
        r_ += '~';
        return;
      } else {
        return;
      }
      ++i_;
    }
  }

  std::string_view s_;
  size_t i_ = 0;
  std::string r_;
  size_t closing_[2] = {0, 0};
  bool closingKnown_[2] = {false, false};
};

constexpr std::array<uint8_t, 256> MakeCellCharTable() {
  std::array<uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = static_cast<uint8_t>(b);  // 127 and the unlisted bytes
  for (int b = 0; b < 32; ++b) t[b] = 0;
  t[8] = ' ';
  t[15] = '.';
  auto set = [&t](std::string_view bytes, std::string_view chars) {
    for (size_t k = 0; k < bytes.size(); ++k) t[static_cast<uint8_t>(bytes[k])] = static_cast<uint8_t>(chars[k]);
  };
  set("!\"$()*+,./", "68;<>961'4");
  set("0123456789", "jabcdefghi");
  set(":;<=>?@", "32{7o5:");
  set("[\\]^`", "(,)`,");
  set("{|}~", "._0\"");
  // € 129 ‚ ƒ „ … ‡ ˆ Š ‹ 141
  set("\x80\x81\x82\x83\x84\x85\x87\x88\x8A\x8B\x8D", "@\\=*>$&<!}%");
  // ‘ ’ “ ” • —
  set("\x91\x92\x93\x94\x95\x97", "88?[':");
  // 160 ¡ ¢ £ ¦ ¨
  set("\xA0\xA1\xA2\xA3\xA6\xA8", "(6+)_ ");
  // ª « ¬ ° ² ³ ´ ¹ º » ¿
  set("\xAA\xAB\xAC\xB0\xB2\xB3\xB4\xB9\xBA\xBB\xBF", "a8^0bc9aO85");
  // À Á Â Ã Ä Å Æ Ç È É Ê Ë Ì Í Î Ï
  set("\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7\xC8\xC9\xCA\xCB\xCC\xCD\xCE\xCF", "$(*3>*>&!=<$/'%]");
  // Ñ Ò Ó Ô Õ × Ù Ú Û Ü
  set("\xD1\xD2\xD3\xD4\xD5\xD7\xD9\xDA\xDB\xDC", "}+?[[8)):\\");
  // à á â ã ä å æ ç è é ê ë ì í î ï
  set("\xE0\xE1\xE2\xE3\xE4\xE5\xE6\xE7\xE8\xE9\xEA\xEB\xEC\xED\xEE\xEF", "$(*>>*>&!=<$//%}");
  // ñ ò ó ô õ ö ÷ ù ú û ü ý ÿ
  set("\xF1\xF2\xF3\xF4\xF5\xF6\xF7\xF9\xFA\xFB\xFC\xFD\xFF", "}++?[[4)):\\,4");
  return t;
}

// North American Braille ASCII, 32-95, as dot numbers.
constexpr const char* kBrailleAsciiDots[64] = {
    "",      "2346", "5",    "3456",  "1246",   "146",   "12346", "3",      // space ! " # $ % & '
    "12356", "23456", "16",  "346",   "6",      "36",    "46",    "34",     // ( ) * + , - . /
    "356",   "2",    "23",   "25",    "256",    "26",    "235",   "2356",   // 0-7
    "236",   "35",   "156",  "56",    "126",    "123456", "345",  "1456",   // 8 9 : ; < = > ?
    "4",     "1",    "12",   "14",    "145",    "15",    "124",   "1245",   // @ A-G
    "125",   "24",   "245",  "13",    "123",    "134",   "1345",  "135",    // H-O
    "1234",  "12345", "1235", "234",  "2345",   "136",   "1236",  "2456",   // P-W
    "1346",  "13456", "1356", "246",  "1256",   "12456", "45",    "456",    // X Y Z [ \ ] ^ _
};

constexpr std::array<uint8_t, 128> MakeBrailleAsciiCells() {
  std::array<uint8_t, 128> t{};
  for (int c = 32; c < 96; ++c) {
    int bits = 0;
    for (const char* d = kBrailleAsciiDots[c - 32]; *d; ++d) bits |= 1 << (*d - '1');
    t[c] = static_cast<uint8_t>(bits);
  }
  for (int c = 96; c < 127; ++c) t[c] = t[c - 32];
  t[127] = 63;
  return t;
}

// The chord table of ordinary-keyboard typing; the display's differs at dots 3 and dots 1-5-6.
constexpr std::array<uint8_t, 64> kChordTable = {
    ' ', 'a', ',', 'b', '\'', 'k', ';', 'l',
    '^', 'c', 'i', 'f', 237, 'm', 's', 'p',      // í
    '~', 'e', ':', 'h', '*', 'o', '!', 'r',
    172, 'd', 'j', 'g', 227, 'n', 't', 'q',      // ¬ ã
    253, 226, '?', 234, '-', 'u', '"', 'v',      // ý â ê
    '{', 238, 245, 224, 243, 'x', 232, 231,      // î õ à ó è ç
    '$', 251, 255, 252, '}', 'z', '=', 225,      // û ÿ ü á
    '_', 244, 'w', 239, '#', 'y', 250, 233,      // ô ï ú é
};

constexpr std::array<uint8_t, 64> MakeDisplayKeyTable() {
  std::array<uint8_t, 64> t = kChordTable;
  t[4] = '.';
  t[49] = '@';
  return t;
}

}  // namespace

constinit const std::array<uint8_t, 256> kCellCharTable = MakeCellCharTable();
constinit const std::array<uint8_t, 128> kBrailleAsciiCells = MakeBrailleAsciiCells();
constinit const std::array<uint8_t, 64> kDisplayKeyTable = MakeDisplayKeyTable();
constinit const std::array<uint8_t, 64> kBrailleCellTable = kChordTable;

std::string BrailleTranslate(std::string_view row) { return Translator(row).Run(); }

void BrailleTranslateReset() { g_mathBracket = false; }

uint8_t BrailleDots(uint8_t brailleTextByte) {
  uint8_t c = kCellCharTable[brailleTextByte];
  return c < kBrailleAsciiCells.size() ? kBrailleAsciiCells[c] : 0;
}

std::vector<uint8_t> BrailleTextCells(std::string_view text, int cellCount) {
  if (cellCount <= 0) return {};
  // The translation padded with spaces past the display's end: the cells after it are blank.
  std::vector<uint8_t> cells(static_cast<size_t>(cellCount), 0);
  const size_t shown = std::min(text.size(), cells.size());
  for (size_t k = 0; k < shown; ++k) cells[k] = BrailleDots(static_cast<uint8_t>(text[k]));
  return cells;
}

std::vector<uint8_t> BrailleRowCells(std::string_view row, int cellCount) {
  return BrailleTextCells(BrailleTranslate(row), cellCount);
}

}  // namespace tirel
