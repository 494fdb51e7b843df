// Text editing and encodings of the script's text commands, free of interpreter state.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tirel {

// Positions count from 1 and are taken in 64 bits, so no script number can overflow them.
// The characters from position `from` to `to`, both inclusive: a `from` below 1 still takes
// to - from + 1 characters from the first one; everything is clipped to the text.
std::string CopyRange(std::string_view text, int64_t from, int64_t to);
// Removes `count` characters at `pos`; out-of-range positions and counts leave the text alone
// or are clipped at its end.
void DeleteRange(std::string& text, int64_t pos, int64_t count);
// Replaces `oldText` by `newText` scanning from right to left over the text as changed so far:
// the rightmost of overlapping occurrences wins ("aaa", "aa", "b" gives "ab"), and an empty
// `oldText` puts `newText` before every character and at the end. nullopt, as soon as it is
// known, when the text would grow beyond maxLength.
std::optional<std::string> ReplaceFromRight(std::string_view text, std::string_view oldText,
                                            std::string_view newText, size_t maxLength);

// The scripts' own small UTF-8 reader: a two-byte lead keeps the low 8 bits of its code
// point (a lead at the very end reads a blank as its partner); every other byte is copied.
// The result is never longer than the text.
std::string Utf8LowBytes(std::string_view text);
// Percent-encoding: unreserved characters stay, every other byte becomes %XX.
std::string PercentEncode(std::string_view text);
// Controls, "=", DEL and bytes from 128 become =XX; everything else stays.
std::string QuotedEncode(std::string_view text);
// Undoes QuotedEncode; a trailing "=" is dropped and a malformed escape stays as it is.
std::string QuotedDecode(std::string_view text);

// Base64 (RFC 4648 alphabet), one line, padded with "=".
std::string Base64Encode(std::string_view bytes);

// Base64 encoder that takes its input in pieces and gives its output in lines.
class Base64LineEncoder {
 public:
  // Appends the characters of every complete three-byte group.
  void Feed(std::string_view bytes, std::string& out);
  // The characters of a last group of one or two bytes, padded.
  void Finish(std::string& out);

 private:
  unsigned char pending_[2] = {0, 0};
  int pendingCount_ = 0;
};

// Base64 decoder over a stream of characters: blanks, line breaks and characters outside
// the alphabet are skipped, "=" ends the data, bits of an incomplete last byte are dropped.
class Base64Decoder {
 public:
  // False once "=" has been seen: the rest of the input is not data.
  bool Feed(char c, std::string& out);
  bool Ended() const { return ended_; }

 private:
  uint32_t bits_ = 0;
  int bitCount_ = 0;
  bool ended_ = false;
};
std::string Base64Decode(std::string_view text);

// A file size for people: divided by 1024 while it is at least 1024, two decimals after a
// comma, then " B", "KB", " MB", "GB" or " TB" ("1,50KB"); nothing past terabytes.
std::string ReadableSize(uint64_t bytes);

}  // namespace tirel
