/*
 * Runs the console against a scripted keyboard and a terminal emulator, with no real terminal.
 * What the console sends is recorded and fed to the emulator, which is then compared with the
 * console's own screen model, so a test can check both the exact bytes and the resulting picture.
 * Keys are queued before the read that takes them. The break-key flag lives outside the console,
 * so the fixture clears it around each test.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <csignal>
#include <deque>
#include <regex>
#include <string>
#include <vector>

#include "core/fatal_stop.h"
#include "host/break_key.h"
#include "terminal_emulator.h"

namespace wall {
namespace {

// A console on a test terminal: what it sends goes to an emulator, keys come from a script.
struct FakeTerminal {
  // One entry per call of `send`, so the tests can count sends as well as compare their bytes.
  std::vector<std::string> sends;
  std::deque<int> input;  // bytes, -1 for a timeout; once used up, the terminal is gone
  test::TerminalEmulator shown{TerminalCharset::Utf8};

  // Both callbacks capture `this`, and the console's destructor still sends: the FakeTerminal must
  // outlive the console and stay in place.
  ConsoleIo io() {
    return ConsoleIo{[this](std::string_view bytes) {
                       sends.emplace_back(bytes);
                       shown.feed(bytes);
                     },
                     [this](int) {
                       // A script that is too short ends the read with a BreakStop instead of
                       // hanging the test.
                       if (input.empty()) return -2;
                       const int byte = input.front();
                       input.pop_front();
                       return byte;
                     }};
  }
  void type(std::string_view bytes) {
    // Without the cast, bytes above 127 could turn negative where char is signed and be confused
    // with the codes -1 and -2.
    for (char c : bytes) input.push_back(static_cast<unsigned char>(c));
  }
};

class ConsoleTest : public ::testing::Test {
 protected:
  // Consoles built directly from a ConsoleIo do not install the handler, and without it the
  // signals raised below would end the test process.
  void SetUp() override {
    installBreakKey();
    clearBreakKey();
  }
  void TearDown() override { clearBreakKey(); }
  std::vector<std::string> differences(const Console& console) const {
    // A default view is what a console without a real terminal draws with, so both sides are
    // compared under the same settings.
    return test::differences(terminal.shown, console.screen(), TerminalView{});
  }
  FakeTerminal terminal;
};

TEST_F(ConsoleTest, EachWriteIsOneSendOfItsChanges) {
  Console console(terminal.io());
  console.clear();
  ASSERT_EQ(1u, terminal.sends.size());
  console.setColor(9);
  console.goTo(5, 12);
  EXPECT_EQ(1u, terminal.sends.size());  // colour and position wait for the next write
  console.write("Name: ");
  ASSERT_EQ(2u, terminal.sends.size());
  // goTo takes column then row, but the terminal sequence has the row first: (5, 12) becomes 12;5.
  // Colour 9, bright blue, becomes 94.
  EXPECT_EQ("\x1b[12;5H\x1b[94mName: ", terminal.sends[1]);
  console.writeLine("x");
  ASSERT_EQ(3u, terminal.sends.size());
  EXPECT_EQ("x\n\r", terminal.sends[2]);
  EXPECT_EQ(std::vector<std::string>{}, differences(console));
}

TEST_F(ConsoleTest, WritesShowOnTheTerminalAsOnTheScreen) {
  Console console(terminal.io());
  console.clear();
  for (int i = 0; i < 30; ++i) {
    console.setColor(i * 37 % 256);
    // The remainder is taken before the 1 is added, so columns stay in 1-80 and rows in 1-25. At i
    // = 8 the row is 25, which puts the line end in the text on the last row.
    console.goTo(1 + i * 7 % 80, 1 + i * 3 % 25);
    // The text carries an escape sequence of its own; screen and terminal must still agree
    // afterwards. The tail grows to 145 characters at i = 29, longer than a row.
    console.write("abc\x1b[31m\r\n" + std::string(static_cast<std::size_t>(i * 5), 'z'));
    ASSERT_EQ(std::vector<std::string>{}, differences(console)) << i;
  }
}

TEST_F(ConsoleTest, BreakKeyStopsAtTheEndOfTheNextWrite) {
  Console console(terminal.io());
  console.clear();
  console.goTo(5, 12);
  std::raise(SIGINT);
  EXPECT_TRUE(breakKeyPressed());
  // write shows its text before it looks at the flag, so "Menu" is on the screen ahead of the
  // "^C".
  EXPECT_THROW(console.write("Menu"), BreakStop);
  EXPECT_FALSE(breakKeyPressed());
  // Four blanks, "Menu" and "^C" take 10 columns; 70 blanks fill the row of 80.
  EXPECT_EQ("    Menu^C" + std::string(70, ' '), console.screen().rowText(12));
  EXPECT_EQ(1, console.screen().cursorColumn());
  EXPECT_EQ(13, console.screen().cursorRow());
  EXPECT_EQ(std::vector<std::string>{}, differences(console));
}

TEST_F(ConsoleTest, BreakKeyStopsATypedLine) {
  Console console(terminal.io());
  console.clear();
  terminal.type("ab");
  terminal.input.push_back(-1);  // a wait interrupted by the signal
  terminal.type("cd\r");
  // Raised before the read starts: nextKey checks the flag before asking for a byte, so "ab" is
  // never echoed and "^C" stands in the first two columns.
  std::raise(SIGTERM);
  EXPECT_THROW(console.readLine(), BreakStop);
  EXPECT_EQ(std::string("^C"), console.screen().rowText(1).substr(0, 2));
}

TEST_F(ConsoleTest, TerminalGoneActsAsTheBreakKey) {
  Console console(terminal.io());
  console.clear();
  console.write("> ");
  // Nothing was typed, so the first receive gives -2.
  EXPECT_THROW(console.readLine(), BreakStop);
  EXPECT_EQ("> ^C", console.screen().rowText(1).substr(0, 4));
  EXPECT_EQ(2, console.screen().cursorRow());
}

TEST_F(ConsoleTest, ReadLineEchoesAndGivesTheTypedLine) {
  Console console(terminal.io());
  console.clear();
  console.goTo(5, 12);
  console.write("Name: ");
  terminal.type("Bob\r");
  EXPECT_EQ("Bob", console.readLine());
  EXPECT_EQ("    Name: Bob", console.screen().rowText(12).substr(0, 13));
  EXPECT_EQ(13, console.screen().cursorRow());
  EXPECT_EQ(std::vector<std::string>{}, differences(console));
}

TEST_F(ConsoleTest, LoneEscIsSettledAfterATimeout) {
  Console console(terminal.io());
  console.clear();
  terminal.type("abc\x1b");
  // The -1 arrives while the decoder holds a partial sequence, which makes nextKey settle it.
  terminal.input.push_back(-1);  // nothing more came in time: Esc, which clears the line
  terminal.type("x\r");
  EXPECT_EQ("x", console.readLine());
}

TEST_F(ConsoleTest, HeadlessConsoleKeepsTheScreen) {
  Console console{ConsoleIo{}};
  EXPECT_FALSE(console.hasTerminal());
  console.clear();
  console.setColor(140);
  console.goTo(5, 12);
  console.writeLine("Missing");
  EXPECT_EQ("    Missing", console.screen().rowText(12).substr(0, 11));
  // 140 is 128 + 12: foreground 12 (0x0C) with the blink bit 0x80 gives 0x8C.
  EXPECT_EQ(0x8C, console.screen().at(5, 12).attribute);
  EXPECT_EQ(13, console.screen().cursorRow());
  // With no receive callback nextKey acts as on a break instead of waiting.
  EXPECT_THROW(console.readLine(), BreakStop);  // nobody can type
}

TEST_F(ConsoleTest, EndingHandsTheTerminalBackBelowTheDrawnRows) {
  Screen last;
  {
    Console console(terminal.io());
    console.clear();
    console.setColor(140);
    console.goTo(4, 17);
    console.write("x");
    console.goTo(10, 20);
    console.setColor(9);
    console.goTo(10, 5);  // waits for a write: the end shows it, then moves on
    // Copied while the console still exists, to compare with where its destructor leaves the
    // terminal.
    last = console.screen();
  }
  ASSERT_FALSE(terminal.sends.empty());
  EXPECT_EQ(10, last.cursorColumn()) << "the screen's own cursor stays";
  EXPECT_EQ(1, terminal.shown.cursorColumn());
  // The lowest text is the "x" in row 17, so the cursor is handed back in row 18, not in row 5
  // where the screen's cursor stands.
  EXPECT_EQ(18, terminal.shown.cursorRow());
  EXPECT_TRUE(terminal.shown.autowrap());
  EXPECT_EQ(-1, terminal.shown.pen().foreground);
  EXPECT_EQ("x", terminal.shown.at(4, 17).glyph);
}

TEST_F(ConsoleTest, EndingBeforeAnyDrawLeavesTheCursorAlone) {
  { Console console(terminal.io()); }
  ASSERT_EQ(1u, terminal.sends.size());
  // Colours reset and automatic wrap on, with no cursor movement, because nothing was ever drawn.
  EXPECT_EQ("\x1b[0m\x1b[?7h", terminal.sends[0]);
}

TEST_F(ConsoleTest, KeysTypedRightAfterEscAreKept) {
  Console console(terminal.io());
  console.clear();
  console.write("> ");
  // The burst a slow link delivers: nothing waits between the Esc and the letters after it.
  terminal.type("Pat\x1bRusty Modem BBS\r");
  EXPECT_EQ("Rusty Modem BBS", console.readLine());
  EXPECT_EQ("> Rusty Modem BBS", console.screen().rowText(1).substr(0, 17));
  EXPECT_EQ(std::vector<std::string>{}, differences(console));
}

TEST_F(ConsoleTest, TheHouseSignIsStoredAs127AndShownAsItself) {
  Console console(terminal.io());
  console.clear();
  terminal.type(
      "a\xe2\x8c\x82"
      "b\x7f\r");  // a, the house sign, b, Backspace
  // The 127 in the result is the house sign; the typed byte 127 was Backspace and removed the "b".
  EXPECT_EQ("a\x7f", console.readLine());
  EXPECT_EQ(127, console.screen().at(2, 1).character);
  EXPECT_EQ("\u2302", terminal.shown.at(2, 1).glyph);
  EXPECT_EQ(std::vector<std::string>{}, differences(console));
}

TEST_F(ConsoleTest, AFatalStopWritesItsLineAtTheCursorBeforeItGoesOn) {
  for (bool drawn : {true, false}) {
    SCOPED_TRACE(drawn ? "drawn" : "headless");
    Console console(drawn ? terminal.io() : ConsoleIo{});
    console.clear();
    // Row 24 leaves one row below, so the line end moves to row 25 and the stop line can still be
    // read in row 24.
    console.goTo(20, 24);
    console.write("x");
    try {
      console.run([]() -> int { fatalStop(ErrorNumber::FileNotFound, "gone"); });
      ADD_FAILURE() << "the stop went no further";
    } catch (const FatalStop& stop) {
      EXPECT_EQ(2, numberOf(stop.errorNumber));
      EXPECT_EQ("gone", stop.explanation);
      // Only the console of the process's own terminal can stand for standard output.
      EXPECT_FALSE(stop.lineShown);
    }
    const std::string line = console.screen().rowText(24);
    // Column 20 is index 19. The "x", the 31 characters of the stop line and one blank make 33, so
    // the match also shows that nothing follows the full stop.
    EXPECT_TRUE(std::regex_match(line.substr(19, 33),
                                 std::regex("xRuntime error 002 at [0-9A-F]{4}:[0-9A-F]{4}\\. ")))
        << line;
    EXPECT_EQ(25, console.screen().cursorRow());
    EXPECT_EQ(1, console.screen().cursorColumn());
    if (drawn) {
      EXPECT_EQ(std::vector<std::string>{}, differences(console));
    }
  }
}

TEST_F(ConsoleTest, RunGivesTheBodysResultAndLetsABreakGoOn) {
  Console console(terminal.io());
  EXPECT_EQ(7, console.run([] { return 7; }));
  EXPECT_THROW(console.run([]() -> int { breakStop(); }), BreakStop);
  // run writes a line for a FatalStop but none for a BreakStop; the "^C" comes from the console's
  // own break handling, which this body bypasses.
  EXPECT_EQ(std::string(80, ' '), console.screen().rowText(1));
}

}  // namespace
}  // namespace wall
