// Tests compare exit statuses, which are plain numbers, with the program's error numbers.
#pragma once

#include <ostream>

#include "core/dos_error.h"

namespace wall {

/// An exit status and an error number compare as the number: a program that stops with a
/// number ends with it (tests only; the programs keep the two apart).
inline bool operator==(int status, ErrorNumber number) { return status == numberOf(number); }
/// How a test's failure shows an error number: as the number.
inline void PrintTo(ErrorNumber number, std::ostream* out) { *out << numberOf(number); }

}  // namespace wall
