// Input: a mode byte, then the bytes of one of the Belta engine's data files, by mode: the rules (0),
// the exceptions (1), the abbreviations (2), the prosody (3) or the diphone inventory (4). The file
// is loaded in place of the engine's own (a refusal is fine), a few utterances go through the whole
// pipeline, and every pho line must still be one MBROLA reads; then the engine's own data must load
// again.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/paths.h"
#include "speech/belta/pipeline.h"
#include "tests/fuzz/belta_fuzz_check.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

namespace fs = std::filesystem;

tirel::belta::DataPaths g_own;
fs::path g_file;

const char* const kTexts[] = {
    "Bom dia! O Sr. Silva, p.ex., pagou R$ 1.250,50 em 12/05/2024 às 10:30... nº 7, 2ª vez.",
    "Ela disse: \xE9 a cidade, n\xE3o a ilha? CPF 123-45; guarda-chuva (x)",
    ("mar azul, os olhos, t\xE1xi, pr\xF3ximo, cinq\xFC" "enta, \xE0s 3h."),  // split: \xFCe would be one escape
};

void LoadOwn() {
  std::string error;
  FUZZ_CHECK(tirel::belta::PipelineLoad(g_own, error));
}

void Setup() {
  const std::string dir = tirel::platform::DataDirectory() + "/belta/";
  g_own = {dir + "portug.nrl", dir + "portug.exc", dir + "portug.dfn", dir + "portug.pro", dir + "portug.abr"};
  char tmpl[] = "/tmp/belta-fuzz-XXXXXX";
  FUZZ_CHECK(mkdtemp(tmpl));
  g_file = fs::path(tmpl) / "fuzzed";
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(g_file.parent_path(), ec);
  });
  LoadOwn();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (Setup(), true);
  (void)ready;
  if (size == 0) return 0;
  std::ofstream(g_file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  const std::string path = g_file.string();
  std::string message;
  switch (data[0] % 5) {
    case 0: tirel::belta::LoadLetterRules(path); break;
    case 1: tirel::belta::LoadExceptions(path); break;
    case 2: tirel::belta::LoadAbbreviations(path); break;
    case 3: tirel::belta::LoadProsody(path, message); break;
    case 4: tirel::belta::LoadDiphones(path); break;
  }
  for (const char* text : kTexts) belta_fuzz::CheckPho(tirel::belta::PipelineTextToPho(text, 1.0, 0.8));
  belta_fuzz::CheckPho(tirel::belta::PipelineTextToPho(std::string(reinterpret_cast<const char*>(data), size), 1.0, 0.8));
  LoadOwn();
  return 0;
}
