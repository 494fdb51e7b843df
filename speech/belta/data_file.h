// What the Belta modules share: reading their data files, and text written in UTF-8 in the
// source but Windows-1252 inside the system.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tirel::belta {

// The lines of a file without their line ends (LF or CR LF); nullopt when it cannot be read.
std::optional<std::vector<std::string>> ReadDataLines(const std::string& path);

// A word of the source (UTF-8) as the system's bytes.
std::string Cp(std::string_view utf8);

// Letters as the normaliser and the tokeniser know them: A-Z, a-z and the accented letters of
// Portuguese and Spanish (À Á Â Ã Ç É Ê Ì Í Ñ Ó Ô Õ Ù Ú Ü and their lower-case forms).
bool IsTextLetter(int c);

}  // namespace tirel::belta
