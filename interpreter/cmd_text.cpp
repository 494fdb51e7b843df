/*
 * Commands that change text: most convert one variable in place, and two stream one file into
 * another through Base64. The variable commands parse a target slot and then their values, and
 * store a result only once it is complete and within the allowed length. The file commands pass
 * EncodeFile or DecodeFile to RunFileJob, which supplies the two open streams and reports a
 * FileJob outcome. Only FileJob::Done counts as success.
 */
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "interpreter/commands.h"
#include "interpreter/encodings.h"
#include "interpreter/script_files.h"
#include "interpreter/values.h"
#include "platform/text.h"

namespace tirel {
namespace {

// COMMAND VAR: the variable's text converted and written back.
bool ConvertInPlace(const std::string& arguments, std::string (*convert)(std::string_view)) {
  // The converted text is checked against TextLengthAllowed before it is stored, so when it is too
  // long the variable keeps its old text. Nothing after the target is read.
  std::string rest = arguments;
  int slot = -1;
  if (!ParseTarget(rest, slot)) return false;
  std::string converted = convert(VariableText(slot));
  if (!TextLengthAllowed(converted.size())) return false;
  VariableText(slot) = std::move(converted);
  return true;
}

// True only when fwrite accepts every byte. An empty view writes nothing and succeeds.
bool WriteAll(std::FILE* out, std::string_view bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
}

// Both file jobs read in blocks of this size, and DecodeFile also flushes its output once it holds
// this many bytes.
constexpr size_t kBlockSize = 1024;
// Encoded output is broken into lines of 64 characters, each ending in CR LF.
constexpr size_t kLineLength = 64;

// Blocks are fed to the encoder, which appends to `line`. Whenever 64 characters are ready,
// writeLine writes them with CR LF and erases them. For example, if the encoder yields 136
// characters in all, the file gets two lines of 64 and a last line of 8.
FileJob EncodeFile(std::FILE* in, std::FILE* out) {
  Base64LineEncoder encoder;
  std::string line;
  char block[kBlockSize];
  auto writeLine = [&](size_t length) {
    bool ok = WriteAll(out, std::string_view(line).substr(0, length)) && WriteAll(out, "\r\n");
    line.erase(0, length);
    return ok;
  };
  size_t got = 0;
  do {
    got = std::fread(block, 1, kBlockSize, in);
    // A short read with the error flag set fails the job. A short read without it is the end of
    // the input, and its bytes are still fed below before the loop stops.
    if (got < kBlockSize && std::ferror(in)) return FileJob::ReadFailed;
    encoder.Feed(std::string_view(block, got), line);
    while (line.size() >= kLineLength)
      if (!writeLine(kLineLength)) return FileJob::WriteFailed;
  } while (got == kBlockSize);
  // Finish hands over whatever the encoder still holds. The rest, shorter than a full line,
  // becomes the last line, and no empty line is written when nothing is left.
  encoder.Finish(line);
  if (!line.empty() && !writeLine(line.size())) return FileJob::WriteFailed;
  return FileJob::Done;
}

// Input is fed to the decoder one byte at a time, and a block stops being fed at the first byte
// Feed refuses. Reading also stops as soon as the decoder reports that it has ended, even in the
// middle of the file.
FileJob DecodeFile(std::FILE* in, std::FILE* out) {
  Base64Decoder decoder;
  std::string bytes;
  char block[kBlockSize];
  size_t got = 0;
  do {
    got = std::fread(block, 1, kBlockSize, in);
    if (got < kBlockSize && std::ferror(in)) return FileJob::ReadFailed;
    for (size_t i = 0; i < got && decoder.Feed(block[i], bytes); ++i) {
    }
    if (bytes.size() >= kBlockSize) {
      if (!WriteAll(out, bytes)) return FileJob::WriteFailed;
      bytes.clear();
    }
  } while (got == kBlockSize && !decoder.Ended());
  // Whatever is still buffered is written at the end, possibly nothing, which still counts as
  // Done.
  return WriteAll(out, bytes) ? FileJob::Done : FileJob::WriteFailed;
}

// COMMAND SOURCE TARGET over two files.
bool ConvertFile(const std::string& arguments, FileWork work) {
  // Reads the source name and then the target name. Any text after them is not checked.
  std::string rest = arguments, source, target;
  if (!ParseValue(rest, source) || !ParseValue(rest, target)) return false;
  return RunFileJob(source, target, work) == FileJob::Done;
}

}  // namespace

bool CommandCopia(const std::string& arguments) {
  std::string rest = arguments;
  int target = -1, source = -1;
  int32_t from = 0, to = 0;
  if (!ParseTarget(rest, target) || !ParseTarget(rest, source) || !ParseNumber(rest, from) ||
      !ParseNumber(rest, to))
    return false;
  VariableText(target) = CopyRange(VariableText(source), from, to);
  return true;
}

bool CommandDeleta(const std::string& arguments) {
  std::string rest = arguments;
  int slot = -1;
  int32_t pos = 0, count = 0;
  if (!ParseTarget(rest, slot) || !ParseNumber(rest, pos) || !ParseNumber(rest, count))
    return false;
  DeleteRange(VariableText(slot), pos, count);
  return true;
}

bool CommandSubstitui(const std::string& arguments) {
  std::string rest = arguments, oldText, newText;
  int slot = -1;
  if (!ParseTarget(rest, slot) || !ParseValue(rest, oldText) || !ParseValue(rest, newText))
    return false;
  // The replacement is limited to MaxTextLength. No result means it would be too long, and the
  // variable is left unchanged after the message.
  auto replaced = ReplaceFromRight(VariableText(slot), oldText, newText, MaxTextLength());
  if (!replaced) {
    SayTextTooLong();
    return false;
  }
  VariableText(slot) = std::move(*replaced);
  return true;
}

// Each of these pairs one command word with a converter and shares ConvertInPlace's parsing and
// length check.
bool CommandAnsiParaUtf8(const std::string& arguments) {
  return ConvertInPlace(arguments, Cp1252ToUtf8);
}
bool CommandUtf8ParaAnsi(const std::string& arguments) {
  return ConvertInPlace(arguments, Utf8LowBytes);
}
bool CommandHttp(const std::string& arguments) { return ConvertInPlace(arguments, PercentEncode); }
bool CommandAdQuoted(const std::string& arguments) {
  return ConvertInPlace(arguments, QuotedEncode);
}
bool CommandRemoveQuoted(const std::string& arguments) {
  return ConvertInPlace(arguments, QuotedDecode);
}
bool CommandCodBase64(const std::string& arguments) {
  return ConvertInPlace(arguments, Base64Encode);
}
bool CommandDecodBase64(const std::string& arguments) {
  return ConvertInPlace(arguments, Base64Decode);
}

// The file forms take two file names rather than a variable.
bool CommandCodArqBase64(const std::string& arguments) { return ConvertFile(arguments, EncodeFile); }
bool CommandDecodArqBase64(const std::string& arguments) {
  return ConvertFile(arguments, DecodeFile);
}

}  // namespace tirel
