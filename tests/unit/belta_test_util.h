// Shared by the Belta tests: text written in UTF-8 here and Windows-1252 in the engine, the
// engine's installed data, and data files of a test's own.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/text.h"
#include "speech/belta/pipeline.h"

namespace tirel::belta::test {

inline std::string Cp(const std::string& utf8) { return Utf8ToCp1252(utf8); }
inline std::string Utf8(const std::string& cp1252) { return Cp1252ToUtf8(cp1252); }

// Runs of blanks carry no meaning in normalised text.
inline std::string Squeeze(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

inline DataPaths InstalledPaths() {
  const std::string d = platform::DataDirectory() + "/belta/";
  return {d + "portug.nrl", d + "portug.exc", d + "portug.dfn", d + "portug.pro", d + "portug.abr"};
}

inline void LoadInstalled() {
  std::string error;
  ASSERT_TRUE(PipelineLoad(InstalledPaths(), error)) << Utf8(error);
  ASSERT_EQ(error, "");
}

// A directory of data files made by the test, removed after it.
class TempFiles {
 public:
  TempFiles() {
    char tmpl[] = "/tmp/belta-test-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  ~TempFiles() { std::filesystem::remove_all(dir_); }
  // contents is UTF-8; the file is written in Windows-1252, as the engine's files are installed.
  std::string Write(const std::string& name, const std::string& contents) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << Cp(contents);
    return path;
  }
  std::string Missing() const { return dir_ + "/missing"; }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

// The phoneme names of pho lines, comments and empty lines left out.
inline std::vector<std::string> PhoNames(const std::vector<std::string>& pho) {
  std::vector<std::string> names;
  for (const std::string& line : pho)
    if (!line.empty() && line[0] != ';' && line != "#") names.push_back(line.substr(0, line.find(' ')));
  return names;
}

}  // namespace tirel::belta::test
