/*
 * Provides text helpers that take 1-based positions, a right-to-left replace, a UTF-8 to Latin-1
 * collapse, percent and quoted-printable coding, Base64 in both directions, and a size in readable
 * units. Base64Encode runs one Base64LineEncoder: Feed holds up to two bytes between calls, so
 * input may arrive in any split, and Finish must follow the last Feed to write the held bytes with
 * padding. Base64Decode feeds one Base64Decoder character by character until Feed answers false.
 */
#include "interpreter/encodings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>

namespace tirel {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void AppendHex(std::string& out, char prefix, unsigned char b) {
  out += prefix;
  out += kHexDigits[b >> 4];
  out += kHexDigits[b & 15];
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Built at compile time: each byte maps to its Base64 value, or -1 when it is outside the
// alphabet.
constexpr std::array<int8_t, 256> MakeBase64Values() {
  std::array<int8_t, 256> values{};
  for (auto& v : values) v = -1;
  for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<int8_t>(i);
  return values;
}
constexpr std::array<int8_t, 256> kBase64Values = MakeBase64Values();

bool IsUnreserved(unsigned char b) {
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
         b == '.' || b == '_' || b == '~';
}

// '=' itself is quoted, so in QuotedDecode an "=XX" can only come from quoting.
bool NeedsQuoting(unsigned char b) { return b < 32 || b == '=' || b >= 127; }

// n (1 to 3) bytes sit at the top of 24 bits; n+1 characters are written, then '=' padding.
// Example: one byte 0x4D gives 19 and 16, so "TQ==".
void EncodeGroup(const unsigned char* g, int n, std::string& out) {
  uint32_t v = static_cast<uint32_t>(g[0]) << 16;
  if (n > 1) v |= static_cast<uint32_t>(g[1]) << 8;
  if (n > 2) v |= g[2];
  for (int i = 0; i < 4; ++i) out += i <= n ? kBase64Alphabet[(v >> (18 - 6 * i)) & 63] : '=';
}

}  // namespace

// from and to are inclusive 1-based positions; a range past the end is cut there. Example:
// "ABCDE", 2 to 4: count 3, so "BCD".
std::string CopyRange(std::string_view text, int64_t from, int64_t to) {
  const int64_t length = static_cast<int64_t>(text.size());
  int64_t count = to - from + 1;  // both fit in 32 bits, so this cannot overflow 64
  const int64_t start = std::max<int64_t>(from, 1);
  if (start > length || count <= 0) return {};
  count = std::min(count, length - start + 1);
  return std::string(text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count)));
}

// Out-of-range pos or a non-positive count leaves text as it is; count is clipped to the end.
// Example: "ABCDE", pos 4, count 10: count 2, so "ABC".
void DeleteRange(std::string& text, int64_t pos, int64_t count) {
  const int64_t length = static_cast<int64_t>(text.size());
  if (pos < 1 || pos > length || count <= 0) return;
  count = std::min(count, length - pos + 1);
  text.erase(static_cast<size_t>(pos - 1), static_cast<size_t>(count));
}

std::optional<std::string> ReplaceFromRight(std::string_view text, std::string_view oldText,
                                            std::string_view newText, size_t maxLength) {
  // An empty oldText puts newText before each character and once at the end: "ab" with "-" gives
  // "-a-b-", 5 bytes.
  if (oldText.empty()) {
    // Both sizes are far below 2^32, so the product cannot overflow.
    if (text.size() * (newText.size() + 1) + newText.size() > maxLength) return std::nullopt;
    std::string out;
    out.reserve(text.size() * (newText.size() + 1) + newText.size());
    for (char c : text) {
      out += newText;
      out += c;
    }
    out += newText;
    return out;
  }
  const size_t length = oldText.size();
  if (text.size() < length) return std::string(text);
  // Positions before p are never changed by a step at p, so the text is the untouched front
  // plus a changed tail; the tail is kept reversed, growing at its back as p moves left.
  std::string tail(text.substr(text.size() - (length - 1)));
  std::reverse(tail.begin(), tail.end());
  // A match at p is tested against the tail, which already holds earlier replacements, so results
  // can feed later matches. Example: "aaa", "aa" to "a": p=1 gives tail "a", p=0 matches again,
  // result "a".
  for (size_t p = text.size() - length + 1; p-- > 0;) {
    bool match = text[p] == oldText[0] && tail.size() >= length - 1;
    for (size_t k = 1; match && k < length; ++k) match = tail[tail.size() - k] == oldText[k];
    if (match) {
      tail.resize(tail.size() - (length - 1));
      tail.append(newText.rbegin(), newText.rend());
      // Growing steps only make the text longer, so the first one past the limit decides.
      if (newText.size() > length && p + tail.size() > maxLength) return std::nullopt;
    } else {
      tail += text[p];
    }
  }
  std::reverse(tail.begin(), tail.end());
  return tail;
}

// A lead byte 110xxxxx keeps only its low two bits, so code points up to U+00FF come out exact: C3
// A9 gives E9. A lead byte at the end takes a blank as its continuation. Any other byte is copied
// as it is.
std::string Utf8LowBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    auto b = static_cast<unsigned char>(text[i]);
    if ((b & 0xE0) != 0xC0) {
      out += static_cast<char>(b);
      continue;
    }
    auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : ' ';
    out += static_cast<char>(((b & 3) << 6) | (next & 0x3F));
    ++i;
  }
  return out;
}

std::string PercentEncode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (IsUnreserved(b))
      out += c;
    else
      AppendHex(out, '%', b);
  }
  return out;
}

std::string QuotedEncode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (NeedsQuoting(b))
      AppendHex(out, '=', b);
    else
      out += c;
  }
  return out;
}

// A final '=' is dropped first. An '=' without two hex digits after it stays literal.
std::string QuotedDecode(std::string_view text) {
  if (!text.empty() && text.back() == '=') text.remove_suffix(1);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '=' && i + 2 < text.size()) {
      int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

void Base64LineEncoder::Feed(std::string_view bytes, std::string& out) {
  for (char c : bytes) {
    if (pendingCount_ < 2) {
      pending_[pendingCount_++] = static_cast<unsigned char>(c);
      continue;
    }
    const unsigned char group[3] = {pending_[0], pending_[1], static_cast<unsigned char>(c)};
    EncodeGroup(group, 3, out);
    pendingCount_ = 0;
  }
}

void Base64LineEncoder::Finish(std::string& out) {
  if (pendingCount_ > 0) EncodeGroup(pending_, pendingCount_, out);
  pendingCount_ = 0;
}

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  Base64LineEncoder encoder;
  encoder.Feed(bytes, out);
  encoder.Finish(out);
  return out;
}

// Returns false at the first '=' and on every call after it. A byte outside the alphabet, such as
// a line break, is skipped. bits_ keeps only the bits not yet written: "TQ" gathers 12 bits,
// writes 0x4D and keeps 4.
bool Base64Decoder::Feed(char c, std::string& out) {
  if (ended_ || c == '=') {
    ended_ = true;
    return false;
  }
  int value = kBase64Values[static_cast<unsigned char>(c)];
  if (value < 0) return true;
  bits_ = (bits_ << 6) | static_cast<uint32_t>(value);
  bitCount_ += 6;
  if (bitCount_ >= 8) {
    bitCount_ -= 8;
    out += static_cast<char>((bits_ >> bitCount_) & 0xFF);
    bits_ &= (1u << bitCount_) - 1;
  }
  return true;
}

std::string Base64Decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3 + 2);
  Base64Decoder decoder;
  for (char c : text)
    if (!decoder.Feed(c, out)) break;
  return out;
}

// The size is divided by 1024 while it is 1024 or more, then written with two decimals and a
// comma: 1536 gives "1,50" and the KB suffix. A failed conversion leaves the digits empty.
std::string ReadableSize(uint64_t bytes) {
  static constexpr const char* kSuffixes[] = {" B", "KB", " MB", "GB", " TB"};
  double size = static_cast<double>(bytes);
  size_t unit = 0;
  while (size >= 1024) {
    size /= 1024;
    ++unit;
  }
  char digits[32];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, size, std::chars_format::fixed, 2);
  std::string out(digits, ec == std::errc() ? end : digits);
  std::replace(out.begin(), out.end(), '.', ',');
  if (unit < std::size(kSuffixes)) out += kSuffixes[unit];
  return out;
}

}  // namespace tirel
