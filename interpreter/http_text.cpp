/*
 * Parses and builds the texts of an HTTP download without touching the network. ParseUrl splits a
 * URL into scheme, host, port and request path. ResolveLocation turns a redirection target into a
 * full URL. StatusCode and the header parsers read the response, with Digits and ParseChunkSize
 * limiting how many digits they accept so values cannot overflow. ProgressTexts builds the spoken
 * progress from kUnits and SignificantText.
 */
#include "interpreter/http_text.h"

#include <cmath>
#include <cstdio>

#include "platform/text.h"

namespace tirel {
namespace {

constexpr uint16_t kHttpPort = 80;
constexpr uint16_t kHttpsPort = 443;

bool HasControlByte(std::string_view text) {
  for (unsigned char c : text)
    if (c < 32 || c == 127) return true;
  return false;
}

// Blanks are no URL characters; a request line must not contain them.
std::string EscapeBlanks(std::string_view path) {
  std::string out;
  for (char c : path) out += c == ' ' ? std::string("%20") : std::string(1, c);
  return out;
}

std::optional<uint16_t> PortNumber(std::string_view digits) {
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  uint32_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  if (value == 0 || value > 65535) return std::nullopt;
  return static_cast<uint16_t>(value);
}

std::optional<int64_t> Digits(std::string_view text) {
  // Eighteen decimal digits at most keep value below 10^18, which fits in 64 bits.
  if (text.empty() || text.size() > 18) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

struct Unit {
  int64_t bytes;
  const char* shortName;
  const char* longName;
};

// The units are ordered largest first, so UnitFor picks the first one that is not larger than the
// size. Zero and negative sizes fall through to the last entry.
constexpr Unit kUnits[] = {{int64_t{1} << 30, "GB.", " GigaBytes gravados."},
                           {int64_t{1} << 20, "MB.", " MegaBytes gravados."},
                           {int64_t{1} << 10, "KB.", " KBytes gravados."},
                           {1, "Bytes.", " Bytes gravados."}};

const Unit& UnitFor(int64_t bytes) {
  for (const Unit& unit : kUnits)
    if (bytes >= unit.bytes) return unit;
  return kUnits[std::size(kUnits) - 1];
}

}  // namespace

std::optional<Url> ParseUrl(std::string_view url) {
  const size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos || HasControlByte(url)) return std::nullopt;
  const std::string scheme = AsciiUpper(url.substr(0, schemeEnd));
  if (scheme != "HTTP" && scheme != "HTTPS") return std::nullopt;
  Url out;
  out.tls = scheme == "HTTPS";
  out.port = out.tls ? kHttpsPort : kHttpPort;
  // Everything beyond kMaxUrlLength characters after "://" is silently cut off, not rejected.
  std::string_view rest = url.substr(schemeEnd + 3, kMaxUrlLength);
  // A fragment belongs to the reader, never to the request.
  rest = rest.substr(0, rest.find('#'));
  const size_t pathStart = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, pathStart);
  if (pathStart != std::string_view::npos) {
    const std::string_view path = rest.substr(pathStart);
    out.path = (path[0] == '?' ? "/" : "") + EscapeBlanks(path);
  }
  const size_t colon = authority.find(':');
  if (colon != std::string_view::npos) {
    const std::string_view port = authority.substr(colon + 1);
    if (!port.empty()) {
      auto number = PortNumber(port);
      if (!number) return std::nullopt;
      out.port = *number;
    }
    authority = authority.substr(0, colon);
  }
  if (authority.empty() || authority.find(' ') != std::string_view::npos) return std::nullopt;
  out.host = std::string(authority);
  return out;
}

std::string ResolveLocation(std::string_view current, std::string_view location) {
  const std::string target = Trim(location);
  if (target.empty()) return std::string(current);
  if (target.find("://") != std::string::npos) return target;
  const size_t schemeEnd = current.find("://");
  if (schemeEnd == std::string_view::npos) return target;
  const std::string_view scheme = current.substr(0, schemeEnd + 1);  // "https:"
  if (target.starts_with("//")) return std::string(scheme) + target;
  const size_t pathStart = current.find_first_of("/?#", schemeEnd + 3);
  const std::string_view origin = current.substr(0, pathStart);
  if (target.starts_with("/")) return std::string(origin) + target;
  std::string_view path = pathStart == std::string_view::npos ? std::string_view("/") : current.substr(pathStart);
  path = path.substr(0, path.find_first_of("?#"));
  const size_t lastSlash = path.rfind('/');
  const std::string_view directory = lastSlash == std::string_view::npos ? "/" : path.substr(0, lastSlash + 1);
  return std::string(origin) + std::string(directory) + target;
}

std::optional<int> StatusCode(std::string_view statusLine) {
  const size_t blank = statusLine.find(' ');
  // "HTTP/1.1 404 Not Found" has its blank at 8, so it needs at least 12 characters and reads
  // "404".
  if (blank == std::string_view::npos || statusLine.size() < blank + 4) return std::nullopt;
  auto code = Digits(statusLine.substr(blank + 1, 3));
  if (!code) return std::nullopt;
  return static_cast<int>(*code);
}

std::string StatusReason(std::string_view statusLine) {
  const size_t blank = statusLine.find(' ');
  if (blank == std::string_view::npos || statusLine.size() <= blank + 4) return {};
  // blank + 4 skips the blank, the three digits and the blank after them.
  return Trim(statusLine.substr(blank + 4));
}

HeaderLine ParseHeaderLine(std::string_view line) {
  struct Name {
    std::string_view upper;
    HeaderKind kind;
  };
  static constexpr Name kNames[] = {{"LOCATION", HeaderKind::Location},
                                    {"CONTENT-TYPE", HeaderKind::ContentType},
                                    {"CONTENT-LENGTH", HeaderKind::ContentLength},
                                    {"CONTENT-RANGE", HeaderKind::ContentRange},
                                    {"TRANSFER-ENCODING", HeaderKind::TransferEncoding}};
  HeaderLine out;
  const size_t colon = line.find(':');
  // A line without a colon, or with an unknown name, gives Other and an empty value.
  if (colon == std::string_view::npos) return out;
  const std::string name = AsciiUpper(Trim(line.substr(0, colon)));
  for (const Name& n : kNames)
    if (name == n.upper) out.kind = n.kind;
  if (out.kind != HeaderKind::Other) out.value = Trim(line.substr(colon + 1));
  return out;
}

std::optional<int64_t> ParseContentLength(std::string_view value) { return Digits(Trim(value)); }

std::optional<uint64_t> ParseChunkSize(std::string_view line) {
  const std::string digits = Trim(line.substr(0, line.find(';')));
  // Fifteen hexadecimal digits are at most 60 bits, so the result cannot overflow.
  if (digits.empty() || digits.size() > 15) return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<uint64_t>(digit);
  }
  return value;
}

std::optional<ContentRange> ParseContentRange(std::string_view value) {
  const std::string text = Trim(value);
  if (AsciiUpper(std::string_view(text).substr(0, 6)) != "BYTES ") return std::nullopt;
  const std::string_view ranges = std::string_view(text).substr(6);
  const size_t slash = ranges.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  ContentRange out;
  const std::string_view range = ranges.substr(0, slash), total = ranges.substr(slash + 1);
  if (total != "*") {
    out.total = Digits(total);
    if (!out.total) return std::nullopt;
  }
  if (range != "*") {
    const size_t dash = range.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    out.first = Digits(range.substr(0, dash));
    // "bytes 100-199/1000" gives first 100 and total 1000. The last position must be digits but is
    // not kept.
    if (!out.first || !Digits(range.substr(dash + 1))) return std::nullopt;
  }
  return out;
}

std::string SignificantText(double value) {
  if (!std::isfinite(value) || value < 0.0005) return "0";
  const int integerDigits = value >= 1 ? static_cast<int>(std::floor(std::log10(value))) + 1 : 1;
  int decimals = std::max(0, 3 - integerDigits);
  // Below 1 the significant digits start after the zeros.
  if (value < 1) decimals = std::min(3 - static_cast<int>(std::floor(std::log10(value))) - 1, 6);
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string out = text;
  // Zeros are trimmed only after a decimal point, so "1000" keeps its zeros.
  if (out.find('.') != std::string::npos) {
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
  }
  for (char& c : out)
    if (c == '.') c = ',';
  return out;
}

std::vector<std::string> ProgressTexts(int64_t written, std::optional<int64_t> length, int64_t resumed,
                                       const std::string& file) {
  std::vector<std::string> texts;
  if (length) {
    // length counts only what is still to come after a resumed part, so the resumed bytes are
    // added back to get the whole file. Example: a length of 1048576 with 524288 written gives
    // "Recebidos: 50% de 1MB." and "512 KBytes gravados.".
    const int64_t total = *length + resumed;
    const Unit& unit = UnitFor(total);
    const double share = total > 0 ? static_cast<double>(written) / static_cast<double>(total) * 100 : 100;
    const auto whole = static_cast<int64_t>(std::llround(static_cast<double>(total) / static_cast<double>(unit.bytes)));
    texts.push_back("Recebidos: " + SignificantText(share) + "% de " + std::to_string(whole) + unit.shortName);
  } else {
    texts.push_back(std::to_string(written) + " bytes escritos em disco.");
  }
  const Unit& unit = UnitFor(written);
  texts.push_back(SignificantText(static_cast<double>(written) / static_cast<double>(unit.bytes)) + unit.longName);
  texts.push_back("Arquivo: " + file);
  return texts;
}

}  // namespace tirel
