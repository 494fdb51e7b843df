// Standard error while a front end owns the terminal: what libraries write there (ALSA,
// libmpg123, our own diagnostics) would land on the grid, so it goes to a log file instead.
#pragma once
#include <string>

namespace tirel::platform {

// UserStateDirectory()/erros.log.
std::string ErrorLogPath();
// Sends fd 2 to the log when it is a terminal (made 0600 in a 0700 directory, appended to, a
// header line at the first redirection of the process). False when fd 2 stays where it was.
bool ErrorLogRedirect();
// Puts fd 2 back as it was before ErrorLogRedirect. Async-signal-safe.
void ErrorLogRestore();

}  // namespace tirel::platform
