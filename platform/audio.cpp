#include "platform/audio.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>

#include "platform/clock.h"
#include "platform/notice.h"
#include "platform/sdl_library.h"

namespace tirel::platform {
namespace {

int64_t DurationMs(const AudioFormat& f, size_t bytes) {
  int frame = f.channels * (f.bits / 8);
  if (frame <= 0 || f.rate <= 0) return 0;
  return static_cast<int64_t>(bytes / static_cast<size_t>(frame)) * 1000 / f.rate;
}

bool Playable(const AudioFormat& f) {
  return (f.bits == 8 || f.bits == 16) && f.channels >= 1 && f.channels <= 8 && f.rate >= 1000 &&
         f.rate <= 384000;
}

constexpr int kBadFormat = 32;  // the system's "format not supported" code

// About 5 ms of sound (a power of two, as devices want): short enough that a key silences
// speech at once, long enough for SDL's thread to refill in time.
constexpr int kDeviceBufferMs = 5;
Uint16 DeviceBufferFrames(int rate) {
  Uint16 frames = 16;
  while (frames < 4096 && frames * 1000 < rate * kDeviceBufferMs) frames = static_cast<Uint16>(frames * 2);
  return frames;
}

// Buffers finish at once and program time moves on by their length, so waits measured in
// program time stay meaningful; in real time (TIREL_TEMPO=real) a buffer finishes when a sound
// card would have played it.
class NullOutput : public AudioOutput {
 public:
  int Open(const AudioFormat& f) override {
    if (!Playable(f)) return kBadFormat;
    format_ = f;
    return 0;
  }
  void Close() override { Reset(); }
  void Write(const uint8_t*, size_t length) override {
    const int64_t duration = DurationMs(format_, length);
    if (!ClockRealTimeOnly()) {
      ++finished_;
      ClockAdvance(duration);
      return;
    }
    const int64_t start = ends_.empty() ? ClockNowMs() : std::max(ClockNowMs(), ends_.back());
    ends_.push_back(start + duration);
  }
  int TakeFinished() override {
    for (const int64_t now = ClockNowMs(); !ends_.empty() && ends_.front() <= now; ends_.pop_front()) ++finished_;
    int n = finished_;
    finished_ = 0;
    return n;
  }
  void Reset() override {
    finished_ += static_cast<int>(ends_.size());
    ends_.clear();
  }

 protected:
  AudioFormat format_;
  int finished_ = 0;
  std::deque<int64_t> ends_;  // in real time: when each queued buffer has played
};

// One WAV file of everything played, 16-bit mono 22050 Hz, shared by every output that
// captures to it (the wave player, the tone, the media player's aliases) and by the programs
// this one starts, so that none truncates another's sound. The process that starts the file
// leaves its absolute path in the environment: a child that inherits it appends. Each buffer is
// appended and the header brought up to date under a lock, so the file is whole however the
// programs end and whichever of them writes.
class CaptureFile {
 public:
  static constexpr int kRate = 22050;
  static constexpr const char* kStartedVariable = "TIREL_AUDIO_CAPTURA";

  // Kept open for the whole process: an output opened later appends, never starts it again.
  static std::shared_ptr<CaptureFile> For(const std::string& path) {
    static std::map<std::string, std::shared_ptr<CaptureFile>> open;
    auto& file = open[path];
    if (!file) file = std::shared_ptr<CaptureFile>(new CaptureFile(path));
    return file;
  }
  ~CaptureFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  void Append(const std::vector<int16_t>& samples) {
    if (fd_ < 0 || samples.empty()) return;
    ::flock(fd_, LOCK_EX);
    const off_t end = ::lseek(fd_, 0, SEEK_END);
    if (end >= 0 && WriteAll(end, samples.data(), samples.size() * sizeof(int16_t))) WriteHeader();
    ::flock(fd_, LOCK_UN);
  }

 private:
  explicit CaptureFile(const std::string& path) {
    const std::string absolute = Absolute(path);
    const char* started = std::getenv(kStartedVariable);
    const bool inherited = started && absolute == started;
    fd_ = ::open(absolute.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | (inherited ? 0 : O_TRUNC), 0644);
    if (fd_ < 0) {
      std::fprintf(stderr, "tirel: não foi possível criar o arquivo de áudio %s\n", path.c_str());
      return;
    }
    ::flock(fd_, LOCK_EX);
    WriteHeader();
    ::flock(fd_, LOCK_UN);
    if (inherited) return;
    // A child may run in another directory: it is told where the file is, not how it was named.
    ::setenv("TIREL_AUDIO", ("capture:" + absolute).c_str(), 1);
    ::setenv(kStartedVariable, absolute.c_str(), 1);
  }

  static std::string Absolute(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    char cwd[4096];
    return ::getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : path;
  }

  static void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
  }

  bool WriteAll(off_t at, const void* data, size_t length) {
    const auto* p = static_cast<const uint8_t*>(data);
    while (length > 0) {
      const ssize_t n = ::pwrite(fd_, p, length, at);
      if (n <= 0) return false;
      p += n, at += n, length -= static_cast<size_t>(n);
    }
    return true;
  }

  // The data's size is the file's, whoever appended to it; called with the lock held.
  void WriteHeader() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return;
    const uint32_t dataBytes = st.st_size > 44 ? static_cast<uint32_t>(st.st_size - 44) & ~1u : 0;
    uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                     1,   0,   1,   0,   0, 0, 0, 0, 0,   0,   0,   0,   2,   0,   16,  0,   'd', 'a', 't', 'a'};
    Put32(h + 4, dataBytes + 36);
    Put32(h + 24, kRate);
    Put32(h + 28, kRate * 2);
    Put32(h + 40, dataBytes);
    WriteAll(0, h, sizeof h);
  }

  int fd_ = -1;
};

// Everything played, also converted and appended to the capture file.
class CaptureOutput final : public NullOutput {
 public:
  explicit CaptureOutput(const std::string& path) : file_(CaptureFile::For(path)) {}
  int Open(const AudioFormat& f) override {
    if (!(f == format_)) position_ = 0;
    return NullOutput::Open(f);
  }
  void Write(const uint8_t* data, size_t length) override {
    NullOutput::Write(data, length);
    std::vector<float> mono = Mix(data, length);
    std::vector<int16_t> out;
    // Linear interpolation; the position carries over so consecutive buffers join smoothly.
    const double step = static_cast<double>(format_.rate) / CaptureFile::kRate;
    while (position_ < static_cast<double>(mono.size())) {
      size_t i = static_cast<size_t>(position_);
      double frac = position_ - static_cast<double>(i);
      float a = i == 0 ? last_ : mono[i - 1], b = mono[i];
      double v = a + (b - a) * frac;
      out.push_back(static_cast<int16_t>(std::lround(std::fmax(-32768.0, std::fmin(32767.0, v)))));
      position_ += step;
    }
    position_ -= static_cast<double>(mono.size());
    if (!mono.empty()) last_ = mono.back();
    file_->Append(out);
  }

 private:
  std::vector<float> Mix(const uint8_t* data, size_t length) const {
    size_t bytes = static_cast<size_t>(format_.bits / 8);
    size_t frame = bytes * static_cast<size_t>(format_.channels);
    std::vector<float> mono(frame ? length / frame : 0);
    for (size_t f = 0; f < mono.size(); ++f) {
      float sum = 0;
      for (int c = 0; c < format_.channels; ++c) {
        const uint8_t* s = data + f * frame + static_cast<size_t>(c) * bytes;
        sum += bytes == 1 ? static_cast<float>((s[0] - 128) * 256)
                          : static_cast<float>(static_cast<int16_t>(s[0] | (s[1] << 8)));
      }
      mono[f] = sum / static_cast<float>(format_.channels);
    }
    return mono;
  }

  std::shared_ptr<CaptureFile> file_;
  double position_ = 0;
  float last_ = 0;
};

// The sound card through SDL's queueing interface: nothing of ours runs on SDL's thread.
class SdlOutput final : public AudioOutput {
 public:
  explicit SdlOutput(std::string name) : name_(std::move(name)) {}
  ~SdlOutput() override { Close(); }

  int Open(const AudioFormat& f) override {
    if (device_ && f == format_) return 0;
    Close();
    if (!Playable(f)) return kBadFormat;
    SDL_AudioSpec want{}, have{};
    want.freq = f.rate;
    want.format = f.bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    want.channels = static_cast<Uint8>(f.channels);
    // What the device holds beyond our reach: what is still heard after a key clears the queue.
    want.samples = DeviceBufferFrames(f.rate);
    device_ = Sdl()->OpenAudioDevice(name_.empty() ? nullptr : name_.c_str(), 0, &want, &have, 0);
    if (!device_) return 2;  // the system's "bad device" code
    format_ = f;
    Sdl()->PauseAudioDevice(device_, 0);
    return 0;
  }

  void Close() override {
    if (!device_) return;
    Sdl()->CloseAudioDevice(device_);
    device_ = 0;
    finished_ += static_cast<int>(ends_.size());
    ends_.clear();
    queued_ = 0;
  }

  void Write(const uint8_t* data, size_t length) override {
    if (!device_ || Sdl()->QueueAudio(device_, data, static_cast<Uint32>(length)) != 0) {
      ++finished_;
      return;
    }
    queued_ += length;
    ends_.push_back(queued_);
  }

  int TakeFinished() override {
    if (device_) {
      uint64_t played = queued_ - Sdl()->GetQueuedAudioSize(device_);
      while (!ends_.empty() && ends_.front() <= played) {
        ends_.pop_front();
        ++finished_;
      }
    }
    int n = finished_;
    finished_ = 0;
    return n;
  }

  void Reset() override {
    if (device_) Sdl()->ClearQueuedAudio(device_);
    finished_ += static_cast<int>(ends_.size());
    ends_.clear();
    queued_ = 0;
  }

 private:
  std::string name_;
  SDL_AudioDeviceID device_ = 0;
  AudioFormat format_;
  uint64_t queued_ = 0;
  std::deque<uint64_t> ends_;
  int finished_ = 0;
};

bool SdlAudioReady() {
  static int ready = -1;
  if (ready < 0) ready = Sdl() && Sdl()->InitSubSystem(SDL_INIT_AUDIO) == 0 ? 1 : 0;
  return ready == 1;
}

const char* SdlError() { return Sdl() ? Sdl()->GetError() : "libSDL2 não encontrada"; }

// The user is told once, in words the synthesiser can say; the library's reason goes to
// standard error (the log while a front end owns the terminal), beside ALSA's own lines.
void ReportNoSoundCard() {
  static bool told = false;
  std::fprintf(stderr, "tirel: sem saída de som: %s\n", SdlError());
  if (told) return;
  told = true;
  PostUserNotice({"Sem sa\xED" "da de som: o programa continua sem som.", true});
}

}  // namespace

std::vector<std::string> AudioDeviceNames() {
  std::vector<std::string> names;
  if (!SdlAudioReady()) return names;
  for (int i = 0, n = Sdl()->GetNumAudioDevices(0); i < n; ++i)
    if (const char* name = Sdl()->GetAudioDeviceName(i, 0)) names.emplace_back(name);
  return names;
}

std::unique_ptr<AudioOutput> CreateAudioOutput(bool headless, const std::string& deviceName) {
  const char* env = std::getenv("TIREL_AUDIO");
  std::string choice = env && *env ? env : headless ? "null" : "sdl";
  if (choice.rfind("capture:", 0) == 0) return std::make_unique<CaptureOutput>(choice.substr(8));
  if (choice == "sdl") {
    if (SdlAudioReady()) {
      auto sdl = std::make_unique<SdlOutput>(deviceName);
      // Opened once here so that a machine without a sound card is told at start, not mid-word.
      if (sdl->Open({11025, 8, 1}) == 0) return sdl;
    }
    ReportNoSoundCard();
    return std::make_unique<NullOutput>();
  }
  if (choice != "null")
    std::fprintf(stderr, "tirel: TIREL_AUDIO=%s desconhecido (use null, capture:ARQUIVO ou sdl); sem som\n",
                 choice.c_str());
  return std::make_unique<NullOutput>();
}

}  // namespace tirel::platform
