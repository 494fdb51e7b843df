// Decoding of the bytes a terminal in raw mode sends (xterm, tmux, the Linux console) into
// input events, kept apart from the terminal itself so it can be tested with a table.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/input_event.h"

namespace tirel::platform {

class TerminalKeyDecoder {
 public:
  // Appends the events of every complete key in bytes; an unfinished escape sequence is held.
  void Feed(std::string_view bytes, std::vector<InputEvent>& events);
  // True while bytes of an unfinished sequence are held (a lone Esc looks like one).
  bool Pending() const { return !held_.empty(); }
  // No continuation came in time: the held bytes are keys on their own (Esc, Alt+[ ...).
  void Timeout(std::vector<InputEvent>& events);

 private:
  std::string held_;
};

}  // namespace tirel::platform
