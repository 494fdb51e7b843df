#include "interpreter/script_files.h"

#include <filesystem>
#include <system_error>

#include "platform/text.h"

namespace tirel {
namespace fs = std::filesystem;

fs::path ScriptPath(const std::string& name) { return fs::path(NativePath(name)); }

ScriptFile OpenScriptFileForReading(const std::string& name) {
  // A directory opens for reading on Linux and fails only at the first read.
  if (IsScriptDirectory(name)) return nullptr;
  return ScriptFile(std::fopen(NativePath(name).c_str(), "rb"));
}

ScriptFile CreateScriptFile(const std::string& name) {
  return ScriptFile(std::fopen(NativePath(name).c_str(), "wb"));
}

ScriptFile CreateNewScriptFile(const std::string& name) {
  return ScriptFile(std::fopen(NativePath(name).c_str(), "wbx"));
}

bool CloseScriptFile(ScriptFile& file) {
  std::FILE* f = file.release();
  return f != nullptr && std::fclose(f) == 0;
}

std::optional<uint64_t> ScriptFileSize(const std::string& name) {
  ScriptFile f = OpenScriptFileForReading(name);
  if (!f || std::fseek(f.get(), 0, SEEK_END) != 0) return std::nullopt;
  long size = std::ftell(f.get());
  if (size < 0) return std::nullopt;
  return static_cast<uint64_t>(size);
}

bool ScriptPathExists(const std::string& name) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(ScriptPath(name), ec));
}

bool IsScriptDirectory(const std::string& name) {
  std::error_code ec;
  return fs::is_directory(ScriptPath(name), ec);
}

FileJob RunFileJob(const std::string& source, const std::string& target, FileWork work) {
  ScriptFile in = OpenScriptFileForReading(source);
  if (!in) return FileJob::NoSource;
  std::error_code ec;
  if (fs::equivalent(ScriptPath(source), ScriptPath(target), ec)) return FileJob::SameFile;
  ScriptFile out = CreateScriptFile(target);
  if (!out) return FileJob::NoTarget;
  FileJob result = work(in.get(), out.get());
  if (!CloseScriptFile(out) && result == FileJob::Done) result = FileJob::WriteFailed;
  // Only a plain file is ours to take back; a device such as /dev/full stays.
  if (result != FileJob::Done && fs::is_regular_file(fs::symlink_status(ScriptPath(target), ec)))
    fs::remove(ScriptPath(target), ec);
  return result;
}

}  // namespace tirel
