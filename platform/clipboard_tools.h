// The desktop session's clipboard through its command-line tools (wl-copy/wl-paste, xclip).
#pragma once
#include <cstddef>
#include <string>

namespace tirel::platform {

// True when a session is reachable and its tools are on PATH.
bool ClipboardToolsAvailable();
// Hands UTF-8 text to the session; false when the tool could not be run or failed.
bool ClipboardToolsPut(const std::string& utf8);
// The session's text as the tool gives it (unchecked bytes), at most limit bytes; false on failure.
bool ClipboardToolsGet(std::string& bytes, size_t limit);

}  // namespace tirel::platform
