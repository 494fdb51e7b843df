// The desktop around the console: the part of its commands that tests reach directly.
#pragma once
#include <string_view>

namespace tirel {

// JANELA's title patterns, in any case: "*TEXT" a title that begins with TEXT, "TEXT*" one that
// ends with it, "*TEXT*" exactly TEXT, plain TEXT one that holds it anywhere.
bool TitleMatches(std::string_view pattern, std::string_view title);

}  // namespace tirel
