// Input: one media command string, any bytes.
// The parser never crashes; what it accepts has a device and a volume on the 0-1000 scale and
// fits the command limit; the player answers within the answer limit, and answers only what
// an open or a status command can answer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/mci_command.h"
#include "platform/media_player.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = tirel::platform::ParseMciCommand(text);
  if (parsed) {
    FUZZ_CHECK(size <= tirel::platform::kMciCommandLimit);
    FUZZ_CHECK(!parsed->device.empty());
    FUZZ_CHECK(parsed->volume >= 0 && parsed->volume <= 1000);
  }
  const std::string answer = tirel::platform::MediaCommand(text);
  FUZZ_CHECK(answer.size() <= tirel::platform::kMciAnswerLimit);
  if (!parsed) FUZZ_CHECK(answer.empty());
  if (parsed && parsed->verb != tirel::platform::MciVerb::Open && parsed->verb != tirel::platform::MciVerb::Status)
    FUZZ_CHECK(answer.empty());
  tirel::platform::MediaCloseAll();
  return 0;
}
