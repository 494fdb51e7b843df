// Conditions of SE and ENQUANTO: an optional negation, two operands and a comparison.
#pragma once
#include <string>
#include <string_view>

namespace tirel {

struct Condition {
  bool valid = false;
  bool holds = false;
  // The condition read a list or an expression: whether it is valid may change during a run.
  bool variable = false;
  std::string_view rest;  // what follows the condition, trimmed
};

// rest views text; the operands are not kept.
Condition EvaluateCondition(std::string_view text);
// The same for a handler's argument text: when it is the current stored line's own, the parse
// is remembered for the next time the line runs.
Condition EvaluateLineCondition(const std::string& arguments);

// Both texts prepared for ordering (Latin-1 upper case; pure digit runs right-aligned on 21
// places), compared as unsigned bytes: negative, zero or positive.
int CompareForOrdering(std::string_view a, std::string_view b);

}  // namespace tirel
