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

namespace {

// A job's output: a file beside the target, renamed over it when the job is done, so that a job
// cut short (the program killed mid-copy) never leaves part of a file under the final name.
// Through a symbolic link the file it names is replaced, keeping its mode. A target that is not
// a plain file (a device such as /dev/null) is written as it is.
class JobOutput {
 public:
  explicit JobOutput(const std::string& target) : final_(ScriptPath(target)) {
    std::error_code ec;
    const fs::file_status status = fs::status(final_, ec);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
      file_.reset(std::fopen(final_.c_str(), "wb"));
      return;
    }
    fs::path resolved = fs::weakly_canonical(final_, ec);
    if (!ec) final_ = resolved;
    partial_ = final_;
    partial_ += ".parcial";
    fs::remove(partial_, ec);  // left by a job that was killed
    file_.reset(std::fopen(partial_.c_str(), "wbx"));
    if (file_ && fs::exists(status)) fs::permissions(partial_, status.permissions(), ec);
  }
  std::FILE* get() const { return file_.get(); }
  // Closes, and on success puts the file in place; on failure nothing of the job is left.
  FileJob Finish(FileJob result) {
    std::error_code ec;
    if (!CloseScriptFile(file_) && result == FileJob::Done) result = FileJob::WriteFailed;
    if (partial_.empty()) return result;
    if (result == FileJob::Done && (fs::rename(partial_, final_, ec), ec)) result = FileJob::WriteFailed;
    if (result != FileJob::Done) fs::remove(partial_, ec);
    return result;
  }

 private:
  fs::path final_;
  fs::path partial_;  // empty when the target is written as it is
  ScriptFile file_;
};

}  // namespace

FileJob RunFileJob(const std::string& source, const std::string& target, FileWork work) {
  ScriptFile in = OpenScriptFileForReading(source);
  if (!in) return FileJob::NoSource;
  std::error_code ec;
  if (fs::equivalent(ScriptPath(source), ScriptPath(target), ec)) return FileJob::SameFile;
  JobOutput out(target);
  if (!out.get()) return FileJob::NoTarget;
  return out.Finish(work(in.get(), out.get()));
}

}  // namespace tirel
