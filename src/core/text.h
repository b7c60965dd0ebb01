// Text values: strings of 0 to 255 code page 437 bytes, never translated.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace wall {

/// A text value of this program: 0 to 255 bytes of code page 437.
using Text = std::string;

/// The most bytes a kept text value holds.
// kept: see doc/COMPATIBILITY.md, "Kept values are cut at 255 bytes".
inline constexpr std::size_t maxTextLength = 255;

/// The first 255 bytes of `bytes` (all of them when shorter).
Text cutText(std::string_view bytes);

/// The parts joined with nothing between them, cut after the 255th byte.
Text joinTexts(std::initializer_list<std::string_view> parts);

/// `text` with each of a-z turned into A-Z; every other byte unchanged.
Text upperCased(std::string_view text);

/// `c` with A-Z turned into a-z; every other byte unchanged.
constexpr char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// `c` with a-z turned into A-Z; every other byte unchanged.
constexpr char upperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

/// `text` with each of A-Z turned into a-z, whole (not cut): the form in which names that
/// differ only in ASCII case are equal.
std::string lowerCasedAscii(std::string_view text);

/// True when `a` and `b` are equal but for ASCII case: how names are matched by the case rule.
constexpr bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  }
  return true;
}

/// True for the bytes that separate the parts of a path, stored or of a host: "/" and "\\".
constexpr bool isPathSeparator(char c) {
  return c == '/' || c == '\\';
}

/// `text` in single quotes, as a message names what was typed: 'text'.
std::string quoted(std::string_view text);

/// `byte` as a message shows a byte that must not reach a terminal: "\xHH" (upper-case hex).
std::string escapedByte(unsigned char byte);

/// `bytes` with printable ASCII (32-126) as it is and every other byte as escapedByte gives it.
std::string escapedToAscii(std::string_view bytes);

}  // namespace wall
