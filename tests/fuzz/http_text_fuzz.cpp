// Input: any bytes, taken as what a server answers (a status line, then header lines) and as
// a URL and a Location value. Nothing crashes; a parsed URL never carries a control byte or a
// blank into the request line; numbers are never negative.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "interpreter/http_text.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

bool Clean(std::string_view text) {
  for (unsigned char c : text)
    if (c <= ' ' || c == 127) return false;
  return true;
}

void CheckUrl(std::string_view text) {
  auto url = tirel::ParseUrl(text);
  if (!url) return;
  FUZZ_CHECK(!url->host.empty() && Clean(url->host));
  FUZZ_CHECK(url->port != 0);
  FUZZ_CHECK(url->path.starts_with("/") && Clean(url->path));
  FUZZ_CHECK(url->path.size() <= tirel::kMaxUrlLength * 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t lineEnd = input.find('\n');
  std::string_view first = input.substr(0, lineEnd);
  if (auto code = tirel::StatusCode(first)) FUZZ_CHECK(*code >= 0 && *code <= 999);
  tirel::StatusReason(first);
  while (lineEnd != std::string_view::npos) {
    input.remove_prefix(lineEnd + 1);
    lineEnd = input.find('\n');
    tirel::HeaderLine header = tirel::ParseHeaderLine(input.substr(0, lineEnd));
    if (auto length = tirel::ParseContentLength(header.value)) FUZZ_CHECK(*length >= 0);
    if (auto range = tirel::ParseContentRange(header.value)) {
      FUZZ_CHECK(!range->first || *range->first >= 0);
      FUZZ_CHECK(!range->total || *range->total >= 0);
    }
    if (header.kind == tirel::HeaderKind::Location) CheckUrl(tirel::ResolveLocation("http://h:81/a/b?c", header.value));
  }
  CheckUrl(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
