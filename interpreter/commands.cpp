#include "interpreter/commands.h"

#include <algorithm>
#include <array>

namespace tirel {
namespace {

struct CommandEntry {
  std::string_view word;
  CommandHandler handler;
};

// Kept sorted by word: looked up by binary search on every executed line.
constexpr std::array kCommands = {
    CommandEntry{"CHAMA", CommandChama},
    CommandEntry{"CONCATENA", CommandConcatena},
    CommandEntry{"DEBUG", CommandDebug},
    CommandEntry{"DESVIA", CommandDesvia},
    CommandEntry{"DIVIDE", CommandDivide},
    CommandEntry{"ENQUANTO", CommandEnquanto},
    CommandEntry{"FIM", CommandFim},
    CommandEntry{"LISTA", CommandLista},
    CommandEntry{"MULTIPLICA", CommandMultiplica},
    CommandEntry{"RANDOMIZA", CommandRandomiza},
    CommandEntry{"REPETE", CommandRepete},
    CommandEntry{"RETORNA", CommandRetorna},
    CommandEntry{"SE", CommandSe},
    CommandEntry{"SEJA", CommandSeja},
    CommandEntry{"SENAO", CommandSenao},
    CommandEntry{"SEN\xC3O", CommandSenao},
    CommandEntry{"SOMA", CommandSoma},
    CommandEntry{"SUBTRAI", CommandSubtrai},
    CommandEntry{"TERMINA", CommandTermina},
};

constexpr bool Sorted() {
  for (size_t i = 1; i < kCommands.size(); ++i)
    if (!(kCommands[i - 1].word < kCommands[i].word)) return false;
  return true;
}
static_assert(Sorted(), "the command table must stay sorted");

}  // namespace

CommandHandler FindCommand(std::string_view upperWord) {
  auto it = std::lower_bound(kCommands.begin(), kCommands.end(), upperWord,
                             [](const CommandEntry& e, std::string_view w) { return e.word < w; });
  return it != kCommands.end() && it->word == upperWord ? it->handler : nullptr;
}

}  // namespace tirel
