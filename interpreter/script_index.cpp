#include "interpreter/script_index.h"

#include <array>
#include <unordered_map>
#include <vector>

#include "interpreter/interpreter.h"
#include "platform/text.h"

namespace tirel {
namespace {

struct Index {
  bool built = false;
  int count = 0;  // LineCount() when built
  unsigned generation = 0;
  std::vector<LineCommand> commands;
  std::vector<std::string> normalised;
  std::vector<std::string_view> restAfterFirstWord;
  // Per closing kind / opener kind, the answer for every line number.
  std::array<std::vector<int>, 3> nextClosing;
  std::array<std::vector<int>, 2> previousOpener;
  std::unordered_map<std::string, int> labels;  // upper-cased name -> first line
};

Index x;

const LineCommand kNothing;
const std::string kEmpty;

// The block words cannot be the command of a one-line condition.
constexpr std::array<std::string_view, 5> kBlockWords = {"REPETE", "ENQUANTO", "SENAO", "SEN\xC3O", "FIM"};
constexpr std::array<std::string_view, 3> kClosingLines = {"FIM SE", "FIM ENQUANTO", "FIM REPETE"};
constexpr std::array<std::string_view, 2> kOpenerWords = {"ENQUANTO", "REPETE"};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Normalise(std::string_view line) {
  std::string out;
  for (char c : TrimView(line)) {
    if (IsBlank(c)) {
      if (out.empty() || out.back() != ' ') out += ' ';
    } else {
      out += Latin1UpperChar(c);
    }
  }
  return out;
}

// The first word of a normalised line; empty when the line has no blank.
std::string_view FirstWord(std::string_view normalised) {
  size_t blank = normalised.find(' ');
  return blank == std::string_view::npos ? std::string_view() : normalised.substr(0, blank);
}

void Build() {
  int count = LineCount();
  x.count = count;
  auto size = static_cast<size_t>(count) + 2;
  x.commands.clear();
  x.commands.resize(size);
  x.normalised.assign(size, std::string());
  x.restAfterFirstWord.assign(size, std::string_view());
  for (auto& table : x.nextClosing) table.assign(size, 0);
  for (auto& table : x.previousOpener) table.assign(size, 0);
  x.labels.clear();
  for (int n = 1; n <= count; ++n) {
    auto i = static_cast<size_t>(n);
    const std::string& line = ScriptLine(n);
    x.commands[i] = ParseLineCommand(line);
    x.normalised[i] = Normalise(line);
    std::string_view trimmed = TrimView(line);
    size_t blank = trimmed.find_first_of(" \t");
    if (blank != std::string_view::npos) x.restAfterFirstWord[i] = TrimView(trimmed.substr(blank));
    if (!line.empty() && line[0] == '@') x.labels.try_emplace(Latin1Upper(line.substr(1)), n);
  }
  // nextClosing[k][n]: the first closing line after n, filled from the end.
  for (size_t k = 0; k < kClosingLines.size(); ++k)
    for (int n = count - 1; n >= 0; --n) {
      auto i = static_cast<size_t>(n);
      x.nextClosing[k][i] = x.normalised[i + 1] == kClosingLines[k] ? n + 1 : x.nextClosing[k][i + 1];
    }
  // previousOpener[k][n]: the nearest opener before n, filled from the start.
  for (size_t k = 0; k < kOpenerWords.size(); ++k)
    for (int n = 2; n <= count + 1; ++n) {
      auto i = static_cast<size_t>(n);
      x.previousOpener[k][i] = FirstWord(x.normalised[i - 1]) == kOpenerWords[k] ? n - 1 : x.previousOpener[k][i - 1];
    }
  x.built = true;
  ++x.generation;
}

void EnsureBuilt() {
  if (!x.built) Build();
}

// Asked once the tables are built.
bool InStore(int number) { return number >= 1 && number <= x.count; }

}  // namespace

LineCommand ParseLineCommand(std::string_view text) {
  LineCommand c;
  std::string_view line = TrimView(text);
  if (line.empty() || line[0] == '*' || line[0] == '@') return c;
  c.nothing = false;
  size_t space = line.find(' ');
  c.word = AsciiUpper(line.substr(0, space));
  if (space != std::string_view::npos) c.arguments = TrimView(line.substr(space + 1));
  c.upperWord = Latin1Upper(c.word);
  for (auto w : kBlockWords) c.blockWord = c.blockWord || c.upperWord == w;
  c.handlers = FindCommand(c.upperWord);
  return c;
}

void ScriptIndexInvalidate() { x.built = false; }

unsigned ScriptIndexGeneration() {
  EnsureBuilt();
  return x.generation;
}

const LineCommand& StoredLineCommand(int number) {
  EnsureBuilt();
  return InStore(number) ? x.commands[static_cast<size_t>(number)] : kNothing;
}

std::span<const LineCommand> StoredLineCommands() {
  EnsureBuilt();
  return x.commands;
}

const std::string& NormalisedLine(int number) {
  EnsureBuilt();
  return InStore(number) ? x.normalised[static_cast<size_t>(number)] : kEmpty;
}

std::string_view RestAfterFirstWord(int number) {
  EnsureBuilt();
  return InStore(number) ? x.restAfterFirstWord[static_cast<size_t>(number)] : std::string_view();
}

int NextClosing(Closing closing, int after) {
  EnsureBuilt();
  if (after < 0) after = 0;
  if (after >= x.count) return 0;
  return x.nextClosing[static_cast<size_t>(closing)][static_cast<size_t>(after)];
}

int PreviousOpener(Opener opener, int before) {
  EnsureBuilt();
  if (before <= 1) return 0;
  if (before > x.count + 1) before = x.count + 1;
  return x.previousOpener[static_cast<size_t>(opener)][static_cast<size_t>(before)];
}

int FindLabel(std::string_view name) {
  EnsureBuilt();
  auto it = x.labels.find(Latin1Upper(name));
  return it == x.labels.end() ? 0 : it->second;
}

}  // namespace tirel
