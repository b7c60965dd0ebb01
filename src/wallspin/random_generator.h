// The rotator's random generator: a 32-bit linear congruential generator seeded from the clock.
#pragma once

#include <cstdint>

#include "host/clock.h"

namespace wall {

/// The generator's state and its two operations.
class RandomGenerator {
 public:
  /// seed := seconds * 2^24 + hundredths * 2^16 + hours * 2^8 + minutes.
  void seedFromClock(const TimeOfDay& time);
  /// Steps the seed, then gives the top 16 bits of the 48-bit product of seed and `n`:
  /// a number from 0 to n - 1 (0 when n is 0).
  std::uint16_t randomBelow(std::uint16_t n);
  /// The state.
  std::uint32_t seed() const { return seed_; }

 private:
  std::uint32_t seed_ = 0;
};

}  // namespace wall
