#include "interpreter/condition.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "interpreter/lists.h"
#include "interpreter/values.h"
#include "platform/text.h"

namespace tirel {
namespace {

enum class Op { Ge, Le, Same, Ne, Contains, Starts, Ends, In, Eq, Lt, Gt };

struct OpEntry {
  std::string_view text;
  Op op;
};

// Tested in this order, so that the longer operators win over their first character.
constexpr std::array kOperators = {
    OpEntry{">=", Op::Ge},     OpEntry{"<=", Op::Le},     OpEntry{"==", Op::Same},
    OpEntry{"<>", Op::Ne},     OpEntry{"*=*", Op::Contains}, OpEntry{"=*", Op::Starts},
    OpEntry{"*=", Op::Ends},   OpEntry{"EM", Op::In},     OpEntry{"=", Op::Eq},
    OpEntry{"<", Op::Lt},      OpEntry{">", Op::Gt},
};

constexpr size_t kPaddedWidth = 21;
constexpr size_t kPaddingZeros = 20;

// An operand prepared for ordering without building it: leading zeros, then the text.
struct Prepared {
  size_t zeros = 0;
  std::string_view body;
  bool digits = false;

  size_t size() const { return zeros + body.size(); }
  unsigned char at(size_t i) const {
    if (i < zeros) return '0';
    char c = body[i - zeros];
    return static_cast<unsigned char>(digits ? c : Latin1UpperChar(c));
  }
};

Prepared Prepare(std::string_view text) {
  Prepared p;
  p.digits = std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!p.digits) {
    p.body = text;
  } else if (text.empty()) {
    p.zeros = kPaddingZeros;
  } else if (text.size() <= kPaddedWidth) {
    p.zeros = kPaddedWidth - text.size();
    p.body = text;
  } else {
    p.body = text.substr(text.size() - kPaddedWidth);
  }
  return p;
}

int Compare(const Prepared& a, const Prepared& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (a.at(i) != b.at(i)) return a.at(i) < b.at(i) ? -1 : 1;
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

std::string_view WithoutLeadingZeros(std::string_view digits) {
  size_t i = 0;
  while (i < digits.size() && digits[i] == '0') ++i;
  return digits.substr(i);
}

// Two digit runs, the common case of loop counters. Padded to the same width they compare as
// numbers; the empty text (twenty zeros, one fewer) sorts before every other digit run.
int CompareDigits(const Prepared& a, const Prepared& b) {
  bool aEmpty = a.body.empty() && a.zeros == kPaddingZeros, bEmpty = b.body.empty() && b.zeros == kPaddingZeros;
  if (aEmpty || bEmpty) return aEmpty == bEmpty ? 0 : (aEmpty ? -1 : 1);
  std::string_view x = WithoutLeadingZeros(a.body), y = WithoutLeadingZeros(b.body);
  if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
  int order = x.compare(y);
  return order == 0 ? 0 : (order < 0 ? -1 : 1);
}

bool StartsWithNoCase(std::string_view text, std::string_view upper) {
  if (text.size() < upper.size()) return false;
  for (size_t i = 0; i < upper.size(); ++i)
    if (Latin1UpperChar(text[i]) != upper[i]) return false;
  return true;
}

bool InList(std::string_view first, const std::vector<std::string>& items) {
  Prepared a = Prepare(first);
  return std::any_of(items.begin(), items.end(),
                     [&](const std::string& item) { return Compare(a, Prepare(item)) == 0; });
}

// Two non-negative numbers written as IntegerToText writes them are digit runs without leading
// zeros: prepared for ordering they compare as the integers do.
std::optional<int> CompareDecimals(const ValueOperand& a, const ValueOperand& b) {
  TextNumber x = a.Number();
  if (x.kind != TextNumber::Decimal || x.value < 0) return std::nullopt;
  TextNumber y = b.Number();
  if (y.kind != TextNumber::Decimal || y.value < 0) return std::nullopt;
  return x.value == y.value ? 0 : (x.value < y.value ? -1 : 1);
}

bool IsOrdering(Op op) {
  return op == Op::Eq || op == Op::Ne || op == Op::Lt || op == Op::Gt || op == Op::Le || op == Op::Ge;
}

bool HoldsInOrder(Op op, int order) {
  switch (op) {
    case Op::Ge: return order >= 0;
    case Op::Le: return order <= 0;
    case Op::Ne: return order != 0;
    case Op::Lt: return order < 0;
    case Op::Gt: return order > 0;
    default: return order == 0;
  }
}

bool Holds(Op op, const ValueOperand& first, const ValueOperand& second) {
  switch (op) {
    case Op::Same: return first.Text() == second.Text();
    case Op::Contains: return !second.Text().empty() && first.Text().find(second.Text()) != std::string_view::npos;
    case Op::Starts: return !second.Text().empty() && first.Text().starts_with(second.Text());
    case Op::Ends: return !second.Text().empty() && first.Text().ends_with(second.Text());
    default: break;
  }
  auto order = CompareDecimals(first, second);
  return HoldsInOrder(op, order ? *order : CompareForOrdering(first.Text(), second.Text()));
}

// An expression's validity may depend on the variables.
bool IsExpression(std::string_view operand) { return !operand.empty() && operand[0] == '('; }

struct Parsed {
  bool valid = false;
  bool negated = false;
  bool variable = false;
  Op op = Op::Eq;
  ValueOperand first, second;
  std::string listName;
  std::string_view rest;
};

// The syntax of a condition; a list's existence is left to the evaluation.
Parsed Parse(std::string_view text) {
  Parsed p;
  std::string_view rest = TrimView(text);
  p.negated = !rest.empty() && (rest[0] == 'N' || rest[0] == 'n') &&
              (StartsWithNoCase(rest, "N\xC3O") || StartsWithNoCase(rest, "NAO"));
  if (p.negated) {
    rest = TrimView(rest.substr(3));
    if (rest.empty()) return p;
  }
  p.variable = IsExpression(rest);
  if (!ParseOperand(rest, p.first) || rest.empty()) return p;
  auto entry = std::find_if(kOperators.begin(), kOperators.end(), [&](const OpEntry& e) {
    return Latin1UpperChar(rest[0]) == e.text[0] && StartsWithNoCase(rest, e.text);
  });
  if (entry == kOperators.end()) return p;
  p.op = entry->op;
  rest = TrimView(rest.substr(entry->text.size()));
  if (rest.empty()) return p;
  if (p.op == Op::In) {
    p.variable = true;
    size_t close = rest.find(']');
    if (rest[0] != '[' || close == std::string_view::npos || close < 2) return p;
    p.listName = rest.substr(1, close - 1);
    rest = TrimView(rest.substr(close + 1));
  } else {
    p.variable = p.variable || IsExpression(rest);
    if (!ParseOperand(rest, p.second)) return p;
  }
  p.valid = true;
  p.rest = rest;
  return p;
}

Condition Evaluate(const Parsed& p) {
  Condition c;
  c.variable = p.variable;
  if (!p.valid) return c;
  bool holds = false;
  if (p.op == Op::In) {
    const auto* items = FindList(p.listName);
    if (!items) return c;
    holds = InList(p.first.Text(), *items);
  } else {
    holds = Holds(p.op, p.first, p.second);
  }
  c.valid = true;
  c.holds = holds != p.negated;
  c.rest = p.rest;
  return c;
}

struct ConditionPlan : LinePlan {
  Parsed parsed;
};

}  // namespace

int CompareForOrdering(std::string_view a, std::string_view b) {
  Prepared left = Prepare(a), right = Prepare(b);
  return left.digits && right.digits ? CompareDigits(left, right) : Compare(left, right);
}

Condition EvaluateCondition(std::string_view text) { return Evaluate(Parse(text)); }

namespace {

// A condition read for the first time, or one that is read every time; out of line, so that
// a planned condition costs no stack frame for the parser.
[[gnu::noinline]] Condition ParseAndEvaluate(std::string_view text, PlanSlot& plan) {
  auto made = std::make_unique<ConditionPlan>();
  made->parsed = Parse(text);
  // Parsing registers names; a parse that failed may succeed later, so only a valid one is kept.
  if (!made->parsed.valid || made->parsed.variable) return Evaluate(made->parsed);
  plan = std::move(made);
  return Evaluate(static_cast<const ConditionPlan&>(*plan).parsed);
}

[[gnu::noinline]] Condition EvaluatePlanned(const Parsed& p) { return Evaluate(p); }

}  // namespace

Condition EvaluatePlannedCondition(std::string_view text, PlanSlot& plan) {
  if (!plan) return ParseAndEvaluate(text, plan);
  const Parsed& p = static_cast<const ConditionPlan&>(*plan).parsed;
  // A loop's counter against its limit: two integers, without the texts.
  if (IsOrdering(p.op)) {
    if (auto order = CompareDecimals(p.first, p.second))
      return {true, HoldsInOrder(p.op, *order) != p.negated, false, p.rest};
  }
  return EvaluatePlanned(p);
}

}  // namespace tirel
