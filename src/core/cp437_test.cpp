/*
 * Checks the two directions of the CP437 mapping against each other and against chosen glyphs. A
 * short table pins known bytes, a loop sends 1-255 out and back, and a last list holds characters
 * that must give nothing.
 */
#include "core/cp437.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <utility>

namespace wall {
namespace {

TEST(Cp437, GlyphsOfChosenBytes) {
  const std::pair<std::uint8_t, char32_t> cases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x0D, U'\u266A'}, {0x14, U'\u00B6'}, {0x1F, U'\u25BC'},
      {0x20, U' '},      {0x41, U'A'},      {0x7E, U'~'},      {0x7F, U'\u2302'}, {0x80, U'\u00C7'},
      {0x9E, U'\u20A7'}, {0xB0, U'\u2591'}, {0xBA, U'\u2551'}, {0xC9, U'\u2554'}, {0xCD, U'\u2550'},
      {0xE1, U'\u00DF'}, {0xEA, U'\u03A9'}, {0xF9, U'\u2219'}, {0xFA, U'\u00B7'}, {0xFF, U'\u00A0'},
  };
  for (auto [byte, glyph] : cases) {
    EXPECT_EQ(static_cast<std::uint32_t>(glyph), static_cast<std::uint32_t>(unicodeOfCp437(byte)))
        << "byte " << int{byte};
  }
}

TEST(Cp437, EveryByteButZeroComesBackFromItsGlyph) {
  // Zero is left out because bytes 0x00 and 0x20 both draw U+0020 and the way back can give only
  // one of them: 0x20.
  for (int byte = 1; byte < 256; ++byte) {
    char32_t glyph = unicodeOfCp437(static_cast<std::uint8_t>(byte));
    EXPECT_GE(static_cast<std::uint32_t>(glyph), 0x20u) << "byte " << byte << " draws a control";
    EXPECT_EQ(std::optional<std::uint8_t>(static_cast<std::uint8_t>(byte)), cp437OfUnicode(glyph))
        << "byte " << byte;
  }
}

TEST(Cp437, CharactersCodePage437Lacks) {
  // U+007F is refused although byte 0x7F has a glyph, since that glyph is U+2302.
  for (char32_t codePoint : {U'\0', U'\t', U'\x7f', U'\x80', U'\u20AC', U'\u00A9', U'\U0001F600'}) {
    EXPECT_EQ(std::nullopt, cp437OfUnicode(codePoint))
        << "U+" << std::hex << static_cast<std::uint32_t>(codePoint);
  }
}

}  // namespace
}  // namespace wall
