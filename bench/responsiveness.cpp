// From a key entering the queue to the first sound of its answer reaching the device: typing in
// the line editor, moving the review cursor and moving through the selection menu.
//   bench_responsiveness
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_home.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "console/line_editor.h"
#include "console/screen_review.h"
#include "console/selection_menu.h"
#include "console/speech.h"
#include "console/wavplayer.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/input_event.h"

namespace {

using tirel::ClockRealMicros;

struct Typist {
  std::vector<std::pair<bool, int>> keys;  // (special key, code): what the user types, in order
  size_t next = 0;
  int64_t pressedAt = 0;
  std::vector<double> latencies;
} g;

// The device: notes the first buffer after each key.
class Device : public tirel::platform::AudioOutput {
 public:
  int Open(const tirel::platform::AudioFormat&) override { return 0; }
  void Close() override {}
  void Write(const uint8_t*, size_t) override {
    if (g.pressedAt) {
      g.latencies.push_back(static_cast<double>(ClockRealMicros() - g.pressedAt) / 1000.0);
      g.pressedAt = 0;
    }
    ++done_;
  }
  int TakeFinished() override { return std::exchange(done_, 0); }
  void Reset() override {}

 private:
  int done_ = 0;
};

// Stands for the user: the next key once the answer to the last one has been heard.
void Type() {
  if (g.pressedAt || g.next >= g.keys.size() || tirel::KeyQueueCount() > 0) return;
  auto [special, code] = g.keys[g.next++];
  g.pressedAt = ClockRealMicros();
  if (special)
    tirel::KeyDownTranslate(static_cast<tirel::platform::Key>(code), 0);
  else
    tirel::CharacterTranslate(static_cast<uint8_t>(code), 0);
}

void Report(const char* what) {
  auto& l = g.latencies;
  if (l.empty()) {
    std::printf("%s: not measured\n", what);
    return;
  }
  std::sort(l.begin(), l.end());
  std::printf("%s: median %.3f ms, worst %.3f ms over %zu keys (target 5 ms)\n", what, l[l.size() / 2], l.back(),
              l.size());
}

void Reset(std::vector<std::pair<bool, int>> keys) {
  g.keys = std::move(keys);
  g.next = 0;
  g.pressedAt = 0;
  g.latencies.clear();
}

}  // namespace

int main() {
  BenchHome home;
  tirel::ConsoleEnsureWindow();
  tirel::SpeechInit(0, "");
  tirel::WavUseOutput(std::make_unique<Device>());
  tirel::ConsoleAddPumpHook(Type);

  std::vector<std::pair<bool, int>> typing;
  for (char c : std::string("o rato roeu a roupa do rei de roma")) typing.emplace_back(false, c);
  typing.emplace_back(false, 13);
  Reset(typing);
  std::string field;
  tirel::EditField(field, 1, 5, 60, 60, true);
  g.latencies.pop_back();  // Enter ends editing; it has no echo of its own
  Report("typing in the line editor");

  tirel::ConsoleGoTo(1, 1);
  tirel::ConsoleStreamWriteLine("Bom dia, este e um texto para ler com o cursor de revisao.");
  std::vector<std::pair<bool, int>> review;
  for (int i = 0; i < 30; ++i) review.emplace_back(true, static_cast<int>(tirel::platform::Key::Right));
  review.emplace_back(false, 27);
  Reset(review);
  tirel::ScreenReview();
  Report("moving the review cursor");

  // Down from the first item to the last, so that every move lands on an item and is spoken.
  constexpr int kMenuItems = 30;
  auto& menu = tirel::TheSelectionMenu();
  menu.Create(1, 3, 40, 12);
  for (int i = 1; i <= kMenuItems; ++i) menu.Add("item " + std::to_string(i));
  std::vector<std::pair<bool, int>> moves;
  for (int i = 1; i < kMenuItems; ++i) moves.emplace_back(true, static_cast<int>(tirel::platform::Key::Down));
  moves.emplace_back(false, 13);
  Reset(moves);
  menu.Execute(1);
  // Enter only closes the menu: any sound after it is the last item's speech still playing.
  g.latencies.resize(std::min(g.latencies.size(), moves.size() - 1));
  Report("menu moves");
  return 0;
}
