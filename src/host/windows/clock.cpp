/*
 * Builds clocks from two callables, time of day and weekday: one reads local time afresh at each
 * call, the other repeats given values.
 */
#include "host/clock.h"

#include <windows.h>

namespace wall {

Clock systemClock() {
  return Clock{
      [] {
        SYSTEMTIME now{};
        ::GetLocalTime(&now);
        // A leap second's 60 becomes 59; 987 milliseconds become 98 hundredths.
        return TimeOfDay{now.wHour, now.wMinute, now.wSecond > 59 ? 59 : now.wSecond,
                         now.wMilliseconds / 10};
      },
      [] {
        SYSTEMTIME now{};
        ::GetLocalTime(&now);
        return static_cast<int>(now.wDayOfWeek);  // 0 is Sunday, as the rotator counts
      },
  };
}

Clock fixedClock(TimeOfDay time, int day) {
  return Clock{[time] { return time; }, [day] { return day; }};
}

}  // namespace wall
