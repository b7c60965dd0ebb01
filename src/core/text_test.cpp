#include "core/text.h"

#include <gtest/gtest.h>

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

// Only printable ASCII passes as it is: control bytes, DEL and every byte above 127 (a CP437
// letter, a UTF-8 lead byte) are shown as \xHH.
TEST(Text, EscapesEveryByteButPrintableAscii) {
  using namespace std::string_literals;
  struct Case {
    std::string bytes, shown;
  } const cases[] = {
      {"LOGON.ANS ~ !", "LOGON.ANS ~ !"},
      {"a\x1b[2Jb", "a\\x1B[2Jb"},
      {"\0\x1f\x7f\x80\xff"s, "\\x00\\x1F\\x7F\\x80\\xFF"},
      {"\xc3\xa9", "\\xC3\\xA9"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.shown, escapedToAscii(c.bytes)) << c.shown;
  EXPECT_EQ("\\x0A", escapedByte('\n'));
  EXPECT_EQ("'a b'", quoted("a b"));
  EXPECT_TRUE(isPathSeparator('/'));
  EXPECT_TRUE(isPathSeparator('\\'));
  EXPECT_FALSE(isPathSeparator(':'));
}

}  // namespace
}  // namespace wall
