// Program time. Real time, plus whatever a scripted front end or a virtual audio device
// lets pass without sleeping.
#pragma once
#include <cstdint>

namespace tirel {

int64_t ClockNowMs();
// TIREL_TEMPO=real: program time is real time in every front end. No wait is skipped, and the
// null and capture sound devices play at a sound card's pace: for a script that talks to other
// programs or to the network from the headless front end, whose time is otherwise virtual.
bool ClockRealTimeOnly();
// Lets ms of program time pass at once (headless waits, the null audio device).
void ClockAdvance(int64_t ms);
// Monotonic real time in microseconds, for measurements.
int64_t ClockRealMicros();

struct LocalTime {
  int year, month, day, dayOfWeek;            // dayOfWeek 0 = Sunday
  int hour, minute, second, millisecond;
};
LocalTime ClockLocalNow();

}  // namespace tirel
