// The whole-number rules shared by numbers read from files and typed at the console.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/control_codes.h"

namespace wall {

/// The longest token a whole number is read from.
inline constexpr std::size_t maxNumberTokenLength = 32;

/// True for the bytes skipped in front of a number and ending its token: 0-32 except 26.
constexpr bool isNumberSeparator(unsigned char byte) {
  return byte <= 32 && byte != control::endOfFileMark;
}

/// The value of a number token: optional sign, then decimal digits within the signed 32-bit
/// range or "$" and hex digits taken as a 32-bit two's-complement value; nothing if malformed.
// kept: see doc/COMPATIBILITY.md, "A number may be hex, or signed".
std::optional<std::int32_t> parseWholeNumber(std::string_view token);

/// The low 16 bits of `value` as a signed number (65535 gives -1).
// kept: see doc/COMPATIBILITY.md, "The count wrapped to 16 bits".
constexpr std::int16_t low16(std::int32_t value) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(value)));
}

}  // namespace wall
