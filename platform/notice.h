// What the user must be told about the machine (no sound card, a terminal too small), found
// below the console: posted here, then written and spoken by the console at a moment of its
// choosing, since nothing in platform/ may call up into it.
#pragma once
#include <string>
#include <vector>

namespace tirel::platform {

struct UserNotice {
  std::string text;  // Windows-1252
  bool onConsole;    // written on the console too; false: the front end shows it itself
};

void PostUserNotice(UserNotice notice);
// The notices posted since the last call, oldest first.
std::vector<UserNotice> TakeUserNotices();

}  // namespace tirel::platform
