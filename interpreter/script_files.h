// Files named by scripts: Windows-1252 names, a backslash being a directory separator.
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tirel {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using ScriptFile = std::unique_ptr<std::FILE, FileCloser>;

// A script's file name as the system's path.
std::filesystem::path ScriptPath(const std::string& name);

// An existing file opened for reading bytes; null when it cannot be, or is a directory.
ScriptFile OpenScriptFileForReading(const std::string& name);
// Created, or truncated, for writing bytes.
ScriptFile CreateScriptFile(const std::string& name);
// Created for writing bytes only when nothing of that name exists yet.
ScriptFile CreateNewScriptFile(const std::string& name);
// Closes and reports whether everything written reached the file.
bool CloseScriptFile(ScriptFile& file);
std::optional<uint64_t> ScriptFileSize(const std::string& name);
bool ScriptPathExists(const std::string& name);
bool IsScriptDirectory(const std::string& name);

// A file written beside its target ("TARGET" + suffix) and renamed over it by Finish, so that
// work cut short (a failure, a kill) never leaves part of a file under the final name; unfinished,
// the staged file is removed. Through a symbolic link the file it names is replaced, keeping its
// mode. A target that is not a plain file (a device such as /dev/null) is written as it is.
class StagedScriptFile {
 public:
  StagedScriptFile(const std::string& target, const char* suffix);
  ~StagedScriptFile();
  StagedScriptFile(const StagedScriptFile&) = delete;
  StagedScriptFile& operator=(const StagedScriptFile&) = delete;
  std::FILE* get() const { return file_.get(); }
  explicit operator bool() const { return file_ != nullptr; }
  // Closes and puts the file in place; false when either failed (nothing is left then).
  bool Finish();

 private:
  std::filesystem::path final_;
  std::filesystem::path staged_;  // empty when the target is written as it is
  ScriptFile file_;
  bool finished_ = false;
};

enum class FileJob { Done, NoSource, NoTarget, SameFile, ReadFailed, WriteFailed };

// Opens source, then creates target and runs work over both. Target is never created or
// truncated when source cannot be opened or is target itself; the work goes to "TARGET.parcial",
// renamed over target when it is done, so a job that fails or is killed leaves target as it was.
using FileWork = FileJob (*)(std::FILE* in, std::FILE* out);
FileJob RunFileJob(const std::string& source, const std::string& target, FileWork work);

}  // namespace tirel
