#include "console/picture.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "console/console.h"
#include "platform/jpeg.h"
#include "platform/text.h"
#include "platform/trace.h"

namespace tirel {
namespace {

using platform::Picture;

// Where the fields of the file header and of the 40-byte information header lie.
constexpr size_t kDataOffsetAt = 10;
constexpr size_t kInfoAt = 14;
constexpr uint32_t kInfoSize = 40;
constexpr size_t kWidthAt = 18, kHeightAt = 22, kBitsAt = 28, kCompressionAt = 30, kColoursUsedAt = 46;
constexpr size_t kTableAt = kInfoAt + kInfoSize;  // the colour table, or the three masks
constexpr uint32_t kUncompressed = 0, kBitFields = 3;

// The largest picture file read: every pixel in 32 bits, and room for headers around them.
constexpr uint64_t kMaxFileBytes = static_cast<uint64_t>(platform::kMaxPicturePixels) * 4 + (1u << 20);

uint32_t Le32(const uint8_t* p) {
  return p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// One colour of a 16- or 32-bit pixel, scaled from its mask's width to 0-255.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint64_t top = 0;  // the channel's largest value
  explicit Channel(uint32_t m) : mask(m) {
    if (m == 0) return;
    shift = std::countr_zero(m);
    top = m >> shift;
  }
  uint8_t Of(uint32_t pixel) const {
    if (top == 0) return 0;
    return static_cast<uint8_t>(((pixel & mask) >> shift) * 255 / top);
  }
};

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
};

bool FormatShown(uint32_t compression, int bits) {
  if (compression == kBitFields) return bits == 16 || bits == 32;
  if (compression != kUncompressed) return false;  // RLE, embedded JPEG or PNG
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

struct Current {
  std::optional<Picture> picture;
  int x = 0, y = 0;
  bool onScreen = false;
} g_current;

void Show() {
  ConsoleFrontend().ShowPicture(&*g_current.picture, g_current.x, g_current.y);
  g_current.onScreen = true;
  if (TraceEnabled())
    Trace("picture", std::to_string(g_current.picture->width) + "x" + std::to_string(g_current.picture->height) +
                         " at " + std::to_string(g_current.x) + "," + std::to_string(g_current.y));
}

}  // namespace

std::optional<Picture> DecodeBitmap(std::string_view bytes) {
  const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
  const size_t size = bytes.size();
  auto U32 = [b](size_t at) { return Le32(b + at); };
  if (size < kTableAt || U32(kInfoAt) != kInfoSize) return std::nullopt;
  const uint64_t dataAt = U32(kDataOffsetAt);
  const int32_t width = static_cast<int32_t>(U32(kWidthAt));
  const int32_t rawHeight = static_cast<int32_t>(U32(kHeightAt));
  const int bits = Le16(b + kBitsAt);
  const uint32_t compression = U32(kCompressionAt);
  if (!FormatShown(compression, bits)) return std::nullopt;
  // A negative height is a picture stored top row first.
  const bool topDown = rawHeight < 0;
  const int64_t height = topDown ? -static_cast<int64_t>(rawHeight) : rawHeight;
  if (!platform::PictureSizeAllowed(width, height)) return std::nullopt;

  std::vector<Rgb> palette;
  if (bits <= 8) {
    // None said means all of them; more than the bits can index is a lie.
    const uint64_t most = uint64_t{1} << bits;
    uint64_t colours = U32(kColoursUsedAt);
    if (colours == 0) colours = most;
    if (colours > most || size < kTableAt + 4 * colours) return std::nullopt;
    for (uint64_t i = 0; i < colours; ++i) {
      const size_t at = kTableAt + 4 * i;  // blue, green, red, unused
      palette.push_back({b[at + 2], b[at + 1], b[at]});
    }
  }
  uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};  // 5-5-5
  if (bits == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
  if (compression == kBitFields) {
    if (size < kTableAt + 12) return std::nullopt;
    for (int i = 0; i < 3; ++i) masks[i] = U32(kTableAt + 4 * i);
  }
  const Channel red(masks[0]), green(masks[1]), blue(masks[2]);

  const uint64_t stride = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
  if (dataAt > size || (size - dataAt) / stride < static_cast<uint64_t>(height)) return std::nullopt;

  Picture out;
  out.width = width;
  out.height = static_cast<int>(height);
  out.rgb.resize(static_cast<size_t>(width) * out.height * 3);
  const uint8_t* data = b + dataAt;
  uint8_t* o = out.rgb.data();
  for (int y = 0; y < out.height; ++y) {
    const uint8_t* row = data + (topDown ? y : out.height - 1 - y) * stride;
    for (int x = 0; x < width; ++x, o += 3) {
      Rgb c;
      if (bits <= 8) {
        unsigned index = bits == 8   ? row[x]
                         : bits == 4 ? (row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F
                                     : (row[x / 8] >> (7 - x % 8)) & 1;
        // An index past a short colour table is black.
        if (index < palette.size()) c = palette[index];
      } else if (bits == 24) {
        c = {row[3 * x + 2], row[3 * x + 1], row[3 * x]};
      } else {
        const uint32_t pixel = bits == 16 ? Le16(row + 2 * x) : Le32(row + 4 * x);
        c = {red.Of(pixel), green.Of(pixel), blue.Of(pixel)};
      }
      o[0] = c.r, o[1] = c.g, o[2] = c.b;
    }
  }
  return out;
}

std::optional<std::string> ReadPictureFile(const std::string& name) {
  std::FILE* f = std::fopen(NativePath(name).c_str(), "rb");
  if (!f) return std::nullopt;
  std::string bytes;
  char block[65536];
  size_t got;
  while (bytes.size() <= kMaxFileBytes && (got = std::fread(block, 1, sizeof block, f)) > 0) bytes.append(block, got);
  // A directory opens and fails at its first read.
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed || bytes.size() > kMaxFileBytes) return std::nullopt;
  return bytes;
}

bool BitmapLoad(const std::string& name) {
  auto bytes = ReadPictureFile(name);
  auto picture = bytes ? DecodeBitmap(*bytes) : std::nullopt;
  if (!picture) return false;
  BitmapUse(std::move(*picture));
  return true;
}

void BitmapUse(Picture picture) {
  g_current.picture = std::move(picture);
  g_current.x = g_current.y = 0;
  // The front end may keep what it was given: it never draws a picture we no longer hold.
  if (g_current.onScreen) Show();
}

void BitmapDraw(int x, int y) {
  if (!g_current.picture) return;
  g_current.x = x;
  g_current.y = y;
  Show();
}

void BitmapClear() {
  ConsoleFrontend().ShowPicture(nullptr, 0, 0);
  g_current.picture.reset();
  g_current.onScreen = false;
  Trace("picture", "none");
}

}  // namespace tirel
