/*
 * Checks the interpreter's text and byte helpers against tables of inputs and expected outputs.
 * The helpers cover copying and deleting ranges with clipping, right-to-left replacement with a
 * growth limit, conversion between UTF-8 and single-byte text, and the percent, quoted and Base64
 * codings. A readable size text and the shared byte buffer are checked too. Most tests loop over a
 * local Case array and print the failing input with each assertion. Replacement is also compared,
 * input by input, with a plain reference loop over every short two-letter text. The byte-buffer
 * test works on shared state, so it resets the buffer both before and after its checks.
 */
#include "interpreter/encodings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "interpreter/byte_buffer.h"
#include "platform/text.h"

namespace tirel {
namespace {

// Positions are 1-based and inclusive. A start below 1 keeps the length to - from + 1 but moves it
// to the first character, so 0..2 gives three characters, "abc", and INT32_MIN..INT32_MIN+3 gives
// four, "abcd". The int64_t fields let to - from + 1 reach 2^32 for INT32_MIN..INT32_MAX without
// overflow.
TEST(EncodingsTest, CopyRangeClips) {
  struct Case {
    int64_t from, to;
    const char* want;
  } cases[] = {
      {1, 2, "ab"},          {0, 2, "abc"},         {-1, 2, "abcd"},      {2, 5, "bcde"},
      {2, 1, ""},            {3, 1, ""},            {6, 9, ""},           {5, 5, "e"},
      {4, 100, "de"},        {1, INT32_MAX, "abcde"}, {INT32_MIN, INT32_MAX, "abcde"},
      {INT32_MAX, INT32_MIN, ""}, {INT32_MIN, 0, "abcde"}, {INT32_MIN, INT32_MIN + 3, "abcd"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CopyRange("abcde", c.from, c.to), c.want) << c.from << ".." << c.to;
}

// Unlike CopyRange, a position below 1 or past the end, or a count of zero or less, leaves the
// text as it was. A count that runs past the end is cut there, so 4,100 removes only "de".
TEST(EncodingsTest, DeleteRangeClips) {
  struct Case {
    int64_t pos, count;
    const char* want;
  } cases[] = {
      {2, 2, "ade"},  {1, 5, ""},       {4, 100, "abc"}, {5, 1, "abcd"},
      {0, 2, "abcde"}, {6, 1, "abcde"}, {2, 0, "abcde"}, {2, -3, "abcde"},
      {INT32_MIN, INT32_MAX, "abcde"}, {1, INT32_MAX, ""}, {INT32_MAX, 1, "abcde"},
  };
  for (const auto& c : cases) {
    // DeleteRange edits its argument in place, so each case starts from a fresh copy.
    std::string text = "abcde";
    DeleteRange(text, c.pos, c.count);
    EXPECT_EQ(text, c.want) << c.pos << "," << c.count;
  }
}

// Each match is replaced in place as the window moves left one character at a time, so inserted
// text can join the characters on its left and match again. An empty oldText matches at every
// position, both ends included. Matching is case-sensitive, and an oldText longer than the text
// matches nothing.
TEST(EncodingsTest, ReplaceScansFromTheRight) {
  struct Case {
    const char *text, *oldText, *newText, *want;
  } cases[] = {
      {"aaa", "aa", "b", "ab"},
      {"ab", "", "-", "-a-b-"},
      {"", "", "x", "x"},
      {"", "a", "x", ""},
      {"a\r\nb\r\n", "\r\n", "\\n", "a\\nb\\n"},
      // A run of backslashes collapses whole: each new one pairs with the one on its left.
      {"a\\\\b\\\\\\\\", "\\\\", "\\", "a\\b\\"},
      // The window at p takes the start of what was just put in at p + 1.
      {"aab", "ab", "b", "b"},
      {"xyz", "y", "", "xz"},
      {"abab", "ab", "", ""},
      {"abc", "ABC", "x", "abc"},
      {"ab", "abc", "x", "ab"},
      {"aaaa", "a", "aa", "aaaaaaaa"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReplaceFromRight(c.text, c.oldText, c.newText, SIZE_MAX), c.want)
        << c.text << " / " << c.oldText << " / " << c.newText;
}

// The step exactly as a script sees it, for comparison on many small texts.
std::string ReplaceStepByStep(std::string t, const std::string& o, const std::string& n) {
  // The last 1-based start where o still fits. It is signed so that a pattern longer than the text
  // gives zero or less and the loop never runs: "ab" with "aba" gives 2 - 3 + 1 = 0. An empty o
  // gives size + 1, the position after the last character.
  const int64_t last = static_cast<int64_t>(t.size()) - static_cast<int64_t>(o.size()) + 1;
  // Each replace can change t's size, so the condition re-checks the fit against the current text.
  // For "aaa", "aa" and "": p = 2 matches and leaves "a", then p = 1 fails 0 + 2 <= 1 and is
  // skipped.
  for (int64_t p = last; p >= 1; --p)
    if (static_cast<size_t>(p - 1) + o.size() <= t.size() &&
        t.compare(static_cast<size_t>(p - 1), o.size(), o) == 0)
      t.replace(static_cast<size_t>(p - 1), o.size(), n);
  return t;
}

// Every text over {a, b} of up to seven letters is built, some of them more than once. The
// patterns overlap themselves or each other, and the replacements can create new matches.
// ASSERT_EQ stops at the first disagreement instead of flooding the log.
TEST(EncodingsTest, ReplaceAgreesWithTheStepByStepScan) {
  const std::string alphabet = "ab";
  for (int bits = 0; bits < 1 << 7; ++bits)
    for (int size = 0; size <= 7; ++size) {
      std::string text;
      // Bit i of bits picks letter i: bits = 5 with size 3 gives "bab".
      for (int i = 0; i < size; ++i) text += alphabet[(bits >> i) & 1];
      for (const char* o : {"a", "ab", "aa", "aba", "bab"})
        for (const char* n : {"", "b", "ba", "aab"})
          ASSERT_EQ(ReplaceFromRight(text, o, n, SIZE_MAX), ReplaceStepByStep(text, o, n))
              << text << " / " << o << " / " << n;
    }
}

// An empty oldText inserts at all 1001 positions of 1000 characters, so 1000 + 2 * 1001 = 3002.
// The limit is inclusive: 3002 succeeds and 3001 returns nullopt rather than a partial text.
// Replacing each "a" by four characters gives exactly 4000.
TEST(EncodingsTest, ReplacementStopsBeforeGrowingPastTheLimit) {
  std::string text(1000, 'a');
  auto grown = ReplaceFromRight(text, "", "xy", 3002);  // 1000 characters and 1001 insertions
  ASSERT_TRUE(grown);
  EXPECT_EQ(grown->size(), 3002u);
  EXPECT_EQ(ReplaceFromRight(text, "", "xy", 3001), std::nullopt);
  EXPECT_EQ(ReplaceFromRight(text, "a", "bbbb", 4000)->size(), 4000u);
  EXPECT_EQ(ReplaceFromRight(text, "a", "bbbb", 3999), std::nullopt);
  EXPECT_EQ(ReplaceFromRight(text, "a", "", 0), "");  // shrinking never trips the limit
}

// A two-byte sequence becomes one byte holding the low 8 bits of its code point. Three- and
// four-byte sequences and stray continuation bytes are copied as they are. The cases with a
// cut-short ending pin the current output.
TEST(EncodingsTest, Utf8LowBytes) {
  struct Case {
    const char *text, *want;
  } cases[] = {
      {"caf\xC3\xA9", "caf\xE9"},
      {"\xE2\x82\xAC", "\xE2\x82\xAC"},
      {"a\xC3", "a\xE0"},
      {"\xC5\x93", "\x53"},  // U+0153 keeps its low 8 bits
      {"\xC0\xC1\xC2", "\x01\xA0"},
      {"\x80\xBF", "\x80\xBF"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8LowBytes(c.text), c.want) << c.text;
}

// Byte 0 is left out and the loop starts at 1; every other byte outside 0x80-0x9F must survive the
// trip to UTF-8 and back.
TEST(EncodingsTest, AnsiToUtf8AndBack) {
  for (int b = 1; b < 256; ++b) {
    // This is the range where Windows-1252 differs from Latin-1, so the low-8-bit trip need not
    // give the byte back.
    if (b >= 0x80 && b < 0xA0) continue;
    std::string one(1, static_cast<char>(b));
    EXPECT_EQ(Utf8LowBytes(Cp1252ToUtf8(one)), one) << b;
  }
  // 0x80-0x9F: three-byte characters stay three bytes, two-byte ones keep their low 8 bits,
  // and the five bytes without a character come back as themselves.
  struct Case {
    const char *text, *utf8, *back;
  } cases[] = {
      {"\x80", "\xE2\x82\xAC", "\xE2\x82\xAC"},
      {"\x8A", "\xC5\xA0", "\x60"},
      {"\x81", "\xC2\x81", "\x81"},
      {"\x9D", "\xC2\x9D", "\x9D"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Cp1252ToUtf8(c.text), c.utf8);
    EXPECT_EQ(Utf8LowBytes(c.utf8), c.back);
  }
}

// Letters, digits and "-._~" pass through, and every other byte becomes %XX in upper-case hex.
// QuotedEncode escapes '=', control bytes and bytes from 0x7F up, but keeps space and '~'.
TEST(EncodingsTest, PercentAndQuotedEncodings) {
  EXPECT_EQ(PercentEncode("a b/\xE7"), "a%20b%2F%E7");
  EXPECT_EQ(PercentEncode("Az09-._~"), "Az09-._~");
  // The length 4 keeps the leading NUL, which a plain char* argument would end at.
  EXPECT_EQ(PercentEncode(std::string("\0+%\xFF", 4)), "%00%2B%25%FF");

  EXPECT_EQ(QuotedEncode("a=b"), "a=3Db");
  EXPECT_EQ(QuotedEncode(std::string("\t \x7F\x80~\0", 6)), "=09 =7F=80~=00");
  // A '=' at the very end is dropped. A '=' not followed by two hex digits of either case is
  // copied as it is. Decoding is a single pass: "=3D41" gives "=41" and is not decoded again.
  struct Case {
    const char *text, *want;
  } cases[] = {
      {"a=3Db=", "a=b"}, {"=e9=E9", "\xE9\xE9"}, {"=", ""},      {"==", "="},
      {"a=4", "a=4"},    {"=G1", "=G1"},         {"=3", "=3"},   {"=1=", "=1"},
      {"==41", "=A"},    {"=3D41", "=41"},
  };
  for (const auto& c : cases) EXPECT_EQ(QuotedDecode(c.text), c.want) << c.text;
}

TEST(EncodingsTest, Base64) {
  struct Case {
    const char *bytes, *encoded;
  } cases[] = {
      {"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {"abcd", "YWJjZA=="},
      {"\xFF\xFE\xFD", "//79"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Base64Encode(c.bytes), c.encoded);
    EXPECT_EQ(Base64Decode(c.encoded), c.bytes);
  }
  // The decoder skips any character outside the alphabet, whether space, CR LF or punctuation.
  EXPECT_EQ(Base64Decode("YW Jj"), "abc");
  EXPECT_EQ(Base64Decode("YW\r\nJj"), "abc");
  // Decoding stops at the first '=', even at the very start. Trailing bits that do not fill a byte
  // are dropped.
  EXPECT_EQ(Base64Decode("YQ==YWJj"), "a");
  EXPECT_EQ(Base64Decode("Y!W*Jj"), "abc");
  EXPECT_EQ(Base64Decode("YWJjZ"), "abc");  // six bits do not make a byte
  EXPECT_EQ(Base64Decode("=YWJj"), "");
}

// Piece sizes of 1, 2 and 4 do not line up with the 3-byte groups, so the encoder must carry
// leftover bytes between Feed calls; 1024 feeds everything at once. Because 100 mod 3 = 1, Finish
// has to emit the "==" ending.
TEST(EncodingsTest, Base64InPieces) {
  std::string bytes;
  for (int i = 0; i < 100; ++i) bytes += static_cast<char>(i * 7);
  for (size_t piece : {1u, 2u, 4u, 1024u}) {
    Base64LineEncoder encoder;
    std::string out;
    // substr cuts the last piece to what remains, so a piece of 1024 takes all 100 bytes.
    for (size_t at = 0; at < bytes.size(); at += piece)
      encoder.Feed(std::string_view(bytes).substr(at, piece), out);
    encoder.Finish(out);
    EXPECT_EQ(out, Base64Encode(bytes)) << piece;
  }
}

// Units step by 1024 with two decimals and a comma mark. The spacing between number and unit
// differs per unit, and from 2^50 up no unit is written: UINT64_MAX / 2^60 is about 16, so it
// gives "16,00".
TEST(EncodingsTest, ReadableSize) {
  struct Case {
    uint64_t bytes;
    const char* want;
  } cases[] = {
      {0, "0,00 B"},           {500, "500,00 B"},         {1023, "1023,00 B"},
      {1024, "1,00KB"},        {1536, "1,50KB"},          {1048576, "1,00 MB"},
      {1073741824, "1,00GB"},  {1099511627776, "1,00 TB"}, {1125899906842624, "1,00"},
      {UINT64_MAX, "16,00"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadableSize(c.bytes), c.want) << c.bytes;
}

// The buffer is shared state, hence Reset at both ends. Appends are all-or-nothing: "ab" with one
// byte free is refused and leaves the fill unchanged, while an empty append succeeds even when
// full.
TEST(ByteBufferTest, RefusesToPassItsEnd) {
  ByteBufferReset();
  ASSERT_TRUE(ByteBufferAppend(std::string(kByteBufferCapacity - 1, 'x')));
  EXPECT_FALSE(ByteBufferAppend("ab"));
  EXPECT_EQ(ByteBufferFill(), kByteBufferCapacity - 1);
  EXPECT_TRUE(ByteBufferAppend("a"));
  EXPECT_FALSE(ByteBufferAppend("a"));
  EXPECT_TRUE(ByteBufferAppend(""));
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::fputs("yz", file);
  std::rewind(file);
  // With the buffer full, the read is refused with -1. After Clear both file bytes still arrive,
  // so the refused read consumed nothing; the next read returns 0 at end of file.
  EXPECT_EQ(ByteBufferAppendFromFile(file, 1), -1);
  EXPECT_EQ(ByteBufferFill(), kByteBufferCapacity);
  ByteBufferClear();
  EXPECT_EQ(ByteBufferAppendFromFile(file, 2), 2);
  EXPECT_EQ(ByteBufferAppendFromFile(file, 2), 0);
  std::fclose(file);
  EXPECT_EQ(ByteBufferFill(), 2u);
  ByteBufferReset();
}

}  // namespace
}  // namespace tirel
