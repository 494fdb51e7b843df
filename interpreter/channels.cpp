/*
 * Connects the interpreter's ten channels to text files. TextFile wraps a C stream in the
 * ChannelStream interface, and g_channels holds one owned stream or null per channel. OpenTextFile
 * builds a stream, ChannelAttach stores it in a slot, and ChannelClose or ChannelsReset release
 * it. Write and ReadLine report the library's error number rather than throwing, and a stream is
 * closed before its slot is reused.
 */
#include "interpreter/channels.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/text.h"

namespace tirel {
namespace {

// The library's error number, never 0 for an operation that failed.
int ErrorNumber() { return errno != 0 ? errno : EIO; }

class TextFile final : public ChannelStream {
 public:
  explicit TextFile(std::FILE* file) : file_(file) {}
  ~TextFile() override { Close(); }

  int Write(std::string_view text, bool lineEnd) override {
    // errno is cleared so that ErrorNumber reports this call's failure and not an earlier one.
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), file_) != text.size()) return ErrorNumber();
    if (lineEnd && std::fwrite("\r\n", 1, 2, file_) != 2) return ErrorNumber();
    written_ = true;
    return 0;
  }

  void Flush() override {
    // Calls fflush only when something was written since the last flush, so idle channels cost
    // nothing.
    if (written_ && file_) std::fflush(file_);
    written_ = false;
  }

  int ReadLine(std::string& line) override {
    line.clear();
    errno = 0;
    int c = std::getc(file_);
    // kEndOfInput comes only when no byte at all is left; a last line without LF still returns 0
    // with its text.
    if (c == EOF) return std::ferror(file_) ? ErrorNumber() : kEndOfInput;
    for (; c != EOF && c != '\n'; c = std::getc(file_)) line.push_back(static_cast<char>(c));
    if (std::ferror(file_)) return ErrorNumber();
    // Strips the CR of a CR LF ending, so files written by Write read back without it.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return 0;
  }

  bool Close() override {
    if (!file_) return true;
    // file_ is nulled after fclose, so the destructor's Close on an already closed stream returns
    // true and does nothing.
    const bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    return ok;
  }

 private:
  std::FILE* file_;
  bool written_ = false;  // since the last flush
};

std::array<std::unique_ptr<ChannelStream>, kChannelCount> g_channels;

bool Valid(int channel) { return channel >= 0 && channel < kChannelCount; }

}  // namespace

std::unique_ptr<ChannelStream> OpenTextFile(const std::string& name, bool append) {
  const std::string path = NativePath(name);
  std::error_code ec;
  // A directory opens for reading on Linux but is no text file; a pipe would block the program
  // until some other program opened its other end.
  const auto status = std::filesystem::status(path, ec);
  // An empty native path is refused before fopen.
  if (path.empty() || std::filesystem::is_directory(status) || std::filesystem::is_fifo(status) ||
      std::filesystem::is_socket(status))
    return nullptr;
  std::FILE* file = std::fopen(path.c_str(), append ? "ab" : "rb");
  if (!file) return nullptr;
  return std::make_unique<TextFile>(file);
}

bool ParseChannel(std::string& rest, int& channel) {
  std::string text = Trim(rest);
  if (text.size() < 2 || text[0] != '#' || text[1] < '0' || text[1] > '9') return false;
  // A second digit is rejected: "#12" fails, while "#1 x" gives channel 1 and rest "x".
  if (text.size() > 2 && static_cast<unsigned char>(text[2]) > ' ') return false;
  channel = text[1] - '0';
  rest = Trim(std::string_view(text).substr(2));
  return true;
}

ChannelStream* ChannelAt(int channel) {
  return Valid(channel) ? g_channels[static_cast<size_t>(channel)].get() : nullptr;
}

void ChannelAttach(int channel, std::unique_ptr<ChannelStream> stream) {
  if (!Valid(channel)) return;
  ChannelClose(channel);
  g_channels[static_cast<size_t>(channel)] = std::move(stream);
}

bool ChannelClose(int channel) {
  if (!Valid(channel)) return true;
  auto& slot = g_channels[static_cast<size_t>(channel)];
  if (!slot) return true;
  // The slot is emptied even when Close fails; the failure only shows in the result.
  const bool ok = slot->Close();
  slot.reset();
  return ok;
}

void ChannelsFlush() {
  for (auto& channel : g_channels)
    if (channel) channel->Flush();
}

void ChannelsReset() {
  for (int n = 0; n < kChannelCount; ++n) ChannelClose(n);
}

}  // namespace tirel
