// Tables over the stored lines, built once per script: stored lines never change during a run,
// so every scan of the control-flow commands can be answered from them.
#pragma once
#include <span>
#include <string>
#include <string_view>

#include "interpreter/commands.h"

namespace tirel {

// A line as the run loop dispatches it.
struct LineCommand {
  bool nothing = true;  // blank, comment or label
  bool blockWord = false;  // refused in one-line mode
  std::string word;  // as cut from the line, ASCII upper-cased
  std::string upperWord;  // Latin-1 upper-cased, as the table knows it
  std::string arguments;  // trimmed
  CommandHandlers handlers;  // none: not a command
  mutable PlanSlot plan;  // the planned command's reading of this line, made as it first runs
};

LineCommand ParseLineCommand(std::string_view text);

// Forgets the tables; the next question rebuilds them from the store.
void ScriptIndexInvalidate();
// Changes whenever the tables are rebuilt, so that callers may keep answers of their own.
unsigned ScriptIndexGeneration();

const LineCommand& StoredLineCommand(int number);
// Every stored line's command by its number (entry 0 and the one past the last: nothing), for
// the run loop; valid until the tables are rebuilt.
std::span<const LineCommand> StoredLineCommands();
// Trimmed, Latin-1 upper-cased, every run of blanks reduced to one blank.
const std::string& NormalisedLine(int number);
// The stored line after its first word, trimmed; empty when it has none.
std::string_view RestAfterFirstWord(int number);

enum class Closing { FimSe, FimEnquanto, FimRepete };
enum class Opener { Enquanto, Repete };
// First line after `after` whose normalised form is the closing line; 0 when there is none.
int NextClosing(Closing closing, int after);
// Nearest line before `before` whose first word is the opener; 0 when there is none.
int PreviousOpener(Opener opener, int before);
// First label line (counting from line 1) whose name equals name, ignoring Latin-1 case; 0 when none.
int FindLabel(std::string_view name);

}  // namespace tirel
