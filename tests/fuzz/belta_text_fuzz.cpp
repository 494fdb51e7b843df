// Input: any text, given to the Belta engine with its own data: first to the normaliser, which
// must leave only letters, blanks, hyphens in words and the marks ! ( ) , . : ; ?, and then
// through the whole pipeline, whose pho lines must all be lines MBROLA reads (a name and a
// duration, maybe one pitch target), end with the flush, and never join two phonemes the voice
// has no diphone for.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <set>
#include <string>

#include "platform/paths.h"
#include "speech/belta/data_file.h"
#include "speech/belta/pipeline.h"
#include "tests/fuzz/belta_fuzz_check.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

std::set<std::string> g_inventory;

void Setup() {
  const std::string dir = tirel::platform::DataDirectory() + "/belta/";
  std::string error;
  FUZZ_CHECK(tirel::belta::PipelineLoad({dir + "portug.nrl", dir + "portug.exc", dir + "portug.dfn", dir + "portug.pro",
                                         dir + "portug.abr"},
                                        error));
  std::ifstream in(dir + "portug.dfn");
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != ';') g_inventory.insert(line.substr(0, line.find(' ')) + "-" + line.substr(line.find(' ') + 1));
  FUZZ_CHECK(g_inventory.size() > 1000);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (Setup(), true);
  (void)ready;
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (unsigned char c : tirel::belta::NormaliseText(text))
    FUZZ_CHECK(c == ' ' || c == '-' || std::string("!(),.:;?").find(static_cast<char>(c)) != std::string::npos ||
               tirel::belta::IsTextLetter(c));
  const auto pho = tirel::belta::PipelineTextToPho(text, static_cast<double>(size % 3) * 0.5, 0.8);
  belta_fuzz::CheckPho(pho);
  std::string previous = "_";
  for (const std::string& line : pho) {
    if (line.empty() || line[0] == ';' || line == "#") continue;
    const std::string name = line.substr(0, line.find(' '));
    FUZZ_CHECK(g_inventory.count(previous + "-" + name) == 1);
    previous = name;
  }
  return 0;
}
