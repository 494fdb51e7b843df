// Starting programs of the system: detached, in the foreground of the terminal, or as the one
// piped child whose standard streams the program holds.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tirel::platform {

// argv[0] is looked up in PATH when it holds no slash; the child inherits the current
// directory and the environment. False when the program could not be started.
bool SpawnDetached(const std::vector<std::string>& argv);
bool IsExecutableFile(const std::string& path);
// The first executable file called name in PATH; empty when there is none.
std::string FindInPath(const std::string& name);

enum class ChildStreams {
  NoInput,  // standard input from /dev/null, output and errors where ours go
  Hidden,   // all three on /dev/null, in a process group of its own: apart from the terminal;
            // it gets SIGTERM when we end, killed or not, so it never runs on unattended
};
// Started and left to run; ended ones are collected by CollectEndedPrograms.
bool SpawnBackground(const std::vector<std::string>& argv, ChildStreams streams);

// Reaps the programs started here that have ended, so none lingers as a zombie that a look at
// the process list would still find. Cheap: the pump calls it on every turn.
void CollectEndedPrograms();

// Waits, in real time and for at most maxMs, until the programs started in the background have
// all ended; at once when none runs.
void WaitForStartedPrograms(int maxMs);

// Started on our standard streams, waited for until it ends. Interrupt and quit keys reach the
// child, not us, while it runs. False when it could not be started.
bool RunInForeground(const std::vector<std::string>& argv);

// The piped child (in a group of its own and ended with us, as a hidden one): its standard input, output and errors are pipes whose other ends we keep.
// A new start takes the place of the old child without closing its pipes while it runs; the
// pipes of earlier children that have ended are closed and the children reaped.
bool StartPiped(const std::vector<std::string>& argv);
// Written whole, unless the child stops reading for several seconds or has gone; false then
// (and when there is no piped child).
bool SendToPiped(const std::string& bytes);
// What the child has written so far on its output and its errors, each up to 65,535 bytes and
// up to a zero byte; never waits.
struct PipedOutput {
  std::string output, errors;
};
PipedOutput ReadPiped();

// A long-lived helper program fed on its standard input and read on its standard output, both
// pipes whose ends we keep (non-blocking, close-on-exec); its errors go to /dev/null, so its
// warnings never fill a pipe nobody reads. In a group of its own and ended with us.
struct HelperChild {
  int pid = 0;
  int input = -1, output = -1;
};
// Empty when the program could not be started (not found, not executable). outputPipeBytes > 0
// asks for a pipe that big on its output (as far as the system allows), so a fast writer is
// not held up between our reads.
std::optional<HelperChild> StartHelper(const std::vector<std::string>& argv, int outputPipeBytes = 0);
// Pipes closed, the child killed and reaped (none is left a zombie); the handle emptied.
void EndHelper(HelperChild& child);
// True once the child has ended; it is reaped then (pid 0, the pipes still ours to close).
bool HelperEnded(HelperChild& child);
// Whether the child sits blocked reading its standard input, from /proc/PID/syscall; unknown
// where the kernel does not tell.
enum class Waiting { Yes, No, Unknown };
Waiting HelperWaitsForInput(const HelperChild& child);

// What a non-blocking pipe takes now, never waiting: the bytes written (maybe 0), or -1 when the
// reader has gone (no SIGPIPE reaches the process).
long WriteSomeToPipe(int fd, const char* data, size_t size);
// What a non-blocking pipe holds now, up to size: the bytes read, 0 at its end (the writer has
// gone), -1 when nothing is there yet.
long ReadSomeFromPipe(int fd, char* data, size_t size);
// Bytes written to a pipe and not yet read from it.
size_t PipeBytesQueued(int fd);

}  // namespace tirel::platform
