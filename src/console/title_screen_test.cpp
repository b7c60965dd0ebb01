/*
 * Draws the title screens of both programs through a real Console and checks the outcome on two
 * sides: the screen model the console keeps, and a terminal emulator fed with the bytes it sends.
 * The expected rows are built here from their own character codes and widths, not from the frame
 * functions, so a mistake in those cannot hide itself. drawOn gathers both results for the tests
 * to inspect.
 */
#include "console/title_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal_emulator.h"
#include "wallmake/configurator_title.h"
#include "wallspin/rotator_title.h"

namespace wall {
namespace {

std::string times(int n, char c) {
  return std::string(static_cast<std::size_t>(n), c);
}

// The frame rows as the screen holds them, columns 77-80 still the blanks of the clear.
const std::string topRow = "   \xC9" + times(29, '\xCD') + "\xCB" + times(41, '\xCD') + "\xBB    ";
// Three blanks, 29 + 41 cells, three edges and four blanks make the full 80 columns that rowText
// returns.
const std::string upperRow = "   \xBA" + times(29, ' ') + "\xBA" + times(41, ' ') + "\xBA    ";
const std::string separatorRow =
    "   \xCC" + times(29, '\xCD') + "\xCA" + times(41, '\xCD') + "\xB9    ";
// The lower box has no middle edge, so its inside is 29 + 1 + 41 = 71 cells wide.
const std::string lowerRow = "   \xBA" + times(71, ' ') + "\xBA    ";
const std::string bottomRow = "   \xC8" + times(71, '\xCD') + "\xBC    ";

// `row` with `text` written over it from column 35.
std::string described(std::string row, std::string_view text) {
  // Column 35 is index 34. Replacing as many characters as the text has keeps the row at 80,
  // provided the text ends within the row.
  return row.replace(34, text.size(), text);
}

struct Drawn {
  Screen screen;
  test::TerminalEmulator terminal{TerminalCharset::Utf8};
  std::vector<std::string> differences;  ///< between terminal and screen, before the console ends
};

// The screen is copied and the comparison made while the console still exists, so nothing done at
// its end can affect either. The callback refers to drawn, which must outlive the console.
void drawOn(const TitleScreen& title, Drawn& drawn) {
  Console console(ConsoleIo{[&](std::string_view bytes) { drawn.terminal.feed(bytes); }, {}});
  title.draw(console);
  drawn.screen = console.screen();
  drawn.differences = test::differences(drawn.terminal, drawn.screen, TerminalView{});
}

TEST(TitleScreen, TitleLinesFillRowOne) {
  EXPECT_EQ(80u, rotatorTitle().titleLine.size());
  EXPECT_EQ(80u, configuratorTitle().titleLine.size());
  EXPECT_TRUE(rotatorTitle().titleLine.starts_with("Wallspin version 2.0"));
  EXPECT_TRUE(configuratorTitle().titleLine.starts_with("Wallmake version 2.1"));
}

TEST(TitleScreen, FrameLinesAreSeventySixCharacters) {
  // The frame functions are measured directly here, because a short line would look the same on
  // the screen as one padded with blanks.
  for (std::string_view line : {frame::topLine(), frame::upperRow(), frame::separator(),
                                frame::lowerRow(), frame::bottomLine()}) {
    EXPECT_EQ(76u, line.size());
  }
}

TEST(TitleScreen, DrawsEachProgramsFrameRowByRow) {
  struct Case {
    const char* program;
    const TitleScreen& title;
    std::vector<std::string> rows;  // rows 1-25
  };
  const std::string blank = times(80, ' ');
  // Both lists start with rows 1 and 2; the later steps must append in row order, since a row's
  // place in the list is its number minus one.
  std::vector<std::string> rotatorRows{std::string(rotatorTitle().titleLine), topRow};
  std::vector<std::string> configuratorRows{std::string(configuratorTitle().titleLine), topRow};
  const std::string_view rotatorText[] = {"Wallspinner 2.0. Rotate your screens one",
                                          "of two ways by the day or randomly.",
                                          "Supports Ansi Ascii Rip."};
  // The third description is a single blank, so row 5 looks like an empty upper row.
  const std::string_view configuratorText[] = {"Wallmake 2.1. Create the necessary",
                                               "config file and data file for Wallspin", " "};
  for (int row = 3; row <= 10; ++row) {
    // Only rows 3 to 5 carry text, and row - 3 picks the line; rows 6 to 10 are plain sides.
    rotatorRows.push_back(row <= 5 ? described(upperRow, rotatorText[row - 3]) : upperRow);
    configuratorRows.push_back(row <= 5 ? described(upperRow, configuratorText[row - 3])
                                        : upperRow);
  }
  rotatorRows.push_back(separatorRow);
  configuratorRows.push_back(separatorRow);
  // Rows 12 to 16 are the 5 rows of one lower box, and rows 12 to 22 the 11 of the other, which is
  // why their bottom lines differ.
  for (int row = 12; row <= 16; ++row) rotatorRows.push_back(lowerRow);
  for (int row = 12; row <= 22; ++row) configuratorRows.push_back(lowerRow);
  rotatorRows.push_back(bottomRow);       // row 17
  configuratorRows.push_back(bottomRow);  // row 23
  while (rotatorRows.size() < 25) rotatorRows.push_back(blank);
  while (configuratorRows.size() < 25) configuratorRows.push_back(blank);

  const Case cases[] = {{"wallspin", rotatorTitle(), rotatorRows},
                        {"wallmake", configuratorTitle(), configuratorRows}};
  for (const Case& c : cases) {
    Drawn drawn;
    drawOn(c.title, drawn);
    for (int row = 1; row <= 25; ++row) {
      // Comparing row by row names the program and row that differ.
      EXPECT_EQ(c.rows[static_cast<std::size_t>(row - 1)], drawn.screen.rowText(row))
          << c.program << " row " << row;
    }
  }
}

TEST(TitleScreen, BottomLineEndsTheLowerBox) {
  struct Case {
    const TitleScreen& title;
    int bottomRow;
  };
  // The bottom row is 12 plus the number of lower box rows: 12 + 5 = 17 and 12 + 11 = 23.
  for (const Case& c : {Case{rotatorTitle(), 17}, Case{configuratorTitle(), 23}}) {
    Drawn drawn;
    drawOn(c.title, drawn);
    // The plain name bottomRow is the expected text, while c.bottomRow is the number of the row to
    // look at.
    EXPECT_EQ(bottomRow, drawn.screen.rowText(c.bottomRow));
    EXPECT_EQ(lowerRow, drawn.screen.rowText(c.bottomRow - 1));
    // A blank row just below shows that the frame ends there.
    EXPECT_EQ(times(80, ' '), drawn.screen.rowText(c.bottomRow + 1));
    EXPECT_EQ(separatorRow, drawn.screen.rowText(11));
  }
}

TEST(TitleScreen, FrameIsBlueTextIsWhite) {
  for (const TitleScreen* title : {&rotatorTitle(), &configuratorTitle()}) {
    Drawn drawn;
    drawOn(*title, drawn);
    const Screen& s = drawn.screen;
    // All 80 columns must be white, including the first two, where blanks were written in blue
    // before the title.
    for (int column = 1; column <= 80; ++column) EXPECT_EQ(0x0F, s.at(column, 1).attribute);
    EXPECT_EQ(0x01, s.at(4, 2).attribute);    // ╔
    EXPECT_EQ(0x01, s.at(76, 11).attribute);  // ╣
    EXPECT_EQ(0x01, s.at(34, 3).attribute);   // ║ between the upper boxes
    EXPECT_EQ(0x0F, s.at(35, 3).attribute);   // the description
    EXPECT_EQ(0x0F, s.at(35, 5).attribute);
    // The frame is 76 wide, so column 77 keeps the attribute of the clear, which ran before the
    // colour was set to blue.
    EXPECT_EQ(0x07, s.at(77, 2).attribute);  // never written by the frame
    EXPECT_EQ(0x0F, s.attribute());
    EXPECT_EQ(1, s.cursorColumn());
    // The last description line is on row 5, and its line end takes the cursor to column 1 of row
    // 6.
    EXPECT_EQ(6, s.cursorRow());
  }
}

TEST(TitleScreen, TerminalShowsWhatTheScreenHolds) {
  for (const TitleScreen* title : {&rotatorTitle(), &configuratorTitle()}) {
    Drawn drawn;
    // The scramble comes before the console is made, so the match must be reached by what the draw
    // itself sends.
    drawn.terminal.scramble(7);
    drawOn(*title, drawn);
    // Comparing with an empty list, instead of testing for emptiness, makes a failure print the
    // differences.
    EXPECT_EQ(std::vector<std::string>{}, drawn.differences);
    // These three bytes are the UTF-8 form of the corner that the screen model holds as the single
    // byte 0xC9.
    EXPECT_EQ("\xE2\x95\x94", drawn.terminal.at(4, 2).glyph);  // ╔
    EXPECT_EQ(1, drawn.terminal.at(4, 2).foreground);
  }
}

}  // namespace
}  // namespace wall
