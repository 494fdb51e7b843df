// The command table: command word (Latin-1 upper case) -> handler.
#pragma once
#include <memory>
#include <string>
#include <string_view>

namespace tirel {

// What a command read from its stored line the first time the line ran, kept for the line's
// later runs: stored lines do not change during a run. Each command family derives its own.
struct LinePlan {
  virtual ~LinePlan() = default;
};
using PlanSlot = std::unique_ptr<LinePlan>;

// Receives the trimmed argument text; writes its own message before it answers failure.
using CommandHandler = bool (*)(const std::string& arguments);
// The same for a command that plans its line: it fills an empty slot when nothing it read can
// read differently later in the run, and works from the plan when there is one.
using PlannedHandler = bool (*)(const std::string& arguments, PlanSlot& plan);

struct CommandHandlers {
  CommandHandler plain = nullptr;
  PlannedHandler planned = nullptr;
  explicit operator bool() const { return plain || planned; }
};

CommandHandlers FindCommand(std::string_view upperWord);

// Handlers of the spine itself.
bool CommandDebug(const std::string& arguments);

// Variables and arithmetic.
bool CommandConcatena(const std::string& arguments);
bool CommandDivide(const std::string& arguments, PlanSlot& plan);
bool CommandMultiplica(const std::string& arguments, PlanSlot& plan);
bool CommandRandomiza(const std::string& arguments);
bool CommandSeja(const std::string& arguments, PlanSlot& plan);
bool CommandSoma(const std::string& arguments, PlanSlot& plan);
bool CommandSubtrai(const std::string& arguments, PlanSlot& plan);

// Conditions, blocks, loops, labels and calls.
bool CommandChama(const std::string& arguments);
bool CommandDesvia(const std::string& arguments);
bool CommandEnquanto(const std::string& arguments, PlanSlot& plan);
bool CommandFim(const std::string& arguments, PlanSlot& plan);
bool CommandRepete(const std::string& arguments);
bool CommandRetorna(const std::string& arguments);
bool CommandSe(const std::string& arguments, PlanSlot& plan);
bool CommandSenao(const std::string& arguments);
bool CommandTermina(const std::string& arguments);

// Named lists.
bool CommandLista(const std::string& arguments);
// Text editing and encodings.
bool CommandAdQuoted(const std::string& arguments);
bool CommandAnsiParaUtf8(const std::string& arguments);
bool CommandCodArqBase64(const std::string& arguments);
bool CommandCodBase64(const std::string& arguments);
bool CommandCopia(const std::string& arguments);
bool CommandDecodArqBase64(const std::string& arguments);
bool CommandDecodBase64(const std::string& arguments);
bool CommandDeleta(const std::string& arguments);
bool CommandHttp(const std::string& arguments);
bool CommandRemoveQuoted(const std::string& arguments);
bool CommandSubstitui(const std::string& arguments);
bool CommandUtf8ParaAnsi(const std::string& arguments);
// Files, directories and the byte buffer.
bool CommandCriaBin(const std::string& arguments);
bool CommandDir(const std::string& arguments);
bool CommandEscreveByte(const std::string& arguments);
bool CommandFechaBin(const std::string& arguments);
bool CommandGravaBytes(const std::string& arguments);
bool CommandHTamArq(const std::string& arguments);
bool CommandLeByte(const std::string& arguments);
bool CommandLimpaBytes(const std::string& arguments);
bool CommandRemove(const std::string& arguments);
bool CommandRenomeia(const std::string& arguments);
bool CommandReplica(const std::string& arguments);
bool CommandTamArq(const std::string& arguments);
// Console, channels and file search.
bool CommandAbre(const std::string& arguments);
bool CommandBusca(const std::string& arguments);
bool CommandCheca(const std::string& arguments);
bool CommandEscreve(const std::string& arguments);
bool CommandFecha(const std::string& arguments);
bool CommandLe(const std::string& arguments);
// Network connections and downloads.
bool CommandAtivaSsl(const std::string& arguments);
bool CommandConecta(const std::string& arguments);
// Called as a script starts: a script with secure connections gets OpenSSL ready meanwhile.
void NetworkPrepareForScript();
bool CommandInternet(const std::string& arguments);
bool CommandIp(const std::string& arguments);
bool CommandObserva(const std::string& arguments);
bool CommandServe(const std::string& arguments);
bool CommandTrazDaRede(const std::string& arguments);
// Speech configuration.
bool CommandSintConfig(const std::string& arguments);
// The selection menu.
bool CommandMenu(const std::string& arguments);
// No menu exists when a script starts.
void MenuCommandReset();
// The console window and the clipboard.
bool CommandCor(const std::string& arguments);
bool CommandFundo(const std::string& arguments);
bool CommandHandle(const std::string& arguments);
bool CommandImagem(const std::string& arguments);
bool CommandTela(const std::string& arguments);
bool CommandTitulo(const std::string& arguments);
bool CommandTransfere(const std::string& arguments);
// Sounds, speech and MIDI.
bool CommandAlarme(const std::string& arguments);
bool CommandBipa(const std::string& arguments);
bool CommandFala(const std::string& arguments);
bool CommandFalaHora(const std::string& arguments);
bool CommandMci(const std::string& arguments);
bool CommandMensagem(const std::string& arguments);
bool CommandMidi(const std::string& arguments);
bool CommandSoletra(const std::string& arguments);
bool CommandToca(const std::string& arguments);
// Closes the MIDI output and clears its started flag (every interpreter reset).
void SoundReset();
// Other programs and waiting.
bool CommandCmd(const std::string& arguments);
bool CommandEnviaCmd(const std::string& arguments);
bool CommandEspera(const std::string& arguments);
bool CommandExecuta(const std::string& arguments);
bool CommandExisteProg(const std::string& arguments);
// The desktop: keys and clicks sent to other windows, their titles and states, the sensor board.
bool CommandAciona(const std::string& arguments);
bool CommandCaptura(const std::string& arguments);
bool CommandClica(const std::string& arguments);
bool CommandDigita(const std::string& arguments);
bool CommandJanela(const std::string& arguments);
bool CommandSensor(const std::string& arguments);
// Other programs' accessibility events and objects.
bool CommandMsaa(const std::string& arguments);

}  // namespace tirel
