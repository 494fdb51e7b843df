// The low-vision banner: one console row shown enlarged. Drawn by the window front end; traced
// everywhere.
#pragma once
#include <string>

namespace tirel {

// zoom 1-10 creates the banner on that row, 0 drops it.
void MagnifierSetup(int bannerRow, int zoom);
void MagnifierColours(int text, int background, int highlight);
// Draws text in the banner with the character at position (1-based) highlighted.
void MagnifierShow(const std::string& text, int position);
void MagnifierRefresh();

}  // namespace tirel
