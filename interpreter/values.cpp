#include "interpreter/values.h"

#include <array>
#include <chrono>
#include <vector>

#include "console/speech.h"
#include "platform/text.h"

namespace tirel {
namespace {

struct ValueState {
  std::array<std::string, kVariableSlots> variables;
  std::vector<std::string> names;
  uint32_t seed = 0;
};

ValueState v;

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameChar(char c) { return IsLetter(c) || IsDigit(c) || c == '_'; }

int HexDigit(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// rest starts with "$": reads the name after it and gives its slot.
bool ParseName(std::string& rest, int& slot) {
  size_t end = 1;
  while (end < rest.size() && IsNameChar(rest[end])) ++end;
  if (end == 1) return false;
  slot = NamedSlot(AsciiUpper(std::string_view(rest).substr(1, end - 1)));
  if (slot < 0) return false;
  rest = Trim(std::string_view(rest).substr(end));
  return true;
}

bool ParseQuoted(std::string& rest, std::string& value) {
  value.clear();
  size_t i = 1;
  for (;;) {
    size_t quote = rest.find('"', i);
    if (quote == std::string::npos) {  // never closed: the rest of the line
      value.append(rest, i);
      rest.clear();
      return true;
    }
    value.append(rest, i, quote - i);
    if (quote + 1 < rest.size() && rest[quote + 1] == '"') {
      value += '"';
      i = quote + 2;
      continue;
    }
    rest = Trim(std::string_view(rest).substr(quote + 1));
    return true;
  }
}

}  // namespace

void ValuesReset() {
  for (auto& text : v.variables) text.clear();
  v.names.clear();
  v.seed = 0;
}

int LetterSlot(char letter) {
  if (letter >= 'A' && letter <= 'Z') return letter - 'A';
  if (letter >= 'a' && letter <= 'z') return letter - 'a';
  return -1;
}

int NamedSlot(const std::string& upperName) {
  for (size_t i = 0; i < v.names.size(); ++i)
    if (v.names[i] == upperName) return kLetterVariables + static_cast<int>(i);
  if (v.names.size() >= static_cast<size_t>(kMaxNamedVariables)) {
    WriteLineAndSpeak("Vari\xE1vel $" + upperName + " recusada: o limite \xE9 de " +
                      std::to_string(kMaxNamedVariables) + " vari\xE1veis com nome");
    return -1;
  }
  v.names.push_back(upperName);
  return kLetterVariables + static_cast<int>(v.names.size()) - 1;
}

int RegisteredNameCount() { return static_cast<int>(v.names.size()); }

std::string& VariableText(int slot) { return v.variables.at(static_cast<size_t>(slot)); }

std::optional<int32_t> TextToInteger(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (text.substr(i, 2) == "0x" || text.substr(i, 2) == "0X") {
    base = 16;
    i += 2;
  } else if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    base = 16;
    i += 1;
  }
  if (i == text.size()) return std::nullopt;
  const int64_t limit = negative ? int64_t{1} << 31 : (int64_t{1} << 31) - 1;
  int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    int digit = base == 16 ? HexDigit(text[i]) : (IsDigit(text[i]) ? text[i] - '0' : -1);
    if (digit < 0) return std::nullopt;
    magnitude = magnitude * base + digit;
    if (magnitude > limit) return std::nullopt;
  }
  return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

std::string IntegerToText(int32_t value) { return std::to_string(value); }

bool ParseTarget(std::string& rest, int& slot) {
  rest = Trim(rest);
  if (rest.empty()) return false;
  if (rest[0] == '$') return ParseName(rest, slot);
  if (!IsLetter(rest[0])) return false;
  if (rest.size() > 1 && (IsLetter(rest[1]) || IsDigit(rest[1]))) return false;
  slot = LetterSlot(rest[0]);
  rest = Trim(std::string_view(rest).substr(1));
  return true;
}

bool ParseValue(std::string& rest, std::string& value) {
  rest = Trim(rest);
  if (rest.empty()) return false;
  char first = rest[0];
  if (first == '-' || IsDigit(first)) {
    size_t end = 1;
    while (end < rest.size() && IsDigit(rest[end])) ++end;
    value = rest.substr(0, end);
    rest = Trim(std::string_view(rest).substr(end));
    return true;
  }
  if (first == '"') return ParseQuoted(rest, value);
  if (first == '$') {
    int slot = -1;
    if (!ParseName(rest, slot)) return false;
    value = VariableText(slot);
    return true;
  }
  if (IsLetter(first)) {
    value = VariableText(LetterSlot(first));
    rest = Trim(std::string_view(rest).substr(1));
    return true;
  }
  // A parenthesised expression needs the expression evaluator, which is not built yet.
  return false;
}

uint32_t RandomNext(uint32_t range) {
  v.seed = v.seed * 134775813u + 1u;
  return static_cast<uint32_t>((static_cast<uint64_t>(v.seed) * range) >> 32);
}

void RandomSeedFromClock() {
  using namespace std::chrono;
  auto now = system_clock::now().time_since_epoch();
  auto ms = duration_cast<milliseconds>(now).count() % (24LL * 60 * 60 * 1000);
  // ((h*60+m)*60+s)*1000+ms is exactly the milliseconds since UTC midnight.
  v.seed = static_cast<uint32_t>(ms);
}

void SetRandomSeed(uint32_t seed) { v.seed = seed; }
uint32_t RandomSeed() { return v.seed; }

bool ParseNumber(std::string& rest, int32_t& number) {
  std::string text;
  if (!ParseValue(rest, text)) return false;
  auto value = TextToInteger(Trim(text));
  if (value) number = *value;
  return value.has_value();
}

}  // namespace tirel
