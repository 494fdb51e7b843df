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

StagedScriptFile::StagedScriptFile(const std::string& target, const char* suffix) : final_(ScriptPath(target)) {
  std::error_code ec;
  const fs::file_status status = fs::status(final_, ec);
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    file_.reset(std::fopen(final_.c_str(), "wb"));
    return;
  }
  fs::path resolved = fs::weakly_canonical(final_, ec);
  if (!ec) final_ = resolved;
  staged_ = final_;
  staged_ += suffix;
  fs::remove(staged_, ec);  // left by work that was killed
  file_.reset(std::fopen(staged_.c_str(), "wbx"));
  if (file_ && fs::exists(status)) fs::permissions(staged_, status.permissions(), ec);
}

StagedScriptFile::~StagedScriptFile() {
  if (finished_ || staged_.empty()) return;
  file_.reset();
  std::error_code ec;
  fs::remove(staged_, ec);
}

bool StagedScriptFile::Finish() {
  finished_ = CloseScriptFile(file_);
  if (!finished_ || staged_.empty()) return finished_;
  std::error_code ec;
  fs::rename(staged_, final_, ec);
  if (ec) fs::remove(staged_, ec);
  finished_ = !ec;
  return finished_;
}

FileJob RunFileJob(const std::string& source, const std::string& target, FileWork work) {
  ScriptFile in = OpenScriptFileForReading(source);
  if (!in) return FileJob::NoSource;
  std::error_code ec;
  if (fs::equivalent(ScriptPath(source), ScriptPath(target), ec)) return FileJob::SameFile;
  StagedScriptFile out(target, ".parcial");
  if (!out) return FileJob::NoTarget;
  const FileJob result = work(in.get(), out.get());
  if (result != FileJob::Done) return result;  // the staged file goes with out
  return out.Finish() ? FileJob::Done : FileJob::WriteFailed;
}

}  // namespace tirel
