#include "interpreter/condition.h"

#include <algorithm>
#include <array>
#include <string>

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

bool Holds(Op op, std::string_view a, std::string_view b) {
  switch (op) {
    case Op::Same: return a == b;
    case Op::Contains: return !b.empty() && a.find(b) != std::string_view::npos;
    case Op::Starts: return !b.empty() && a.starts_with(b);
    case Op::Ends: return !b.empty() && a.ends_with(b);
    default: break;
  }
  int order = CompareForOrdering(a, b);
  switch (op) {
    case Op::Ge: return order >= 0;
    case Op::Le: return order <= 0;
    case Op::Ne: return order != 0;
    case Op::Lt: return order < 0;
    case Op::Gt: return order > 0;
    default: return order == 0;
  }
}

// Operand texts may live in these until the comparison is made; kept to spare allocations.
std::string firstScratch, secondScratch;

}  // namespace

int CompareForOrdering(std::string_view a, std::string_view b) { return Compare(Prepare(a), Prepare(b)); }

Condition EvaluateCondition(std::string_view text) {
  Condition c;
  std::string_view rest = TrimView(text);
  bool negated = StartsWithNoCase(rest, "N\xC3O") || StartsWithNoCase(rest, "NAO");
  if (negated) {
    rest = TrimView(rest.substr(3));
    if (rest.empty()) return c;
  }
  c.variable = rest.find('(') != std::string_view::npos;
  std::string_view first, second;
  if (!ParseValue(rest, first, firstScratch) || rest.empty()) return c;
  auto entry = std::find_if(kOperators.begin(), kOperators.end(),
                            [&](const OpEntry& e) { return StartsWithNoCase(rest, e.text); });
  if (entry == kOperators.end()) return c;
  rest = TrimView(rest.substr(entry->text.size()));
  if (rest.empty()) return c;
  bool holds = false;
  if (entry->op == Op::In) {
    c.variable = true;
    size_t close = rest.find(']');
    if (rest[0] != '[' || close == std::string_view::npos || close < 2) return c;
    const auto* items = FindList(rest.substr(1, close - 1));
    if (!items) return c;
    holds = InList(first, *items);
    rest = TrimView(rest.substr(close + 1));
  } else {
    if (!ParseValue(rest, second, secondScratch)) return c;
    holds = Holds(entry->op, first, second);
  }
  c.valid = true;
  c.holds = holds != negated;
  c.rest = rest;
  return c;
}

}  // namespace tirel
