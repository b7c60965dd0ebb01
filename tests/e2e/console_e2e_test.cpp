// The console in a real terminal: the probe program runs in tmux and the screen is read back
// with its colours.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "tmux_session.h"

namespace wall::test {
namespace {

// These tests run the probe in a tmux session, or under setsid for the two runs that have no
// terminal, and compare what is left with text, colours and cursor positions worked out by hand.
// Tests that only look at a drawing wait for the exit before they read the screen. Tests that type
// first wait for the ">" prompt, so that keys go to a program already reading, and judge the
// result by the exit status, the screen or the file of lines it wrote. Rows and columns count from
// 1 here, as on a terminal.
const std::string probe = WALL_CONSOLE_PROBE_BIN;

// A box-drawing glyph is several bytes in UTF-8, so the count-and-char constructor of std::string
// cannot repeat it.
std::string repeated(const std::string& glyph, int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += glyph;
  return text;
}

// Row `number` counts from 1 and must not be lower. A row beyond the captured ones reads as "", so
// a missing row and a blank one compare equal.
std::string row(const std::vector<std::string>& rows, int number) {
  return number <= static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(number - 1)] : "";
}

struct TitleCase {
  const char* program;
  const char* title;
  const char* firstDescription;
  int bottomRow;
};

TEST(ConsoleE2e, TitleScreensShowFrameTitleAndColours) {
  const TitleCase cases[] = {
      {"wallspin", "Wallspin version 2.0", "Wallspinner 2.0. Rotate your screens one", 17},
      {"wallmake", "Wallmake version 2.1", "Wallmake 2.1. Create the necessary", 23},
  };
  // The frame starts in column 4: 29 bars fill columns 5 to 33, the junction is column 34, 41 bars
  // fill 35 to 75 and the corner is column 76. The lower box has no divider, hence its inner width
  // of 29 + 1 + 41 = 71.
  const std::string top = "   ╔" + repeated("═", 29) + "╦" + repeated("═", 41) + "╗";
  const std::string separator = "   ╠" + repeated("═", 29) + "╩" + repeated("═", 41) + "╣";
  const std::string lower = "   ║" + std::string(71, ' ') + "║";
  const std::string bottom = "   ╚" + repeated("═", 71) + "╝";
  for (const TitleCase& c : cases) {
    SCOPED_TRACE(c.program);
    TmuxSession session(probe + " title " + c.program);
    ASSERT_EQ(0, session.waitForExit());
    const std::vector<std::string> rows = session.rows();
    EXPECT_TRUE(row(rows, 1).starts_with(c.title));
    EXPECT_EQ(top, row(rows, 2));
    EXPECT_TRUE(row(rows, 3).starts_with("   ║" + std::string(29, ' ') + "║" + c.firstDescription))
        << row(rows, 3);
    EXPECT_EQ(separator, row(rows, 11));
    EXPECT_EQ(lower, row(rows, c.bottomRow - 1));
    EXPECT_EQ(bottom, row(rows, c.bottomRow));
    EXPECT_EQ("", row(rows, c.bottomRow + 1));

    // Column and row count from 1. The cells are looked up by column and not in the row strings,
    // where a frame glyph takes several bytes and would shift the index.
    struct Expected {
      int column, row;
      std::string glyph;
      int foreground;
    };
    const Expected cells[] = {
        {1, 1, "W", 15},
        {4, 2, "╔", 1},
        {34, 2, "╦", 1},
        {76, 2, "╗", 1},
        {4, 3, "║", 1},
        {34, 3, "║", 1},
        {35, 3, std::string(1, c.firstDescription[0]), 15},
        {4, 11, "╠", 1},
        {76, 11, "╣", 1},
        {4, c.bottomRow, "╚", 1},
        {76, c.bottomRow, "╝", 1},
    };
    const auto shown = session.cells();
    for (const Expected& e : cells) {
      SCOPED_TRACE(std::to_string(e.column) + "," + std::to_string(e.row));
      // The two ASSERT_LT checks end the test before a short screen or line could be indexed past
      // its end.
      ASSERT_LT(e.row - 1, static_cast<int>(shown.size()));
      const auto& line = shown[static_cast<std::size_t>(e.row - 1)];
      ASSERT_LT(e.column - 1, static_cast<int>(line.size()));
      const PaneCell& cell = line[static_cast<std::size_t>(e.column - 1)];
      EXPECT_EQ(e.glyph, cell.glyph);
      EXPECT_EQ(e.foreground, cell.foreground);
      EXPECT_EQ(-1, cell.background);
      EXPECT_FALSE(cell.blink);
    }
    // The cursor pair is column first, then row: (1, 18) for wallspin, whose frame ends on row 17.
    EXPECT_EQ(std::make_pair(1, c.bottomRow + 1), session.cursor()) << "under the frame";
  }
}

TEST(ConsoleE2e, BlinkingLightRedShowsAsBlink) {
  // 140 is 128 + 12: the high bit of a PC text attribute asks for blinking and 12 is light red.
  TmuxSession session(probe + " write 4d697373696e67 --color 140");  // "Missing"
  ASSERT_EQ(0, session.waitForExit());
  const PaneCell cell = session.cellAt(1, 1);
  EXPECT_EQ("M", cell.glyph);
  EXPECT_EQ(12, cell.foreground);
  EXPECT_TRUE(cell.blink);
  // Column 7 holds the last letter of the seven, so the blinking must last through the whole word.
  const PaneCell steady = session.cellAt(7, 1);
  EXPECT_EQ("g", steady.glyph);
  EXPECT_TRUE(steady.blink);
}

TEST(ConsoleE2e, EscapeWrittenShowsAsItsGlyphAndDoesNothing) {
  // "X" CR LF, then ESC [2J ESC [31m "C": a clear and a colour change if the terminal got them.
  const std::string bytes = "580d0a1b5b324a1b5b33316d43";
  struct Case {
    std::map<std::string, std::string> environment;
    std::string secondRow;
  };
  const Case cases[] = {
      {{{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}}, "←[2J←[31mC"},
      {{{"TERM", "syncterm"}, {"LANG", "C.UTF-8"}}, "?[2J?[31mC"},
      {{{"TERM", "xterm"}, {"LANG", "C"}}, "?[2J?[31mC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment.at("TERM") + " " + c.environment.at("LANG"));
    TmuxSession session(probe + " write " + bytes, c.environment);
    ASSERT_EQ(0, session.waitForExit());
    const std::vector<std::string> rows = session.rows();
    // Had the terminal obeyed the clear, this "X" would be gone.
    EXPECT_EQ("X", row(rows, 1));
    EXPECT_EQ(c.secondRow, row(rows, 2));
    // The first escape text takes 4 columns and the second 5, which puts the "C" in column 10.
    EXPECT_EQ(7, session.cellAt(10, 2).foreground);  // the "C" stays light grey
  }
}

TEST(ConsoleE2e, AsciiTerminalDrawsTheFrameWithPlainCharacters) {
  TmuxSession session(probe + " title wallspin", {{"TERM", "xterm"}, {"LANG", "C"}});
  ASSERT_EQ(0, session.waitForExit());
  const std::vector<std::string> rows = session.rows();
  // Corners and junction alike become "+", with the same widths as the drawn frame.
  EXPECT_EQ("   +" + std::string(29, '-') + "+" + std::string(41, '-') + "+", row(rows, 2));
  EXPECT_EQ("   |" + std::string(71, ' ') + "|", row(rows, 12));
}

TEST(ConsoleE2e, SmallTerminalShowsTheTopLeftPart) {
  TempDir directory;
  TmuxSession session(
      probe + " readline 1 " + shellQuoted(directory / "lines.txt") + " --title wallmake",
      {{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}}, 40, 12);
  ASSERT_TRUE(session.waitForText(">"));
  std::vector<std::string> rows = session.rows();
  EXPECT_EQ("Wallmake version 2.1  -  writes the conf", row(rows, 1));
  // 3 spaces, a corner, 29 bars, the junction and 6 bars make exactly the 40 columns of this
  // terminal.
  const std::string top = "   ╔" + repeated("═", 29) + "╦" + repeated("═", 6);
  EXPECT_EQ(top, row(rows, 2));
  EXPECT_EQ("   ║", row(rows, 12));  // the lower box, its right edge beyond the terminal
  EXPECT_EQ(12u, rows.size());
  // At the end the drawn rows fill the terminal: a new line at the bottom for the prompt.
  session.sendKeys("Enter");
  ASSERT_EQ(0, session.waitForExit());
  rows = session.rows();
  // The new line scrolled the drawing up by one: the title row is gone, the frame's top moved from
  // row 2 to row 1 and the last box row from 12 to 11.
  EXPECT_EQ(top, row(rows, 1));
  EXPECT_EQ("   ║", row(rows, 11));
  EXPECT_EQ("", row(rows, 12));
  EXPECT_EQ(std::make_pair(1, 12), session.cursor());
}

TEST(ConsoleE2e, ResizedTerminalIsDrawnAgainWhole) {
  TempDir directory;
  TmuxSession session(
      probe + " readline 1 " + shellQuoted(directory / "lines.txt") + " --title wallspin",
      {{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}}, 40, 12);
  ASSERT_TRUE(session.waitForText(">"));
  EXPECT_EQ("   ╔" + repeated("═", 29) + "╦" + repeated("═", 6), row(session.rows(), 2));
  session.resize(80, 25);
  const std::string top = "   ╔" + repeated("═", 29) + "╦" + repeated("═", 41) + "╗";
  // The redraw comes some time after the resize, so the screen is polled. The three conditions are
  // tested on one capture, so a half-drawn screen does not pass.
  EXPECT_TRUE(session.waitFor([&](const std::string&) {
    const std::vector<std::string> rows = session.rows();
    return row(rows, 2) == top && row(rows, 17).starts_with("   ╚") &&
           row(rows, 6).starts_with(">  ║");
  })) << session.capture();
  // Column 3 is just after "> ", so the redraw must also put the cursor back at the prompt.
  EXPECT_EQ(std::make_pair(3, 6), session.cursor());
  session.type("ok");
  session.sendKeys("Enter");
  EXPECT_EQ(0, session.waitForExit());
}

TEST(ConsoleE2e, TypedLineReachesTheProgram) {
  TempDir directory;
  const std::string output = directory / "lines.txt";
  TmuxSession session(probe + " readline 2 " + shellQuoted(output));
  ASSERT_TRUE(session.waitForText(">"));
  session.type("hello");
  session.sendKeys("Enter");
  // The second prompt must be up before more is typed, so that the next keys belong to the second
  // line.
  ASSERT_TRUE(
      session.waitFor([](const std::string& screen) { return screen.starts_with("> hello\n>"); }));
  session.type("w");
  // If Backspace did not reach the editor, the file would hold "wworld".
  session.sendKeys("BSpace");
  session.type("world");
  session.sendKeys("Enter");
  ASSERT_EQ(0, session.waitForExit());
  EXPECT_EQ("hello\nworld\n", readFile(output));
}

TEST(ConsoleE2e, SuspendQuitAndFlowControlKeysReachTheEditor) {
  TempDir directory;
  const std::string output = directory / "lines.txt";
  TmuxSession session(probe + " readline 1 " + shellQuoted(output));
  ASSERT_TRUE(session.waitForText(">"));
  session.type("abc");
  session.sendKeys("C-s");     // the editor's Backspace, not a stop of the output
  session.sendKeys("C-z");     // ignored, not a suspend
  session.sendKeys("'C-\\'");  // ignored, not a quit
  session.sendKeys("C-q");
  ASSERT_TRUE(session.waitForText("> ab"));
  session.type("d");
  session.sendKeys("Enter");
  ASSERT_EQ(0, session.waitForExit());
  // "abc" loses its "c" to Ctrl-S and gains "d"; a suspend or quit would have kept the run from
  // ending with status 0.
  EXPECT_EQ("abd\n", readFile(output));
}

TEST(ConsoleE2e, CtrlCIsTheBreakKey) {
  TempDir directory;
  TmuxSession session(probe + " readline 1 " + shellQuoted(directory / "lines.txt"));
  ASSERT_TRUE(session.waitForText(">"));
  session.type("ab");
  // The echo is awaited before the break, so that "^C" lands after the typed text.
  ASSERT_TRUE(session.waitForText("> ab"));
  session.sendKeys("C-c");
  ASSERT_EQ(255, session.waitForExit());
  const std::vector<std::string> rows = session.rows();
  EXPECT_EQ("> ab^C", row(rows, 1));
  EXPECT_EQ(std::make_pair(1, 2), session.cursor());
}

TEST(ConsoleE2e, WithoutATerminalTheWorkIsStillDone) {
  TempDir directory;
  const std::string dump = directory / "screen.txt";
  int status = -1;
  // Redirection alone would leave the controlling terminal reachable through /dev/tty; setsid
  // starts a session without one. With -w it waits and passes on the program's exit status.
  runShell("setsid -w " + probe + " title wallmake --dump " + shellQuoted(dump) +
               " </dev/null >/dev/null 2>&1",
           &status);
  EXPECT_EQ(0, status);
  const std::string screen = readFile(dump);
  // The dump has 25 rows of 81 bytes: 80 columns and one byte more.
  ASSERT_EQ(25u * 81u, screen.size());
  EXPECT_TRUE(screen.starts_with("Wallmake version 2.1"));
  // Row 23 starts at byte 22 * 81 = 1782. The dump holds code page 437 bytes, not UTF-8: C8, CD
  // and BC are the lower left corner, the bar and the lower right corner, and 3 + 1 + 71 + 1 + 4
  // fills the 80 columns.
  EXPECT_EQ("   \xC8" + std::string(71, '\xCD') + "\xBC    ", screen.substr(22 * 81, 80));
}

TEST(ConsoleE2e, WithoutATerminalNoKeysCanBeTyped) {
  TempDir directory;
  int status = -1;
  runShell("setsid -w " + probe + " readline 1 " + shellQuoted(directory / "lines.txt") +
               " </dev/null >/dev/null 2>&1",
           &status);
  // The same status as after the break key: the read ends the run instead of waiting for an Enter
  // that cannot come.
  EXPECT_EQ(255, status);
}

}  // namespace
}  // namespace wall::test
