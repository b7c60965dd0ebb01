#include "core/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace wall {
namespace {

TEST(Utf8, EachLengthAtItsEdges) {
  const struct {
    char32_t codePoint;
    const char* bytes;
  } cases[] = {
      {0x41, "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0xE9, "\xC3\xA9"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0x2302, "\xE2\x8C\x82"},  // the house of CP437's 127
      {0xFFFD, "\xEF\xBF\xBD"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x1F600, "\xF0\x9F\x98\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    std::string out = "x";
    appendUtf8(out, c.codePoint);
    EXPECT_EQ(std::string("x") + c.bytes, out) << std::hex << static_cast<unsigned>(c.codePoint);
  }
}

}  // namespace
}  // namespace wall
