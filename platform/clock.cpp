/*
 * Program time is a steady real clock plus an offset that only ClockAdvance grows. Local calendar
 * time adds that same offset to the wall clock, and also a fixed start shift that is read once
 * from the environment.
 */
#include "platform/clock.h"

#include <sys/time.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string_view>

namespace tirel {
namespace {
// Milliseconds of program time let pass without sleeping; both ClockNowMs and ClockLocalNow add
// it.
int64_t g_offsetMs = 0;

// TIREL_RELOGIO="AAAA-MM-DD HH:MM:SS" starts the local clock at that moment, so tests can
// stand on either side of an hour; the clock then runs on as usual.
int64_t LocalStartOffsetMs() {
  // Computed once, on the first call; for a start one hour ahead of now it is 3600 s × 1000 =
  // 3,600,000 ms.
  static const int64_t offset = [] {
    const char* text = std::getenv("TIREL_RELOGIO");
    tm t{};
    if (!text || !strptime(text, "%Y-%m-%d %H:%M:%S", &t)) return int64_t{0};
    // -1 lets mktime decide whether daylight saving applies at that moment.
    t.tm_isdst = -1;
    time_t wanted = mktime(&t);
    if (wanted == static_cast<time_t>(-1)) return int64_t{0};
    return (static_cast<int64_t>(wanted) - static_cast<int64_t>(time(nullptr))) * 1000;
  }();
  return offset;
}
}  // namespace

int64_t ClockRealMicros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

bool ClockRealTimeOnly() {
  static const bool real = [] {
    const char* mode = std::getenv("TIREL_TEMPO");
    return mode && std::string_view(mode) == "real";
  }();
  return real;
}

int64_t ClockNowMs() { return ClockRealMicros() / 1000 + g_offsetMs; }

void ClockAdvance(int64_t ms) {
  // Zero and negative values are ignored, so program time never runs backwards.
  if (ms > 0) g_offsetMs += ms;
}

LocalTime ClockLocalNow() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  int64_t ms = static_cast<int64_t>(tv.tv_sec) * 1000 + tv.tv_usec / 1000 + g_offsetMs + LocalStartOffsetMs();
  time_t secs = static_cast<time_t>(ms / 1000);
  tm t{};
  localtime_r(&secs, &t);
  // tm counts years from 1900 and months from 0; the millisecond comes from the shifted total.
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_wday,
          t.tm_hour,        t.tm_min,     t.tm_sec,  static_cast<int>(ms % 1000)};
}

}  // namespace tirel
