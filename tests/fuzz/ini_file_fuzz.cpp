// Input: "section\nkey\nvalue\n" then the configuration file's contents (any bytes).
// Writing a value and reading it back must give the value, leave every other line of the
// file as it was, and writing it a second time must change nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/ini_file.h"
#include "platform/text.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// Lines with their line ends, split at LF as the configuration file is.
std::vector<std::string_view> Lines(std::string_view s) {
  std::vector<std::string_view> out;
  size_t pos = 0;
  while (pos < s.size()) {
    size_t nl = s.find('\n', pos);
    size_t end = nl == std::string_view::npos ? s.size() : nl + 1;
    out.push_back(s.substr(pos, end - pos));
    pos = end;
  }
  return out;
}

// An original line kept: byte for byte, except that an unterminated last line may gain CR LF
// when something is written after it.
bool Kept(std::string_view original, std::string_view now) {
  if (original == now) return true;
  return original.back() != '\n' && now == std::string(original) + "\r\n";
}

// Does line read as an entry of key (name before the first '=', case and blanks aside)?
bool IsKeyLine(std::string_view line, std::string_view key) {
  size_t eq = line.find('=');
  return eq != std::string_view::npos &&
         tirel::Latin1EqualNoCase(tirel::Trim(line.substr(0, eq)), tirel::Trim(key));
}

bool Field(std::string_view& rest, std::string_view& field) {
  size_t nl = rest.find('\n');
  if (nl == std::string_view::npos) return false;
  field = rest.substr(0, nl);
  rest.remove_prefix(nl + 1);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::string_view section, key, value;
  if (!Field(rest, section) || !Field(rest, key) || !Field(rest, value)) return 0;
  const std::string_view contents = rest;

  // Names that cannot be written as names, and values that read back unquoted, are outside
  // the property.
  if (section.find_first_of("=[]\r") != std::string_view::npos) return 0;
  if (key.find_first_of("=[]\r") != std::string_view::npos) return 0;
  std::string expected(value);
  for (char& c : expected)
    if (c == '\r') c = ' ';  // a line break inside a value would split its line
  expected = tirel::Trim(expected);
  if (!expected.empty() && (expected.front() == '"' || expected.back() == '"')) return 0;

  // Reading the untouched contents must stay in bounds whatever they hold.
  (void)tirel::ProfileLookup(contents, section, key, 16);

  const std::string updated = tirel::ProfileUpdate(contents, section, key, value);
  auto read = tirel::ProfileLookup(updated, section, key, SIZE_MAX);
  FUZZ_CHECK(read.has_value());
  FUZZ_CHECK(*read == expected);
  auto cut = tirel::ProfileLookup(updated, section, key, expected.size() / 2);
  FUZZ_CHECK(cut.has_value() && *cut == expected.substr(0, expected.size() / 2));

  FUZZ_CHECK(tirel::ProfileUpdate(updated, section, key, value) == updated);

  // The original lines must appear in order in the result, save at most one entry of key
  // (the one replaced). pre[i]: how many result lines original lines [0, i) need, matched from
  // the front (m + 1: they do not fit); suf[i]: where original lines [i, n) can start at the
  // latest, matched from the back (-1: they do not fit).
  const auto before = Lines(contents), after = Lines(updated);
  const size_t n = before.size(), m = after.size();
  std::vector<size_t> pre(n + 1, m + 1);
  pre[0] = 0;
  for (size_t i = 0, j = 0; i < n; ++i, ++j) {
    while (j < m && !Kept(before[i], after[j])) ++j;
    if (j == m) break;
    pre[i + 1] = j + 1;
  }
  std::vector<long> suf(n + 1, -1);
  suf[n] = static_cast<long>(m);
  for (long i = static_cast<long>(n) - 1, j = static_cast<long>(m) - 1; i >= 0; --i, --j) {
    while (j >= 0 && !Kept(before[i], after[j])) --j;
    if (j < 0) break;
    suf[i] = j;
  }
  bool allKept = pre[n] <= m;
  bool oneReplaced = false;
  for (size_t d = 0; d < n && !allKept && !oneReplaced; ++d)
    oneReplaced = pre[d] <= m && suf[d + 1] >= 0 && pre[d] <= static_cast<size_t>(suf[d + 1]) &&
                  IsKeyLine(before[d], key);
  FUZZ_CHECK(allKept || oneReplaced);
  // Besides the kept lines: the entry (unless it was there already), and at most a blank line
  // and a section header.
  size_t keptCount = allKept ? n : n - 1;
  FUZZ_CHECK(m >= keptCount && m - keptCount <= 3);
  return 0;
}
