/*
 * Turns .wav files, in-memory wave images and raw samples into pieces of at most kWavBufferSize
 * bytes for one audio output, chosen the first time any entry point calls Start. Start also hooks
 * CountFinished into the console pump; CountFinished lowers inFlight as the device gives buffers
 * back, and WavQueue and Submit use that count to keep at most kWavBuffers queued. WavPlayFile
 * reads the RIFF chunks and streams the data chunk through PlayData into WavQueue, and
 * WavPlayImage does the same from memory. The key-interrupt, no-wait, fast and cut-speech flags in
 * p shape every play. A change of format waits for the queue to drain before the device is
 * reopened.
 */
#include "console/wavplayer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "console/config.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/frontend.h"
#include "platform/text.h"
#include "platform/trace.h"

namespace tirel {
namespace {

// Every write to the device is at least this long; a shorter piece is padded with silence.
constexpr size_t kMinPlay = 256;
constexpr size_t kShortPiece = 7936;  // a remainder of 8193..8447 bytes is split so no piece is under 256
// Forty rounds of 50 ms: Submit waits about two seconds for a free buffer.
constexpr int kFullWaitRounds = 40;
// A format chunk longer than this is not a wave file we can play.
constexpr uint32_t kMaxFormatChunk = 4096;

// The three buffers are separate because PlayData passes read to WavQueue, which may compress into
// scratch, and Submit then copies into piece, so no step overwrites its own input.
struct PlayerState {
  bool started = false;
  bool keyInterrupt = true, noWait = false, fast = false, cutSpeech = false;
  int deviceNumber = -1;
  std::unique_ptr<platform::AudioOutput> output;
  bool open = false;
  platform::AudioFormat format;
  int inFlight = 0;
  std::array<uint8_t, kWavBufferSize> piece{};   // a piece on its way to the device
  std::array<uint8_t, kWavBufferSize> scratch{};  // a piece being compressed
  std::array<uint8_t, kWavBufferSize> read{};     // file reads
};

// The one player state, shared by every function here.
PlayerState p;

// The buffer-done handler: runs inside every pump.
void CountFinished() {
  if (!p.output) return;
  // Clamped so the count never goes below zero.
  p.inFlight = std::max(0, p.inFlight - p.output->TakeFinished());
}

void Start() {
  // With started already true and the output set to nullptr by WavUseOutput, a new output is made
  // but the hook is not added a second time.
  if (p.started && p.output) return;
  if (!p.started) ConsoleAddPumpHook(CountFinished);
  p.started = true;
  std::string wanted = Trim(IniRead("TRADUTOR", "SAIDADEAUDIO"));
  std::string deviceName;
  // An empty or unmatched setting leaves deviceName empty and deviceNumber unchanged, which gives
  // the default output.
  if (!wanted.empty()) {
    auto names = platform::AudioDeviceNames();
    for (size_t i = 0; i < names.size(); ++i)
      if (Latin1EqualNoCase(Trim(FromSystemText(names[i])), wanted)) {
        p.deviceNumber = static_cast<int>(i);
        deviceName = names[i];
        break;
      }
  }
  bool headless = std::strcmp(ConsoleFrontend().Name(), "headless") == 0;
  p.output = platform::CreateAudioOutput(headless, deviceName);
}

bool KeyStops() { return p.keyInterrupt && ConsoleKeyWaiting(); }

// Returns 0 when the output is open in this format, else the device's open code; after a failure
// open stays false and the next call tries again.
int SetFormat(int rate, int bits, int channels) {
  platform::AudioFormat f{rate, bits, channels};
  if (p.open && !(f == p.format)) {
    while (WavIsPlaying()) ConsoleWaitOrKey(10);
    p.output->Close();
    p.open = false;
  }
  p.format = f;
  if (p.open) return 0;
  int code = p.output->Open(f);
  p.open = code == 0;
  return code;
}

void Submit(const uint8_t* data, size_t n) {
  // Pumping lets CountFinished take back returned buffers between waits.
  for (int round = 0; p.inFlight >= kWavBuffers && round < kFullWaitRounds; ++round) {
    ConsolePumpMessages();
    ConsoleWait(50);
  }
  if (p.inFlight >= kWavBuffers) return;  // the device is stuck: the piece is dropped
  bool mono8 = p.format.bits == 8 && p.format.channels == 1;
  size_t playLength = std::max(n, kMinPlay);
  // Padding is silence in the device's format (128 for 8-bit, 0 for 16-bit), never stale bytes.
  std::memset(p.piece.data() + n, p.format.bits == 8 ? 128 : 0, playLength > n ? playLength - n : 0);
  std::memcpy(p.piece.data(), data, n);
  // A mono 8-bit piece shorter than a full buffer, such as the last piece of a sound, ends on the
  // midpoint 128.
  if (mono8 && n != kWavBufferSize && n > 0) p.piece[n - 1] = 128;
  // Counted before Write, so a buffer the device finishes at once cannot push inFlight below its
  // true value.
  ++p.inFlight;
  p.output->Write(p.piece.data(), playLength);
}

// Little-endian fields as the RIFF format stores them.
uint32_t Get32(const uint8_t* b) { return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24); }
uint16_t Get16(const uint8_t* b) { return static_cast<uint16_t>(b[0] | (b[1] << 8)); }
bool IdIs(const uint8_t* b, const char* id) { return Latin1EqualNoCase(std::string_view(reinterpret_cast<const char*>(b), 4), id); }

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

bool ReadExactly(FILE* f, uint8_t* into, size_t n) { return std::fread(into, 1, n, f) == n; }

// Skips through the read buffer in pieces; false if the file ends first.
bool Skip(FILE* f, uint32_t length) {
  while (length > 0) {
    size_t n = std::min<size_t>(length, p.read.size());
    if (!ReadExactly(f, p.read.data(), n)) return false;
    length -= static_cast<uint32_t>(n);
  }
  return true;
}

// The "rapido" twin of a speech file: same name in the sub-directory "rapido" of its directory.
std::string TwinPath(const std::string& path) {
  size_t sep = path.find_last_of("\\/");
  std::string dir = sep == std::string::npos ? "" : path.substr(0, sep + 1);
  return dir + "rapido\\" + path.substr(sep == std::string::npos ? 0 : sep + 1);
}

int PlayData(FILE* f, uint32_t length, const platform::AudioFormat& fmt) {
  while (length > 0) {
    // For 8193 to 8447 bytes left, a full 8192 piece would leave 1 to 255; taking 7936 leaves 257
    // to 511. For example, 8300 bytes become 7936 and 364.
    size_t want = length >= 8193 && length <= 8447 ? kShortPiece : std::min<size_t>(length, kWavBufferSize);
    size_t got = std::fread(p.read.data(), 1, want, f);
    // A file that ends before the chunk's length is -1; a short read that still has bytes goes on
    // with what it got.
    if (got == 0) return -1;
    length -= static_cast<uint32_t>(got);
    if (int code = WavQueue(p.read.data(), got, fmt.rate, fmt.channels, fmt.bits); code != 0) return code;
    // A key ends the loop with 0, as if the sound had played.
    if (KeyStops()) break;
  }
  return 0;
}

}  // namespace

void WavHeader(uint8_t* image, uint32_t dataLength, int rate, int channels, int bits) {
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) image[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  auto put16 = [&](int at, uint32_t v) {
    image[at] = static_cast<uint8_t>(v);
    image[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  std::memcpy(image, "RIFF", 4);
  // The RIFF length counts everything after its own eight bytes: the 36 header bytes that follow
  // plus the data.
  put32(4, dataLength + 36);
  std::memcpy(image + 8, "WAVEfmt ", 8);
  put32(16, 16);
  put16(20, 1);
  put16(22, static_cast<uint32_t>(channels));
  put32(24, static_cast<uint32_t>(rate));
  // Byte rate: for 11025 Hz mono 8-bit, 11025 * 1 * 1 = 11025.
  put32(28, static_cast<uint32_t>(rate * channels * (bits / 8)));
  put16(32, 1);
  put16(34, static_cast<uint32_t>(bits));
  std::memcpy(image + 36, "data", 4);
  put32(40, dataLength);
}

void WavStart() { Start(); }

int WavQueue(const uint8_t* samples, size_t length, int rate, int channels, int bits) {
  Start();
  // Fast play raises the rate by half; 11025 becomes lround(16537.5) = 16538.
  if (p.fast) rate = static_cast<int>(std::lround(rate * 1.5));
  // Cutting applies to mono only, and 16-bit input is opened as 8-bit because CompressSpeech turns
  // it into 8-bit samples.
  bool cut = p.cutSpeech && channels == 1;
  int code = cut && bits == 16 ? SetFormat(rate, 8, 1) : SetFormat(rate, bits, channels);
  if (code != 0) return code;
  size_t done = 0;
  while (done < length) {
    // A device that never gives buffers back must not hang the program: after the same two
    // seconds the piece goes on to Submit, which drops it.
    for (int64_t until = ClockNowMs() + 2000; p.inFlight >= kWavBuffers && ClockNowMs() < until;) {
      if (KeyStops()) {
        WavStop();
        return 0;
      }
      ConsoleWaitOrKey(10);
    }
    if (KeyStops()) {
      WavStop();
      return 0;
    }
    // Input is taken in pieces of up to 8192 bytes; compression makes the output piece shorter,
    // for 16-bit at most half.
    size_t n = std::min(length - done, kWavBufferSize);
    const uint8_t* piece = samples + done;
    size_t out = n;
    if (cut) {
      std::memcpy(p.scratch.data(), piece, n);
      out = CompressSpeech(p.scratch.data(), n, bits, rate);
      piece = p.scratch.data();
    }
    Submit(piece, out);
    done += n;
  }
  return 0;
}

int WavPlayFile(const std::string& path) {
  Start();
  if (KeyStops()) {
    WavStop();
    return 0;
  }
  // With cut speech on, an existing twin is played whole with cutting off, and the flag is set
  // back afterwards; the nested call, with the flag off, looks for no further twin.
  if (p.cutSpeech) {
    std::string twin = TwinPath(path);
    if (File probe{std::fopen(NativePath(twin).c_str(), "rb")}) {
      probe.reset();
      p.cutSpeech = false;
      int result = WavPlayFile(twin);
      p.cutSpeech = true;
      return result;
    }
  }
  File f{std::fopen(NativePath(path).c_str(), "rb")};
  if (!f) return -1;
  uint8_t head[12], chunk[8], fmt[kMaxFormatChunk];
  if (!ReadExactly(f.get(), head, 12) || !IdIs(head, "RIFF")) return -1;
  if (!ReadExactly(f.get(), chunk, 8) || !IdIs(chunk, "fmt ")) return -1;
  uint32_t fmtLength = Get32(chunk + 4);
  // The format chunk must hold at least the 16 standard bytes and fit the fmt buffer.
  if (fmtLength < 16 || fmtLength > kMaxFormatChunk || !ReadExactly(f.get(), fmt, fmtLength)) return -1;
  // Channels sit at offset 2, the rate at 4 and the bits per sample at 14 of the format chunk.
  platform::AudioFormat format{static_cast<int>(Get32(fmt + 4)), Get16(fmt + 14), Get16(fmt + 2)};
  if (format.channels == 0 || (format.bits != 8 && format.bits != 16) || format.rate <= 0) return -1;
  int result = -1;
  // Chunks before data are skipped; with no data chunk the result stays -1.
  while (ReadExactly(f.get(), chunk, 8)) {
    uint32_t length = Get32(chunk + 4);
    if (!IdIs(chunk, "data")) {
      if (!Skip(f.get(), length)) break;
      continue;
    }
    Trace("sound", path);
    result = PlayData(f.get(), length, format);
    break;
  }
  // The file is closed before any waiting for the sound to end.
  f.reset();
  if (!p.noWait)
    while (WavIsPlaying()) ConsoleWaitOrKey(10);
  return result;
}

int WavPlayImage(const uint8_t* image, size_t size) {
  if (size < 20 || !IdIs(image, "RIFF")) return -1;
  uint32_t fmtLength = Get32(image + 16);
  // The format chunk is expected right after "WAVE" at offset 12, and it must fit inside the
  // image.
  if (!IdIs(image + 12, "fmt ") || fmtLength < 16 || fmtLength > size - 20) return -1;
  const uint8_t* fmt = image + 20;
  int channels = Get16(fmt + 2), bits = Get16(fmt + 14);
  int rate = static_cast<int>(Get32(fmt + 4));
  if (channels == 0 || (bits != 8 && bits != 16) || rate <= 0) return -1;
  // With the usual 44-byte header the format is 16 bytes long, so the data chunk starts at 36 and
  // its samples at 44.
  size_t at = 20 + fmtLength;
  while (at + 8 <= size) {
    uint32_t length = Get32(image + at + 4);
    if (IdIs(image + at, "data"))
      return WavQueue(image + at + 8, std::min<size_t>(length, size - at - 8), rate, channels, bits);
    if (length > size - at - 8) break;
    at += 8 + length;
  }
  return -1;
}

bool WavIsPlaying() {
  Start();
  // Pumping runs CountFinished, so inFlight is current before the test.
  ConsolePumpMessages();
  if (KeyStops() || p.inFlight == 0) WavStop();
  return p.inFlight > 0;
}

void WavStop() {
  // The device is reset only when something is queued; the count is then brought up to date.
  if (p.output && p.open && p.inFlight > 0) p.output->Reset();
  CountFinished();
}

// The old output's queued buffers are forgotten along with it, because inFlight is set to 0; a
// nullptr output makes the next Start create a new one.
void WavUseOutput(std::unique_ptr<platform::AudioOutput> output) {
  if (p.output && p.open) p.output->Close();
  p.output = std::move(output);
  p.open = false;
  p.inFlight = 0;
  if (!p.started) ConsoleAddPumpHook(CountFinished);
  p.started = true;
}

bool WavHasRoom() {
  // Brings the count up to date without pumping messages.
  CountFinished();
  return p.inFlight < kWavBuffers;
}

void WavSetKeyInterrupt(bool on) { p.keyInterrupt = on; }
bool WavKeyInterrupt() { return p.keyInterrupt; }
void WavSetNoWait(bool on) { p.noWait = on; }
bool WavNoWait() { return p.noWait; }
void WavSetFast(bool on) { p.fast = on; }
bool WavFast() { return p.fast; }
void WavSetCutSpeech(bool on) { p.cutSpeech = on; }
bool WavCutSpeech() { return p.cutSpeech; }
// Start first, so the device name has been looked up before the number is read.
int WavDeviceNumber() {
  Start();
  return p.deviceNumber;
}

size_t CompressSpeech(uint8_t* s, size_t n, int bits, int rate) {
  if (bits == 16) {
    // The high byte of each little-endian 16-bit sample, with the sign bit flipped to unsigned
    // 8-bit; for example 0x0000 becomes 0x80.
    for (size_t i = 0; i < n / 2; ++i) s[i] = static_cast<uint8_t>(s[2 * i + 1] ^ 0x80);
    n /= 2;
  }
  if (n < 1000) return n;
  // At 11025 Hz the offsets are 200, 80 and 50 samples; at any other rate they are 800, 320 and
  // 200.
  const size_t scale = rate == 11025 ? 1 : 4;
  const size_t start = 200 * scale, period = 80 * scale, width = 50 * scale;
  // At other rates the search window can reach past a short piece: leave such a piece whole.
  if (start + period + width >= n) return n;
  // Index of the largest sample in [a, b]; on a tie the first one wins.
  auto peak = [&](size_t a, size_t b) {
    size_t best = a;
    for (size_t i = a + 1; i <= b; ++i)
      if (s[i] > s[best]) best = i;
    return best;
  };
  // Samples before the first peak are kept as they are.
  size_t cur = peak(start, start + period + width), out = cur;
  // Each round drops cur..p1 and moves p1..p2 down to out. The test keeps p2, at most cur + 2 *
  // (period + width), inside the piece, and memmove is used because out never passes p1.
  while (n > 2 * (period + width) && n - 2 * (period + width) > cur) {
    size_t p1 = peak(cur + period, cur + period + width);
    size_t p2 = peak(p1 + period, p1 + period + width);
    std::memmove(s + out, s + p1, p2 - p1 + 1);
    out += p2 - p1 + 1;
    cur = p2;
  }
  while (cur < n && std::abs(static_cast<int>(s[out]) - 128) > 20) s[out++] = s[cur++];
  return out;
}

}  // namespace tirel
