// Code page 437 and Unicode: the glyph each CP437 byte shows on a PC screen, and back.
#pragma once

#include <cstdint>
#include <optional>

namespace wall {

/// The Unicode code point of the glyph a PC draws for CP437 byte `byte`: ASCII for 32-126, the
/// pictures (U+263A ... U+25BC) for 1-31, U+2302 for 127, the accented letters, box drawing and
/// symbols for 128-255; 0 has no picture and gives U+0020, since the PC draws it blank.
char32_t unicodeOfCp437(std::uint8_t byte);

/// The CP437 byte whose glyph is `codePoint` (1-255, so the pictures of 1-31 and 127 too);
/// nothing when code page 437 does not have it.
std::optional<std::uint8_t> cp437OfUnicode(char32_t codePoint);

}  // namespace wall
