// The parenthesised integer expression a value may be: "(" expression ")".
#pragma once
#include <string>

namespace tirel {

// rest begins with "(": evaluates up to the ")" that closes it, gives the 64-bit result in
// decimal and leaves what follows, trimmed, in rest. Fails on an invalid token, a variable
// that is not a number, an unbalanced parenthesis and (with its message) division by zero.
bool ParseExpressionValue(std::string& rest, std::string& value);

}  // namespace tirel
