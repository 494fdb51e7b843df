// JPEG pictures decoded from memory through libjpeg, and the size bound every picture decoder
// keeps.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/frontend.h"

namespace tirel::platform {

// No side longer than this and no more pixels in all (192 MB of RGB): a file that claims
// more is refused before its pixels are read.
constexpr int kMaxPictureSide = 16384;
constexpr int64_t kMaxPicturePixels = int64_t{64} << 20;
bool PictureSizeAllowed(int64_t width, int64_t height);

// Colour or grayscale, baseline or progressive, as top-down RGB; nullopt for anything that is
// not a whole JPEG this library can turn into RGB (cut short or without its end marker, CMYK,
// too large). Damage libjpeg can step over is tolerated; nothing is written to standard output
// or standard error.
std::optional<Picture> DecodeJpeg(std::string_view bytes);

}  // namespace tirel::platform
