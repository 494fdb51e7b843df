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

// A target and one plain value: what SEJA, SOMA and the arithmetic read from their line.
struct TargetAndValue : LinePlan {
  int target = -1;
  ValueOperand value;
};

// Reads the target and a value that is no expression (an expression is read on every run: it
// may fail with a message). Nothing after the value unless `trailing`; names register as they
// would without a plan.
enum class Reading { Planned, Unplanned, Failed };
Reading PlanTargetAndValue(std::string_view rest, bool trailing, TargetAndValue& plan) {
  if (!ParseTarget(rest, plan.target)) return Reading::Failed;
  if (!rest.empty() && rest[0] == '(') return Reading::Unplanned;
  if (!ParseOperand(rest, plan.value)) return Reading::Failed;
  return trailing || rest.empty() ? Reading::Planned : Reading::Failed;
}

// A plan of the line's target and value, made on its first run; nullptr when the line is read
// every time. failed: the line fails.
TargetAndValue* TargetAndValuePlan(const std::string& arguments, bool trailing, PlanSlot& plan, bool& failed) {
  failed = false;
  if (plan) return static_cast<TargetAndValue*>(plan.get());
  auto made = std::make_unique<TargetAndValue>();
  switch (PlanTargetAndValue(arguments, trailing, *made)) {
    case Reading::Planned:
      plan = std::move(made);
      return static_cast<TargetAndValue*>(plan.get());
    case Reading::Failed:
      failed = true;
      return nullptr;
    case Reading::Unplanned:
      return nullptr;
  }
  return nullptr;
}

// left op right, into the target; false (with a message for a division by 0) when it cannot.
bool Compute(int slot, int32_t left, int32_t right, char operation) {
  uint32_t a = static_cast<uint32_t>(left), b = static_cast<uint32_t>(right);
  int32_t result = 0;
  switch (operation) {
    case '-':
      result = Wrap(a - b);
      break;
    case '*':
      result = Wrap(a * b);
      break;
    default:
      if (right == 0) {
        WriteLineAndSpeak("Divis\xE3o por zero");
        return false;
      }
      // -2147483648 / -1 does not fit: it wraps to -2147483648, like the sums and products.
      result = right == -1 ? Wrap(0u - a) : left / right;
  }
  SetVariableNumber(slot, result);
  return true;
}

// SUBTRAI, MULTIPLICA and DIVIDE: both sides numbers, nothing after the value.
bool Arithmetic(const std::string& arguments, PlanSlot& plan, char operation) {
  bool failed = false;
  if (const auto* p = TargetAndValuePlan(arguments, false, plan, failed)) {
    TextNumber left = VariableNumber(p->target), right = p->value.Number();
    return left.IsNumber() && right.IsNumber() && Compute(p->target, left.value, right.value, operation);
  }
  if (failed) return false;
  int slot = -1;
  std::string value, rest;
  if (!ParseTargetAndValue(arguments, slot, value, rest) || !rest.empty()) return false;
  TextNumber left = VariableNumber(slot), right = ReadTextNumber(value);
  return left.IsNumber() && right.IsNumber() && Compute(slot, left.value, right.value, operation);
}

// SOMA's rule: the number at the end of the text (digits, with a "-" right before them) plus
// the addend; the text before it stays.
bool AddToSuffix(int slot, int32_t addend) {
  TextNumber number = VariableNumber(slot);
  if (number.kind == TextNumber::Decimal) {  // the whole text is its suffix
    SetVariableNumber(slot, Wrap(static_cast<uint32_t>(number.value) + static_cast<uint32_t>(addend)));
    return true;
  }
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
  int32_t sum = Wrap(static_cast<uint32_t>(base) + static_cast<uint32_t>(addend));
  char digits[16];
  auto end = std::to_chars(digits, digits + sizeof digits, sum).ptr;
  text.resize(start);
  text.append(digits, end);
  return true;
}

}  // namespace

bool CommandSeja(const std::string& arguments, PlanSlot& plan) {
  if (plan) {
    const auto& p = static_cast<const TargetAndValue&>(*plan);
    AssignOperand(p.target, p.value);
    return true;
  }
  std::string_view rest = arguments, value;
  std::string scratch;
  int slot = -1;
  if (!ParseTarget(rest, slot)) return false;
  if (!rest.empty() && rest[0] == '=') rest = TrimView(rest.substr(1));
  std::string built;
  // Whether the text is a built-in form depends on the text alone.
  switch (EvaluateBuiltin(rest, built)) {
    case BuiltinOutcome::Done:
      VariableText(slot) = std::move(built);
      return true;
    case BuiltinOutcome::Failed:
      return false;
    case BuiltinOutcome::NotBuiltin:
      break;
  }
  if (!rest.empty() && rest[0] != '(') {
    auto made = std::make_unique<TargetAndValue>();
    made->target = slot;
    if (!ParseOperand(rest, made->value) || !rest.empty()) return false;
    AssignOperand(slot, made->value);
    plan = std::move(made);
    return true;
  }
  if (!ParseValue(rest, value, scratch) || !rest.empty()) return false;
  VariableText(slot) = value;
  return true;
}

bool CommandSoma(const std::string& arguments, PlanSlot& plan) {
  bool failed = false;
  if (const auto* p = TargetAndValuePlan(arguments, true, plan, failed)) {
    TextNumber addend = p->value.Number();
    return addend.IsNumber() && AddToSuffix(p->target, addend.value);
  }
  if (failed) return false;
  std::string_view rest = arguments, value;
  std::string scratch;
  int slot = -1;
  if (!ParseTarget(rest, slot) || !ParseValue(rest, value, scratch)) return false;
  auto addend = TextToInteger(value);
  return addend && AddToSuffix(slot, *addend);
}

bool CommandSubtrai(const std::string& arguments, PlanSlot& plan) { return Arithmetic(arguments, plan, '-'); }
bool CommandMultiplica(const std::string& arguments, PlanSlot& plan) { return Arithmetic(arguments, plan, '*'); }
bool CommandDivide(const std::string& arguments, PlanSlot& plan) { return Arithmetic(arguments, plan, '/'); }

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
