// Input: the bytes of a .wav file. Played from memory and from a file through a device that
// checks every buffer it is given: never more than a buffer's size, never a bad format.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "console/wavplayer.h"
#include "platform/audio.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

class CheckingOutput : public tirel::platform::AudioOutput {
 public:
  int Open(const tirel::platform::AudioFormat& f) override {
    FUZZ_CHECK((f.bits == 8 || f.bits == 16) && f.channels >= 1 && f.rate > 0);
    return 0;
  }
  void Close() override {}
  void Write(const uint8_t* data, size_t n) override {
    FUZZ_CHECK(n >= 256 && n <= tirel::kWavBufferSize);
    volatile uint8_t sink = data[0] ^ data[n - 1];  // the whole buffer must be readable
    (void)sink;
    ++finished_;
  }
  int TakeFinished() override {
    int n = finished_;
    finished_ = 0;
    return n;
  }
  void Reset() override {}

 private:
  int finished_ = 0;
};

std::string g_path;

void Setup() {
  setenv("TIREL_FRONTEND", "headless", 1);
  setenv("TIREL_KEYS", "", 1);
  char tmpl[] = "/tmp/wav-fuzz-XXXXXX";
  int fd = mkstemp(tmpl);
  FUZZ_CHECK(fd >= 0);
  close(fd);
  g_path = tmpl;
  tirel::ConsoleEnsureWindow();
  tirel::WavUseOutput(std::make_unique<CheckingOutput>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (Setup(), true);
  (void)ready;
  int image = tirel::WavPlayImage(data, size);
  FUZZ_CHECK(image == 0 || image == -1);
  FILE* f = std::fopen(g_path.c_str(), "wb");
  FUZZ_CHECK(f);
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  int file = tirel::WavPlayFile(g_path);
  FUZZ_CHECK(file == 0 || file == -1);
  return 0;
}
