// The built-in forms of SEJA: clock, date, parameters, environment, text functions, character
// codes and addresses.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace tirel {

// The start clock TEMPO counts from; taken once at process start.
void TakeStartClock();

enum class BuiltinOutcome { NotBuiltin, Done, Failed };
// form is SEJA's argument after the target and the "=". NotBuiltin: read it as a plain value.
BuiltinOutcome EvaluateBuiltin(std::string_view form, std::string& result);

// The pieces with rules of their own, for the tests.
std::string NthWord(int32_t n, std::string_view text);
std::string CharacterFromNotation(std::string_view notation);
std::string NotationOfCharacter(std::string_view text);
// Hundredths of a second from the start clock (hundredths of the day, day of week) to now.
int64_t HundredthsSince(int64_t startHundredths, int startDayOfWeek, const LocalTime& now);

}  // namespace tirel
