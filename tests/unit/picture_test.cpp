// The console's picture: BMP and JPEG decoding, and what the front end is told.
#include "console/picture.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

// jpeglib.h wants FILE declared first.
#include <jpeglib.h>

#include "console/console.h"
#include "interpreter/interpreter.h"
#include "platform/jpeg.h"
#include "platform/trace.h"
#include "test_env.h"

namespace tirel {
namespace {

using platform::Picture;

// Encodes the low n bytes of v lowest byte first, as BMP headers store them. For example,
// Le(0x7C00, 2) gives the bytes 0x00, 0x7C.
std::string Le(uint32_t v, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}

// A BMP file: rows in file order (unpadded; each is padded to the stride), the colour table as
// 0xRRGGBB, the bit-field masks after the 40-byte header.
struct Bmp {
  // The defaults describe a one-pixel, 24-bit, uncompressed file with a 40-byte info header. Each
  // test case overrides only the fields it cares about.
  int32_t width = 1, height = 1;
  uint16_t bits = 24;
  uint32_t compression = 0, coloursUsed = 0, infoSize = 40;
  std::vector<uint32_t> table = {};
  std::vector<uint32_t> masks = {};
  std::vector<std::string> rows = {};
  int64_t dataOffset = -1;  // -1: right after the header, table and masks
  size_t cut = 0;           // bytes taken off the end

  // Lays out the 14-byte file header, then the info header, then the colour table, the masks and
  // the padded rows. The info header always takes 40 bytes whatever infoSize says, so changing
  // infoSize only changes the size the file claims.
  std::string Bytes() const {
    std::string extra;
    // Each table entry goes out as blue, green, red and a zero byte, taken from the 0xRRGGBB
    // value.
    for (uint32_t c : table) extra += Le(c & 0xFF, 1) + Le((c >> 8) & 0xFF, 1) + Le(c >> 16, 1) + '\0';
    for (uint32_t m : masks) extra += Le(m, 4);
    // 54 is the 14-byte file header plus the 40-byte info header, so by default the pixels start
    // straight after the table and masks.
    const uint32_t offset = dataOffset >= 0 ? static_cast<uint32_t>(dataOffset) : 54 + static_cast<uint32_t>(extra.size());
    std::string out = "BM" + Le(0, 4) + Le(0, 4) + Le(offset, 4);
    // Width and height are cast to unsigned so that a negative height keeps its bits; that is how
    // the top-down case is written. Planes is 1, and image size, both resolutions and important
    // colours are 0.
    out += Le(infoSize, 4) + Le(static_cast<uint32_t>(width), 4) + Le(static_cast<uint32_t>(height), 4) + Le(1, 2) +
           Le(bits, 2) + Le(compression, 4) + Le(0, 4) + Le(0, 4) + Le(0, 4) + Le(coloursUsed, 4) + Le(0, 4);
    out += extra;
    // Rounds the bits of one row up to whole 32-bit words. At 10 pixels and 1 bit that is (10 +
    // 31) / 32 * 4 = 4 bytes; at 3 pixels and 24 bits it is (72 + 31) / 32 * 4 = 12 bytes.
    const size_t stride = (static_cast<size_t>(std::abs(width)) * bits + 31) / 32 * 4;
    // A short row is filled with zero bytes to the stride, so an empty row becomes a full row of
    // black pixels. A longer row goes out as given.
    for (const std::string& row : rows) out += row + std::string(stride > row.size() ? stride - row.size() : 0, '\0');
    out.resize(out.size() - cut);
    return out;
  }
};

// Reads the decoder's packed output, three bytes per pixel in rows, and returns it as 0xRRGGBB.
// Row 0 is the top row, so a file's first, bottom row shows up at the last y.
uint32_t Pixel(const Picture& p, int x, int y) {
  const size_t at = (static_cast<size_t>(y) * p.width + x) * 3;
  return static_cast<uint32_t>(p.rgb[at]) << 16 | p.rgb[at + 1] << 8 | p.rgb[at + 2];
}

struct Shown {
  int x, y;
  uint32_t rgb;
};

TEST(DecodeBitmap, ReadsEveryFormatItShows) {
  // i * 0x010101 repeats i in all three channels, so index 0xC8 looks up 0xC8C8C8.
  std::vector<uint32_t> greys;
  for (uint32_t i = 0; i < 256; ++i) greys.push_back(i * 0x010101);
  // Pixels are stored blue, green, red, so these nine bytes read as red, green and blue pixels.
  const std::string row24 = std::string("\x00\x00\xFF", 3) + std::string("\x00\xFF\x00", 3) + "\xFF\x00\x00";
  const std::string grey24(9, '\x11');
  // For 1 bit, 0xA0 is 10100000, so pixels 0 and 2 are white and pixel 1 is black. 0x40 supplies
  // pixels 8 and 9, and pixel 9 is white. For 4 bits, 0x10 gives indices 1 and 0, and the nibble
  // 0xF in 0xF0 names an entry past the two-entry table.
  struct Case {
    const char* what;
    Bmp bmp;
    int width, height;
    // In 0x4210 each five-bit field is 16, expected as 0x83, which is 16*255/31 with the fraction
    // dropped. In 0x8410 under 5-6-5, green is 32 of 63, which gives 0x81. Unmasked 32-bit pixels
    // read blue, green, red and ignore the fourth byte.
    std::vector<Shown> pixels;
  } cases[] = {
      // The bottom row comes first; ten pixels leave padding in each row.
      {"1 bit", {.width = 10, .height = 2, .bits = 1, .coloursUsed = 2, .table = {0, 0xFFFFFF},
                 .rows = {std::string("\xA0\x40", 2), std::string(2, '\0')}},
       10, 2, {{0, 1, 0xFFFFFF}, {1, 1, 0}, {9, 1, 0xFFFFFF}, {0, 0, 0}}},
      // An index past a short colour table is black.
      {"4 bits, short table", {.width = 3, .bits = 4, .coloursUsed = 2, .table = {0xFF0000, 0x00FF00},
                               .rows = {"\x10\xF0"}},
       3, 1, {{0, 0, 0x00FF00}, {1, 0, 0xFF0000}, {2, 0, 0}}},
      {"8 bits, colours used 0", {.width = 2, .bits = 8, .table = greys, .rows = {std::string("\x00\xC8", 2)}},
       2, 1, {{0, 0, 0}, {1, 0, 0xC8C8C8}}},
      {"16 bits 5-5-5", {.width = 4, .bits = 16, .rows = {Le(0x7C00, 2) + Le(0x03E0, 2) + Le(0x001F, 2) + Le(0x4210, 2)}},
       4, 1, {{0, 0, 0xFF0000}, {1, 0, 0x00FF00}, {2, 0, 0x0000FF}, {3, 0, 0x838383}}},
      {"16 bits 5-6-5 fields", {.width = 2, .bits = 16, .compression = 3, .masks = {0xF800, 0x07E0, 0x001F},
                                .rows = {Le(0x07E0, 2) + Le(0x8410, 2)}},
       2, 1, {{0, 0, 0x00FF00}, {1, 0, 0x838183}}},
      {"24 bits", {.width = 3, .height = 2, .rows = {row24, grey24}}, 3, 2,
       {{0, 1, 0xFF0000}, {1, 1, 0x00FF00}, {2, 1, 0x0000FF}, {1, 0, 0x111111}}},
      {"24 bits top-down", {.width = 3, .height = -2, .rows = {row24, grey24}}, 3, 2,
       {{0, 0, 0xFF0000}, {2, 0, 0x0000FF}, {1, 1, 0x111111}}},
      {"32 bits", {.width = 2, .bits = 32, .rows = {std::string("\x01\x02\x03\xFF\x10\x20\x30\x00", 8)}},
       2, 1, {{0, 0, 0x030201}, {1, 0, 0x302010}}},
      {"32 bits, red in the low byte", {.width = 1, .bits = 32, .compression = 3, .masks = {0xFF, 0xFF00, 0xFF0000},
                                        .rows = {std::string("\x01\x02\x03\x00", 4)}},
       1, 1, {{0, 0, 0x010203}}},
  };
  for (const Case& c : cases) {
    auto picture = DecodeBitmap(c.bmp.Bytes());
    ASSERT_TRUE(picture) << c.what;
    EXPECT_EQ(picture->width, c.width) << c.what;
    EXPECT_EQ(picture->height, c.height) << c.what;
    // Asserted rather than expected, so that Pixel below never reads past the buffer.
    ASSERT_EQ(picture->rgb.size(), static_cast<size_t>(c.width) * c.height * 3) << c.what;
    for (const Shown& p : c.pixels)
      EXPECT_EQ(Pixel(*picture, p.x, p.y), p.rgb) << c.what << " at " << p.x << "," << p.y;
  }
}

TEST(DecodeBitmap, RefusesWhatItCannotShowOrWhatIsShort) {
  // Nine bytes are three 24-bit pixels, padded to a 12-byte stride.
  const std::vector<std::string> rows = {std::string(9, '\x40'), std::string(9, '\x40')};
  const Bmp good{.width = 3, .height = 2, .rows = rows};
  ASSERT_TRUE(DecodeBitmap(good.Bytes()));
  // Copies the decodable file and applies one change, so each case differs from it in one field
  // only.
  auto with = [&](auto change) {
    Bmp b = good;
    change(b);
    return b.Bytes();
  };
  // With coloursUsed 0, an 8-bit file implies a 256-entry table, which the two-entry file cannot
  // hold. A 20000-pixel row of 60000 bytes is complete, so only the width bound can refuse it.
  const std::tuple<const char*, std::string> cases[] = {
      {"empty", ""},
      {"shorter than its headers", good.Bytes().substr(0, 50)},
      {"12-byte header", with([](Bmp& b) { b.infoSize = 12; })},
      {"108-byte header", with([](Bmp& b) { b.infoSize = 108; })},
      {"pixels one byte short", with([](Bmp& b) { b.cut = 1; })},
      {"pixels past the end", with([](Bmp& b) { b.dataOffset = 5000; })},
      {"pixel offset near 4 GB", with([](Bmp& b) { b.dataOffset = 0xFFFFFFF0; })},
      {"colour table past the end", Bmp{.width = 2, .bits = 8, .table = {0, 0xFFFFFF}, .rows = {"\x01\x01"}}.Bytes()},
      {"more colours than 8 bits index",
       Bmp{.width = 2, .bits = 8, .coloursUsed = 257, .table = std::vector<uint32_t>(257), .rows = {"\x01\x01"}}.Bytes()},
      {"wider than the bound", Bmp{.width = 20000, .rows = {std::string(60000, '\x40')}}.Bytes()},
      {"width 0", with([](Bmp& b) { b.width = 0; })},
      {"negative width", with([](Bmp& b) { b.width = -3; })},
      {"height 0", with([](Bmp& b) { b.height = 0; })},
      {"lowest height", with([](Bmp& b) { b.height = INT32_MIN; })},
      {"run-length", with([](Bmp& b) { b.compression = 1; })},
      {"2 bits", with([](Bmp& b) { b.bits = 2; })},
      {"24-bit fields", with([](Bmp& b) { b.compression = 3, b.masks = {0xFF0000, 0xFF00, 0xFF}; })},
  };
  // Each case is expected to give no picture at all.
  for (const auto& [what, bytes] : cases) EXPECT_FALSE(DecodeBitmap(bytes)) << what;
}

class PictureTest : public ::testing::Test {
 protected:
  // Points the trace at a file in the temporary home and reopens it, so the picture lines this
  // test causes can be read back.
  void SetUp() override {
    trace_ = home_.dir() + "/trace";
    setenv("TIREL_TRACE", trace_.c_str(), 1);
    TraceReopen();
    ConsoleEnsureWindow();
  }
  // Clears any picture first so that no state carries into the next test. The trace is then
  // reopened without the variable, so it stops writing to this test's file.
  void TearDown() override {
    BitmapClear();
    unsetenv("TIREL_TRACE");
    TraceReopen();
  }
  std::string File(const std::string& name, const std::string& bytes) {
    std::string path = home_.dir() + "/" + name;
    test::TempHome::WriteFile(path, bytes);
    return path;
  }
  test::TempHome home_;
  std::string trace_;
};

TEST_F(PictureTest, LoadKeepsTheOldPictureOnFailureAndDrawShowsIt) {
  const std::string small = File("small.bmp", Bmp{.width = 2, .rows = {std::string(6, '\x20')}}.Bytes());
  const std::string big = File("big.bmp", Bmp{.width = 3, .height = 2, .rows = {"", ""}}.Bytes());
  // With only one of two rows, the pixel data is a full stride short.
  const std::string bad = File("bad.bmp", Bmp{.width = 3, .height = 2, .rows = {""}}.Bytes());
  BitmapDraw(9, 9);  // no picture: nothing
  EXPECT_FALSE(BitmapLoad(home_.dir() + "/none.bmp"));
  EXPECT_FALSE(BitmapLoad(home_.dir()));  // a directory opens and fails at its first read
  EXPECT_TRUE(BitmapLoad(small));         // loaded, not yet shown
  BitmapDraw(5, 7);
  EXPECT_FALSE(BitmapLoad(bad));
  BitmapDraw(1, 2);  // still the small one
  EXPECT_TRUE(BitmapLoad(big));  // on display: replaced there, at 0,0
  BitmapClear();
  BitmapDraw(3, 3);  // gone
  // The first draw and the draw after the clear log nothing. A load while a picture is shown is
  // logged at 0,0, and the clear logs none.
  EXPECT_EQ(test::TraceLines(trace_, "picture"), "2x1 at 5,7\n2x1 at 1,2\n3x2 at 0,0\nnone\n");
}

// IMAGEM takes the old picture away before it tries the new one: after a failure there is none.
// A line that does not parse changes nothing.
TEST_F(PictureTest, ImagemRemovesTheOldPictureFirst) {
  const std::string good = "\"" + File("foto.bmp", Bmp{.width = 4, .height = 2, .rows = {"", ""}}.Bytes()) + "\"";
  // A file holding only the two signature bytes.
  const std::string bad = "\"" + File("ruim.bmp", "BM") + "\"";
  const struct {
    std::string line;
    bool ok;
  } lines[] = {
      {"IMAGEM " + good + " 1 2", true},
      {"IMAGEM " + good + " 10", false},
      {"IMAGEM " + good + " 1 2 3", false},
      {"IMAGEM " + good + " a b", false},  // empty variables are no numbers
      {"IMAGEM " + good + " 1 x 2 &", false},
      {"IMAGEM &", false},
      {"IMAGEM " + bad + " 5 5 &", true},
      {"IMAGEM " + good, true},
      {"IMAGEM " + bad, false},
      {"IMAGEM", true},
  };
  for (const auto& l : lines) EXPECT_EQ(ExecuteLine(l.line, false), l.ok) << l.line;
  // The first line logs none and then 4x2 at 1,2. The five lines that do not parse log nothing.
  // The bad load with & logs none and still returns true. The bare good load logs none and then
  // 4x2 at 0,0. The bad load without & logs none and returns false, and bare IMAGEM logs none.
  EXPECT_EQ(test::TraceLines(trace_, "picture"), "none\n4x2 at 1,2\nnone\nnone\n4x2 at 0,0\nnone\nnone\n");
}

// A JPEG made by libjpeg's compressor; pixel(x, y) gives the components.
std::string EncodeJpeg(int width, int height, J_COLOR_SPACE space, int components,
                       const std::function<std::vector<uint8_t>(int, int)>& pixel, bool progressive = false) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr errors{};
  cinfo.err = jpeg_std_error(&errors);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates and grows the output buffer, reporting it through buffer and size once
  // compression finishes. It is released with free further down.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = components;
  cinfo.in_color_space = space;
  // jpeg_set_defaults reads in_color_space, so the colour space and component count must be set
  // before it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 95, TRUE);
  // The progression script must come after the defaults, which would otherwise reset it.
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(width) * components);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      auto p = pixel(x, y);
      // pixel must return exactly components bytes, or the copy would run past its slot in the
      // row.
      std::copy(p.begin(), p.end(), row.begin() + static_cast<ptrdiff_t>(x) * components);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // The bytes are copied out before the buffer is freed.
  std::string out(reinterpret_cast<char*>(buffer), size);
  std::free(buffer);
  return out;
}

// Red on the left half, blue on the right.
std::vector<uint8_t> Halves(int x, int) { return x < 8 ? std::vector<uint8_t>{255, 0, 0} : std::vector<uint8_t>{0, 0, 255}; }

// 200 is 0xC8, the grey the cases expect.
std::vector<uint8_t> Grey(int, int) { return {200}; }

// JPEG is lossy, so each channel may differ from the expected value by up to 24.
void ExpectNear(const Picture& p, int x, int y, uint32_t rgb, const char* what) {
  const uint32_t got = Pixel(p, x, y);
  for (int shift : {16, 8, 0})
    EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((rgb >> shift) & 0xFF), 24)
        << what << " at " << x << "," << y << ": " << std::hex << got;
}

TEST(DecodeJpeg, DecodesColourGreyAndProgressive) {
  const struct {
    const char* what;
    std::string bytes;
    int width, height;
    std::vector<Shown> pixels;
  } cases[] = {
      {"colour", EncodeJpeg(16, 8, JCS_RGB, 3, Halves), 16, 8, {{2, 2, 0xFF0000}, {13, 5, 0x0000FF}}},
      {"progressive", EncodeJpeg(16, 8, JCS_RGB, 3, Halves, true), 16, 8, {{1, 7, 0xFF0000}, {14, 0, 0x0000FF}}},
      {"grey", EncodeJpeg(9, 5, JCS_GRAYSCALE, 1, Grey), 9, 5, {{0, 0, 0xC8C8C8}, {8, 4, 0xC8C8C8}}},
      {"as wide as the bound", EncodeJpeg(platform::kMaxPictureSide, 8, JCS_GRAYSCALE, 1, Grey), platform::kMaxPictureSide,
       8, {{platform::kMaxPictureSide - 1, 7, 0xC8C8C8}}},
  };
  for (const auto& c : cases) {
    auto picture = platform::DecodeJpeg(c.bytes);
    ASSERT_TRUE(picture) << c.what;
    EXPECT_EQ(picture->width, c.width) << c.what;
    EXPECT_EQ(picture->height, c.height) << c.what;
    ASSERT_EQ(picture->rgb.size(), static_cast<size_t>(c.width) * c.height * 3) << c.what;
    for (const Shown& p : c.pixels) ExpectNear(*picture, p.x, p.y, p.rgb, c.what);
  }
}

TEST(DecodeJpeg, RefusesWhatIsNotAWholeJpegItCanShow) {
  const std::string good = EncodeJpeg(16, 16, JCS_RGB, 3, Halves);
  const std::string progressive = EncodeJpeg(16, 16, JCS_RGB, 3, Halves, true);
  // Its last scan again and again: each one is a pass over the whole image.
  const size_t last = progressive.rfind("\xFF\xDA");
  // Takes the last scan from its start-of-scan marker up to, but not including, the two-byte end
  // marker.
  const std::string scan = progressive.substr(last, progressive.size() - 2 - last);
  std::string endless = progressive.substr(0, progressive.size() - 2);
  // Six hundred repeats of that scan, followed by the end marker, make a file that is complete in
  // form yet must still be refused.
  for (int i = 0; i < 600; ++i) endless += scan;
  endless += "\xFF\xD9";
  const std::tuple<const char*, std::string> cases[] = {
      {"empty", ""},
      {"text", "not a picture at all"},
      {"a bitmap", Bmp{.width = 2, .rows = {"abcdef"}}.Bytes()},
      {"its header alone", good.substr(0, good.find("\xFF\xDA"))},
      {"cut in its pixels", good.substr(0, (good.find("\xFF\xDA") + good.size()) / 2)},
      {"progressive, cut in a scan", progressive.substr(0, progressive.size() / 2)},
      {"without its end marker", good.substr(0, good.size() - 2)},
      {"progressive, scan after scan", endless},
      {"wider than the bound", EncodeJpeg(platform::kMaxPictureSide + 1, 8, JCS_GRAYSCALE, 1, Grey)},
      {"CMYK", EncodeJpeg(8, 8, JCS_CMYK, 4, [](int, int) { return std::vector<uint8_t>{0, 255, 255, 0}; })},
  };
  for (const auto& [what, bytes] : cases) EXPECT_FALSE(platform::DecodeJpeg(bytes)) << what;
}

TEST(DecodeJpeg, ToleratesNoiseQuietly) {
  // Stray bytes before a marker: libjpeg says so on standard error unless told otherwise.
  std::string noisy = EncodeJpeg(16, 8, JCS_RGB, 3, Halves);
  // Three stray bytes just before the first start-of-scan marker make libjpeg warn but still
  // decode.
  noisy.insert(noisy.find("\xFF\xDA"), "xyz");
  testing::internal::CaptureStderr();
  auto picture = platform::DecodeJpeg(noisy);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(picture);
  // Pixel 15,7 lies in the right half, so it must still come out blue.
  ExpectNear(*picture, 15, 7, 0x0000FF, "noisy");
}

}  // namespace
}  // namespace tirel
