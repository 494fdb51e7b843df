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
    CommandEntry{"ABRE", CommandAbre},
    CommandEntry{"BUSCA", CommandBusca},
    CommandEntry{"CHECA", CommandCheca},
    CommandEntry{"CONCATENA", CommandConcatena},
    CommandEntry{"COR", CommandCor},
    CommandEntry{"DEBUG", CommandDebug},
    CommandEntry{"DIVIDE", CommandDivide},
    CommandEntry{"ESCREVE", CommandEscreve},
    CommandEntry{"FECHA", CommandFecha},
    CommandEntry{"FUNDO", CommandFundo},
    CommandEntry{"HANDLE", CommandHandle},
    CommandEntry{"LE", CommandLe},
    CommandEntry{"L\xCA", CommandLe},
    CommandEntry{"MENU", CommandMenu},
    CommandEntry{"MULTIPLICA", CommandMultiplica},
    CommandEntry{"RANDOMIZA", CommandRandomiza},
    CommandEntry{"SEJA", CommandSeja},
    CommandEntry{"SOMA", CommandSoma},
    CommandEntry{"SUBTRAI", CommandSubtrai},
    CommandEntry{"TELA", CommandTela},
    CommandEntry{"TITULO", CommandTitulo},
    CommandEntry{"TRANSFERE", CommandTransfere},
    CommandEntry{"T\xCDTULO", CommandTitulo},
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
