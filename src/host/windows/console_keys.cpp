#include "host/windows/console_keys.h"

#include <string_view>

#include "core/utf8.h"

namespace wall {
namespace {

// The bytes of a key that came without its character: the editing keys, and Esc, Backspace,
// Enter and Tab as some consoles (Wine's) report them, with only the virtual key.
std::string_view sequenceOf(WORD virtualKey) {
  switch (virtualKey) {
    case VK_ESCAPE:
      return "\x1b";
    case VK_BACK:
      return "\b";
    case VK_RETURN:
      return "\r";
    case VK_TAB:
      return "\t";
    case VK_UP:
      return "\x1b[A";
    case VK_DOWN:
      return "\x1b[B";
    case VK_RIGHT:
      return "\x1b[C";
    case VK_LEFT:
      return "\x1b[D";
    case VK_HOME:
      return "\x1b[H";
    case VK_END:
      return "\x1b[F";
    case VK_INSERT:
      return "\x1b[2~";
    case VK_DELETE:
      return "\x1b[3~";
    case VK_PRIOR:
      return "\x1b[5~";
    case VK_NEXT:
      return "\x1b[6~";
    case VK_F1:
      return "\x1bOP";
    case VK_F2:
      return "\x1bOQ";
    case VK_F3:
      return "\x1bOR";
    case VK_F4:
      return "\x1bOS";
    case VK_F5:
      return "\x1b[15~";
    case VK_F6:
      return "\x1b[17~";
    case VK_F7:
      return "\x1b[18~";
    case VK_F8:
      return "\x1b[19~";
    case VK_F9:
      return "\x1b[20~";
    case VK_F10:
      return "\x1b[21~";
    case VK_F11:
      return "\x1b[23~";
    case VK_F12:
      return "\x1b[24~";
    default:
      return {};
  }
}

}  // namespace

std::string ConsoleKeys::bytesOf(const KEY_EVENT_RECORD& key) {
  const wchar_t unit = key.uChar.UnicodeChar;
  // A character typed as Alt and digit pad codes arrives with the release of Alt; every other
  // release is nothing.
  if (!key.bKeyDown && !(key.wVirtualKeyCode == VK_MENU && unit != 0)) return {};
  const int repeats = key.wRepeatCount > 0 ? key.wRepeatCount : 1;
  std::string once;
  if (unit == 0) {
    once = sequenceOf(key.wVirtualKeyCode);
  } else if (unit >= 0xD800 && unit <= 0xDBFF) {
    highSurrogate_ = unit;
    return {};
  } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
    if (highSurrogate_ == 0) return {};
    const char32_t c = 0x10000 + ((static_cast<char32_t>(highSurrogate_) - 0xD800) << 10) +
                       (static_cast<char32_t>(unit) - 0xDC00);
    highSurrogate_ = 0;
    appendUtf8(once, c);
  } else {
    highSurrogate_ = 0;
    appendUtf8(once, static_cast<char32_t>(unit));
  }
  std::string bytes;
  for (int i = 0; i < repeats; ++i) bytes += once;
  return bytes;
}

}  // namespace wall
