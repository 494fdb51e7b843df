#include "console/clipboard.h"

#include <optional>
#include <string>

#include "console/console.h"
#include "platform/clipboard_tools.h"
#include "platform/frontend.h"
#include "platform/text.h"
#include "platform/trace.h"

namespace tirel {
namespace {

// The process's own clipboard: what a headless or terminal run sees, and the fallback when the
// desktop's tools fail. The tools come before the window's own clipboard: what they hold stays
// on the desktop after the program ends, what a window holds goes with it.
std::string g_text;

}  // namespace

void ClipboardPut(const std::string& text) {
  // CF_TEXT ends at its first zero.
  std::string value = text.substr(0, text.find('\0'));
  g_text = value;
  Trace("clip", value);
  if (!(platform::ClipboardToolsAvailable() && platform::ClipboardToolsPut(Cp1252ToUtf8(value))))
    ConsoleFrontend().ClipboardPut(Cp1252ToUtf8(value));
}

std::string ClipboardGet(size_t capacity) {
  if (capacity == 0) return std::string();
  std::string text = g_text;
  std::string bytes;
  // A Windows-1252 byte takes at most three UTF-8 bytes; one more lets a cut sequence show.
  const bool fromTools = platform::ClipboardToolsAvailable() && platform::ClipboardToolsGet(bytes, capacity * 3 + 4);
  std::optional<std::string> fromWindow;
  if (!fromTools) fromWindow = ConsoleFrontend().ClipboardGet();
  if (fromTools || fromWindow) {
    text = Utf8ToCp1252(fromTools ? bytes : *fromWindow);
    text = text.substr(0, text.find('\0'));
  }
  if (text.size() > capacity - 1) text.resize(capacity - 1);
  return text;
}

}  // namespace tirel
