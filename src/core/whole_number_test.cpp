#include "core/whole_number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace wall {
namespace {

struct NumberCase {
  const char* token;
  std::optional<std::int32_t> value;
};

TEST(WholeNumber, TokensByTheRules) {
  const NumberCase cases[] = {
      {"42", 42},
      {"-7", -7},
      {"+3", 3},
      {"0", 0},
      {"$1F", 31},
      {"$1f", 31},
      {"$FFFFFFFF", -1},
      {"-$1", -1},
      {"-$FFFFFFFF", 1},
      {"$80000000", INT32_MIN},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"00000000000000000000000000000012", 12},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"$100000000", std::nullopt},
      {"3x", std::nullopt},
      {"abc", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {"$", std::nullopt},
      {"$G", std::nullopt},
      {"--1", std::nullopt},
      {"1-", std::nullopt},
      {"", std::nullopt},
  };
  for (const NumberCase& c : cases) {
    EXPECT_EQ(c.value, parseWholeNumber(c.token)) << "token " << c.token;
  }
}

TEST(WholeNumber, Low16IsTheSignedLowHalf) {
  EXPECT_EQ(-1, low16(65535));
  EXPECT_EQ(0, low16(65536));
  EXPECT_EQ(32767, low16(32767));
  EXPECT_EQ(-32768, low16(32768));
  EXPECT_EQ(-1, low16(-1));
  EXPECT_EQ(2, low16(2));
}

}  // namespace
}  // namespace wall
