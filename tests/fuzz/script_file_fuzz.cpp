// Input: the bytes of a script file. The text is either refused with a reason and no lines,
// or split into lines without line feeds: one per line feed, plus an unterminated last line
// that says something (one of marks without width, such as a second byte-order mark, is none).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/text.h"
#include "programs/script_file.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

void Check(std::string_view bytes, size_t maxLines) {
  tirel::ScriptText t = tirel::SplitScript(bytes, maxLines);
  std::string_view body = bytes.substr(0, 3) == "\xEF\xBB\xBF" ? bytes.substr(3) : bytes;
  size_t expectedLines = 0;
  for (char c : body) expectedLines += c == '\n';
  const size_t lastFeed = body.rfind('\n');
  const std::string_view last = lastFeed == std::string_view::npos ? body : body.substr(lastFeed + 1);
  if (!last.empty() && !(tirel::IsValidUtf8(body) && tirel::Utf8ToCp1252(last).empty())) ++expectedLines;

  if (!t.error.empty()) {
    FUZZ_CHECK(t.lines.empty());
    // Refused only for a NUL byte or too many lines.
    FUZZ_CHECK(body.find('\0') != std::string_view::npos || expectedLines > maxLines);
    return;
  }
  FUZZ_CHECK(body.find('\0') == std::string_view::npos);
  FUZZ_CHECK(t.lines.size() == expectedLines);
  FUZZ_CHECK(t.lines.size() <= maxLines);
  for (const auto& line : t.lines) FUZZ_CHECK(line.find('\n') == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Check(bytes, 5000);
  // Inputs of a fuzzer are too short to reach the real limit: a small one exercises it.
  Check(bytes, 3);
  return 0;
}
