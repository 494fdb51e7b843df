// Profile files ("[SECTION]" and "KEY=value" lines) read and written the way the platform's
// configuration file has always been: case-insensitive names, the first match wins, other
// lines kept byte for byte when a value is written.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tirel {

// The value of key in section, trimmed, surrounding double quotes removed, cut at maxLength.
std::optional<std::string> ProfileLookup(std::string_view contents, std::string_view section,
                                         std::string_view key, size_t maxLength);
// contents with key set to value in section (the section is appended when missing).
std::string ProfileUpdate(std::string_view contents, std::string_view section, std::string_view key,
                          std::string_view value);

// Reads a profile value from a file; nullopt when the file, section or key is missing.
std::optional<std::string> ProfileRead(const std::string& path, std::string_view section,
                                       std::string_view key, size_t maxLength);
bool ProfileWrite(const std::string& path, std::string_view section, std::string_view key,
                  std::string_view value);

}  // namespace tirel
