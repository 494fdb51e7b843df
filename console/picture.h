// The console's one picture, shown over the text by a window front end; every front end
// traces it (`picture`), so it stays observable where nothing is drawn.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/frontend.h"

namespace tirel {

// A BMP file's bytes as a top-down RGB picture: uncompressed 1, 4, 8, 16, 24 and 32 bits,
// bit fields at 16 and 32; nullopt for anything else, and for a file that is short of what its
// header promises.
std::optional<platform::Picture> DecodeBitmap(std::string_view bytes);

// A picture file (a name of the system) read whole; nullopt when it cannot be read or is
// larger than any picture the system shows.
std::optional<std::string> ReadPictureFile(const std::string& name);

// Replaces the picture with the named BMP file, placed at 0,0; false, the picture kept, when
// the file cannot be read or shown. A picture on display gives way to the new one at once.
bool BitmapLoad(const std::string& name);
// The same with a picture decoded elsewhere (a JPEG).
void BitmapUse(platform::Picture picture);
// Shows the picture with its top-left corner at pixel x, y; nothing without a picture.
void BitmapDraw(int x, int y);
// Drops the picture and takes it off the screen.
void BitmapClear();

}  // namespace tirel
