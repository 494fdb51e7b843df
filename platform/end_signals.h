// SIGTERM, SIGHUP (the terminal closed) and SIGINT end the program at its next turn (a script
// line, a wait) the way it ends by itself, so that the files it writes keep what it wrote.
// A second such signal before that turn ends it at once, as the signal's default would.
#pragma once

namespace tirel::platform {

// Installs the handlers; a signal ignored by whoever started us (nohup) stays ignored.
void EndOnSignalsInstall();
// The signal that asked the program to end, 0 when none has.
int EndRequestedBySignal();

}  // namespace tirel::platform
