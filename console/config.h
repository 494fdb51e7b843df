// The platform configuration file Tirel.ini: where it is, reading with the "@" macros and the
// machine-wide legacy copy, writing, and the number conversion every setting uses.
#pragma once
#include <optional>
#include <string>

namespace tirel {

// Where Tirel.ini lives: the user's copy, or the machine-wide directory when only it has one.
std::string PlatformDirectory();
std::string PlatformIniPath();

std::string IniRead(const std::string& section, const std::string& key);
std::string IniReadDefault(const std::string& section, const std::string& key, const std::string& dflt);
void IniWrite(const std::string& section, const std::string& key, const std::string& value);
void IniRefreshLegacy();
// Plain read of PlatformIniPath: no macros, no legacy copy, values cut at maxLength;
// nullopt when the key is absent.
std::optional<std::string> IniReadPlain(const std::string& section, const std::string& key,
                                        size_t maxLength = 80);

// Copies the installed default Tirel.ini into place when the user has none. Returns false
// only when a missing file could not be created.
bool IniCreateDefaultIfMissing();

// Leading blanks, optional sign, decimal digits or "$"/"0x" hexadecimal. Any other character
// ends the number with an error; the value of the digits before it is still returned.
struct SettingNumber {
  int value;
  bool ok;
};
SettingNumber ParseSettingNumber(const std::string& text);

}  // namespace tirel
