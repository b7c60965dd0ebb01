/*
 * Builds console key records by hand and checks the bytes that ConsoleKeys makes of them. The
 * first test gives each record to a new object, while the surrogate test keeps one object across
 * events because the first half has to be remembered. The last test passes the bytes on to
 * KeyDecoder, to show that the two fit together.
 */
#include "host/windows/console_keys.h"

#include <gtest/gtest.h>

#include "console/key_decoder.h"

namespace wall {
namespace {

KEY_EVENT_RECORD key(wchar_t character, WORD virtualKey = 0, bool down = true, WORD repeats = 1) {
  KEY_EVENT_RECORD record{};
  record.bKeyDown = down;
  record.wRepeatCount = repeats;
  record.wVirtualKeyCode = virtualKey;
  record.uChar.UnicodeChar = character;
  return record;
}

TEST(ConsoleKeys, GiveTheBytesOfAUtf8Terminal) {
  const struct {
    KEY_EVENT_RECORD key;
    std::string bytes;
  } cases[] = {
      {key(L'a', 'A'), "a"},
      {key(L'\b', VK_BACK), "\b"},
      {key(L'\r', VK_RETURN), "\r"},
      {key(L'\x1b', VK_ESCAPE), "\x1b"},
      {key(0, VK_ESCAPE), "\x1b"},  // Wine's console gives Esc without its character
      {key(0, VK_BACK), "\b"},
      {key(L'\x01', 'A'), "\x01"},       // Ctrl-A
      {key(L'\x1a', 'Z'), "\x1a"},       // Ctrl-Z
      {key(L'\x13', 'S'), "\x13"},       // Ctrl-S
      {key(L'\x00e9'), "\xc3\xa9"},      // é
      {key(L'\x2302'), "\xe2\x8c\x82"},  // ⌂
      {key(0, VK_UP), "\x1b[A"},
      {key(0, VK_DELETE), "\x1b[3~"},
      {key(0, VK_F1), "\x1bOP"},
      {key(0, VK_SHIFT), ""},
      {key(L'a', 'A', false), ""},       // a release
      {key(L'x', 'X', true, 3), "xxx"},  // held down
      {key(L'\x00e9', VK_MENU, false),
       "\xc3\xa9"},  // Alt and the digit pad: comes with Alt's release
  };
  // A new ConsoleKeys for each case, so no half of a surrogate pair can pass from one to the next.
  for (const auto& c : cases) {
    ConsoleKeys keys;
    EXPECT_EQ(c.bytes, keys.bytesOf(c.key))
        << "character " << static_cast<int>(c.key.uChar.UnicodeChar) << ", key "
        << c.key.wVirtualKeyCode;
  }
}

TEST(ConsoleKeys, JoinASurrogatePair) {
  ConsoleKeys keys;
  // The high half gives nothing yet. With the low half: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  // Joining clears the stored half, so a second low half gives nothing.
  EXPECT_EQ("", keys.bytesOf(key(L'\xd83d')));
  EXPECT_EQ("\xf0\x9f\x98\x80", keys.bytesOf(key(L'\xde00')));  // U+1F600
  EXPECT_EQ("", keys.bytesOf(key(L'\xde00')));                  // a lone low half
}

TEST(ConsoleKeys, ReachTheLineEditorAsTheKeysOfALinuxTerminal) {
  ConsoleKeys keys;
  KeyDecoder decoder;
  for (const KEY_EVENT_RECORD& record :
       {key(L'\x00c7'), key(0, VK_LEFT), key(L'\b', VK_BACK), key(L'\r', VK_RETURN)}) {
    // The cast keeps bytes such as 0xC3 within 0 to 255 where char is signed.
    for (char byte : keys.bytesOf(record)) decoder.push(static_cast<std::uint8_t>(byte));
  }
  EXPECT_EQ((Key{Key::Kind::Character, 0x80}), decoder.pull());  // Ç is CP437 128
  // Backspace comes straight after the letter: the decoder swallowed the cursor key's ESC [ D. The
  // extra parentheses keep the macro from splitting its arguments at the comma inside the braces.
  EXPECT_EQ((Key{Key::Kind::Control, 8}), decoder.pull());
  EXPECT_EQ((Key{Key::Kind::Control, 13}), decoder.pull());
  EXPECT_EQ(std::nullopt, decoder.pull());
}

}  // namespace
}  // namespace wall
