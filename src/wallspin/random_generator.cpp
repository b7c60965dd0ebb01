#include "wallspin/random_generator.h"

namespace wall {

void RandomGenerator::seedFromClock(const TimeOfDay& time) {
  seed_ = (static_cast<std::uint32_t>(time.seconds) << 24) +
          (static_cast<std::uint32_t>(time.hundredths) << 16) +
          (static_cast<std::uint32_t>(time.hours) << 8) + static_cast<std::uint32_t>(time.minutes);
}

std::uint16_t RandomGenerator::randomBelow(std::uint16_t n) {
  seed_ = seed_ * 134775813u + 1u;
  return static_cast<std::uint16_t>((static_cast<std::uint64_t>(seed_) * n) >> 32);
}

}  // namespace wall
