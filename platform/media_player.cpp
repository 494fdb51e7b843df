#include "platform/media_player.h"

#include <dlfcn.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <limits>
#include <optional>
#include <type_traits>
#include <vector>

#include "platform/mci_command.h"
#include "platform/text.h"

namespace tirel::platform {
namespace {

// libsndfile brings the MP3, Vorbis, Opus and FLAC decoders with it: it is opened on the first
// open command, so a run that plays nothing never loads them.
struct SndfileLibrary {
  decltype(&::sf_open) open = nullptr;
  decltype(&::sf_open_virtual) openVirtual = nullptr;
  decltype(&::sf_close) close = nullptr;
  decltype(&::sf_readf_short) readf = nullptr;
  decltype(&::sf_seek) seek = nullptr;
} sf;

bool LoadSndfile() {
  static int state = -1;
  if (state >= 0) return state == 1;
  state = 0;
  void* lib = dlopen("libsndfile.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!lib) return false;
  sf.open = reinterpret_cast<decltype(sf.open)>(dlsym(lib, "sf_open"));
  sf.openVirtual = reinterpret_cast<decltype(sf.openVirtual)>(dlsym(lib, "sf_open_virtual"));
  sf.close = reinterpret_cast<decltype(sf.close)>(dlsym(lib, "sf_close"));
  sf.readf = reinterpret_cast<decltype(sf.readf)>(dlsym(lib, "sf_readf_short"));
  sf.seek = reinterpret_cast<decltype(sf.seek)>(dlsym(lib, "sf_seek"));
  state = sf.open && sf.openVirtual && sf.close && sf.readf && sf.seek ? 1 : 0;
  return state == 1;
}

// The decoder reads through a large stdio buffer: the MP3 decoder reads frame by frame (a
// header, then a body), and a seek forward reads every frame on the way, which straight from the
// file would be two system calls per 26 ms of sound.
struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using Source = std::unique_ptr<FILE, FileCloser>;
constexpr size_t kSourceBuffer = 256 * 1024;

sf_count_t SourceLength(void* user) {
  struct stat st {};
  return fstat(fileno(static_cast<FILE*>(user)), &st) == 0 ? st.st_size : -1;
}
sf_count_t SourceSeek(sf_count_t offset, int whence, void* user) {
  auto* f = static_cast<FILE*>(user);
  return fseeko(f, offset, whence) == 0 ? ftello(f) : -1;
}
sf_count_t SourceRead(void* into, sf_count_t count, void* user) {
  return static_cast<sf_count_t>(std::fread(into, 1, static_cast<size_t>(count), static_cast<FILE*>(user)));
}
sf_count_t SourceWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t SourceTell(void* user) { return ftello(static_cast<FILE*>(user)); }
SF_VIRTUAL_IO kSourceIo = {SourceLength, SourceSeek, SourceRead, SourceWrite, SourceTell};

struct SndfileCloser {
  void operator()(SNDFILE* f) const { sf.close(f); }
};
using SoundFile = std::unique_ptr<SNDFILE, SndfileCloser>;

constexpr int64_t kPieceFrames = 2048;  // about 46 ms at 44.1 kHz
constexpr size_t kAheadPieces = 8;      // queued ahead of what is heard
constexpr int kMaxChannels = 64;

enum class Mode { Stopped, Playing, Paused };

struct Device {
  int id = 0;
  std::string alias;  // as given; compared without case
  std::string path;   // the system's name of the file
  bool closeAtEnd = false;
  Source source;  // before file: closed after the decoder that reads it
  SoundFile file;
  int rate = 0, channels = 0;
  bool mpeg = false;
  int64_t length = -1;  // frames; -1 until counted (MP3 headers only estimate it)
  int64_t estimate = 0;  // the header's idea of the length
  int64_t heard = 0;    // frames whose buffers the device has finished
  int64_t decoded = 0;  // the decoder's next frame
  int64_t stopAt = -1;  // "play ... to": frames, -1 for the end
  bool decodeEnded = false;
  bool readSinceMove = false;  // a frame was decoded since the last seek
  bool seekPending = false;
  Mode mode = Mode::Stopped;
  std::deque<int64_t> queuedEnds;  // the frame each queued buffer ends at
  std::unique_ptr<AudioOutput> output;
  int volume[2] = {1000, 1000};
  std::vector<short> in;
  std::vector<int16_t> out;
};

struct Player {
  std::vector<std::unique_ptr<Device>> devices;
  std::function<std::unique_ptr<AudioOutput>()> factory;
} g;

Device* Find(std::string_view alias) {
  for (auto& d : g.devices)
    if (Latin1EqualNoCase(d->alias, alias)) return d.get();
  return nullptr;
}

int FreeId() {
  for (int id = 1;; ++id)
    if (std::none_of(g.devices.begin(), g.devices.end(), [id](const auto& d) { return d->id == id; })) return id;
}

int64_t FramesToMs(const Device& d, int64_t frames) {
  return std::min(frames, std::numeric_limits<int64_t>::max() / 1000) * 1000 / d.rate;
}
int64_t MsToFrames(const Device& d, int64_t ms) {
  if (ms <= 0) return 0;
  if (ms > std::numeric_limits<int64_t>::max() / d.rate) return std::numeric_limits<int64_t>::max();
  return ms * d.rate / 1000;
}

// mpg123's frame scan: it reads every frame header but decodes nothing, and its count takes the
// encoder's delay and padding off as the decoder does.
struct Mpg123Library {
  int (*init)() = nullptr;
  void* (*create)(const char*, int*) = nullptr;
  int (*replaceReader)(void*, ssize_t (*)(void*, void*, size_t), int64_t (*)(void*, int64_t, int),
                       void (*)(void*)) = nullptr;
  int (*openHandle)(void*, void*) = nullptr;
  int (*scan)(void*) = nullptr;
  int64_t (*length)(void*) = nullptr;
  int (*close)(void*) = nullptr;
  void (*destroy)(void*) = nullptr;
} mpg123;

bool LoadMpg123() {
  static int state = -1;
  if (state >= 0) return state == 1;
  state = 0;
  void* lib = dlopen("libmpg123.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!lib) return false;
  auto get = [lib](auto& f, const char* name) { return (f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(dlsym(lib, name))) != nullptr; };
  bool ok = get(mpg123.init, "mpg123_init") && get(mpg123.create, "mpg123_new") && get(mpg123.replaceReader, "mpg123_replace_reader_handle_64") &&
            get(mpg123.openHandle, "mpg123_open_handle_64") &&
            get(mpg123.scan, "mpg123_scan") && get(mpg123.length, "mpg123_length_64") &&
            get(mpg123.close, "mpg123_close") && get(mpg123.destroy, "mpg123_delete");
  state = ok && mpg123.init() == 0 ? 1 : 0;
  return state == 1;
}

// mpg123 reads through the same kind of large buffer as the decoder.
ssize_t ScanRead(void* user, void* into, size_t count) {
  return static_cast<ssize_t>(std::fread(into, 1, count, static_cast<FILE*>(user)));
}
int64_t ScanSeek(void* user, int64_t offset, int whence) {
  return SourceSeek(offset, whence, user);
}

std::optional<int64_t> ScannedLength(const std::string& path) {
  if (!LoadMpg123()) return std::nullopt;
  Source source(std::fopen(path.c_str(), "rb"));
  if (!source) return std::nullopt;
  std::setvbuf(source.get(), nullptr, _IOFBF, kSourceBuffer);
  void* handle = mpg123.create(nullptr, nullptr);
  if (!handle) return std::nullopt;
  std::optional<int64_t> length;
  if (mpg123.replaceReader(handle, ScanRead, ScanSeek, nullptr) == 0 && mpg123.openHandle(handle, source.get()) == 0 &&
      mpg123.scan(handle) == 0) {
    int64_t n = mpg123.length(handle);
    if (n >= 0) length = n;
  }
  mpg123.close(handle);
  mpg123.destroy(handle);
  return length;
}

// Counted once. An MP3's header only estimates it; without mpg123's scan the file is decoded
// on a second handle, so the one playing is not disturbed.
int64_t Length(Device& d) {
  if (d.length >= 0) return d.length;
  if (auto scanned = d.mpeg ? ScannedLength(d.path) : std::nullopt) return d.length = *scanned;
  SF_INFO info{};
  SoundFile counter(sf.open(d.path.c_str(), SFM_READ, &info));
  int64_t total = 0;
  if (counter && info.channels == d.channels) {
    std::vector<short> scratch(static_cast<size_t>(16384 * d.channels));
    for (sf_count_t n; (n = sf.readf(counter.get(), scratch.data(), 16384)) > 0;) total += n;
  }
  d.length = total;
  return total;
}

// Buffers the device has finished since the last look.
void Collect(Device& d) {
  for (int n = d.output->TakeFinished(); n > 0 && !d.queuedEnds.empty(); --n) {
    d.heard = d.queuedEnds.front();
    d.queuedEnds.pop_front();
  }
}

// The decoder is moved when the next piece is wanted, so a seek followed by a play seeks once.
void MoveTo(Device& d, int64_t frame) {
  // Past the header's estimate only the counted length says where the end is.
  if (d.length < 0 && frame > d.estimate) Length(d);
  if (d.length >= 0) frame = std::min(frame, d.length);
  d.heard = d.decoded = std::max<int64_t>(frame, 0);
  d.seekPending = true;
  d.decodeEnded = false;
  d.readSinceMove = false;
}

// An MP3 whose length is not counted yet is not counted for a seek: the decoder says where it
// got to, and only a seek it cannot make (past the end) has the length counted.
void Seek(Device& d) {
  d.seekPending = false;
  sf_count_t reached = sf.seek(d.file.get(), d.decoded, SEEK_SET);
  if (reached < 0 && d.length < 0) {
    d.heard = d.decoded = std::min(d.decoded, Length(d));
    reached = sf.seek(d.file.get(), d.decoded, SEEK_SET);
  }
  if (reached < 0) d.decodeEnded = true;
  else d.heard = d.decoded = std::min<int64_t>(reached, d.decoded);
}

// Drops what is queued; the decoder goes back to where hearing stopped.
void Halt(Device& d, Mode mode) {
  Collect(d);
  d.output->Reset();
  d.output->TakeFinished();
  d.queuedEnds.clear();
  d.mode = mode;
  if (d.decoded != d.heard) MoveTo(d, d.heard);
}

void WritePiece(Device& d, int64_t frames) {
  d.out.resize(static_cast<size_t>(frames * 2));
  const size_t ch = static_cast<size_t>(d.channels);
  for (size_t f = 0; f < static_cast<size_t>(frames); ++f) {
    int left = d.in[f * ch], right = d.in[f * ch + (ch > 1 ? 1 : 0)];
    d.out[2 * f] = static_cast<int16_t>(left * d.volume[0] / 1000);
    d.out[2 * f + 1] = static_cast<int16_t>(right * d.volume[1] / 1000);
  }
  d.output->Write(reinterpret_cast<const uint8_t*>(d.out.data()), d.out.size() * sizeof(int16_t));
}

// Decodes and queues until kAheadPieces are waiting; notices the end of playback.
void Feed(Device& d) {
  Collect(d);
  if (d.mode != Mode::Playing) return;
  if (d.seekPending) Seek(d);
  while (!d.decodeEnded && d.queuedEnds.size() < kAheadPieces) {
    int64_t want = kPieceFrames;
    if (d.stopAt >= 0) want = std::min(want, d.stopAt - d.decoded);
    if (d.length >= 0) want = std::min(want, d.length - d.decoded);
    sf_count_t got = want > 0 ? sf.readf(d.file.get(), d.in.data(), want) : 0;
    if (got <= 0) {
      d.decodeEnded = true;
      if (!d.readSinceMove) {
        d.heard = d.decoded = std::min(d.decoded, Length(d));  // sought past the end
      } else if (want > 0) {
        d.length = d.decoded;  // the true end, counted
      }
      break;
    }
    d.readSinceMove = true;
    WritePiece(d, got);
    d.decoded += got;
    d.queuedEnds.push_back(d.decoded);
  }
  if (d.decodeEnded && d.queuedEnds.empty()) d.mode = Mode::Stopped;
}

bool RegularFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Open(const MciCommand& c) {
  std::string alias = c.alias.empty() ? c.device : c.alias;
  if (Find(alias) || !LoadSndfile()) return {};
  auto d = std::make_unique<Device>();
  d->path = NativePath(c.device);
  if (!RegularFile(d->path)) return {};
  SF_INFO info{};
  d->source.reset(std::fopen(d->path.c_str(), "rb"));
  if (!d->source) return {};
  std::setvbuf(d->source.get(), nullptr, _IOFBF, kSourceBuffer);
  d->file.reset(sf.openVirtual(&kSourceIo, SFM_READ, &info, d->source.get()));
  if (!d->file || info.channels < 1 || info.channels > kMaxChannels || info.samplerate < 1000 ||
      info.samplerate > 384000)
    return {};
  d->rate = info.samplerate;
  d->channels = info.channels;
  d->mpeg = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
  d->estimate = std::max<sf_count_t>(info.frames, 0);
  d->length = d->mpeg ? -1 : d->estimate;
  d->output = g.factory ? g.factory() : nullptr;
  if (!d->output) d->output = CreateAudioOutput(true, "");
  if (d->output->Open({d->rate, 16, 2}) != 0) return {};
  d->in.resize(static_cast<size_t>(kPieceFrames * d->channels));
  d->alias = alias;
  d->id = FreeId();
  std::string answer = std::to_string(d->id);
  g.devices.push_back(std::move(d));
  return answer;
}

void Close(Device* d) {
  auto it = std::find_if(g.devices.begin(), g.devices.end(), [d](const auto& p) { return p.get() == d; });
  if (it == g.devices.end()) return;
  (*it)->output->Reset();
  (*it)->output->Close();
  g.devices.erase(it);
}

std::string Play(Device& d, const MciCommand& c) {
  if (c.from || c.to) {
    int64_t from = c.from ? MsToFrames(d, *c.from) : -1;  // a negative start is the beginning
    int64_t to = c.to ? MsToFrames(d, *c.to) : -1;
    if (to >= 0 && to < std::max<int64_t>(from, 0)) return {};
    Halt(d, Mode::Stopped);
    if (from >= 0) MoveTo(d, from);
    d.stopAt = to;
  } else if (d.mode != Mode::Playing) {
    Halt(d, Mode::Stopped);
    d.stopAt = -1;
    if (d.length >= 0 && d.heard >= d.length) MoveTo(d, 0);  // played to the end: again
  } else {
    d.stopAt = -1;
  }
  d.mode = Mode::Playing;
  Feed(d);
  return {};
}

std::string Status(Device& d, MciItem item) {
  Feed(d);
  switch (item) {
    case MciItem::Mode:
      return d.mode == Mode::Playing ? "playing" : d.mode == Mode::Paused ? "paused" : "stopped";
    case MciItem::Length: return std::to_string(FramesToMs(d, Length(d)));
    case MciItem::Position: return std::to_string(FramesToMs(d, d.heard));
    case MciItem::Ready: return "true";
    case MciItem::None: break;
  }
  return {};
}

std::string OnDevice(Device& d, const MciCommand& c) {
  switch (c.verb) {
    case MciVerb::Play: return Play(d, c);
    case MciVerb::Pause:
      if (d.mode == Mode::Playing) Halt(d, Mode::Paused);
      return {};
    case MciVerb::Resume:
      if (d.mode == Mode::Paused) {
        d.mode = Mode::Playing;
        Feed(d);
      }
      return {};
    case MciVerb::Stop: Halt(d, Mode::Stopped); return {};
    case MciVerb::Seek:
      Halt(d, Mode::Stopped);
      MoveTo(d, MsToFrames(d, *c.to));
      return {};
    case MciVerb::Close: Close(&d); return {};
    case MciVerb::Status: return Status(d, c.item);
    case MciVerb::SetAudio:
      if (c.channel != MciChannel::Right) d.volume[0] = c.volume;
      if (c.channel != MciChannel::Left) d.volume[1] = c.volume;
      if (d.mode == Mode::Playing) {  // heard at once, not after what is queued
        Halt(d, Mode::Playing);
        Feed(d);
      }
      return {};
    case MciVerb::Window: return {};  // nothing of ours to show in a window
    case MciVerb::Open: break;
  }
  return {};
}

std::string Run(const MciCommand& c) {
  if (c.verb == MciVerb::Open) return Open(c);
  if (c.verb == MciVerb::Close && Latin1EqualNoCase(c.device, "all")) {
    MediaCloseAll();
    return {};
  }
  Device* d = Find(c.device);
  if (d && d->closeAtEnd) {
    Feed(*d);
    if (d->mode == Mode::Stopped) {  // over: closed, even if no pump has come since
      Close(d);
      d = nullptr;
    }
  }
  // "play FILE" opens the file under its own name and closes it when it ends.
  if (!d && c.verb == MciVerb::Play) {
    MciCommand open;
    open.device = c.device;
    if (Open(open).empty()) return {};
    d = g.devices.back().get();
    d->closeAtEnd = true;
  }
  return d ? OnDevice(*d, c) : std::string();
}

}  // namespace

std::string MediaCommand(std::string_view command) {
  auto c = ParseMciCommand(command);
  if (!c) return {};
  std::string answer = Run(*c);
  if (answer.size() > kMciAnswerLimit) answer.resize(kMciAnswerLimit);
  return answer;
}

void MediaPump() {
  for (size_t i = 0; i < g.devices.size();) {
    Device& d = *g.devices[i];
    Feed(d);
    if (d.closeAtEnd && d.mode == Mode::Stopped) Close(&d);
    else ++i;
  }
}

void MediaSetOutputFactory(std::function<std::unique_ptr<AudioOutput>()> factory) { g.factory = std::move(factory); }

void MediaCloseAll() {
  while (!g.devices.empty()) Close(g.devices.back().get());
}

int MediaOpenCount() { return static_cast<int>(g.devices.size()); }

}  // namespace tirel::platform
