/*
 * Script commands over files, directories and a byte buffer: they delete, rename and copy files,
 * create, remove or enter directories, store a file's size in a variable, and collect bytes to
 * write to a binary file. Each command parses a copy of its argument text, and a leading ampersand
 * turns a failed file operation into success. Outcome prints and speaks any message. The byte
 * commands share a buffer kept elsewhere: text or a range of a file is appended to it, and it can
 * be written out or cleared.
 */
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "console/speech.h"
#include "interpreter/byte_buffer.h"
#include "interpreter/commands.h"
#include "interpreter/encodings.h"
#include "interpreter/script_files.h"
#include "interpreter/values.h"
#include "platform/text.h"

namespace tirel {
namespace {

namespace fs = std::filesystem;

constexpr size_t kCopyBlock = 30000;
// LEBYTE refuses a buffer filled exactly this far and files larger than this.
constexpr int64_t kReadLimit = 0x8000000;

// Reports a failed operation unless the script asked for silence.
bool Outcome(bool ok, bool silent, const char* message, const std::string& name) {
  // With silent set, a failure still returns true, so the script goes on.
  if (ok || silent) return true;
  // A null message means the failure shows only in the false result.
  if (message != nullptr) WriteLineAndSpeak(message + name);
  return false;
}

FileJob CopyFile(std::FILE* in, std::FILE* out) {
  std::string block(kCopyBlock, '\0');
  for (;;) {
    size_t got = std::fread(block.data(), 1, kCopyBlock, in);
    // A short block with no stream error is the end of the file, not a failure.
    if (got < kCopyBlock && std::ferror(in)) return FileJob::ReadFailed;
    if (std::fwrite(block.data(), 1, got, out) != got) return FileJob::WriteFailed;
    // A 70,000-byte file is copied as 30,000, 30,000 and 10,000 bytes. An empty file reads 0
    // bytes, writes 0 and is done.
    if (got < kCopyBlock) return FileJob::Done;
  }
}

bool CreateDirectory(const fs::path& path, std::error_code& ec) {
  return fs::create_directory(path, ec);
}
bool RemoveDirectory(const fs::path& path, std::error_code& ec) {
  // symlink_status does not follow a link, so a link to a directory is refused and the target is
  // never removed.
  return fs::is_directory(fs::symlink_status(path, ec)) && fs::remove(path, ec);
}
bool ChangeDirectory(const fs::path& path, std::error_code& ec) {
  // current_path returns nothing here, so success is read from ec alone.
  fs::current_path(path, ec);
  return !ec;
}

struct DirectoryOperation {
  std::string_view word;  // with the blank that must follow it
  bool (*run)(const fs::path&, std::error_code&);
};
// Matched by prefix against the upper-cased arguments. The trailing blank keeps a longer word such
// as "CRIAR" from matching.
constexpr std::array kDirectoryOperations = {
    DirectoryOperation{"CRIA ", CreateDirectory},
    DirectoryOperation{"REMOVE ", RemoveDirectory},
    DirectoryOperation{"TROCA ", ChangeDirectory},
};

// VALUE VAR with the size of the file named by VALUE.
bool FileSizeInto(const std::string& arguments, std::string (*format)(uint64_t)) {
  std::string rest = arguments, name;
  int slot = -1;
  // Text left after the target is not checked.
  if (!ParseValue(rest, name) || !ParseTarget(rest, slot)) return false;
  auto size = ScriptFileSize(name);
  if (!size) {
    WriteLineAndSpeak("Erro no processamento de arquivo " + name);
    return false;
  }
  // format gives either plain decimal digits or ReadableSize's form of the byte count.
  VariableText(slot) = format(*size);
  return true;
}

std::string Decimal(uint64_t n) { return std::to_string(n); }

}  // namespace

bool CommandRemove(const std::string& arguments) {
  std::string rest = arguments, name;
  bool silent = TakeAmpersand(rest);  // a failure of the file operation is then no error
  if (!ParseValue(rest, name) || name.empty()) return false;
  std::error_code ec;
  // Only files: a directory has DIR REMOVE.
  bool removed = !IsScriptDirectory(name) && fs::remove(ScriptPath(name), ec);
  return Outcome(removed, silent, "Erro no apagamento do arquivo ", name);
}

bool CommandRenomeia(const std::string& arguments) {
  std::string rest = arguments, from, to;
  bool silent = TakeAmpersand(rest);  // a failure of the file operation is then no error
  if (!ParseValue(rest, from) || !ParseValue(rest, to) || !rest.empty()) return false;
  std::error_code ec;
  // Never over an existing file: renaming must not lose one.
  bool renamed = ScriptPathExists(from) && !ScriptPathExists(to);
  // ec is set only when the rename was tried.
  if (renamed) fs::rename(ScriptPath(from), ScriptPath(to), ec);
  return Outcome(renamed && !ec, silent, nullptr, from);
}

bool CommandReplica(const std::string& arguments) {
  std::string rest = arguments, source, target;
  bool silent = TakeAmpersand(rest);  // a failure of the file operation is then no error
  if (!ParseValue(rest, source) || !ParseValue(rest, target) || !rest.empty()) return false;
  switch (RunFileJob(source, target, CopyFile)) {
    case FileJob::Done:
      return true;
    case FileJob::ReadFailed:
      return Outcome(false, silent, "Erro no processamento de arquivo ", source);
    case FileJob::WriteFailed:
      return Outcome(false, silent, "Erro na escrita de arquivo ", target);
    // Any other result fails with no message of its own.
    default:
      return Outcome(false, silent, nullptr, source);
  }
}

bool CommandDir(const std::string& arguments) {
  std::string rest = arguments, name;
  bool silent = TakeAmpersand(rest);  // a failure of the file operation is then no error
  // The upper-cased copy is used only to find the word, and the name keeps its case in rest.
  const std::string upper = AsciiUpper(rest);
  auto op = std::find_if(kDirectoryOperations.begin(), kDirectoryOperations.end(),
                         [&](const DirectoryOperation& o) { return upper.starts_with(o.word); });
  if (op == kDirectoryOperations.end()) return false;
  rest.erase(0, op->word.size());
  if (!ParseValue(rest, name) || !rest.empty()) return false;
  std::error_code ec;
  // Both the result and ec must show success, since a call can fail without setting ec.
  bool ok = op->run(ScriptPath(name), ec) && !ec;
  return Outcome(ok, silent, "Erro no processamento do diret\xF3rio ", name);
}

bool CommandTamArq(const std::string& arguments) { return FileSizeInto(arguments, Decimal); }
bool CommandHTamArq(const std::string& arguments) { return FileSizeInto(arguments, ReadableSize); }

bool CommandCriaBin(const std::string& arguments) {
  std::string rest = arguments, name;
  return ParseValue(rest, name) && BinaryFileCreate(name);
}

bool CommandEscreveByte(const std::string& arguments) {
  std::string rest = arguments, bytes;
  return ParseValue(rest, bytes) && ByteBufferAppend(bytes);
}

bool CommandLeByte(const std::string& arguments) {
  std::string rest = arguments, name;
  int32_t from = 0, to = 0;
  if (!ParseValue(rest, name) || !ParseNumber(rest, from) || !ParseNumber(rest, to) ||
      ByteBufferFill() == static_cast<size_t>(kReadLimit))
    return false;
  ScriptFile file = OpenScriptFileForReading(name);
  if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) return false;
  const int64_t length = std::ftell(file.get());
  // length is checked against the limit only after seeking to the end, so a file of any size is
  // opened.
  if (length < 0 || length > kReadLimit || to < from) return false;
  // TO is exclusive, except that FROM = TO reads the one byte at FROM.
  int64_t count = to == from ? 1 : int64_t{to} - from;
  if (from < 0 || from >= length) return false;
  // Clipped at the end of the file: with length 12, FROM 10 and TO 20, count 10 becomes 2.
  count = std::min(count, length - from);
  if (std::fseek(file.get(), static_cast<long>(from), SEEK_SET) != 0) return false;
  // A negative result from the append is a failure. Zero or more bytes appended counts as success.
  return ByteBufferAppendFromFile(file.get(), static_cast<size_t>(count)) >= 0;
}

bool CommandGravaBytes(const std::string&) { return BinaryFileWriteBuffer(); }

bool CommandLimpaBytes(const std::string&) {
  ByteBufferClear();
  return true;
}

bool CommandFechaBin(const std::string&) { return BinaryFileClose(); }

}  // namespace tirel
