/*
 * Checks the HTTP text helpers: URL parsing and redirect resolution, status lines, header lines
 * and their values, and the progress texts shown during a download. The parsers return optionals,
 * so each refused input is checked as an empty result and each accepted one field by field. Number
 * texts use a comma as the decimal mark and round to a few significant digits. The progress texts
 * build on that rounding and on 1024-based units.
 */
#include "interpreter/http_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tirel {
namespace {

// Expected fields for one URL; for rows with valid false the loop skips the other fields.
struct UrlCase {
  const char* url;
  bool valid;
  bool tls;
  const char* host;
  uint16_t port;
  const char* path;
};

// The scheme is matched case-insensitively and only http and https pass. Ports default to 80 and
// 443, also after an empty ":". A missing path becomes "/", even before a query. Spaces are
// percent-encoded and the fragment is dropped. Port 0, ports above 65535 and ports with non-digits
// are refused.
const UrlCase kUrlCases[] = {
    {"http://example.com", true, false, "example.com", 80, "/"},
    {"HTTPS://example.com/a/b?x=1", true, true, "example.com", 443, "/a/b?x=1"},
    {"http://127.0.0.1:8080/file", true, false, "127.0.0.1", 8080, "/file"},
    {"https://h:/p", true, true, "h", 443, "/p"},
    {"http://h?q=1", true, false, "h", 80, "/?q=1"},
    {"http://h/a b#parte", true, false, "h", 80, "/a%20b"},
    // The port's text elsewhere in the path stays where it is.
    {"http://h:81/x:81", true, false, "h", 81, "/x:81"},
    {"ftp://h/x", false, false, "", 0, ""},
    {"h/x", false, false, "", 0, ""},
    {"http:///x", false, false, "", 0, ""},
    {"http://h:0/", false, false, "", 0, ""},
    {"http://h:65536/", false, false, "", 0, ""},
    {"http://h:8o/", false, false, "", 0, ""},
    {"http://h/x\r\nCookie: roubado", false, false, "", 0, ""},
};

TEST(HttpText, ParseUrl) {
  for (const UrlCase& c : kUrlCases) {
    SCOPED_TRACE(c.url);
    auto url = ParseUrl(c.url);
    // ASSERT stops the case on a mismatch, so the field checks never read an empty optional.
    ASSERT_EQ(url.has_value(), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(url->tls, c.tls);
    EXPECT_EQ(url->host, c.host);
    EXPECT_EQ(url->port, c.port);
    EXPECT_EQ(url->path, c.path);
  }
}

// Any control byte could end the request line early or start a header line of the URL's own.
TEST(HttpText, ControlBytesAnywhereInTheUrlAreRefused) {
  const struct {
    char byte;
    const char* name;
  } bytes[] = {{'\r', "CR"}, {'\n', "LF"}, {'\t', "TAB"}, {'\0', "NUL"}, {'\x7f', "DEL"}, {'\x01', "0x01"}};
  for (const auto& b : bytes) {
    // Built with a length so NUL stays in the string; concatenating a char* would end at it.
    const std::string c(1, b.byte);
    EXPECT_FALSE(ParseUrl("http://h/a" + c + "b")) << b.name << " in the path";
    EXPECT_FALSE(ParseUrl("https://h/a?q=" + c)) << b.name << " in the query";
    EXPECT_FALSE(ParseUrl("http://h" + c + "x/a")) << b.name << " in the host";
  }
}

// A long URL is cut rather than refused, and the path comes out at kMaxUrlLength - 1 characters.
TEST(HttpText, OnlyTheFirst999CharactersBehindTheSchemeAreUsed) {
  auto url = ParseUrl("http://h/" + std::string(2000, 'a'));
  ASSERT_TRUE(url);
  EXPECT_EQ(url->path.size(), kMaxUrlLength - 1);
}

// An absolute location replaces everything. A "//" location keeps only the current scheme. A "/"
// location keeps scheme, host and port. A relative one replaces the last path segment, ignoring
// any '/' inside the query. Surrounding spaces are trimmed.
TEST(HttpText, ResolveLocation) {
  const struct {
    const char* current;
    const char* location;
    const char* resolved;
  } cases[] = {
      {"http://a/x/y", "https://b/z", "https://b/z"},
      {"https://a:8443/x/y", "//b/z", "https://b/z"},
      {"http://a:81/x/y?q", "/z", "http://a:81/z"},
      {"http://a/x/y?q=/w", "z", "http://a/x/z"},
      {"http://a", "z", "http://a/z"},
      {"http://a/x/", "  z  ", "http://a/x/z"},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolveLocation(c.current, c.location), c.resolved) << c.location;
}

// The code must be exactly three digits after the version. The reason is trimmed and is empty when
// missing.
TEST(HttpText, StatusLine) {
  EXPECT_EQ(StatusCode("HTTP/1.1 206 Partial Content"), 206);
  EXPECT_EQ(StatusCode("HTTP/1.0 404"), 404);
  EXPECT_EQ(StatusReason("HTTP/1.1 404 Not Found "), "Not Found");
  EXPECT_EQ(StatusReason("HTTP/1.0 404"), "");
  for (const char* bad : {"", "HTTP/1.1", "HTTP/1.1 20", "HTTP/1.1 2x0 OK", "HTTP/1.1 -20 OK"})
    EXPECT_FALSE(StatusCode(bad)) << bad;
}

// Names match case-insensitively but whole, so Content-Location is Other. A line with no colon is
// Other. Values are trimmed.
TEST(HttpText, HeaderLines) {
  EXPECT_EQ(ParseHeaderLine("Location: /novo ").kind, HeaderKind::Location);
  EXPECT_EQ(ParseHeaderLine("location:/novo").value, "/novo");
  EXPECT_EQ(ParseHeaderLine("CONTENT-TYPE:  audio/mpeg").value, "audio/mpeg");
  EXPECT_EQ(ParseHeaderLine("Content-Location: /x").kind, HeaderKind::Other);
  EXPECT_EQ(ParseHeaderLine("Content-Length").kind, HeaderKind::Other);
  EXPECT_EQ(ParseHeaderLine("Content-Range: bytes 5-9/10").kind, HeaderKind::ContentRange);

  // Content-Length accepts surrounding spaces and values beyond 32 bits. It refuses a sign, inner
  // spaces and values past int64_t.
  EXPECT_EQ(ParseContentLength(" 1234 "), 1234);
  EXPECT_EQ(ParseContentLength("5000000000"), 5000000000);
  for (const char* bad : {"", "-1", "12a", "1 2", "9999999999999999999"}) EXPECT_FALSE(ParseContentLength(bad)) << bad;

  EXPECT_EQ(ParseHeaderLine("Transfer-Encoding: chunked").kind, HeaderKind::TransferEncoding);
  // Chunk sizes are hex of either case; spaces and a ";" extension are ignored.
  EXPECT_EQ(ParseChunkSize("1a2B"), 0x1a2b);
  EXPECT_EQ(ParseChunkSize(" 0 ;ext=x"), 0);
  for (const char* bad : {"", ";x", "g1", "-1", "1000000000000000"}) EXPECT_FALSE(ParseChunkSize(bad)) << bad;

  auto range = ParseContentRange("bytes 4000-9999/10000");
  ASSERT_TRUE(range);
  EXPECT_EQ(range->first, 4000);
  EXPECT_EQ(range->total, 10000);
  // "*" leaves first empty while keeping the total. A missing total, another unit or non-digits
  // are refused.
  range = ParseContentRange("bytes */500");
  ASSERT_TRUE(range);
  EXPECT_FALSE(range->first);
  EXPECT_EQ(range->total, 500);
  for (const char* bad : {"bytes 1-2", "items 1-2/3", "bytes x-2/3", "bytes 1-2/y"}) EXPECT_FALSE(ParseContentRange(bad)) << bad;
}

TEST(HttpText, SignificantText) {
  const struct {
    double value;
    const char* text;
  } cases[] = {{0, "0"},        {2.048, "2,05"}, {45.67, "45,7"}, {100, "100"}, {99.96, "100"},
               {1023.9, "1024"}, {0.5, "0,5"},    {0.0512, "0,0512"}, {9.999, "10"}, {12, "12"}};
  for (const auto& c : cases) EXPECT_EQ(SignificantText(c.value), c.text) << c.value;
}

TEST(HttpText, ProgressTexts) {
  using Texts = std::vector<std::string>;
  // 4096 / 200000 = 2.048% is shown as 2,05, and 200000 / 1024 ≈ 195.3 as 195KB. The second text
  // names 4096 bytes as 4 KBytes.
  EXPECT_EQ(ProgressTexts(4096, 200000, 0, "a.bin"),
            (Texts{"Recebidos: 2,05% de 195KB.", "4 KBytes gravados.", "Arquivo: a.bin"}));
  // Resumed: the share of the whole file, the whole file's size.
  EXPECT_EQ(ProgressTexts(3 << 20, int64_t{1} << 20, int64_t{3} << 20, "b"),
            (Texts{"Recebidos: 75% de 4MB.", "3 MegaBytes gravados.", "Arquivo: b"}));
  // With no known total, the first text gives the raw byte count instead of a share.
  EXPECT_EQ(ProgressTexts(1536, std::nullopt, 0, "c"),
            (Texts{"1536 bytes escritos em disco.", "1,5 KBytes gravados.", "Arquivo: c"}));
  EXPECT_EQ(ProgressTexts(int64_t{5} << 30, int64_t{10} << 30, 0, "d")[0], "Recebidos: 50% de 10GB.");
  EXPECT_EQ(ProgressTexts(0, 0, 0, "e")[1], "0 Bytes gravados.");
}

}  // namespace
}  // namespace tirel
