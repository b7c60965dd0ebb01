// UTF-8: the bytes of a code point, for terminals, pages and host names that speak it.
#pragma once

#include <string>

namespace wall {

/// Appends the UTF-8 bytes of `codePoint` (at most U+10FFFF) to `out`.
void appendUtf8(std::string& out, char32_t codePoint);

}  // namespace wall
