// How a test's failure shows one of the program's error numbers. An exit status is a plain
// number: a test compares it with numberOf(ErrorNumber::X), never with the error number itself.
#pragma once

#include <ostream>

#include "core/dos_error.h"

namespace wall {

/// How a test's failure shows an error number: as the number.
inline void PrintTo(ErrorNumber number, std::ostream* out) {
  *out << numberOf(number);
}

}  // namespace wall
