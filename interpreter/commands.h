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

}  // namespace tirel
