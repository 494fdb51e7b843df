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

enum class FileJob { Done, NoSource, NoTarget, SameFile, ReadFailed, WriteFailed };

// Opens source, then creates target and runs work over both. Target is never created or
// truncated when source cannot be opened or is target itself; the work goes to "TARGET.parcial",
// renamed over target when it is done, so a job that fails or is killed leaves target as it was.
using FileWork = FileJob (*)(std::FILE* in, std::FILE* out);
FileJob RunFileJob(const std::string& source, const std::string& target, FileWork work);

}  // namespace tirel
