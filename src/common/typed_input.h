// Typed input: the 128-character typed-line buffer, the line editor that fills it key by key,
// and the reads that take lines, one-character answers and whole numbers from it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <source_location>
#include <string_view>

#include "key_decoder.h"
#include "text.h"

namespace wall {

/// The most characters of one typed line.
inline constexpr int maxTypedLineLength = 126;

/// The typed-line buffer: the last typed line followed by CR LF, and what lies behind it.
struct TypedLineBuffer {
  std::array<std::uint8_t, 128> bytes{};
  int readPosition = 0;
  int end = 0;                     ///< the typed line's length plus its line end; 0 when empty
  int previousLengthWithEnd = 0;   ///< recall limit left by the line before; 0 before the first
};

/// Collects one typed line into a buffer, key by key.
class LineEditor {
 public:
  /// Starts a new line over `buffer`; `echo` writes at the console.
  LineEditor(TypedLineBuffer& buffer, std::function<void(std::string_view)> echo);
  /// Applies one key; true once Enter completed the line (the buffer then holds it and CR LF).
  bool apply(Key key);
  /// The characters typed so far.
  int length() const { return length_; }

 private:
  bool recallOne();

  TypedLineBuffer& buffer_;
  std::function<void(std::string_view)> echo_;
  int length_ = 0;
  int greatestLength_ = 0;
};

/// What typed input needs of the console.
struct KeyboardLink {
  /// Waits for the next key; acts on the break key itself.
  std::function<Key()> nextKey;
  /// Writes echo at the cursor.
  std::function<void(std::string_view)> echo;
};

/// Reads from typed lines, collecting a new one whenever the buffer is used up.
class TypedInput {
 public:
  explicit TypedInput(KeyboardLink link);
  /// The characters up to the next line end (at most 255); the read position passes it.
  Text readLine();
  /// The next character (13 for an empty line), then everything up to and including the next
  /// line end is discarded.
  unsigned char readAnswer();
  /// A whole number by the file rules, then the rest of its typed line is discarded;
  /// a malformed number is the fatal stop 106, reported at `where`.
  std::int32_t readNumber(std::source_location where);
  /// The buffer as it stands.
  const TypedLineBuffer& buffer() const { return buffer_; }

 private:
  std::uint8_t nextByte();
  void collectLine();
  void skipPastLineEnd();

  KeyboardLink link_;
  TypedLineBuffer buffer_;
};

}  // namespace wall
