#include <charconv>
#include <cstdint>
#include <string>

#include "console/speech.h"
#include "platform/text.h"
#include "interpreter/builtins.h"
#include "interpreter/commands.h"
#include "interpreter/values.h"

namespace tirel {
namespace {

// Arithmetic on the unsigned representation wraps modulo 2^32 without undefined behaviour.
int32_t Wrap(uint32_t bits) { return static_cast<int32_t>(bits); }

bool ParseTargetAndValue(const std::string& arguments, int& slot, std::string& value,
                         std::string& rest) {
  rest = arguments;
  return ParseTarget(rest, slot) && ParseValue(rest, value);
}

// SUBTRAI, MULTIPLICA and DIVIDE: both sides numbers, nothing after the value.
bool Arithmetic(const std::string& arguments, char operation) {
  int slot = -1;
  std::string value, rest;
  if (!ParseTargetAndValue(arguments, slot, value, rest) || !rest.empty()) return false;
  auto left = TextToInteger(VariableText(slot));
  auto right = TextToInteger(value);
  if (!left || !right) return false;
  uint32_t a = static_cast<uint32_t>(*left), b = static_cast<uint32_t>(*right);
  int32_t result = 0;
  switch (operation) {
    case '-':
      result = Wrap(a - b);
      break;
    case '*':
      result = Wrap(a * b);
      break;
    default:
      if (*right == 0) {
        WriteLineAndSpeak("Divis\xE3o por zero");
        return false;
      }
      // -2147483648 / -1 does not fit: it wraps to -2147483648, like the sums and products.
      result = *right == -1 ? Wrap(0u - a) : *left / *right;
  }
  VariableText(slot) = IntegerToText(result);
  return true;
}

}  // namespace

bool CommandSeja(const std::string& arguments) {
  std::string_view rest = arguments, value;
  std::string scratch;
  int slot = -1;
  if (!ParseTarget(rest, slot)) return false;
  if (!rest.empty() && rest[0] == '=') rest = TrimView(rest.substr(1));
  std::string built;
  switch (EvaluateBuiltin(rest, built)) {
    case BuiltinOutcome::Done:
      VariableText(slot) = std::move(built);
      return true;
    case BuiltinOutcome::Failed:
      return false;
    case BuiltinOutcome::NotBuiltin:
      break;
  }
  if (!ParseValue(rest, value, scratch) || !rest.empty()) return false;
  VariableText(slot) = value;
  return true;
}

bool CommandSoma(const std::string& arguments) {
  std::string_view rest = arguments, value;
  std::string scratch;
  int slot = -1;
  if (!ParseTarget(rest, slot) || !ParseValue(rest, value, scratch)) return false;
  auto addend = TextToInteger(value);
  if (!addend) return false;
  std::string& text = VariableText(slot);
  size_t start = text.size();
  while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9') --start;
  bool hasDigits = start < text.size();
  if (start > 0 && text[start - 1] == '-') --start;
  int32_t base = 0;
  if (hasDigits) {
    // A digit run too long for 32 bits is not a number: the command fails.
    auto suffix = TextToInteger(std::string_view(text).substr(start));
    if (!suffix) return false;
    base = *suffix;
  }
  int32_t sum = Wrap(static_cast<uint32_t>(base) + static_cast<uint32_t>(*addend));
  char digits[16];
  auto end = std::to_chars(digits, digits + sizeof digits, sum).ptr;
  text.resize(start);
  text.append(digits, end);
  return true;
}

bool CommandSubtrai(const std::string& arguments) { return Arithmetic(arguments, '-'); }
bool CommandMultiplica(const std::string& arguments) { return Arithmetic(arguments, '*'); }
bool CommandDivide(const std::string& arguments) { return Arithmetic(arguments, '/'); }

bool CommandConcatena(const std::string& arguments) {
  int slot = -1;
  std::string value, rest;
  if (!ParseTargetAndValue(arguments, slot, value, rest) || !rest.empty()) return false;
  if (!TextLengthAllowed(VariableText(slot).size() + value.size())) return false;
  VariableText(slot) += value;
  return true;
}

bool CommandRandomiza(const std::string& arguments) {
  if (!arguments.empty()) return false;
  RandomSeedFromClock();
  return true;
}

}  // namespace tirel
