// Input: the first byte chooses lines (even) or bytes (odd); the rest is what a peer sends
// before it closes the connection, delivered through a socket pair.
// Lines: exactly the LF-separated pieces, one CR before each LF dropped, a non-empty last piece
// delivered too, then nothing. Bytes: every byte in order, then nothing.
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "net/socket.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// More than the socket pair holds would block the writer, which is also the reader.
constexpr size_t kMaxInput = 64 * 1024;

void Setup() {
  char pattern[] = "/tmp/line-reader-fuzz-XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  static std::string home = pattern;
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  setenv("TIREL_FRONTEND", "headless", 1);
  setenv("TIREL_AUDIO", "null", 1);
  unsetenv("TIREL_KEYS");
  unsetenv("TIREL_KEYS_FILE");
  unsetenv("TIREL_TRACE");
  unsetenv("TIREL_SCREEN");
  atexit([] { std::filesystem::remove_all(home); });
}

std::vector<std::string> ExpectedLines(std::string_view bytes) {
  std::vector<std::string> lines;
  while (!bytes.empty()) {
    size_t lf = bytes.find('\n');
    std::string line(bytes.substr(0, lf));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    bytes.remove_prefix(lf == std::string_view::npos ? bytes.size() : lf + 1);
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (Setup(), true);
  (void)ready;
  if (size == 0 || size > kMaxInput) return 0;
  const bool bytesMode = data[0] & 1;
  std::string_view sent(reinterpret_cast<const char*>(data) + 1, size - 1);

  int pair[2];
  FUZZ_CHECK(socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0);
  FUZZ_CHECK(sent.empty() || tirel::NetSendText(pair[1], sent));
  close(pair[1]);
  tirel::LineReader reader = tirel::NewLineReader(pair[0]);

  if (bytesMode) {
    for (char expected : sent) FUZZ_CHECK(tirel::ReadByte(reader) == static_cast<uint8_t>(expected));
    FUZZ_CHECK(!tirel::ReadByte(reader));
  } else {
    for (const std::string& expected : ExpectedLines(sent)) {
      auto line = tirel::ReadLine(reader, 1);
      FUZZ_CHECK(line && *line == expected);
    }
    FUZZ_CHECK(!tirel::ReadLine(reader, 1));
  }
  FUZZ_CHECK(!tirel::DataReady(reader) || !tirel::ReadByte(reader));
  close(pair[0]);
  return 0;
}
