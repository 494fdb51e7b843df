// Headless front end: keys from a key script, the screen kept only in the console's grid.
// Program time is virtual here: waits let time pass without sleeping, so tests run fast;
// TIREL_TEMPO=real makes them real waits, for scripts that talk to other programs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/clock.h"
#include "platform/frontend.h"
#include "platform/key_script.h"
#include "platform/trace.h"

namespace tirel::platform {
namespace {

constexpr size_t kMaxKeyScriptBytes = 1 << 20;

class HeadlessFrontend final : public Frontend {
 public:
  const char* Name() const override { return "headless"; }

  bool Open(const std::string&) override {
    std::string text;
    if (const char* file = std::getenv("TIREL_KEYS_FILE"); file && *file) {
      std::ifstream in(file, std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "headless: cannot read key script file %s\n", file);
        return false;
      }
      // An endless file (a device, a pipe left open) must not fill the memory.
      text.resize(kMaxKeyScriptBytes + 1);
      in.read(text.data(), static_cast<std::streamsize>(text.size()));
      text.resize(static_cast<size_t>(in.gcount()));
      if (text.size() > kMaxKeyScriptBytes) {
        std::fprintf(stderr, "headless: o arquivo de teclas %s passa de 1 MB\n", file);
        return false;
      }
    } else if (const char* keys = std::getenv("TIREL_KEYS")) {
      text = keys;
    }
    KeyScript script = ParseKeyScript(text);
    if (!script.error.empty()) {
      std::fprintf(stderr, "headless: %s in key script\n", script.error.c_str());
      return false;
    }
    items_ = std::move(script.items);
    const char* cycle = std::getenv("TIREL_KEYS_CYCLE");
    cycle_ = cycle && *cycle == '1' && !items_.empty();
    return true;
  }

  void Close() override {}
  void DrawCells(int, int, const uint8_t*, const uint8_t*, int) override {}
  void SetCaret(bool, int, int) override {}
  void SetTitle(const std::string&) override {}
  void Beep() override { Trace("sound", "bell"); }
  // A key script can press and release keys ({Press F}, {Release F}).
  bool WantKeyReleases(bool) override { return true; }

  void Wait(int timeoutMs, WaitReason reason, bool wantKeys, std::vector<InputEvent>& events) override {
    // Only a reader that blocks starts the script again: one that drains the keys waiting
    // (the boundary beep) must see them run out.
    if (cycle_ && next_ >= items_.size() && reason == WaitReason::Key) next_ = 0;
    const int64_t now = ClockNowMs();
    // A {Wait N} starts counting when it becomes the next item.
    while (next_ < items_.size() && items_[next_].waitMs >= 0) {
      waitUntil_ = now + items_[next_].waitMs;
      ++next_;
    }
    if (!(ClockRealTimeOnly() ? SleepReal(now, timeoutMs, reason) : LetTimePass(now, timeoutMs, reason))) return;
    if (wantKeys && next_ < items_.size()) {
      events.push_back(items_[next_++].event);
    } else if (reason == WaitReason::Key && next_ >= items_.size()) {
      events.push_back(InputEvent::Of(InputEvent::Type::Exhausted));
    }
  }

 private:
  // Virtual time: the wait passes at once. False while a {Wait N} keeps the next key back.
  bool LetTimePass(int64_t now, int timeoutMs, WaitReason reason) const {
    if (now < waitUntil_) {
      if (reason == WaitReason::Key) {
        ClockAdvance(waitUntil_ - now);
      } else {
        if (reason == WaitReason::Sleep) ClockAdvance(timeoutMs);
        if (ClockNowMs() < waitUntil_) return false;
      }
    } else if (reason == WaitReason::Sleep) {
      ClockAdvance(timeoutMs);
    }
    return true;
  }

  // Real time: the wait sleeps, in short slices so that the pump keeps feeding the sound.
  bool SleepReal(int64_t now, int timeoutMs, WaitReason reason) const {
    int64_t sleepMs = reason == WaitReason::Poll ? 0 : std::min<int64_t>(timeoutMs, kRealSliceMs);
    // A reader is not kept waiting for a key that is already due, nor for keys that ran out.
    if (reason == WaitReason::Key) sleepMs = std::clamp<int64_t>(waitUntil_ - now, 0, sleepMs);
    if (sleepMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs));
    return ClockNowMs() >= waitUntil_;
  }

  static constexpr int64_t kRealSliceMs = 10;
  std::vector<KeyScriptItem> items_;
  size_t next_ = 0;
  int64_t waitUntil_ = 0;
  bool cycle_ = false;
};

}  // namespace

std::unique_ptr<Frontend> MakeHeadlessFrontend() { return std::make_unique<HeadlessFrontend>(); }

}  // namespace tirel::platform
