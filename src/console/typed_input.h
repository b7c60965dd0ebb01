// Typed input: the 128-character typed-line buffer, the line editor that fills it key by key,
// and the reads that take lines, one-character answers and whole numbers from it.
//
// The buffer holds the last typed line followed by its line end, CR LF, in bytes [0, end); reads
// take bytes at the read position, and once it reaches `end` the buffer is used up and the next
// read collects a new line. A new line is typed over the buffer from its start; nothing behind
// the line being typed is cleared, which is what recall (Ctrl-D, Ctrl-F) brings back.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "console/key_decoder.h"
#include "core/source_place.h"
#include "core/text.h"

namespace wall {

/// The most characters of one typed line.
// kept: see doc/COMPATIBILITY.md, "Kept values are cut at 255 bytes".
inline constexpr int maxTypedLineLength = 126;

/// The typed-line buffer: the last typed line followed by CR LF, and what lies behind it.
struct TypedLineBuffer {
  std::array<std::uint8_t, 128> bytes{};
  int readPosition = 0;  ///< the next byte a read takes
  int end = 0;           ///< the typed line's length plus its line end; 0 before the first line
  /// True when every byte of the typed line and its line end has been read.
  bool usedUp() const { return readPosition >= end; }
};

/// Collects one typed line into a buffer, key by key; one editor for each line.
class LineEditor {
 public:
  /// Starts a new line over `buffer`; `echo` writes at the console.
  LineEditor(TypedLineBuffer& buffer, std::function<void(std::string_view)> echo);
  /// Applies one key; true once Enter completed the line (the buffer then holds it and CR LF,
  /// with the read position at its start).
  bool apply(Key key);
  /// The characters typed so far.
  int length() const { return length_; }

 private:
  bool recallOne(std::string& echo);
  void removeLast(std::string& echo);

  TypedLineBuffer& buffer_;
  std::function<void(std::string_view)> echo_;
  int length_ = 0;
  int recallLimit_ = 0;  ///< recall takes only bytes in front of this position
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
  /// A whole number by the file rules, then the rest of its typed line is discarded; nothing
  /// when the typed word is no whole number (its line discarded too), so that it can be asked
  /// for again: a typing mistake is no reason to stop.
  std::optional<std::int32_t> readNumber();
  /// The buffer as it stands.
  const TypedLineBuffer& buffer() const { return buffer_; }

 private:
  std::uint8_t peekByte();
  std::uint8_t nextByte();
  void collectLine();
  void skipPastLineEnd();

  KeyboardLink link_;
  TypedLineBuffer buffer_;
};

}  // namespace wall
