// The command table: command word (Latin-1 upper case) -> handler.
#pragma once
#include <string>
#include <string_view>

namespace tirel {

// Receives the trimmed argument text; writes its own message before it answers failure.
using CommandHandler = bool (*)(const std::string& arguments);

CommandHandler FindCommand(std::string_view upperWord);

// Handlers of the spine itself.
bool CommandDebug(const std::string& arguments);

// Variables and arithmetic.
bool CommandConcatena(const std::string& arguments);
bool CommandDivide(const std::string& arguments);
bool CommandMultiplica(const std::string& arguments);
bool CommandRandomiza(const std::string& arguments);
bool CommandSeja(const std::string& arguments);
bool CommandSoma(const std::string& arguments);
bool CommandSubtrai(const std::string& arguments);

// Console, channels and file search.
bool CommandAbre(const std::string& arguments);
bool CommandBusca(const std::string& arguments);
bool CommandCheca(const std::string& arguments);
bool CommandEscreve(const std::string& arguments);
bool CommandFecha(const std::string& arguments);
bool CommandLe(const std::string& arguments);

// The selection menu.
bool CommandMenu(const std::string& arguments);

// The console window and the clipboard.
bool CommandCor(const std::string& arguments);
bool CommandFundo(const std::string& arguments);
bool CommandHandle(const std::string& arguments);
bool CommandTela(const std::string& arguments);
bool CommandTitulo(const std::string& arguments);
bool CommandTransfere(const std::string& arguments);

}  // namespace tirel
