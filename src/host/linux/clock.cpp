#include "host/clock.h"

#include <time.h>

namespace wall {
namespace {

struct LocalNow {
  tm fields{};
  long nanoseconds = 0;
};

LocalNow localNow() {
  LocalNow now;
  timespec stamp{};
  ::clock_gettime(CLOCK_REALTIME, &stamp);
  ::localtime_r(&stamp.tv_sec, &now.fields);
  now.nanoseconds = stamp.tv_nsec;
  return now;
}

}  // namespace

Clock systemClock() {
  return Clock{
      [] {
        LocalNow now = localNow();
        return TimeOfDay{now.fields.tm_hour, now.fields.tm_min,
                         now.fields.tm_sec > 59 ? 59 : now.fields.tm_sec,
                         static_cast<int>(now.nanoseconds / 10'000'000)};
      },
      [] { return localNow().fields.tm_wday; },
  };
}

Clock fixedClock(TimeOfDay time, int day) {
  return Clock{[time] { return time; }, [day] { return day; }};
}

}  // namespace wall
