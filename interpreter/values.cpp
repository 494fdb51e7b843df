/*
 * Keeps the interpreter's variables, parses the values, targets and operands a command line names,
 * converts text to 32-bit integers and runs the random generator, all over the one shared
 * ValueState. Slots 0 to 25 are the letters; named slots follow in the order names are first seen,
 * until ValuesReset empties them. Each variable keeps its text and a cached number. VariableText
 * drops the cache, and VariableNumber reads it again on next use. SetVariableNumber and
 * AssignOperand write text and number together. The parsers read from the front of a line and
 * leave the trimmed remainder for the next parse.
 */
#include "interpreter/values.h"

#include <array>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstring>
#include <vector>

#include "console/speech.h"
#include "interpreter/expression.h"
#include "platform/text.h"

namespace tirel {
namespace {

// The text is the variable; the number is what it read as, kept until the text changes.
struct Variable {
  std::string text;
  // Valid only while numberKnown is true; otherwise it is stale and must be read again from text.
  TextNumber number;
  bool numberKnown = true;  // the empty text is no number
};

struct ValueState {
  // Index 0..25 is a letter; index 26 + i is the name at v.names[i].
  std::array<Variable, kVariableSlots> variables;
  std::vector<std::string> names;
  uint32_t seed = 0;
  // 64 << 20 is 67 108 864 bytes.
  size_t maxTextLength = size_t{64} << 20;
};

ValueState v;

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameChar(char c) { return IsLetter(c) || IsDigit(c) || c == '_'; }

// upper is a registered (upper-case) name; name is as written.
bool SameName(const std::string& upper, std::string_view name) {
  // Checking the length first keeps upper[i] in range in the loop.
  if (upper.size() != name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    // Only ASCII lower case is folded: 'a' (97) minus 32 is 'A' (65).
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c != upper[i]) return false;
  }
  return true;
}

int HexDigit(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// rest starts with "$": reads the name after it and gives its slot.
bool ParseName(std::string_view& rest, int& slot) {
  // Starts at 1 to step over the "$"; on failure rest is left as it was.
  size_t end = 1;
  while (end < rest.size() && IsNameChar(rest[end])) ++end;
  if (end == 1) return false;
  slot = NamedSlot(rest.substr(1, end - 1));
  if (slot < 0) return false;
  rest = TrimView(rest.substr(end));
  return true;
}

// The text is a view into rest unless a doubled quote needs scratch to unfold it.
void ParseQuoted(std::string_view& rest, std::string_view& value, std::string& scratch) {
  size_t i = 1;
  size_t quote = rest.find('"', i);
  // Fast path: when the first closing quote is not doubled, value is a view into rest. Example:
  // "ab" x gives value ab and rest x. An unclosed quote takes the whole remainder and leaves rest
  // empty.
  if (quote == std::string_view::npos || quote + 1 >= rest.size() || rest[quote + 1] != '"') {
    value = rest.substr(i, quote == std::string_view::npos ? std::string_view::npos : quote - i);
    rest = quote == std::string_view::npos ? std::string_view() : TrimView(rest.substr(quote + 1));
    return;
  }
  // Slow path: "a""b" unfolds in scratch to a"b, and value then views scratch.
  scratch.clear();
  for (;;) {
    quote = rest.find('"', i);
    if (quote == std::string_view::npos) {  // never closed: the rest of the line
      scratch.append(rest.substr(i));
      rest = {};
      break;
    }
    scratch.append(rest.substr(i, quote - i));
    if (quote + 1 < rest.size() && rest[quote + 1] == '"') {
      scratch += '"';
      // Steps over both quotes of the pair.
      i = quote + 2;
      continue;
    }
    rest = TrimView(rest.substr(quote + 1));
    break;
  }
  value = scratch;
}

// The remainder the string parser leaves is a trimmed suffix of what it was given.
std::string_view SuffixOf(std::string_view whole, const std::string& remainder) {
  // Relies on remainder being the tail of whole, so only its length is needed.
  return whole.substr(whole.size() - remainder.size());
}

}  // namespace

void ValuesReset() {
  // A default Variable has empty text, kind None and numberKnown true, which agree with each
  // other.
  for (auto& variable : v.variables) variable = Variable{};
  v.names.clear();
  v.seed = 0;
}

int LetterSlot(char letter) {
  if (letter >= 'A' && letter <= 'Z') return letter - 'A';
  if (letter >= 'a' && letter <= 'z') return letter - 'a';
  return -1;
}

int NamedSlot(std::string_view name) {
  for (size_t i = 0; i < v.names.size(); ++i)
    if (SameName(v.names[i], name)) return kLetterVariables + static_cast<int>(i);
  std::string upperName = AsciiUpper(name);
  // Checked only after the look-up, so names already registered still resolve when the registry is
  // full.
  if (v.names.size() >= static_cast<size_t>(kMaxNamedVariables)) {
    WriteLineAndSpeak("Vari\xE1vel $" + upperName + " recusada: o limite \xE9 de " +
                      std::to_string(kMaxNamedVariables) + " vari\xE1veis com nome");
    return -1;
  }
  v.names.push_back(upperName);
  // The first name registered gets slot 26.
  return kLetterVariables + static_cast<int>(v.names.size()) - 1;
}

int RegisteredNameCount() { return static_cast<int>(v.names.size()); }

std::string& VariableText(int slot) {
  // at() throws std::out_of_range for a slot outside 0..kVariableSlots - 1.
  Variable& variable = v.variables.at(static_cast<size_t>(slot));
  // The caller may change the text through the reference, so the cached number can no longer be
  // trusted.
  variable.numberKnown = false;
  return variable.text;
}

const std::string& VariableValue(int slot) { return v.variables.at(static_cast<size_t>(slot)).text; }

namespace {

// Out of line: the text's storage may have to grow, which the common case never needs.
[[gnu::noinline]] void AssignText(std::string& text, std::string_view from) { text.assign(from); }

// Only reached when every digit was 9: "999" has become "000" and turns into "1000".
[[gnu::noinline]] void CarryIntoNewDigit(std::string& digits) { digits.insert(digits.begin(), '1'); }

// The variable holds a decimal count and number is the next one: a loop's counter.
bool IsNextCount(const Variable& variable, int32_t number) {
  const TextNumber& held = variable.number;
  // The Decimal kind means the text is exactly the digits of value, so incrementing those digits
  // gives the text of number. The INT32_MAX bound keeps value + 1 from overflowing.
  return variable.numberKnown && held.kind == TextNumber::Decimal && held.value >= 0 &&
         held.value < INT32_MAX && number == held.value + 1;
}

// One more, in the text's own digits: the nines at the end become zeros and carry.
void CountUp(std::string& digits) {
  // Example: "129" stops at the 2 and becomes "130"; "199" becomes "200".
  size_t i = digits.size();
  while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
  if (i == 0)
    CarryIntoNewDigit(digits);
  else
    ++digits[i - 1];
}

// Out of line, so that reading a remembered number costs no stack frame for the conversion.
[[gnu::noinline]] void RememberNumber(Variable& variable) {
  variable.number = ReadTextNumber(variable.text);
  variable.numberKnown = true;
}

}  // namespace

TextNumber ReadTextNumber(std::string_view text) {
  auto value = TextToInteger(text);
  if (!value) return {};
  char digits[16];
  auto end = std::to_chars(digits, digits + sizeof digits, *value).ptr;
  // Decimal only when the text is exactly to_chars' spelling. "12" is Decimal; "012", "+12", "0xC"
  // and " 12" are Number. Sixteen bytes hold "-2147483648" with room to spare.
  bool decimal = text == std::string_view(digits, static_cast<size_t>(end - digits));
  return {decimal ? TextNumber::Decimal : TextNumber::Number, *value};
}

TextNumber VariableNumber(int slot) {
  Variable& variable = v.variables.at(static_cast<size_t>(slot));
  if (!variable.numberKnown) RememberNumber(variable);
  return variable.number;
}

void SetVariableNumber(int slot, int32_t number) {
  Variable& variable = v.variables.at(static_cast<size_t>(slot));
  if (IsNextCount(variable, number)) {
    CountUp(variable.text);
    // The kind stays Decimal and numberKnown stays true.
    variable.number.value = number;
    return;
  }
  char digits[16];
  auto length = static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, number).ptr - digits);
  // A counter mostly keeps its length: its bytes are written over in place.
  if (variable.text.size() == length)
    std::memcpy(variable.text.data(), digits, length);
  else
    AssignText(variable.text, std::string_view(digits, length));
  variable.number = {TextNumber::Decimal, number};
  variable.numberKnown = true;
}

bool ParseOperand(std::string_view& rest, ValueOperand& operand) {
  rest = TrimView(rest);
  if (rest.empty()) return false;
  // Unlike ParseTarget, "AB" is read here as variable A followed by rest "B".
  if (IsLetter(rest[0])) {  // one letter, whatever follows it
    operand.slot = LetterSlot(rest[0]);
    rest = TrimView(rest.substr(1));
    return true;
  }
  if (rest[0] == '$') return ParseName(rest, operand.slot);
  std::string_view value;
  // Lives only for this call; the literal is copied into operand.literal before it goes away.
  std::string scratch;
  if (!ParseValue(rest, value, scratch)) return false;
  operand.slot = -1;
  operand.literal = value;
  operand.number = ReadTextNumber(value);
  return true;
}

void AssignOperand(int slot, const ValueOperand& operand) {
  // Assigning a variable to itself changes nothing.
  if (operand.slot == slot) return;
  Variable& variable = v.variables.at(static_cast<size_t>(slot));
  TextNumber number = operand.Number();
  // A decimal number has one text: a flag set to the same number on every turn stays as it is.
  bool same = variable.numberKnown && number.kind == TextNumber::Decimal &&
              variable.number.kind == TextNumber::Decimal && variable.number.value == number.value;
  if (!same) variable.text = operand.Text();
  variable.number = number;
  variable.numberKnown = true;
}

bool TextLengthAllowed(size_t length) {
  if (length <= v.maxTextLength) return true;
  SayTextTooLong();
  return false;
}

void SayTextTooLong() { WriteLineAndSpeak("Texto grande demais"); }
size_t MaxTextLength() { return v.maxTextLength; }

void SetMaxTextLength(size_t bytes) { v.maxTextLength = bytes; }

std::optional<int32_t> TextToInteger(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  // "0x", "$" and "x" in either case all select hexadecimal.
  if (text.substr(i, 2) == "0x" || text.substr(i, 2) == "0X") {
    base = 16;
    i += 2;
  } else if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    base = 16;
    i += 1;
  }
  // A sign or prefix with no digits after it is no number.
  if (i == text.size()) return std::nullopt;
  // -2147483648 is allowed, +2147483648 is not. Its magnitude 2^31 is negated as an int64 and fits
  // the int32_t cast exactly.
  const int64_t limit = negative ? int64_t{1} << 31 : (int64_t{1} << 31) - 1;
  int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    int digit = base == 16 ? HexDigit(text[i]) : (IsDigit(text[i]) ? text[i] - '0' : -1);
    if (digit < 0) return std::nullopt;
    magnitude = magnitude * base + digit;
    // Checked after each digit, so magnitude stays below about 16 * 2^31 and cannot overflow
    // int64.
    if (magnitude > limit) return std::nullopt;
  }
  return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

std::string IntegerToText(int32_t value) { return std::to_string(value); }

bool ParseTarget(std::string_view& rest, int& slot) {
  rest = TrimView(rest);
  if (rest.empty()) return false;
  if (rest[0] == '$') return ParseName(rest, slot);
  if (!IsLetter(rest[0])) return false;
  // Rejecting a letter followed by a letter or digit keeps a word such as "AB" or "A1" from being
  // taken as variable A.
  if (rest.size() > 1 && (IsLetter(rest[1]) || IsDigit(rest[1]))) return false;
  slot = LetterSlot(rest[0]);
  rest = TrimView(rest.substr(1));
  return true;
}

bool ParseTarget(std::string& rest, int& slot) {
  std::string_view view = rest;
  bool ok = ParseTarget(view, slot);
  // rest is replaced only on success; on failure it keeps its untrimmed form.
  if (ok) rest = std::string(view);
  return ok;
}

bool ParseValue(std::string_view& rest, std::string_view& value, std::string& scratch) {
  rest = TrimView(rest);
  if (rest.empty()) return false;
  char first = rest[0];
  if (first == '-' || IsDigit(first)) {
    size_t end = 1;
    while (end < rest.size() && IsDigit(rest[end])) ++end;
    value = rest.substr(0, end);
    rest = TrimView(rest.substr(end));
    return true;
  }
  if (first == '"') {
    ParseQuoted(rest, value, scratch);
    return true;
  }
  if (first == '$') {
    int slot = -1;
    if (!ParseName(rest, slot)) return false;
    // value views the variable's text and is valid only until that variable changes.
    value = VariableValue(slot);
    return true;
  }
  if (IsLetter(first)) {
    value = VariableValue(LetterSlot(first));
    rest = TrimView(rest.substr(1));
    return true;
  }
  if (first != '(') return false;
  // The expression belongs to the text parser below.
  std::string text(rest);
  if (!ParseValue(text, scratch)) return false;
  rest = SuffixOf(rest, text);
  // value views scratch, which holds the expression's result.
  value = scratch;
  return true;
}

bool ParseValue(std::string& rest, std::string& value) {
  rest = Trim(rest);
  if (rest.empty()) return false;
  // Only an expression needs the string parser; every other form goes through the view parser.
  if (rest[0] != '(') {
    std::string_view view = rest, text;
    std::string scratch;
    if (!ParseValue(view, text, scratch)) return false;
    value = text;
    rest = std::string(view);
    return true;
  }
  return ParseExpressionValue(rest, value);
}

bool TakeAmpersand(std::string& text) {
  if (text.empty() || text.back() != '&') return false;
  text = Trim(std::string_view(text).substr(0, text.size() - 1));
  return true;
}

bool JoinValues(std::string& rest, std::string& joined) {
  std::string value;
  while (!rest.empty() && ParseValue(rest, value)) joined += value;
  return rest.empty();
}

uint32_t RandomNext(uint32_t range) {
  // Linear congruential step; the unsigned multiply wraps modulo 2^32.
  v.seed = v.seed * 134775813u + 1u;
  // The high 32 bits of seed * range fall in 0..range - 1. Example: seed 2^31 with range 10 gives
  // 5; range 0 always gives 0.
  return static_cast<uint32_t>((static_cast<uint64_t>(v.seed) * range) >> 32);
}

void RandomSeedFromClock() {
  using namespace std::chrono;
  auto now = system_clock::now().time_since_epoch();
  // A day is 86 400 000 ms, so the seed falls in 0..86 399 999.
  auto ms = duration_cast<milliseconds>(now).count() % (24LL * 60 * 60 * 1000);
  // ((h*60+m)*60+s)*1000+ms is exactly the milliseconds since UTC midnight.
  v.seed = static_cast<uint32_t>(ms);
}

void SetRandomSeed(uint32_t seed) { v.seed = seed; }
uint32_t RandomSeed() { return v.seed; }

bool ParseNumber(std::string& rest, int32_t& number) {
  std::string text;
  if (!ParseValue(rest, text)) return false;
  // Trimming here accepts " 12 ", whose trailing blank TextToInteger alone would reject.
  auto value = TextToInteger(Trim(text));
  if (value) number = *value;
  return value.has_value();
}

}  // namespace tirel
