// The ten channels "#0" to "#9" that ESCREVE and LÊ use: each is closed or holds a stream.
#pragma once
#include <memory>
#include <string>
#include <string_view>

namespace tirel {

constexpr int kChannelCount = 10;
// ReadLine's answer at the end of the input.
constexpr int kEndOfInput = 1;

// What an open channel is connected to: a text file here; a network connection brings its own.
class ChannelStream {
 public:
  virtual ~ChannelStream() = default;
  // Writes text, then CR LF when lineEnd; the status value (0 = success, else an error number).
  virtual int Write(std::string_view text, bool lineEnd) = 0;
  // The next line without its line end; 0, kEndOfInput (line left empty) or an error number.
  virtual int ReadLine(std::string& line) = 0;
  // Writes out what is buffered and lets go of the resource; false when that failed.
  virtual bool Close() = 0;
  // Hands what is buffered to the system, so that it survives the program being killed.
  virtual void Flush() {}
};

// A text file of the system (Windows-1252 name, backslashes allowed): read from its start, or
// written at its end (created when missing) with append. Null when it cannot be opened.
std::unique_ptr<ChannelStream> OpenTextFile(const std::string& name, bool append);

// "#" and one digit, then the end or a blank; removes them and trims rest.
bool ParseChannel(std::string& rest, int& channel);

// The open stream of a channel; null when it is closed.
ChannelStream* ChannelAt(int channel);
// Puts stream on the channel; a stream it still held is closed first, so nothing written to
// it is lost.
void ChannelAttach(int channel, std::unique_ptr<ChannelStream> stream);
// Closes the channel; true for a channel that was not open.
bool ChannelClose(int channel);
// Every open channel flushed.
void ChannelsFlush();
// Every channel closed, as at process start.
void ChannelsReset();

}  // namespace tirel
