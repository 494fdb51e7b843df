#include "platform/jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <vector>

// jpeglib.h wants FILE declared first.
#include <jpeglib.h>
// After jpeglib.h: the message codes.
#include <jerror.h>

namespace tirel::platform {
namespace {

// A progressive file may hold any number of scans, each one a pass over the whole image: a few
// hundred bytes could keep us busy for minutes. Real files have about ten.
constexpr int kMaxScans = 500;

// libjpeg's own handler ends the process; ours returns to Decode with the file refused.
struct ErrorManager {
  jpeg_error_mgr pub;
  jpeg_progress_mgr progress;
  std::jmp_buf jump;
};

[[noreturn]] void Refuse(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// Warnings are dropped (the terminal front end owns the terminal), except running out of data:
// libjpeg would go on with a grey image, and a truncated file is refused.
void OnMessage(j_common_ptr cinfo, int level) {
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) Refuse(cinfo);
}

void Silent(j_common_ptr) {}

void OnProgress(j_common_ptr cinfo) {
  if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans)
    Refuse(cinfo);
}

// Separate from DecodeJpeg so that no object with a destructor lives in the frame longjmp
// returns to, and nothing that frame changes after setjmp is used afterwards.
bool Decode(jpeg_decompress_struct& cinfo, ErrorManager& errors, std::string_view bytes, Picture& out) {
  if (setjmp(errors.jump)) return false;
  jpeg_create_decompress(&cinfo);
  cinfo.progress = &errors.progress;
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  if (!PictureSizeAllowed(cinfo.image_width, cinfo.image_height)) return false;
  cinfo.out_color_space = JCS_RGB;  // grayscale too; CMYK has no conversion and is refused
  jpeg_start_decompress(&cinfo);
  if (cinfo.output_components != 3) return false;
  out.width = static_cast<int>(cinfo.output_width);
  out.height = static_cast<int>(cinfo.output_height);
  const size_t rowBytes = static_cast<size_t>(out.width) * 3;
  // Grown row by row: a file that claims a large image and stops early costs what it holds.
  while (cinfo.output_scanline < cinfo.output_height) {
    out.rgb.resize(out.rgb.size() + rowBytes);
    JSAMPROW row = out.rgb.data() + out.rgb.size() - rowBytes;
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) return false;
  }
  // Up to the end marker: a file that stops before it is refused whatever it held, rather than
  // depending on how far the decoder happened to read ahead.
  jpeg_finish_decompress(&cinfo);
  return true;
}

}  // namespace

bool PictureSizeAllowed(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
         width * height <= kMaxPicturePixels;
}

std::optional<Picture> DecodeJpeg(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  jpeg_decompress_struct cinfo{};
  ErrorManager errors{};
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = Refuse;
  errors.pub.emit_message = OnMessage;
  errors.pub.output_message = Silent;
  errors.progress.progress_monitor = OnProgress;
  Picture picture;
  const bool ok = Decode(cinfo, errors, bytes, picture);
  jpeg_destroy_decompress(&cinfo);
  if (!ok) return std::nullopt;
  return picture;
}

}  // namespace tirel::platform
