// Conditions of SE and ENQUANTO: an optional negation, two operands and a comparison.
#pragma once
#include <string>
#include <string_view>

#include "interpreter/commands.h"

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
// The same for a stored line's condition, read once into plan unless it reads a list or an
// expression, or is invalid: those are read again every time. rest views text.
Condition EvaluatePlannedCondition(std::string_view text, PlanSlot& plan);

// Both texts prepared for ordering (Latin-1 upper case; pure digit runs right-aligned on 21
// places), compared as unsigned bytes: negative, zero or positive.
int CompareForOrdering(std::string_view a, std::string_view b);

}  // namespace tirel
