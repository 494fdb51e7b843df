/*
 * Shows one console row enlarged: MagnifierShow cuts a window of 80/zoom characters from the text,
 * scrolling it only when the position leaves it. Draw hands the front end the characters with one
 * colour byte each, and the same text is traced with the highlight in brackets. MagnifierShow does
 * nothing until MagnifierSetup has given a zoom of 1 or more.
 */
#include "console/magnifier.h"

#include <algorithm>
#include <string>

#include "console/console.h"
#include "platform/frontend.h"
#include "platform/trace.h"

namespace tirel {
namespace {

// A window front end draws the banner; every front end traces it, so the shown text and the
// highlight stay observable where nothing is drawn.
struct Banner {
  int zoom = 0;
  int row = 1;
  // 1-based index into the text of the banner's leftmost character; it is kept between calls so
  // the window stays put while the position moves inside it.
  int first = 1;
  int text = 15, background = 1, highlight = 14;
  std::string lastText;
  int lastPosition = 0;
} g_banner;

// Background in the high four bits, foreground in the low four.
uint8_t Colours(int foreground) {
  return static_cast<uint8_t>(((g_banner.background & 0x0F) << 4) | (foreground & 0x0F));
}

void Draw(const std::string& part1, const std::string& part2, const std::string& part3) {
  platform::BannerLine line;
  // Front end rows count from 0.
  line.row = g_banner.row - 1;
  line.zoom = g_banner.zoom;
  line.chars = part1 + part2 + part3;
  line.colours.assign(line.chars.size(), Colours(g_banner.text));
  if (!part2.empty()) line.colours[part1.size()] = Colours(g_banner.highlight);
  ConsoleFrontend().DrawBanner(line);
}

}  // namespace

void MagnifierSetup(int bannerRow, int zoom) {
  if (zoom <= 0) {
    g_banner.zoom = 0;
    return;
  }
  // With zoom capped at 10 the window is at least 8 characters wide.
  g_banner.zoom = std::min(zoom, 10);
  g_banner.row = bannerRow;
  g_banner.first = 1;
}

void MagnifierColours(int text, int background, int highlight) {
  g_banner.text = text;
  g_banner.background = background;
  g_banner.highlight = highlight;
}

void MagnifierShow(const std::string& text, int position) {
  if (g_banner.zoom == 0) return;
  int p = std::max(position, 1);
  int w = 80 / g_banner.zoom;
  if (p - 1 < g_banner.first) g_banner.first = p - 1;
  if (g_banner.first < 1) g_banner.first = 1;
  // Example: zoom 8 gives w 10, and with first 1 a position of 25 moves first to 15.
  if (p > g_banner.first + w) g_banner.first = p - w;
  size_t from = static_cast<size_t>(g_banner.first - 1);
  std::string visible = from < text.size() ? text.substr(from, w) : std::string();
  int n = p - g_banner.first + 1;
  std::string part1 = n > 2 ? visible.substr(0, std::min<size_t>(n - 2, visible.size())) : "";
  std::string part2 = n > 1 && static_cast<size_t>(n - 2) < visible.size() ? visible.substr(n - 2, 1) : "";
  g_banner.lastText = text;
  g_banner.lastPosition = p;
  std::string padded = visible + std::string(80, ' ');
  std::string part3 = static_cast<size_t>(n - 1) < padded.size() ? padded.substr(n - 1, w) : "";
  Draw(part1, part2, part3);
  if (!TraceEnabled()) return;
  // The highlighted character travels in brackets: "ab[c]de" shows c highlighted.
  while (!part3.empty() && part3.back() == ' ') part3.pop_back();
  Trace("banner", part1 + (part2.empty() ? "" : "[" + part2 + "]") + part3);
}

void MagnifierRefresh() { ConsoleFrontend().RedrawAll(); }

}  // namespace tirel
