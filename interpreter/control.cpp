#include "interpreter/control.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/speech.h"
#include "interpreter/commands.h"
#include "interpreter/condition.h"
#include "interpreter/interpreter.h"
#include "interpreter/script_index.h"
#include "interpreter/values.h"
#include "platform/text.h"

namespace tirel {
namespace {

// Where a false block SE resumes, per SE line (0: not known yet), for one generation of the
// script tables.
struct FalseBlockMemo {
  unsigned generation = 0;
  std::vector<int> target;
};

struct ControlState {
  std::vector<int> callStack;
  FalseBlockMemo memo;
};

ControlState c;

// Continue after line `target`; with no target the run ends normally.
void ContinueAfter(int target) { SetCurrentLineNumber(target > 0 ? target : LineCount()); }

bool IsElse(const std::string& normalised) { return normalised == "SENAO" || normalised == "SEN\xC3O"; }

// The scan proper: nested block SEs count, a SENÃO closes only at depth 1. Sets cacheable to
// false when a nested condition's validity may change before the next scan. A nested condition
// is read as written: upper-cased, "em [l]" would name another list than the one it runs with.
int ScanFalseBlock(int from, bool& cacheable) {
  int depth = 1;
  for (int n = from + 1; n <= LineCount(); ++n) {
    const std::string& line = NormalisedLine(n);
    if (line.starts_with("SE ")) {
      Condition nested = EvaluateCondition(RestAfterFirstWord(n));
      if (nested.variable) cacheable = false;
      if (nested.valid && nested.rest.empty()) ++depth;
    } else if (line == "FIM SE") {
      if (--depth == 0) return n;
    } else if (IsElse(line) && depth == 1) {
      return n;
    }
  }
  return 0;
}

// Stored lines do not change during a run, so a scan whose nested conditions were all
// plain syntax gives the same answer every time.
int FalseBlockTarget(int from) {
  unsigned generation = ScriptIndexGeneration();
  if (c.memo.generation != generation) {
    c.memo.generation = generation;
    c.memo.target.assign(static_cast<size_t>(LineCount()) + 2, 0);
  }
  bool inStore = from >= 1 && from <= LineCount();
  if (inStore && c.memo.target[static_cast<size_t>(from)] != 0)
    return c.memo.target[static_cast<size_t>(from)] - 1;
  bool cacheable = inStore;
  int target = ScanFalseBlock(from, cacheable);
  // A full name registry turns new names into invalid conditions, with a message each time.
  if (cacheable && RegisteredNameCount() < kMaxNamedVariables)
    c.memo.target[static_cast<size_t>(from)] = target + 1;
  return target;
}

// "@" and a name without blanks, or a value whose text is the name, with nothing after it.
bool JumpToLabel(const std::string& arguments) {
  std::string_view rest = arguments, name;
  std::string scratch;
  if (rest.empty()) return false;
  if (rest[0] == '@') {
    name = rest.substr(1);
    if (name.find_first_of(" \t") != std::string_view::npos) return false;
  } else if (!ParseValue(rest, name, scratch) || !rest.empty()) {
    return false;
  }
  int line = FindLabel(name);
  if (line == 0) return false;
  SetCurrentLineNumber(line);
  return true;
}

// The limit of a REPETE line, read as a number.
std::optional<int32_t> ReadLimit(std::string_view& rest) {
  std::string_view value;
  std::string scratch;
  if (!ParseValue(rest, value, scratch)) return std::nullopt;
  return TextToInteger(value);
}

// FIM REPETE: the next turn of the REPETE at line `opener`, or past its FIM REPETE.
bool NextTurn(int opener) {
  SetCurrentLineNumber(opener);
  std::string_view rest = RestAfterFirstWord(opener);
  int slot = -1;
  if (!ParseTarget(rest, slot)) return false;
  TextNumber turn = VariableNumber(slot);
  if (!turn.IsNumber()) return false;
  // Counted in 64 bits, so that a limit of 2147483647 still ends the loop.
  int64_t next = int64_t{turn.value} + 1;
  VariableText(slot) = std::to_string(next);
  auto limit = ReadLimit(rest);
  if (!limit) return false;
  if (*limit < next) ContinueAfter(NextClosing(Closing::FimRepete, opener));
  return true;
}

// A SE line's condition and, for the one-line form, its command, each read once.
struct SePlan : LinePlan {
  PlanSlot condition;
  std::unique_ptr<LineCommand> command;
};

// The command of a one-line SE; cut once when the condition was planned, so its text is
// always the same.
bool ExecuteOneLine(SePlan& plan, std::string_view command) {
  if (!plan.condition) return ExecuteLine(std::string(command), true);
  if (!plan.command) plan.command = std::make_unique<LineCommand>(ParseLineCommand(command));
  return ExecuteCommand(*plan.command, true);
}

// The block a FIM line closes, read from its word once.
struct FimPlan : LinePlan {
  enum Closes { Enquanto, Repete, Other } closes = Other;
  int opener = 0;  // FIM ENQUANTO's line, once found
  explicit FimPlan(Closes word) : closes(word) {}
  static Closes Closed(std::string_view word) {
    if (Latin1EqualNoCase(word, "ENQUANTO")) return Enquanto;
    return Latin1EqualNoCase(word, "REPETE") ? Repete : Other;
  }
};

}  // namespace

int FalseBlockEnd(int seLine) { return FalseBlockTarget(seLine); }

void ControlRunStart() {
  c.callStack.clear();
  c.memo.generation = 0;
  c.memo.target.clear();
}

bool CommandSe(const std::string& arguments, PlanSlot& plan) {
  if (!plan) plan = std::make_unique<SePlan>();
  auto& p = static_cast<SePlan&>(*plan);
  Condition condition = EvaluatePlannedCondition(arguments, p.condition);
  if (!condition.valid) return false;
  if (!condition.rest.empty()) return !condition.holds || ExecuteOneLine(p, condition.rest);
  if (!condition.holds) ContinueAfter(FalseBlockTarget(CurrentLineNumber()));
  return true;
}

bool CommandSenao(const std::string& arguments) {
  if (!arguments.empty()) return false;
  ContinueAfter(NextClosing(Closing::FimSe, CurrentLineNumber()));
  return true;
}

bool CommandEnquanto(const std::string& arguments, PlanSlot& plan) {
  Condition condition = EvaluatePlannedCondition(arguments, plan);
  if (!condition.valid) return false;
  if (!condition.holds) ContinueAfter(NextClosing(Closing::FimEnquanto, CurrentLineNumber()));
  return true;
}

bool CommandRepete(const std::string& arguments) {
  std::string_view rest = arguments;
  int slot = -1;
  if (!ParseTarget(rest, slot)) return false;
  SetVariableNumber(slot, 1);
  auto limit = ReadLimit(rest);
  if (!limit) return false;
  if (*limit < 1) ContinueAfter(NextClosing(Closing::FimRepete, CurrentLineNumber()));
  return true;
}

bool CommandFim(const std::string& arguments, PlanSlot& plan) {
  if (arguments.empty()) return false;
  if (!plan) plan = std::make_unique<FimPlan>(FimPlan::Closed(arguments));
  auto& p = static_cast<FimPlan&>(*plan);
  switch (p.closes) {
    case FimPlan::Enquanto: {
      // The line's opener is found once: the stored lines stay as they are during the run.
      if (p.opener == 0) p.opener = PreviousOpener(Opener::Enquanto, CurrentLineNumber());
      if (p.opener == 0) return false;
      SetCurrentLineNumber(p.opener - 1);
      return true;
    }
    case FimPlan::Repete: {
      int opener = PreviousOpener(Opener::Repete, CurrentLineNumber());
      return opener != 0 && NextTurn(opener);
    }
    case FimPlan::Other:
      break;
  }
  return true;  // FIM SE and any other word
}

bool CommandDesvia(const std::string& arguments) { return JumpToLabel(arguments); }

bool CommandChama(const std::string& arguments) {
  if (c.callStack.size() >= static_cast<size_t>(kMaxCallDepth)) {
    WriteLineAndSpeak("Muitas chamadas sem retorno");
    return false;
  }
  int caller = CurrentLineNumber();
  if (!JumpToLabel(arguments)) return false;
  c.callStack.push_back(caller);
  return true;
}

bool CommandRetorna(const std::string& arguments) {
  if (!arguments.empty()) return false;
  if (c.callStack.empty()) {
    WriteLineAndSpeak("Retorno sem chamada");
    return false;
  }
  SetCurrentLineNumber(c.callStack.back());
  c.callStack.pop_back();
  return true;
}

bool CommandTermina(const std::string& arguments) {
  SetStopFlag();
  SetSilentEndFlag(Latin1EqualNoCase(arguments, "MUDO"));
  return true;
}

}  // namespace tirel
