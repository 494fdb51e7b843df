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
// Slot of a name (without "$", either case), registering it on first sight; -1, with a
// message on the console, when the registry is already full.
int NamedSlot(std::string_view name);
int RegisteredNameCount();
// The text for changing it: the variable's remembered number is forgotten.
std::string& VariableText(int slot);
// The text for reading, keeping the remembered number.
const std::string& VariableValue(int slot);

// What a text reads as: no number, a number (TextToInteger), or a number written exactly as
// IntegerToText writes it (no sign but "-", no blank, no leading zero, decimal), on which SOMA's
// suffix rule and the ordering of conditions are plain integer arithmetic.
struct TextNumber {
  enum Kind : uint8_t { None, Number, Decimal } kind = None;
  int32_t value = 0;
  bool IsNumber() const { return kind != None; }
};
TextNumber ReadTextNumber(std::string_view text);
// The variable's text read as a number, remembered until the text changes.
TextNumber VariableNumber(int slot);
void SetVariableNumber(int slot, int32_t number);

// Commands that grow a text refuse to go beyond this length (64 MB), so that a script that
// doubles a text in a loop fails with a message instead of exhausting memory.
bool TextLengthAllowed(size_t length);  // says "Texto grande demais" when not
void SayTextTooLong();
size_t MaxTextLength();
void SetMaxTextLength(size_t bytes);     // the fuzz target keeps it small

// Decimal or hexadecimal text as a 32-bit signed number; nullopt when it is not one.
std::optional<int32_t> TextToInteger(std::string_view text);
std::string IntegerToText(int32_t value);

// Both read from the front of rest and leave the remainder, trimmed, in rest.
bool ParseTarget(std::string& rest, int& slot);
bool ParseValue(std::string& rest, std::string& value);
// The same over a view, without copies on the common forms: value views rest, a variable or
// scratch (a doubled quote or an expression), valid until the next change of any of them.
bool ParseTarget(std::string_view& rest, int& slot);
bool ParseValue(std::string_view& rest, std::string_view& value, std::string& scratch);
// A value read once from a stored line and read again on every run of it: a variable by its slot,
// or the literal text with its number.
struct ValueOperand {
  int slot = -1;
  std::string literal;
  TextNumber number;  // of the literal
  std::string_view Text() const { return slot >= 0 ? std::string_view(VariableValue(slot)) : literal; }
  TextNumber Number() const { return slot >= 0 ? VariableNumber(slot) : number; }
};
// As ParseValue, keeping a variable by its slot; an expression is read as its value now.
bool ParseOperand(std::string_view& rest, ValueOperand& operand);
void AssignOperand(int slot, const ValueOperand& operand);

// A value whose text, trimmed, is a number.
bool ParseNumber(std::string& rest, int32_t& number);

// Removes a trailing "&" and trims; true when there was one.
bool TakeAmpersand(std::string& text);
// Every value that parses, joined; false when text that is not a value is left.
bool JoinValues(std::string& rest, std::string& joined);

// Next number in 0 .. range - 1.
uint32_t RandomNext(uint32_t range);
void RandomSeedFromClock();
void SetRandomSeed(uint32_t seed);
uint32_t RandomSeed();

}  // namespace tirel
