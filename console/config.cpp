/*
 * Locates Tirel.ini, reads its values with the "@" macros expanded, and writes them back. Each
 * read takes the platform file through ReadRaw, falling back to the machine-wide legacy copy while
 * the legacy switch is on. Expand then replaces the macros, reading PGMTIREL the same way under
 * one shared budget. IniRefreshLegacy sets that switch from TIREL LEGADO; until it runs, reads and
 * writes use only the platform file.
 */
#include "console/config.h"

#include <climits>
#include <cstdint>
#include <fstream>

#include "console/ini_file.h"
#include "platform/notice.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace tirel {
namespace {

constexpr size_t kMaxValue = 50000;
// A value whose macros keep producing macros is refused after this many expansions.
constexpr int kMaxExpansions = 16;

// Set only by IniRefreshLegacy. When true, empty reads fall back to the legacy file, and writes
// are mirrored into that file if it exists.
bool g_legacy = false;

std::string LegacyIniPath() { return platform::SystemConfigDirectory() + "/Tirel.ini"; }

// Directories come from the system in UTF-8; values of the system are Windows-1252.
std::string SystemDir(const std::string& utf8) { return FromSystemText(utf8); }

std::string ReadRaw(const std::string& section, const std::string& key) {
  std::string v = ProfileRead(NativePath(PlatformIniPath()), section, key, kMaxValue).value_or("");
  // An empty value falls back as well as an absent one, so a key left blank in the platform file
  // still takes the legacy copy's value.
  if (v.empty() && g_legacy) v = ProfileRead(LegacyIniPath(), section, key, kMaxValue).value_or("");
  return v;
}

std::string Expand(std::string v, int& budget);

std::string ReadExpanded(const std::string& section, const std::string& key, int& budget) {
  return Expand(ReadRaw(section, key), budget);
}

// The checks run in this order. "@" alone is the executable directory. "@@\" has its "@@" replaced
// by PlatformDirectory; it is tested first because it also contains "@\". "@\" has its "@"
// replaced by the expanded PGMTIREL, or by the executable directory when that is empty or starts
// with "@". Each replacement costs one unit of budget and the value is rescanned, so
// PGMTIREL=C:\Tirel turns "@\dados" into "C:\Tirel\dados". Running out of budget yields an empty
// string.
std::string Expand(std::string v, int& budget) {
  const std::string x = SystemDir(platform::ExecutableDirectory());
  while (true) {
    if (v == "@") return x;
    size_t at = v.find("@@\\");
    if (at != std::string::npos) {
      if (--budget < 0) return {};
      v.replace(at, 2, PlatformDirectory());
      continue;
    }
    at = v.find("@\\");
    if (at == std::string::npos) return v;
    if (--budget < 0) return {};
    std::string p = ReadExpanded("TIREL", "PGMTIREL", budget);
    // The nested read shares the budget. Without this check, the empty result of an exhausted
    // budget would be taken for an unset PGMTIREL and become the executable directory.
    if (budget < 0) return {};
    if (p.empty() || p[0] == '@') p = x;
    v.replace(at, 1, p);
  }
}

}  // namespace

std::string PlatformDirectory() {
  std::string user = platform::UserConfigDirectory();
  if (!platform::FileExists(user + "/Tirel.ini") && platform::FileExists(LegacyIniPath()))
    return SystemDir(platform::SystemConfigDirectory());
  return SystemDir(user);
}

std::string PlatformIniPath() { return PlatformDirectory() + "\\Tirel.ini"; }

std::string IniRead(const std::string& section, const std::string& key) {
  int budget = kMaxExpansions;
  return ReadExpanded(section, key, budget);
}

std::optional<std::string> IniReadPlain(const std::string& section, const std::string& key,
                                        size_t maxLength) {
  return ProfileRead(NativePath(PlatformIniPath()), section, key, maxLength);
}

std::string IniReadDefault(const std::string& section, const std::string& key, const std::string& dflt) {
  std::string v = Trim(IniRead(section, key));
  if (!v.empty()) return v;
  // An empty or blank value is written back as the default, so the next read finds the default in
  // the file.
  IniWrite(section, key, dflt);
  return dflt;
}

void IniWrite(const std::string& section, const std::string& key, const std::string& value) {
  std::string path = NativePath(PlatformIniPath());
  auto slash = path.find_last_of('/');
  if (slash != std::string::npos) platform::MakeDirectories(path.substr(0, slash));
  ProfileWrite(path, section, key, value);
  // Only an existing legacy file is mirrored into, and never when it is the very path just
  // written.
  if (g_legacy && platform::FileExists(LegacyIniPath()) && LegacyIniPath() != path)
    ProfileWrite(LegacyIniPath(), section, key, value);
}

void IniRefreshLegacy() {
  std::string v = IniRead("TIREL", "LEGADO");
  g_legacy = !v.empty() && Latin1UpperChar(v[0]) == 'S';
}

bool IniCreateDefaultIfMissing() {
  std::string dir = platform::UserConfigDirectory();
  std::string path = dir + "/Tirel.ini";
  if (platform::FileExists(path)) {
    // Its settings stay out of reach, but the file is the user's: it is neither replaced nor
    // written to (see ProfileWrite), and the user is told why the settings are not theirs.
    if (!std::ifstream(path, std::ios::binary))
      platform::PostUserNotice({"N\xE3o foi poss\xEDvel ler " + FromSystemText(path) +
                                    ": o programa usa a configura\xE7\xE3o padr\xE3o e n\xE3o altera o arquivo.",
                                true});
    return true;
  }
  // A machine-wide legacy file counts as a configuration, so no user copy is made beside it.
  if (platform::FileExists(LegacyIniPath())) return true;
  std::ifstream in(platform::DataDirectory() + "/Tirel.ini", std::ios::binary);
  if (!in || !platform::MakeDirectories(dir)) return false;
  std::ofstream out(path, std::ios::binary);
  out << in.rdbuf();
  return static_cast<bool>(out);
}

SettingNumber ParseSettingNumber(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  int64_t value = 0;
  bool any = false, ok = true;
  for (; i < text.size(); ++i) {
    char c = text[i];
    int d = c >= '0' && c <= '9' ? c - '0'
            : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
            : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
    int64_t next = value * base + d;
    // A negative number may reach INT_MAX + 1, so "-2147483648" gives INT_MIN. A digit that would
    // pass the limit, or any non-digit, stops the number with ok false and keeps the digits before
    // it: "12x" gives 12.
    if (d < 0 || next > int64_t{INT_MAX} + (negative ? 1 : 0)) {
      ok = false;
      break;
    }
    value = next;
    any = true;
  }
  if (!any) ok = false;
  return {static_cast<int>(negative ? -value : value), ok};
}

}  // namespace tirel
