/*
 * Maps each upper-cased command word to the function that runs it. Every table entry holds either
 * a plain handler or a planned one, which is handed a PlanSlot. Some handlers appear under two
 * words, such as CommandLe, CommandSenao and CommandTitulo. A compile-time check keeps the table
 * in order, and FindCommand binary-searches it for each executed line, answering with empty
 * handlers for an unknown word.
 */
#include "interpreter/commands.h"

#include <algorithm>
#include <array>

namespace tirel {
namespace {

// Each entry in the table sets exactly one of the two handlers and leaves the other null.
struct CommandEntry {
  std::string_view word;
  CommandHandler plain = nullptr;
  PlannedHandler planned = nullptr;
};

// Kept sorted by word: looked up by binary search on every executed line.
constexpr std::array kCommands = {
    CommandEntry{"ABRE", CommandAbre},
    CommandEntry{"ACIONA", CommandAciona},
    CommandEntry{"ADQUOTED", CommandAdQuoted},
    CommandEntry{"ALARME", CommandAlarme},
    CommandEntry{"ANSIPARAUTF8", CommandAnsiParaUtf8},
    CommandEntry{"ATIVASSL", CommandAtivaSsl},
    CommandEntry{"BIPA", CommandBipa},
    CommandEntry{"BUSCA", CommandBusca},
    CommandEntry{"CAPTURA", CommandCaptura},
    CommandEntry{"CHAMA", CommandChama},
    CommandEntry{"CHECA", CommandCheca},
    CommandEntry{"CLICA", CommandClica},
    CommandEntry{"CMD", CommandCmd},
    CommandEntry{"CODARQBASE64", CommandCodArqBase64},
    CommandEntry{"CODBASE64", CommandCodBase64},
    CommandEntry{"CONCATENA", CommandConcatena},
    CommandEntry{"CONECTA", CommandConecta},
    CommandEntry{"COPIA", CommandCopia},
    CommandEntry{"COR", CommandCor},
    CommandEntry{"CRIABIN", CommandCriaBin},
    CommandEntry{"DEBUG", CommandDebug},
    CommandEntry{"DECODARQBASE64", CommandDecodArqBase64},
    CommandEntry{"DECODBASE64", CommandDecodBase64},
    CommandEntry{"DELETA", CommandDeleta},
    CommandEntry{"DESVIA", CommandDesvia},
    CommandEntry{"DIGITA", CommandDigita},
    CommandEntry{"DIR", CommandDir},
    CommandEntry{"DIVIDE", nullptr, CommandDivide},
    CommandEntry{"ENQUANTO", nullptr, CommandEnquanto},
    CommandEntry{"ENVIACMD", CommandEnviaCmd},
    CommandEntry{"ESCREVE", CommandEscreve},
    CommandEntry{"ESCREVEBYTE", CommandEscreveByte},
    CommandEntry{"ESPERA", CommandEspera},
    CommandEntry{"EXECUTA", CommandExecuta},
    CommandEntry{"EXISTEPROG", CommandExisteProg},
    CommandEntry{"FALA", CommandFala},
    CommandEntry{"FALAHORA", CommandFalaHora},
    CommandEntry{"FECHA", CommandFecha},
    CommandEntry{"FECHABIN", CommandFechaBin},
    CommandEntry{"FIM", nullptr, CommandFim},
    CommandEntry{"FUNDO", CommandFundo},
    CommandEntry{"GRAVABYTES", CommandGravaBytes},
    CommandEntry{"HANDLE", CommandHandle},
    CommandEntry{"HTAMARQ", CommandHTamArq},
    CommandEntry{"HTTP", CommandHttp},
    CommandEntry{"IMAGEM", CommandImagem},
    CommandEntry{"INTERNET", CommandInternet},
    CommandEntry{"IP", CommandIp},
    CommandEntry{"JANELA", CommandJanela},
    CommandEntry{"LE", CommandLe},
    CommandEntry{"LEBYTE", CommandLeByte},
    CommandEntry{"LIMPABYTES", CommandLimpaBytes},
    CommandEntry{"LISTA", CommandLista},
    CommandEntry{"L\xCA", CommandLe},
    CommandEntry{"MCI", CommandMci},
    CommandEntry{"MENSAGEM", CommandMensagem},
    CommandEntry{"MENU", CommandMenu},
    CommandEntry{"MIDI", CommandMidi},
    CommandEntry{"MSAA", CommandMsaa},
    CommandEntry{"MULTIPLICA", nullptr, CommandMultiplica},
    CommandEntry{"OBSERVA", CommandObserva},
    CommandEntry{"RANDOMIZA", CommandRandomiza},
    CommandEntry{"REMOVE", CommandRemove},
    CommandEntry{"REMOVEQUOTED", CommandRemoveQuoted},
    CommandEntry{"RENOMEIA", CommandRenomeia},
    CommandEntry{"REPETE", CommandRepete},
    CommandEntry{"REPLICA", CommandReplica},
    CommandEntry{"RETORNA", CommandRetorna},
    CommandEntry{"SE", nullptr, CommandSe},
    CommandEntry{"SEJA", nullptr, CommandSeja},
    CommandEntry{"SENAO", CommandSenao},
    CommandEntry{"SENSOR", CommandSensor},
    CommandEntry{"SEN\xC3O", CommandSenao},
    CommandEntry{"SERVE", CommandServe},
    CommandEntry{"SINTCONFIG", CommandSintConfig},
    CommandEntry{"SOLETRA", CommandSoletra},
    CommandEntry{"SOMA", nullptr, CommandSoma},
    CommandEntry{"SUBSTITUI", CommandSubstitui},
    CommandEntry{"SUBTRAI", nullptr, CommandSubtrai},
    CommandEntry{"TAMARQ", CommandTamArq},
    CommandEntry{"TELA", CommandTela},
    CommandEntry{"TERMINA", CommandTermina},
    CommandEntry{"TITULO", CommandTitulo},
    CommandEntry{"TOCA", CommandToca},
    CommandEntry{"TRANSFERE", CommandTransfere},
    CommandEntry{"TRAZDAREDE", CommandTrazDaRede},
    CommandEntry{"T\xCDTULO", CommandTitulo},
    CommandEntry{"UTF8PARAANSI", CommandUtf8ParaAnsi},
};

// Uses strict less-than, so two identical words fail the check just as an out-of-order pair does.
// string_view compares bytes as unsigned char, so a word with a byte above 0x7F sorts after the
// all-ASCII words that share its prefix.
constexpr bool Sorted() {
  for (size_t i = 1; i < kCommands.size(); ++i)
    if (!(kCommands[i - 1].word < kCommands[i].word)) return false;
  return true;
}
// A word added in the wrong place stops compilation instead of silently going missing at lookup.
static_assert(Sorted(), "the command table must stay sorted");

}  // namespace

// The word must already be upper-cased, because the comparison is byte for byte. lower_bound lands
// on the first entry not less than the word: "SOM" lands on "SOMA", which is not equal, so the
// result is empty handlers. Prefixes never match.
CommandHandlers FindCommand(std::string_view upperWord) {
  auto it = std::lower_bound(kCommands.begin(), kCommands.end(), upperWord,
                             [](const CommandEntry& e, std::string_view w) { return e.word < w; });
  if (it == kCommands.end() || it->word != upperWord) return {};
  return {it->plain, it->planned};
}

}  // namespace tirel
