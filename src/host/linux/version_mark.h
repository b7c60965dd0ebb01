// The names and the mark of new versions, shared by their making (new_version.cpp) and the
// sweep of dead ones (dead_leftovers.cpp).
#pragma once

#include <sys/stat.h>

#include <cstddef>

namespace wall {

/// Every temporary name begins so, followed by temporaryRandomLength letters or digits.
inline constexpr const char* temporaryPrefix = ".wall-";
inline constexpr std::size_t temporaryRandomLength = 6;
// The marks of a new version, from its start until it is in place: what proves a leftover of
// that name to be this program's own, since anyone may name a file ".wall-XXXXXX".
//
// An unnamed new version is made with the sticky bit, which a regular file has no use for on
// Linux and which no installed file keeps (a replaced file's is cleared): it costs no call of
// its own, and one `fchmod` takes it off once the file is in place.
inline constexpr mode_t unnamedMark = S_ISVTX;
// A named one (where the file system has no unnamed files), and those of earlier versions of
// the program, bear the extended attribute `user.wall`.
inline constexpr const char* markName = "user.wall";
inline constexpr char markValue[] = "new version";
inline constexpr std::size_t markLength = sizeof markValue - 1;

}  // namespace wall
