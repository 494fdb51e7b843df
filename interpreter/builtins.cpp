#include "interpreter/builtins.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <vector>

#include "interpreter/http_text.h"
#include "interpreter/values.h"
#include "platform/command_line.h"
#include "platform/text.h"

namespace tirel {
namespace {

struct StartClock {
  int64_t hundredths = 0;
  int dayOfWeek = 0;
};
StartClock g_start;

constexpr std::array<std::string_view, 7> kDayNames = {
    "Domingo", "Segunda", "Ter\xE7" "a", "Quarta", "Quinta", "Sexta", "S\xE1" "bado"};

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

int64_t HundredthsOfDay(const LocalTime& t, int extraHours = 0) {
  return ((int64_t{t.hour + extraHours} * 60 + t.minute) * 60 + t.second) * 100 + t.millisecond / 10;
}

std::string TwoDigits(int n) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d", n);
  return buffer;
}

std::string Params() {
  const auto& line = CommandLine();
  size_t count = line.empty() ? 0 : line.size() - 1;
  std::string out = std::to_string(count);
  for (size_t i = 1; i < line.size(); ++i) {
    out += ' ';
    for (char c : line[i]) out += c == ' ' ? std::string("%20") : std::string(1, c);
  }
  return out;
}

std::string Date() {
  LocalTime t = ClockLocalNow();
  return TwoDigits(t.day) + "/" + TwoDigits(t.month) + "/" + std::to_string(t.year);
}

std::string Hour() {
  LocalTime t = ClockLocalNow();
  return TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second);
}

std::string DayName() { return std::string(kDayNames[static_cast<size_t>(ClockLocalNow().dayOfWeek % 7)]); }

std::string Tempo() {
  return std::to_string(HundredthsSince(g_start.hundredths, g_start.dayOfWeek, ClockLocalNow()));
}

struct Constant {
  std::string_view word;
  std::string (*make)();
};
const std::array<Constant, 6> kConstants = {{
    {"PARAMS", Params},
    {"DATA", Date},
    {"CRLF", [] { return std::string("\r\n"); }},
    {"HORA", Hour},
    {"DIA", DayName},
    {"TEMPO", Tempo},
}};

using Args = std::array<std::string, 2>;
// nullopt fails SEJA.
using Function = std::optional<std::string> (*)(const Args&);

std::optional<std::string> Length(const Args& a) { return std::to_string(a[0].size()); }
std::optional<std::string> Upper(const Args& a) { return Latin1Upper(a[0]); }
std::optional<std::string> TrimBoth(const Args& a) { return Trim(a[0]); }
std::optional<std::string> Position(const Args& a) {
  size_t at = a[0].empty() ? std::string::npos : a[1].find(a[0]);
  return std::to_string(at == std::string::npos ? 0 : at + 1);
}
std::optional<std::string> Random(const Args& a) {
  auto n = TextToInteger(Trim(a[0]));
  // A negative range has no numbers to draw from.
  if (!n || *n < 0) return std::nullopt;
  return std::to_string(RandomNext(static_cast<uint32_t>(*n)));
}
std::optional<std::string> Word(const Args& a) {
  auto n = TextToInteger(Trim(a[0]));
  if (!n || *n < 1) return std::nullopt;
  return NthWord(*n, a[1]);
}
std::optional<std::string> Chr(const Args& a) { return CharacterFromNotation(a[0]); }
std::optional<std::string> Asc(const Args& a) { return NotationOfCharacter(a[0]); }
// "1" for a text already in UTF-8 (valid, with a byte above 127), so a script converts a
// Windows-1252 text to UTF-8 and leaves a UTF-8 one alone.
std::optional<std::string> Utf8(const Args& a) {
  bool high = std::any_of(a[0].begin(), a[0].end(), [](char c) { return static_cast<unsigned char>(c) > 127; });
  return std::string(high && IsValidUtf8(a[0]) ? "1" : "0");
}
// A UTF-8 text whole in Windows-1252, where UTF8PARAANSI keeps only two-byte sequences (a
// dash or curly quotes would stay three raw bytes); what the code page lacks becomes "?".
std::optional<std::string> FromUtf8(const Args& a) { return Utf8ToCp1252(a[0]); }
std::optional<std::string> Environment(const Args& a) { return EnvironmentValue(a[0]); }
// An http or https address as "SCHEME HOST PORT PATH", words a script takes with PALAVRA;
// "" for anything else, so one test tells a script the address is no use.
std::optional<std::string> UrlParts(const Args& a) {
  auto url = ParseUrl(Trim(a[0]));
  if (!url) return std::string();
  return std::string(url->tls ? "https " : "http ") + url->host + ' ' + std::to_string(url->port) + ' ' + url->path;
}

struct FunctionEntry {
  std::string_view prefix;  // the name and its blank
  int values;
  Function run;
};
const std::array<FunctionEntry, 12> kFunctions = {{
    {"TAMANHO ", 1, Length},
    {"MAIUSC ", 1, Upper},
    {"TRIM ", 1, TrimBoth},
    {"POS ", 2, Position},
    {"RAND ", 1, Random},
    {"PALAVRA ", 2, Word},
    {"CHR ", 1, Chr},
    {"ASC ", 1, Asc},
    {"UTF8 ", 1, Utf8},
    {"DEUTF8 ", 1, FromUtf8},
    {"AMBIENTE ", 1, Environment},
    {"URL ", 1, UrlParts},
}};

}  // namespace

void TakeStartClock() {
  LocalTime t = ClockLocalNow();
  g_start = {HundredthsOfDay(t), t.dayOfWeek};
}

int64_t HundredthsSince(int64_t startHundredths, int startDayOfWeek, const LocalTime& now) {
  int days = now.dayOfWeek - startDayOfWeek;
  if (days < 0) days += 7;
  return HundredthsOfDay(now, days * 24) - startHundredths;
}

BuiltinOutcome EvaluateBuiltin(std::string_view form, std::string& result) {
  // Every SEJA passes here: plain values (numbers, quotes, variables) leave without a copy.
  if (form.empty() || !IsAsciiLetter(form[0])) return BuiltinOutcome::NotBuiltin;
  for (const auto& c : kConstants) {
    if (Latin1EqualNoCase(form, c.word)) {
      result = c.make();
      return BuiltinOutcome::Done;
    }
  }
  for (const auto& f : kFunctions) {
    if (form.size() < f.prefix.size() || !Latin1EqualNoCase(form.substr(0, f.prefix.size()), f.prefix)) continue;
    std::string rest = Trim(form.substr(f.prefix.size()));
    Args args;
    for (int i = 0; i < f.values; ++i)
      if (!ParseValue(rest, args[static_cast<size_t>(i)])) return BuiltinOutcome::Failed;
    if (!rest.empty()) return BuiltinOutcome::Failed;
    auto value = f.run(args);
    if (!value) return BuiltinOutcome::Failed;
    result = std::move(*value);
    return BuiltinOutcome::Done;
  }
  return BuiltinOutcome::NotBuiltin;
}

std::string NthWord(int32_t n, std::string_view t) {
  // Views, not copies: a late word of a long text costs one pass over it.
  for (int32_t i = 1; i < n && !t.empty(); ++i) {
    size_t space = t.find(' ');
    t = space == std::string_view::npos ? std::string_view() : TrimView(t.substr(space + 1));
  }
  return std::string(t.substr(0, t.find(' ')));
}

std::string CharacterFromNotation(std::string_view a) {
  if (a.size() > 4 && a[3] == '#') {
    for (size_t i = 0; i < 3; ++i)
      if (a[i] != '0' && a[i] != '1') return {};
    a.remove_prefix(3);
  } else if (a.empty() || a[0] != '#') {
    return {};
  }
  a.remove_prefix(1);
  if (!a.empty() && a[0] == '0') return {};
  auto code = TextToInteger(a);
  if (!code) return {};
  return std::string(1, static_cast<char>(static_cast<uint32_t>(*code) & 0xFFu));
}

std::string NotationOfCharacter(std::string_view text) {
  if (text.size() != 1) return {};
  return "#" + std::to_string(static_cast<unsigned char>(text[0]));
}

}  // namespace tirel
