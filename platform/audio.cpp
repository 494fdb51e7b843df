#include "platform/audio.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>

#include "platform/clock.h"
#include "platform/notice.h"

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

// SDL is loaded when the sound card is first wanted, not at program start: it brings some fifty
// libraries with it, which a headless run or a silent machine never needs.
struct SdlLibrary {
  bool loaded = false;
  decltype(&::SDL_InitSubSystem) InitSubSystem = nullptr;
  decltype(&::SDL_GetError) GetError = nullptr;
  decltype(&::SDL_OpenAudioDevice) OpenAudioDevice = nullptr;
  decltype(&::SDL_PauseAudioDevice) PauseAudioDevice = nullptr;
  decltype(&::SDL_CloseAudioDevice) CloseAudioDevice = nullptr;
  decltype(&::SDL_QueueAudio) QueueAudio = nullptr;
  decltype(&::SDL_GetQueuedAudioSize) GetQueuedAudioSize = nullptr;
  decltype(&::SDL_ClearQueuedAudio) ClearQueuedAudio = nullptr;
  decltype(&::SDL_GetNumAudioDevices) GetNumAudioDevices = nullptr;
  decltype(&::SDL_GetAudioDeviceName) GetAudioDeviceName = nullptr;
};
SdlLibrary sdlLib;

template <typename F>
bool Resolve(void* lib, const char* name, F& f) {
  f = reinterpret_cast<F>(dlsym(lib, name));
  return f != nullptr;
}

bool LoadSdl() {
  static int state = -1;
  if (state >= 0) return state == 1;
  state = 0;
  void* lib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!lib) return false;
  bool ok = Resolve(lib, "SDL_InitSubSystem", sdlLib.InitSubSystem) && Resolve(lib, "SDL_GetError", sdlLib.GetError) &&
            Resolve(lib, "SDL_OpenAudioDevice", sdlLib.OpenAudioDevice) &&
            Resolve(lib, "SDL_PauseAudioDevice", sdlLib.PauseAudioDevice) &&
            Resolve(lib, "SDL_CloseAudioDevice", sdlLib.CloseAudioDevice) && Resolve(lib, "SDL_QueueAudio", sdlLib.QueueAudio) &&
            Resolve(lib, "SDL_GetQueuedAudioSize", sdlLib.GetQueuedAudioSize) &&
            Resolve(lib, "SDL_ClearQueuedAudio", sdlLib.ClearQueuedAudio) &&
            Resolve(lib, "SDL_GetNumAudioDevices", sdlLib.GetNumAudioDevices) &&
            Resolve(lib, "SDL_GetAudioDeviceName", sdlLib.GetAudioDeviceName);
  state = ok ? 1 : 0;
  return ok;
}

// Buffers finish at once; program time moves on by their length, so waits measured in program
// time stay meaningful.
class NullOutput : public AudioOutput {
 public:
  int Open(const AudioFormat& f) override {
    if (!Playable(f)) return kBadFormat;
    format_ = f;
    return 0;
  }
  void Close() override {}
  void Write(const uint8_t*, size_t length) override {
    ++finished_;
    ClockAdvance(DurationMs(format_, length));
  }
  int TakeFinished() override {
    int n = finished_;
    finished_ = 0;
    return n;
  }
  void Reset() override {}

 protected:
  AudioFormat format_;
  int finished_ = 0;
};

// One WAV file of everything played, 16-bit mono 22050 Hz, shared by every output that
// captures to it (the wave player, the tone, the media player's aliases), so that none truncates
// another's sound. The header is brought up to date after every buffer, so the file is whole
// however the program ends.
class CaptureFile {
 public:
  static constexpr int kRate = 22050;

  // Kept open for the whole process: an output opened later appends, never starts it again.
  static std::shared_ptr<CaptureFile> For(const std::string& path) {
    static std::map<std::string, std::shared_ptr<CaptureFile>> open;
    auto& file = open[path];
    if (!file) file = std::shared_ptr<CaptureFile>(new CaptureFile(path));
    return file;
  }
  ~CaptureFile() {
    if (file_) std::fclose(file_);
  }
  void Append(const std::vector<int16_t>& samples) {
    if (!file_) return;
    std::fwrite(samples.data(), sizeof(int16_t), samples.size(), file_);
    dataBytes_ += static_cast<uint32_t>(samples.size() * sizeof(int16_t));
    WriteHeader();
  }

 private:
  explicit CaptureFile(const std::string& path) : file_(std::fopen(path.c_str(), "wb")) {
    if (!file_) std::fprintf(stderr, "tirel: não foi possível criar o arquivo de áudio %s\n", path.c_str());
    WriteHeader();
  }

  static void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
  }

  void WriteHeader() {
    if (!file_) return;
    uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                     1,   0,   1,   0,   0, 0, 0, 0, 0,   0,   0,   0,   2,   0,   16,  0,   'd', 'a', 't', 'a'};
    Put32(h + 4, dataBytes_ + 36);
    Put32(h + 24, kRate);
    Put32(h + 28, kRate * 2);
    Put32(h + 40, dataBytes_);
    long end = std::ftell(file_);
    std::fseek(file_, 0, SEEK_SET);
    std::fwrite(h, 1, sizeof h, file_);
    std::fseek(file_, end < 44 ? 44 : end, SEEK_SET);
    std::fflush(file_);
  }

  FILE* file_;
  uint32_t dataBytes_ = 0;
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
    want.samples = 256;  // small device buffer: a key silences speech at once
    device_ = sdlLib.OpenAudioDevice(name_.empty() ? nullptr : name_.c_str(), 0, &want, &have, 0);
    if (!device_) return 2;  // the system's "bad device" code
    format_ = f;
    sdlLib.PauseAudioDevice(device_, 0);
    return 0;
  }

  void Close() override {
    if (!device_) return;
    sdlLib.CloseAudioDevice(device_);
    device_ = 0;
    finished_ += static_cast<int>(ends_.size());
    ends_.clear();
    queued_ = 0;
  }

  void Write(const uint8_t* data, size_t length) override {
    if (!device_ || sdlLib.QueueAudio(device_, data, static_cast<Uint32>(length)) != 0) {
      ++finished_;
      return;
    }
    queued_ += length;
    ends_.push_back(queued_);
  }

  int TakeFinished() override {
    if (device_) {
      uint64_t played = queued_ - sdlLib.GetQueuedAudioSize(device_);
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
    if (device_) sdlLib.ClearQueuedAudio(device_);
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
  if (ready < 0) ready = LoadSdl() && sdlLib.InitSubSystem(SDL_INIT_AUDIO) == 0 ? 1 : 0;
  return ready == 1;
}

const char* SdlError() { return sdlLib.GetError ? sdlLib.GetError() : "libSDL2 não encontrada"; }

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
  for (int i = 0, n = sdlLib.GetNumAudioDevices(0); i < n; ++i)
    if (const char* name = sdlLib.GetAudioDeviceName(i, 0)) names.emplace_back(name);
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
