#include "wallspin/random_generator.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace wall {
namespace {

constexpr TimeOfDay midnight{0, 0, 0, 0};
constexpr TimeOfDay exampleTime{12, 34, 56, 78};

TEST(RandomGenerator, FollowsTheWorkedExample) {
  RandomGenerator generator;
  generator.seedFromClock(exampleTime);
  EXPECT_EQ(944639010u, generator.seed());
  EXPECT_EQ(2, generator.randomBelow(3));
  EXPECT_EQ(3369583787u, generator.seed());
  generator.seedFromClock(exampleTime);
  EXPECT_EQ(7, generator.randomBelow(10));
  for (int n : {1, 2, 7, 1000, 65535}) {
    generator.seedFromClock(midnight);
    EXPECT_EQ(0, generator.randomBelow(static_cast<std::uint16_t>(n))) << n;
  }
  generator.seedFromClock(exampleTime);
  EXPECT_EQ(0, generator.randomBelow(0));
}

}  // namespace
}  // namespace wall
