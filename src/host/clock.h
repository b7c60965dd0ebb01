// The clock the rotator reads: the local time of day and the day of the week. A small value of
// callables so that tests can fix both.
#pragma once

#include <functional>

namespace wall {

/// A local time of day.
struct TimeOfDay {
  int hours = 0;       ///< 0-23
  int minutes = 0;     ///< 0-59
  int seconds = 0;     ///< 0-59
  int hundredths = 0;  ///< 0-99
};

/// Where the rotator reads the time.
struct Clock {
  std::function<TimeOfDay()> timeOfDay;
  /// Today's day of the week, 0 for Sunday to 6 for Saturday.
  std::function<int()> dayOfWeek;
};

/// The host's local clock.
Clock systemClock();

/// A clock that always reads `time` on day `day` (tests, benchmarks).
Clock fixedClock(TimeOfDay time, int day);

}  // namespace wall
