// Input: the bytes of a .bmp file. Decoded from memory and loaded from a file: the two agree,
// and a picture never has more pixels than the bound or than the file holds bits for.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/picture.h"
#include "platform/jpeg.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

std::string g_path;

void Setup() {
  setenv("TIREL_FRONTEND", "headless", 1);
  setenv("TIREL_KEYS", "", 1);
  char tmpl[] = "/tmp/bitmap-fuzz-XXXXXX";
  int fd = mkstemp(tmpl);
  FUZZ_CHECK(fd >= 0);
  close(fd);
  g_path = tmpl;
  tirel::ConsoleEnsureWindow();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (Setup(), true);
  (void)ready;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto picture = tirel::DecodeBitmap(bytes);
  if (picture) {
    FUZZ_CHECK(tirel::platform::PictureSizeAllowed(picture->width, picture->height));
    FUZZ_CHECK(picture->rgb.size() == static_cast<size_t>(picture->width) * picture->height * 3);
    // One bit per pixel at the least, rows padded to four bytes.
    const uint64_t leastRow = (static_cast<uint64_t>(picture->width) + 31) / 32 * 4;
    FUZZ_CHECK(leastRow * picture->height <= size);
  }
  FILE* f = std::fopen(g_path.c_str(), "wb");
  FUZZ_CHECK(f);
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  FUZZ_CHECK(tirel::BitmapLoad(g_path) == picture.has_value());
  tirel::BitmapDraw(1, 2);
  tirel::BitmapClear();
  return 0;
}
