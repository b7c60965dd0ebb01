/*
 * Drives the line editor and the typed-input reader from scripted keystrokes. Strings become keys
 * in a `ScriptedKeyboard`, whose link hands them to the code under test one at a time and collects
 * the echo. The table-driven tests compare results, echo and the keys left over. Other tests look
 * straight into the line buffer, because bytes of older lines stay there and decide what Ctrl-D
 * and Ctrl-F can bring back.
 */
#include "console/typed_input.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/dos_error.h"
#include "core/fatal_stop.h"
#include "outcome.h"

namespace wall {
namespace {

using namespace std::string_literals;

// Keys as typed: every byte is one key, a control key below 32 and a character from 32 on.
std::vector<Key> keysOf(std::string_view typed) {
  std::vector<Key> keys;
  for (char c : typed) {
    // Plain char may be signed, and then 0x82 would compare as a negative number below 32 and turn
    // into a control key.
    auto code = static_cast<std::uint8_t>(c);
    keys.push_back(Key{code < 32 ? Key::Kind::Control : Key::Kind::Character, code});
  }
  return keys;
}

// Thrown once the failure is recorded, since the key function has no key left to return; it breaks
// out of a reader that would go on asking.
struct ScriptRanOut {};

// A keyboard that serves keys from a script and records the echo.
struct ScriptedKeyboard {
  std::deque<Key> script;
  std::string echo;

  explicit ScriptedKeyboard(std::initializer_list<std::string_view> lines = {}) {
    for (std::string_view line : lines) type(line);
  }
  void type(std::string_view typed) {
    for (Key key : keysOf(typed)) script.push_back(key);
  }
  // Both functions hold `this`, so the keyboard must stay in place and outlive the input that uses
  // the link.
  KeyboardLink link() {
    return KeyboardLink{[this] {
                          if (script.empty()) {
                            ADD_FAILURE() << "the input asked for a key after the script ran out";
                            throw ScriptRanOut{};
                          }
                          Key key = script.front();
                          script.pop_front();
                          return key;
                        },
                        [this](std::string_view text) { echo += text; }};
  }
};

const std::string bs = "\b \b";
// The longest line the editor takes; the cases below show a 127th character neither stored nor
// echoed.
const std::string full(126, 'a');

struct EditCase {
  const char* what;
  std::vector<std::string> before;  ///< lines typed and read first
  std::string keys;                 ///< the keys of the line under test, Enter included
  std::string echo;                 ///< the echo of that line
  std::string line;                 ///< the line read
};

// Gives each case its own keyboard and input, so that no case sees another's buffer. The earlier
// lines are read through the same input first, which leaves them there for the recall keys.
void expectEdits(std::initializer_list<EditCase> cases) {
  for (const EditCase& c : cases) {
    ScriptedKeyboard keyboard;
    for (const std::string& line : c.before) keyboard.type(line + "\r");
    keyboard.type(c.keys);
    TypedInput input(keyboard.link());
    for (const std::string& line : c.before) ASSERT_EQ(line, input.readLine()) << c.what;
    keyboard.echo.clear();
    EXPECT_EQ(c.line, input.readLine()) << c.what;
    EXPECT_EQ(c.echo, keyboard.echo) << c.what;
    EXPECT_TRUE(keyboard.script.empty()) << c.what << ": keys left after the line";
  }
}

// After 126 characters, Backspace makes room for one more: 125 times a, then c. The literal with
// Esc is split before the d, because d is a hexadecimal digit and would otherwise become part of
// the `\x1b` escape.
TEST(LineEditor, EditingKeys) {
  expectEdits({
      {"printable characters", {}, "abc\r", "abc\r\n", "abc"},
      {"code page 437 characters", {}, "\x82\xc9\xff\r", "\x82\xc9\xff\r\n", "\x82\xc9\xff"},
      {"an empty line", {}, "\r", "\r\n", ""},
      {"Backspace", {}, "abc\bd\r", "abc" + bs + "d\r\n", "abd"},
      {"Ctrl-S", {}, "ab\x13\r", "ab" + bs + "\r\n", "a"},
      {"Backspace on an empty line", {}, "\b\x13x\b\b\r", "x" + bs + "\r\n", ""},
      {"Esc",
       {},
       "abc\x1b"
       "d\r",
       "abc" + bs + bs + bs + "d\r\n",
       "d"},
      {"Ctrl-A", {}, "ab\x01\r", "ab" + bs + bs + "\r\n", ""},
      {"Esc on an empty line", {}, "\x1b\r", "\r\n", ""},
      {"ignored controls", {}, "a\x1a\x03\t\n\x02\x1f"s + '\0' + "b\r", "ab\r\n", "ab"},
      {"126 characters", {}, full + "\r", full + "\r\n", full},
      {"a 127th character", {}, full + "b\r", full + "\r\n", full},
      {"room again after Backspace", {}, full + "\bc\r", full + bs + "c\r\n", full.substr(1) + "c"},
  });
}

// The recall keys take bytes from the current position, where older lines and characters removed
// from this line still lie. After `abcdefg` and five Backspaces the length is 2, so Ctrl-F brings
// back `cdefg`. Recall also has a limit: after `abcdef` and an empty line, typing `xyz` leaves
// `def` behind it, yet Esc and Ctrl-F give only `xyz`. In the last case `XY` replaces the CR LF of
// `ab`, and Ctrl-F adds nothing although `efgh` still follows.
TEST(LineEditor, Recall) {
  expectEdits({
      {"nothing before the first line", {}, "\x04\x06x\r", "x\r\n", "x"},
      {"Ctrl-F brings back the whole first line",
       {"hello world"},
       "\x06\r",
       "hello world\r\n",
       "hello world"},
      {"Ctrl-D one character at a time", {"hello"}, "\x04\x04\r", "he\r\n", "he"},
      {"Ctrl-D stops at the line end", {"hi"}, "\x04\x04\x04\x04\r", "hi\r\n", "hi"},
      {"typing over the previous line", {"hello"}, "X\x06\r", "Xello\r\n", "Xello"},
      {"after Esc",
       {"hello"},
       "\x06\x1b\x06\r",
       "hello" + bs + bs + bs + bs + bs + "hello\r\n",
       "hello"},
      {"an empty previous line", {"abcdef", ""}, "\x06\r", "\r\n", ""},
      {"a whole previous line of 126",
       {full},
       "\x06\x06"
       "b\r",
       full + "\r\n",
       full},
      {"typed and removed on this line",
       {"ab"},
       "abcdefg\b\b\b\b\b\x06\r",
       "abcdefg" + bs + bs + bs + bs + bs + "cdefg\r\n",
       "abcdefg"},
      {"typed and removed on the first line",
       {},
       "abc\x1b\x06\r",
       "abc" + bs + bs + bs + "abc\r\n",
       "abc"},
      {"limit: the greatest length of this line",
       {"abcdef", ""},
       "xyz\x1b\x06\r",
       "xyz" + bs + bs + bs + "xyz\r\n",
       "xyz"},
      {"limit: shorter than an older line behind it",
       {"abcdef", ""},
       "xy\b\b\x04\x04\x04\r",
       "xy" + bs + bs + "xy\r\n",
       "xy"},
      {"limit: the previous line with its line end",
       {"abcdefgh", "ab"},
       "abXY\x06\r",
       "abXY\r\n",
       "abXY"},
  });
}

TEST(LineEditor, EnterLeavesTheLineAndItsEndInTheBuffer) {
  TypedLineBuffer buffer;
  buffer.bytes.fill('z');
  std::string echo;
  LineEditor editor(buffer, [&](std::string_view text) { echo += text; });
  for (Key key : keysOf("abc\b")) EXPECT_FALSE(editor.apply(key));
  EXPECT_EQ(2, editor.length());
  EXPECT_TRUE(editor.apply(Key{Key::Kind::Control, 13}));
  EXPECT_EQ("ab\r\nzzz"s, std::string(buffer.bytes.begin(), buffer.bytes.begin() + 7))
      << "the removed c was typed over by the CR; what lies behind stays";
  // Two characters plus CR LF: the end counts the line end, which `length()` above did not.
  EXPECT_EQ(4, buffer.end);
  EXPECT_EQ(0, buffer.readPosition);
  EXPECT_EQ("abc" + bs + "\r\n", echo);
}

// Copies the first `count` bytes whatever `end` says, so that leftovers behind the line show too;
// `count` must not exceed the size of `bytes`.
std::string bufferStart(const TypedLineBuffer& buffer, int count) {
  return std::string(buffer.bytes.begin(), buffer.bytes.begin() + count);
}

TEST(TypedInput, BufferHoldsTheLastLineAndWhatLiesBehind) {
  ScriptedKeyboard keyboard{"abcdef\r", "xy\r", "q\r"};
  TypedInput input(keyboard.link());
  EXPECT_EQ(0, input.buffer().end);
  EXPECT_TRUE(input.buffer().usedUp());

  EXPECT_EQ("abcdef", input.readLine());
  EXPECT_EQ("abcdef\r\n", bufferStart(input.buffer(), 8));
  EXPECT_EQ(8, input.buffer().end);
  EXPECT_EQ(8, input.buffer().readPosition);

  EXPECT_EQ('x', input.readAnswer());
  // The four bytes of `xy` and its line end cover `abcd`; `ef` and the older line end stay from
  // index 4 on.
  EXPECT_EQ("xy\r\nef\r\n", bufferStart(input.buffer(), 8));
  EXPECT_EQ(4, input.buffer().end);
  EXPECT_EQ(4, input.buffer().readPosition);

  EXPECT_EQ("q", input.readLine());
  // Three new bytes cover `xy` and its CR, so the LF of that line survives at index 3, in front of
  // `ef`.
  EXPECT_EQ("q\r\n\nef\r\n", bufferStart(input.buffer(), 8));
  EXPECT_EQ(3, input.buffer().end);
  EXPECT_TRUE(input.buffer().usedUp());
}

TEST(TypedInput, ReadLineGivesEachTypedLine) {
  ScriptedKeyboard keyboard{"first\r", "\r", "third line\r"};
  TypedInput input(keyboard.link());
  EXPECT_EQ("first", input.readLine());
  EXPECT_EQ("", input.readLine());
  EXPECT_TRUE(input.buffer().usedUp());
  EXPECT_EQ("third line", input.readLine());
  EXPECT_TRUE(keyboard.script.empty());
  EXPECT_EQ("first\r\n\r\nthird line\r\n", keyboard.echo);
}

struct AnswerCase {
  const char* what;
  std::vector<std::string_view> lines;  ///< what readAnswer consumes
  // Unsigned, so that character 0x82 compares as 130 and not as a negative value.
  unsigned char answer;
};

// The answer from an empty line is the CR itself, and a second line is consumed with it, whether
// that one holds text or not.
TEST(TypedInput, ReadAnswerTakesOneCharacterAndTheRestOfItsLine) {
  const AnswerCase cases[] = {
      {"a digit", {"12\r"}, '1'},
      {"a letter", {"q\r"}, 'q'},
      {"a leading blank", {" x\r"}, ' '},
      {"a code page 437 character", {"\x82\r"}, 0x82},
      {"an empty line, and one more line discarded", {"\r", "discarded\r"}, 13},
      {"two empty lines", {"\r", "\r"}, 13},
  };
  for (const AnswerCase& c : cases) {
    ScriptedKeyboard keyboard;
    for (std::string_view line : c.lines) keyboard.type(line);
    // Four letters and Enter make the five keys that must still be in the script after the answer.
    keyboard.type("next\r");
    TypedInput input(keyboard.link());
    EXPECT_EQ(c.answer, input.readAnswer()) << c.what;
    EXPECT_TRUE(input.buffer().usedUp()) << c.what;
    EXPECT_EQ(5u, keyboard.script.size()) << c.what << ": only the lines of the answer are read";
    EXPECT_EQ("next", input.readLine()) << c.what;
  }
}

struct NumberCase {
  const char* what;
  std::vector<std::string_view> lines;  ///< what readNumber consumes
  std::int32_t value;
};

// `$1F` is 1 * 16 + 15 = 31. In the last case 32 zeros fill the token, so the 7 behind them is not
// part of the number and goes with the discarded rest of the line.
TEST(TypedInput, ReadNumberByTheWholeNumberRules) {
  const NumberCase cases[] = {
      {"a number and words", {"3 screens\r"}, 3},
      {"a plus sign", {"+3\r"}, 3},
      {"a minus sign", {"-7\r"}, -7},
      {"hexadecimal", {"$1F\r"}, 31},
      {"blanks around", {"   42   \r"}, 42},
      {"blank and empty lines first", {" \r", "\r", "12 x\r"}, 12},
      {"beyond 16 bits, kept whole", {"65535\r"}, 65535},
      {"the smallest", {"-2147483648\r"}, INT32_MIN},
      {"a token ends after 32 bytes",
       {"00000000000000000000000000000000"
        "7\r"},
       0},
  };
  for (const NumberCase& c : cases) {
    ScriptedKeyboard keyboard;
    for (std::string_view line : c.lines) keyboard.type(line);
    keyboard.type("next\r");
    TypedInput input(keyboard.link());
    EXPECT_EQ(c.value, input.readNumber()) << c.what;
    EXPECT_TRUE(input.buffer().usedUp()) << c.what << ": the rest of the line is discarded";
    EXPECT_EQ(5u, keyboard.script.size()) << c.what << ": only the lines of the number are read";
    EXPECT_EQ("next", input.readLine()) << c.what;
  }
}

// A typed word that is no whole number gives nothing, and its typed line is discarded, so that
// the question can be asked again; the next line is read afresh.
TEST(TypedInput, AMalformedNumberGivesNothingAndItsLineIsDiscarded) {
  // 2147483648 is one more than INT32_MAX. In `  12abc 4` the bad word ends the attempt: the 4 is
  // not tried in its place, and the second read must give 7, which shows that the 4 was not left
  // over.
  for (std::string_view line :
       {"2w\r", "3x\r", "abc\r", "-\r", "$\r", "2147483648\r", "1-2\r", "  12abc 4\r"}) {
    ScriptedKeyboard keyboard;
    keyboard.type(line);
    keyboard.type("7 more\r");
    TypedInput input(keyboard.link());
    EXPECT_EQ(std::nullopt, input.readNumber()) << line;
    EXPECT_TRUE(input.buffer().usedUp()) << line;
    EXPECT_EQ(7, input.readNumber()) << line;
  }
}

}  // namespace
}  // namespace wall
