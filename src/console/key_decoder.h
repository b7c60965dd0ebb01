// Key decoding: bytes from the terminal in, keys out. No file descriptor, no clock: the caller
// pushes bytes, pulls keys, and calls `settle` when no further byte came within about 50 ms.
//
// Bytes and what they give:
//   32-126                       Character, that byte
//   127 (DEL), 8 (Ctrl-H)        Control 8, Backspace
//   13 (CR), 10 (LF)             Control 13, Enter; the LF or NUL that follows a CR at once
//                                (as telnet clients send Enter) belongs to it and gives nothing
//   27 alone, then `settle`      Control 27, Esc
//   27 27                        Esc, and the second 27 waits as a new Esc
//   27 [ ... final (0x40-0x7E)   nothing: cursor, function and editing keys (CSI); rxvt's "$"
//                                ends one too, and the Linux console's "27 [ [ x" is one key
//   27 O ... final               nothing: the same keys in application mode (SS3)
//   27 and any other byte        Esc, then that byte read as if nothing had come before it: a
//                                key typed right after Esc (as a slow link delivers them, in
//                                one burst) is never lost
//   other bytes 0-31             Control, that code
//   128-255, CP437 terminal      Character, that byte (such a terminal sends 127 for its
//                                Backspace key, so the house sign cannot be typed there)
//   UTF-8 sequence, UTF-8 term.  Character with the CP437 byte of that character when it is
//                                128-255, and 127 for the house sign U+2302; nothing for the
//                                rest (characters code page 437 lacks, and those it has only as
//                                pictures of the control range 1-31)
//   malformed UTF-8              nothing; a byte that breaks a sequence starts afresh
// A byte that cannot continue an escape sequence (a control byte or one above 126) ends it
// unfinished and is then read as if nothing had come before it.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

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
  /// sequence is dropped, and an LF or NUL coming later no longer belongs to an earlier CR.
  void settle();
  /// Drops every waiting byte and key.
  void discard();

 private:
  enum class State : std::uint8_t {
    Ground,      ///< between keys
    Escape,      ///< after a lone 27
    Csi,         ///< inside 27 [ ...
    CsiOneMore,  ///< after the Linux console's 27 [ [, one byte to go
    Ss3,         ///< inside 27 O ...
    Utf8,        ///< inside a UTF-8 character
  };

  void pushGround(std::uint8_t byte);
  void pushEscape(std::uint8_t byte);
  void pushSequence(std::uint8_t byte);
  void pushUtf8(std::uint8_t byte);
  void startUtf8(std::uint8_t lead);
  void emitCharacter(std::uint8_t code);
  void emitControl(std::uint8_t code);

  KeyEncoding encoding_;
  State state_ = State::Ground;
  std::deque<Key> keys_;
  bool crSeen_ = false;      ///< the last byte was a CR that gave (or was) a key
  bool csiStarted_ = false;  ///< a byte after 27 [ has come
  char32_t codePoint_ = 0;   ///< the UTF-8 character read so far
  int utf8Missing_ = 0;      ///< continuation bytes still to come
  int utf8Length_ = 0;       ///< bytes of the whole UTF-8 character
};

}  // namespace wall
