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

// Conditions, blocks, loops, labels and calls.
bool CommandChama(const std::string& arguments);
bool CommandDesvia(const std::string& arguments);
bool CommandEnquanto(const std::string& arguments);
bool CommandFim(const std::string& arguments);
bool CommandRepete(const std::string& arguments);
bool CommandRetorna(const std::string& arguments);
bool CommandSe(const std::string& arguments);
bool CommandSenao(const std::string& arguments);
bool CommandTermina(const std::string& arguments);

// Named lists.
bool CommandLista(const std::string& arguments);

}  // namespace tirel
