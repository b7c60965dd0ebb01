// The place of a call in the program's own source, for the "at SSSS:OOOO" of a fatal stop.
// Built on the compilers' __builtin_FILE and __builtin_LINE, which GCC and clang both have
// (clang before 15 has no SourcePlace with libstdc++). As a default argument each
// names the place of the call, not of the declaration. The accessors keep SourcePlace's
// names, so code written against either reads the same.
#pragma once

#include <cstdint>

namespace wall {

/// A file and a line of the program's source.
class SourcePlace {
 public:
  /// The place of the call that uses this default argument.
  static constexpr SourcePlace current(const char* file = __builtin_FILE(),
                                       std::uint_least32_t line = __builtin_LINE()) noexcept {
    return SourcePlace(file, line);
  }
  constexpr SourcePlace() noexcept = default;
  /// The source file's name, as the compiler was given it.
  constexpr const char* file_name() const noexcept { return file_; }
  /// The line of the call, from 1.
  constexpr std::uint_least32_t line() const noexcept { return line_; }

 private:
  constexpr SourcePlace(const char* file, std::uint_least32_t line) noexcept
      : file_(file), line_(line) {}
  const char* file_ = "";
  std::uint_least32_t line_ = 0;
};

}  // namespace wall
