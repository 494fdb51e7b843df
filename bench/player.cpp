// The wave player: how soon a key silences speech, end to end, and what a second of audio costs.
// Key to silence: kodal speaks a long text in the terminal front end on a pseudo-terminal of
// ours, its sound going to a real device (SDL's disk driver, writing into a FIFO we read); a key
// is written into the terminal, and the time runs until the device stops receiving sound.
//   bench_player KODAL [RUNS]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <utility>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_home.h"
#include "bench/median.h"
#include "bench/summary.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "console/wavplayer.h"
#include "platform/clock.h"

namespace {

using tirel::ClockRealMicros;

std::string WriteWav(const std::string& path, size_t seconds, int rate, int bits) {
  size_t bytes = seconds * static_cast<size_t>(rate) * static_cast<size_t>(bits / 8);
  std::vector<uint8_t> w(tirel::kWavHeaderSize + bytes);
  for (size_t i = 0; i < bytes; ++i) w[tirel::kWavHeaderSize + i] = static_cast<uint8_t>(128 + 60 * ((i / 40) % 2));
  tirel::WavHeader(w.data(), static_cast<uint32_t>(bytes), rate, 1, bits);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(w.data()), static_cast<std::streamsize>(w.size()));
  return path;
}

constexpr int64_t kAfterKeyMicros = 1'200'000;  // what comes after the key: the silence, and stdio's lag

// Sound, for the device's unsigned 8-bit samples: anything but the silence value's neighbours.
bool Sounds(uint8_t sample) { return sample < 126 || sample > 130; }

// The driver writes through stdio: its samples reach the FIFO a buffer (4 KB) at a time, each
// when the device has produced that many. So the time is read off the device's own timeline:
// the arrival of byte count B, interpolated between the flushes around it.
struct Timeline {
  std::vector<std::pair<int64_t, size_t>> arrivals;  // (time, bytes received by then)
  // When the device had produced `bytes`; nothing outside what was seen.
  std::optional<double> TimeOf(double bytes) const {
    for (size_t i = 1; i < arrivals.size(); ++i) {
      const auto [t0, b0] = arrivals[i - 1];
      const auto [t1, b1] = arrivals[i];
      if (bytes > static_cast<double>(b1)) continue;
      const double f = (bytes - static_cast<double>(b0)) / static_cast<double>(b1 - b0);
      return static_cast<double>(t0) + f * static_cast<double>(t1 - t0);
    }
    return std::nullopt;
  }
};

struct Outcome {
  enum Kind { Stopped, SilentAlready, NeverStopped } kind;
  double ms = 0;  // from the key to the device's last sounding sample
};

Outcome KeyToSilenceOnce(const std::string& kodal, const std::string& script, const std::string& fifo,
                                       int64_t listenMicros) {
  int master = -1;
  winsize size{};
  size.ws_row = 30;
  size.ws_col = 100;
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    setenv("TERM", "xterm-256color", 1);
    setenv("TIREL_FRONTEND", "terminal", 1);
    unsetenv("TIREL_KEYS");
    setenv("TIREL_AUDIO", "sdl", 1);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", fifo.c_str(), 1);
    execl(kodal.c_str(), kodal.c_str(), script.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Read from the start, so the driver never waits on us.
  int device = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  std::vector<uint8_t> stream;
  Timeline timeline;
  int64_t soundFrom = 0, keyAt = 0;
  uint8_t block[65536];
  while (true) {
    pollfd fds[2] = {{master, POLLIN, 0}, {device, POLLIN, 0}};
    poll(fds, 2, 2);
    const int64_t now = ClockRealMicros();
    if (fds[0].revents & POLLIN) {
      char screen[4096];  // drained so that the program never blocks on its terminal
      [[maybe_unused]] ssize_t n = read(master, screen, sizeof screen);
    }
    for (ssize_t n; (n = read(device, block, sizeof block)) > 0;) {
      if (timeline.arrivals.empty()) timeline.arrivals.emplace_back(now, 0);  // the device's first write
      stream.insert(stream.end(), block, block + n);
      timeline.arrivals.emplace_back(now, stream.size());
      if (!soundFrom && std::any_of(block, block + n, Sounds)) soundFrom = now;
    }
    if (soundFrom && !keyAt && now - soundFrom >= listenMicros) {
      keyAt = ClockRealMicros();
      [[maybe_unused]] ssize_t w = write(master, "x", 1);
    }
    if (keyAt && now - keyAt >= kAfterKeyMicros) break;
    if (waitpid(pid, nullptr, WNOHANG) == pid) {  // ended on its own: nothing more to hear
      pid = -1;
      break;
    }
  }
  if (pid > 0) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  close(device);
  close(master);
  const auto last = std::find_if(stream.rbegin(), stream.rend(), Sounds);
  if (!keyAt || last == stream.rend()) return Outcome{Outcome::NeverStopped};
  const size_t silenceFrom = static_cast<size_t>(stream.rend() - last);
  const auto end = timeline.TimeOf(static_cast<double>(silenceFrom));
  // Silence to the end of what was heard, for a good while: the sound has stopped.
  const auto quietTill = timeline.TimeOf(static_cast<double>(stream.size()));
  if (!end || !quietTill || *quietTill - *end < 300'000) return Outcome{Outcome::NeverStopped};
  // Silent before the key: a pause of the speech, or a stop within the timeline's precision.
  if (*end < static_cast<double>(keyAt)) return Outcome{Outcome::SilentAlready};
  return Outcome{Outcome::Stopped, (*end - static_cast<double>(keyAt)) / 1000.0};
}

void KeyToSilence(const std::string& kodal, const std::string& dir, int runs) {
  const std::string script = dir + "/fala.kod", fifo = dir + "/device.fifo";
  std::ofstream(script) << "fala \"Este texto longo \xE9 lido em voz alta do come\xE7o ao fim, frase por frase, enquanto "
                           "o usu\xE1rio escuta, e no meio da leitura ele aperta uma tecla. Depois disso o programa "
                           "segue com o que o usu\xE1rio pediu, sem esperar o fim do que falava.\"\n"
                           "espera 5\n";
  mkfifo(fifo.c_str(), 0600);
  std::mt19937 random(21);
  std::uniform_int_distribution<int64_t> listen(300'000, 700'000);  // a moment of the user's own
  std::vector<double> ms;
  int silent = 0, failed = 0;
  for (int i = 0; i < runs; ++i) {
    const Outcome o = KeyToSilenceOnce(kodal, script, fifo, listen(random));
    if (o.kind == Outcome::Stopped) ms.push_back(o.ms);
    silent += o.kind == Outcome::SilentAlready;
    failed += o.kind == Outcome::NeverStopped;
  }
  if (ms.empty()) {
    std::printf("key to silence, end to end: not measured (%d runs, the sound never stopped or never started)\n", runs);
    return;
  }
  const double median = Median(ms), worst = *std::max_element(ms.begin(), ms.end());
  std::printf("key to silence, end to end (pty key to SDL's disk device silent): median %.1f ms, best %.1f, worst %.1f "
              "over %zu runs (goal: median 10 ms, worst 20 ms); %d keys found the device already silent, %d did "
              "not stop the sound\n",
              median, *std::min_element(ms.begin(), ms.end()), worst, ms.size(), silent, failed);
  SummaryRow("key to silence, end to end (median)", Figure(median, "ms"), "goal 10.0 ms", median / 10.0);
  SummaryRow("key to silence, end to end (worst)", Figure(worst, "ms"), "goal 20.0 ms", worst / 20.0);
}

int64_t CpuMicros() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<int64_t>(t.tv_sec) * 1'000'000 + t.tv_nsec / 1000;
}

// The null device neither sleeps nor plays: the processor time is the player's own work.
void CostPerSecond(const std::string& file, size_t seconds, bool cut, const char* what) {
  setenv("TIREL_AUDIO", "null", 1);
  tirel::WavUseOutput(nullptr);
  tirel::WavSetCutSpeech(cut);
  std::vector<double> costs;
  for (int run = 0; run < 5; ++run) {
    tirel::KeyQueueClear();
    const int64_t before = CpuMicros();
    tirel::WavPlayFile(file);
    costs.push_back(static_cast<double>(CpuMicros() - before) / static_cast<double>(seconds));
  }
  tirel::WavSetCutSpeech(false);
  const double cost = Median(costs);
  std::printf("player cost, %s: %.1f us of CPU per second of audio (%.4f%% of one core), median of 5\n", what, cost,
              cost / 1e4);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_player KODAL [RUNS]\n");
    return 2;
  }
  BenchHome home;
  const std::string& dir = home.dir();
  KeyToSilence(argv[1], dir, argc > 2 ? std::max(1, std::atoi(argv[2])) : 15);
  tirel::ConsoleEnsureWindow();
  CostPerSecond(WriteWav(dir + "/cost8.wav", 120, 11025, 8), 120, false, "8-bit 11025 Hz");
  CostPerSecond(WriteWav(dir + "/cost16.wav", 120, 16000, 16), 120, true, "16-bit 16000 Hz with cut speech");
  return 0;
}
