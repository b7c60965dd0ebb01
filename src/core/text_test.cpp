#include <gtest/gtest.h>

#include "core/text.h"

namespace wall {
namespace {

TEST(Text, JoiningCutsAfterThe255thByte) {
  EXPECT_EQ("abcdef", joinTexts({"abc", "", "def"}));
  std::string long200(200, 'x');
  Text joined = joinTexts({long200, std::string(100, 'y'), "z"});
  EXPECT_EQ(255u, joined.size());
  EXPECT_EQ(long200 + std::string(55, 'y'), joined);
  EXPECT_EQ(255u, cutText(std::string(300, 'q')).size());
}

TEST(Text, UpperCasingTouchesOnlyAtoZ) {
  using namespace std::string_literals;
  EXPECT_EQ("C:\\SCREENS\\LOGON.ANS NONE {}`@["s, upperCased("c:\\screens\\logon.ans none {}`@["));
  // CP437 letters above 127 and a NUL stay as they are.
  EXPECT_EQ("\x81\xa4\xe1\0Z"s, upperCased("\x81\xa4\xe1\0z"s));
}

}  // namespace
}  // namespace wall
