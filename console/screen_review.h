// Screen review: a reading mode over the console grid, entered with Ctrl+Alt+F9 from the line
// editor and the selection menu and left with Esc; the grid and the cursor are left as found.
#pragma once

namespace tirel {

void ScreenReview();

}  // namespace tirel
