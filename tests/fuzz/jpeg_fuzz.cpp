// Input: the bytes of a .jpg file, decoded from memory: refused, or a whole picture within the
// bound; libjpeg never ends the process.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/jpeg.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto picture = tirel::platform::DecodeJpeg(std::string_view(reinterpret_cast<const char*>(data), size));
  if (picture) {
    FUZZ_CHECK(tirel::platform::PictureSizeAllowed(picture->width, picture->height));
    FUZZ_CHECK(picture->rgb.size() == static_cast<size_t>(picture->width) * picture->height * 3);
  }
  return 0;
}
