// The clipboard: texts of the system (Windows-1252), converted to UTF-8 at the edge.
#pragma once
#include <cstddef>
#include <string>

namespace tirel {

void ClipboardPut(const std::string& text);
// The clipboard's text, cut to capacity - 1 bytes (the room a caller's buffer has).
std::string ClipboardGet(size_t capacity);

}  // namespace tirel
