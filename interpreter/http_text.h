// The texts of an HTTP download, parsed and made without any connection: the URL, the status
// line, the header lines, the redirection target and the spoken progress.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tirel {

// Only this much of a URL behind "://" is used.
constexpr size_t kMaxUrlLength = 999;

struct Url {
  bool tls = false;
  std::string host;
  uint16_t port = 80;
  std::string path = "/";  // what the request line asks for, query included
};

// "http://" or "https://" (either case), a host, an optional ":port", an optional path.
// Nothing for another scheme, an empty host, a port that is not 1..65535, or control bytes
// (they would end the request line early and let the URL write headers of its own).
std::optional<Url> ParseUrl(std::string_view url);

// A "Location" value made absolute against the URL that answered with it: a full URL as it
// is, "//host/..." with the current scheme, "/path" on the current host, anything else beside
// the current path's last "/".
std::string ResolveLocation(std::string_view current, std::string_view location);

// The three digits behind the status line's first blank; nothing when they are not digits.
std::optional<int> StatusCode(std::string_view statusLine);
// What follows the code ("Not Found"), trimmed.
std::string StatusReason(std::string_view statusLine);

enum class HeaderKind { Location, ContentType, ContentLength, ContentRange, TransferEncoding, Other };

struct HeaderLine {
  HeaderKind kind = HeaderKind::Other;
  std::string value;  // trimmed
};

// "Name: value", the name in any case.
HeaderLine ParseHeaderLine(std::string_view line);
// Decimal digits only, below 2^62; nothing otherwise.
std::optional<int64_t> ParseContentLength(std::string_view value);

// The size line of a chunk ("1a2b", maybe ";name=value" after it), hexadecimal, below 2^60.
std::optional<uint64_t> ParseChunkSize(std::string_view line);

// "bytes FIRST-LAST/TOTAL" or "bytes */TOTAL" (TOTAL may be "*").
struct ContentRange {
  std::optional<int64_t> first;
  std::optional<int64_t> total;
};
std::optional<ContentRange> ParseContentRange(std::string_view value);

// At most three significant digits, a decimal comma, no exponent: 45.67 -> "45,7",
// 1023.9 -> "1024", 0.5 -> "0,5".
std::string SignificantText(double value);

// The spoken progress: the share received (or the bytes written when the length is open), the
// size written so far, and the file's name.
std::vector<std::string> ProgressTexts(int64_t written, std::optional<int64_t> length, int64_t resumed,
                                       const std::string& file);

}  // namespace tirel
