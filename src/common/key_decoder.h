// Key decoding: bytes from the terminal in, keys out. No file descriptor, no clock: the caller
// pushes bytes, pulls keys, and calls `settle` when no further byte came within about 50 ms.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace wall {

/// One key as the line editor sees it.
struct Key {
  enum class Kind : std::uint8_t {
    Character,  ///< a code page 437 character to store, 32-255
    Control,    ///< a control key, 0-31: 8 Backspace, 13 Enter, 27 Esc, 1 Ctrl-A, ...
  };
  Kind kind;
  std::uint8_t code;
  friend bool operator==(const Key&, const Key&) = default;
};

/// How the terminal encodes characters above 127.
enum class KeyEncoding { Utf8, Cp437 };

/// Turns terminal bytes into keys.
class KeyDecoder {
 public:
  explicit KeyDecoder(KeyEncoding encoding = KeyEncoding::Utf8);
  /// Adds one byte from the terminal.
  void push(std::uint8_t byte);
  /// The next decoded key, if one is complete.
  std::optional<Key> pull();
  /// True while a partial sequence (an Esc, an escape sequence, a UTF-8 character) waits.
  bool needsMore() const;
  /// No further byte came in time: a waiting lone Esc becomes the Esc key; any other partial
  /// sequence is dropped.
  void settle();
  /// Drops every waiting byte and key.
  void discard();

 private:
  KeyEncoding encoding_;
  std::string pending_;
  std::deque<Key> keys_;
  bool crSeen_ = false;
};

}  // namespace wall
