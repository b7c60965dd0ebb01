// The number of a source file in the place of a fatal stop ("Runtime error NNN at SSSS:OOOO.",
// SSSS). It is worked out from the file's own path below src/ ("wallspin/rotation.cpp") and
// nothing else, so adding, removing or renaming one file never changes another file's number,
// and a file keeps its number whichever directory the sources or the build stand in. The unit
// tests check that no two files of the tree share a number.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/text.h"

namespace wall {

/// The part of `fileName` (as the compiler names it: absolute, relative, either separator)
/// after its last folder named "src"; the whole name when it has none.
constexpr std::string_view pathBelowSource(std::string_view fileName) {
  std::size_t start = 0;
  for (std::size_t at = 0; at + 4 <= fileName.size(); ++at) {
    if ((at == 0 || isPathSeparator(fileName[at - 1])) && fileName.substr(at, 3) == "src" &&
        isPathSeparator(fileName[at + 3])) {
      start = at + 4;
    }
  }
  return fileName.substr(start);
}

/// The number of the source file `fileName`: the 32-bit FNV-1a hash of its path below src/
/// (backslashes taken as slashes), folded to 16 bits by xor of its halves.
constexpr unsigned sourceFileNumber(std::string_view fileName) {
  std::uint32_t hash = 2166136261u;
  for (char c : pathBelowSource(fileName)) {
    const char byte = isPathSeparator(c) ? '/' : c;
    hash = (hash ^ static_cast<unsigned char>(byte)) * 16777619u;
  }
  return static_cast<unsigned>((hash >> 16) ^ (hash & 0xFFFFu));
}

}  // namespace wall
