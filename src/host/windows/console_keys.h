// Keys of the Windows console (ReadConsoleInputW) turned into the bytes a UTF-8 terminal sends
// for them, so that one key decoder (console/key_decoder.h) serves both hosts:
//   a character                 its UTF-8 bytes (a surrogate pair as one character), once for
//                               each repeat of the key
//   Backspace, Enter, Esc, Tab  8, 13, 27, 9 (given as those characters, or by Wine with the
//                               virtual key alone)
//   Ctrl-A ... Ctrl-Z           1 ... 26 (likewise; Ctrl-C never comes here, it is the break
//                               key's control event)
//   cursor, editing and F keys  the sequences an xterm sends (ESC [ A, ESC [ 3 ~, ESC O P ...),
//                               which the decoder takes as keys it ignores
//   Alt with a digit pad code   the character typed, which comes with the release of Alt
//   anything else               nothing (a key release, Shift, Ctrl or Alt alone)
#pragma once

#include <windows.h>

#include <string>

namespace wall {

/// Turns console key events into terminal bytes; keeps half a surrogate pair between events.
class ConsoleKeys {
 public:
  /// The bytes for `key`.
  std::string bytesOf(const KEY_EVENT_RECORD& key);

 private:
  wchar_t highSurrogate_ = 0;
};

}  // namespace wall
