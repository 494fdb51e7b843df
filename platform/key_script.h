// The headless front end's key script: "abc{Enter}{Ctrl+Alt+F9}{Wait 500}{{".
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/input_event.h"

namespace tirel::platform {

struct KeyScriptItem {
  InputEvent event;
  int waitMs = -1;  // >= 0: {Wait N}, no event
};

struct KeyScript {
  std::vector<KeyScriptItem> items;
  std::string error;  // empty when the script parsed
};

// utf8: the script text. Line breaks are ignored ({Enter} types Enter).
KeyScript ParseKeyScript(std::string_view utf8);

}  // namespace tirel::platform
