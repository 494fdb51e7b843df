#include "platform/clock.h"

#include <sys/time.h>

#include <chrono>
#include <ctime>

namespace tirel {
namespace {
int64_t g_offsetMs = 0;
}

int64_t ClockRealMicros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t ClockNowMs() { return ClockRealMicros() / 1000 + g_offsetMs; }

void ClockAdvance(int64_t ms) {
  if (ms > 0) g_offsetMs += ms;
}

LocalTime ClockLocalNow() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  int64_t ms = static_cast<int64_t>(tv.tv_sec) * 1000 + tv.tv_usec / 1000 + g_offsetMs;
  time_t secs = static_cast<time_t>(ms / 1000);
  tm t{};
  localtime_r(&secs, &t);
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_wday,
          t.tm_hour,        t.tm_min,     t.tm_sec,  static_cast<int>(ms % 1000)};
}

}  // namespace tirel
