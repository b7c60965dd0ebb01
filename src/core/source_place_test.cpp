#include "core/source_place.h"

#include <gtest/gtest.h>

#include <string_view>

namespace wall {
namespace {

// As the fatal stop takes it: a default argument, which must name the place of the call.
SourcePlace placeOfCall(SourcePlace where = SourcePlace::current()) {
  return where;
}

TEST(SourcePlace, ADefaultArgumentNamesThePlaceOfTheCall) {
  const unsigned line = __LINE__ + 1;
  const SourcePlace call = placeOfCall();
  const SourcePlace next = placeOfCall();
  EXPECT_EQ(line, call.line());
  EXPECT_EQ(line + 1, next.line());
  EXPECT_TRUE(std::string_view(call.file_name()).ends_with("core/source_place_test.cpp"))
      << call.file_name();
  EXPECT_EQ(0u, SourcePlace().line());
  EXPECT_STREQ("", SourcePlace().file_name());
}

}  // namespace
}  // namespace wall
