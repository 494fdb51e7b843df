// The line editor: one field on one console row, every key spoken.
#pragma once
#include <cstdint>
#include <string>

namespace tirel {

// Edits field in place at column x, row y (1-based); returns the byte or extended code that
// ended editing. On return the field has no trailing spaces. With editing false the text
// cannot change.
int EditField(std::string& field, int x, int y, int maxLength, int width, bool editing);
// EditField with the visible width 79 - x.
int EditFieldHere(std::string& field, int x, int y, bool editing, int maxLength);
// A line typed at the cursor (at most 255 bytes); Esc blanks it and returns the empty text.
// The console line is ended afterwards.
std::string ReadLineEdited();

}  // namespace tirel
