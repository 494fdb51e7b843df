// Variables, the value and target parsers, the integer conversion and the random generator.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tirel {

constexpr int kLetterVariables = 26;
constexpr int kMaxNamedVariables = 101;
constexpr int kVariableSlots = kLetterVariables + kMaxNamedVariables;

// Empties every variable and the name registry and sets the random seed back to 0.
void ValuesReset();

// Slot of a letter variable (either case); -1 for any other character.
int LetterSlot(char letter);
// Slot of an upper-cased name (without "$"), registering it on first sight; -1, with a
// message on the console, when the registry is already full.
int NamedSlot(const std::string& upperName);
int RegisteredNameCount();
std::string& VariableText(int slot);

// Decimal or hexadecimal text as a 32-bit signed number; nullopt when it is not one.
std::optional<int32_t> TextToInteger(std::string_view text);
std::string IntegerToText(int32_t value);

// Both read from the front of rest and leave the remainder, trimmed, in rest.
bool ParseTarget(std::string& rest, int& slot);
bool ParseValue(std::string& rest, std::string& value);
// A value whose text, trimmed, is a number.
bool ParseNumber(std::string& rest, int32_t& number);

// Next number in 0 .. range - 1.
uint32_t RandomNext(uint32_t range);
void RandomSeedFromClock();
void SetRandomSeed(uint32_t seed);
uint32_t RandomSeed();

}  // namespace tirel
