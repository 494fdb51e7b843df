// MENU CRIA, ADICIONA, EXECUTA and TERMINA over the program's one selection menu.
#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "console/selection_menu.h"
#include "console/speech.h"
#include "interpreter/commands.h"
#include "interpreter/values.h"
#include "platform/text.h"

namespace tirel {
namespace {

constexpr int kFarOff = 100000;

// Nothing to show or run until the script has defined the window.
bool g_created = false;

// Each sub-command fails on bad syntax, and on left-over text once it has done its work.
bool Cria(std::string rest) {
  std::array<int, 4> box{};
  for (int& n : box) {
    if (!ParseNumber(rest, n)) return false;
    // Far beyond any screen the window looks the same, and its width and height stay countable.
    n = std::clamp(n, -kFarOff, kFarOff);
  }
  TheSelectionMenu().Create(box[0], box[1], box[2], box[3]);
  g_created = true;
  return rest.empty();
}

bool Adiciona(std::string rest) {
  std::string item;
  if (!ParseValue(rest, item)) return false;
  TheSelectionMenu().Add(item);
  return rest.empty();
}

bool Executa(std::string rest) {
  int number = -1, key = -1, text = -1;
  if (!ParseTarget(rest, number) || !ParseTarget(rest, key) || !ParseTarget(rest, text)) return false;
  std::optional<int> start;
  if (auto n = TextToInteger(Trim(VariableText(number)))) start = *n;
  MenuOutcome out = TheSelectionMenu().Execute(start);
  VariableText(number) = IntegerToText(out.item);
  VariableText(key) = out.key;
  VariableText(text) = out.text;
  return rest.empty();
}

bool Termina(std::string rest) {
  TheSelectionMenu().Terminate();
  return rest.empty();
}

struct SubCommand {
  std::string_view word;
  bool (*run)(std::string rest);
  bool needsMenu;
};

constexpr SubCommand kSubCommands[] = {
    {"CRIA", Cria, false}, {"ADICIONA", Adiciona, true}, {"EXECUTA", Executa, true}, {"TERMINA", Termina, true}};

}  // namespace

void MenuCommandReset() { g_created = false; }

bool CommandMenu(const std::string& arguments) {
  const std::string upper = Latin1Upper(arguments);
  for (const auto& sub : kSubCommands) {
    if (!upper.starts_with(sub.word)) continue;
    if (sub.needsMenu && !g_created) {
      WriteLineAndSpeak("Menu n\xE3o criado");
      return false;
    }
    return sub.run(Trim(std::string_view(arguments).substr(sub.word.size())));
  }
  WriteLineAndSpeak("Comando MENU inv\xE1lido: " + arguments);
  return false;
}

}  // namespace tirel
