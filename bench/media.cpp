// The media player on a 5-minute MP3: the open command to the first sound, a seek to the first
// sound after it, the exact length's count, and the CPU a second of playback costs beside
// mpg123 decoding the same file with no output.
//   bench_media
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/median.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/media_player.h"

namespace {

using tirel::ClockRealMicros;
using tirel::platform::MediaCommand;

// Notes when the first buffer of a run reaches the device; buffers finish at once.
struct Stopwatch {
  // Real-clock microseconds of the first Write since the watch was last cleared; 0 means none yet,
  // and main clears the watch with g_watch = {} before each measured command.
  int64_t firstWrite = 0;
  // Counted as n / 4 per write; main divides it by 44100 to get the seconds played.
  int64_t frames = 0;
};
Stopwatch g_watch;

// Installed through MediaSetOutputFactory, so the player's output is this device: it drops the
// samples, stamps the first write and reports each buffer finished at the next TakeFinished.
class TimingOutput : public tirel::platform::AudioOutput {
 public:
  int Open(const tirel::platform::AudioFormat&) override { return 0; }
  void Close() override {}
  void Write(const uint8_t*, size_t n) override {
    if (g_watch.firstWrite == 0) g_watch.firstWrite = ClockRealMicros();
    g_watch.frames += static_cast<int64_t>(n / 4);
    ++pending_;
  }
  // Hands back the buffers written since the last call and zeroes the count, so no buffer stays
  // pending.
  int TakeFinished() override { return std::exchange(pending_, 0); }
  void Reset() override {}

 private:
  int pending_ = 0;
};

// User plus system time in seconds for RUSAGE_SELF or RUSAGE_CHILDREN; seconds and microseconds
// are summed apart, so 1 s 600000 us plus 0 s 500000 us gives 1 + 1.1 = 2.1.
double CpuSeconds(int who) {
  rusage u{};
  getrusage(who, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

}  // namespace

int main() {
  const std::string dir = std::filesystem::temp_directory_path() / "tirel-bench-media";
  std::filesystem::create_directories(dir);
  const std::string wav = dir + "/five.wav", mp3 = dir + "/five.mp3";
  // The MP3 is made once and kept in the temporary directory for later runs: 300 s of two sines,
  // 44.1 kHz stereo, 192 kbit/s.
  if (!std::filesystem::exists(mp3) &&
      !(Run("sox -n -r 44100 -c 2 -b 16 '" + wav + "' synth 300 sine 440 sine 660 vol 0.5 2>/dev/null") &&
        Run("lame --quiet -b 192 '" + wav + "' '" + mp3 + "'"))) {
    std::puts("sox and lame are needed to make the 5-minute MP3");
    return 1;
  }
  std::filesystem::remove(wav);
  tirel::platform::MediaSetOutputFactory([] { return std::make_unique<TimingOutput>(); });

  std::vector<double> opens, seeks, forward, back;
  // Twenty rounds, each opening the file afresh, then seeking to four positions.
  for (int i = 0; i < 20; ++i) {
    g_watch = {};
    const int64_t start = ClockRealMicros();
    if (MediaCommand("open \"" + mp3 + "\" alias m") != "1") {
      std::puts("the MP3 did not open");
      return 1;
    }
    MediaCommand("play m");
    // In milliseconds, from before the open command to the first buffer written.
    opens.push_back(static_cast<double>(g_watch.firstWrite - start) / 1000);
    // Targets in ms: 150000 and 290000 lie ahead of the previous position, 30000 and 5000 behind
    // it, which is how each seek is sorted into forward or back.
    for (int64_t to : {150000, 30000, 290000, 5000}) {
      g_watch = {};
      const int64_t at = ClockRealMicros();
      MediaCommand("seek m to " + std::to_string(to));
      MediaCommand("play m");
      seeks.push_back(static_cast<double>(g_watch.firstWrite - at) / 1000);
      (to == 150000 || to == 290000 ? forward : back).push_back(seeks.back());
    }
    MediaCommand("close m");
  }
  std::printf("open to the first sound:   %6.2f ms median (target under 50 ms)\n", Median(opens));
  std::printf("seek to the first sound:   %6.2f ms median (target under 20 ms): forward past what was read"
              " %.2f ms, back %.2f ms\n", Median(seeks), Median(forward), Median(back));

  MediaCommand("open \"" + mp3 + "\" alias m");
  int64_t start = ClockRealMicros();
  // Only the status query is timed; the open above is not counted.
  const std::string length = MediaCommand("status m length");
  std::printf("exact length (%s ms):   %6.1f ms to count, once per file\n", length.c_str(),
              static_cast<double>(ClockRealMicros() - start) / 1000);

  g_watch = {};
  double cpu = CpuSeconds(RUSAGE_SELF);
  MediaCommand("play m");
  while (MediaCommand("status m mode") == "playing") tirel::platform::MediaPump();
  cpu = CpuSeconds(RUSAGE_SELF) - cpu;
  // Frames over 44100: 13230000 frames give 300 s.
  const double seconds = static_cast<double>(g_watch.frames) / 44100;
  MediaCommand("close m");
  const double ours = cpu / seconds * 1000;
  std::printf("player:  %6.3f ms CPU per second of MP3 (%.0f s played)\n", ours, seconds);

  double child = CpuSeconds(RUSAGE_CHILDREN);
  // mpg123 -t decodes without output; its children's CPU is divided by the file's 300 s to match
  // the player's per-second figure.
  if (Run("mpg123 -q -t '" + mp3 + "' 2>/dev/null")) {
    child = CpuSeconds(RUSAGE_CHILDREN) - child;
    std::printf("mpg123:  %6.3f ms CPU per second of MP3 (-t, no output); ratio %.2f\n", child / 300 * 1000,
                ours / (child / 300 * 1000));
  } else {
    std::puts("mpg123 not installed: no comparison");
  }
  return 0;
}
