/*
 * Checks the screen model through its public calls alone, mostly with tables of cases that each
 * get a new screen. A case places the cursor or sets a colour, writes bytes, and then compares the
 * cursor, row text and attributes with fixed values. Characters and attributes are checked
 * separately, because rowText carries no colour.
 */
#include "console/screen.h"

#include <gtest/gtest.h>

#include <string>

namespace wall {
namespace {

// n must not be negative, since the cast would turn it into a huge length.
std::string blanks(int n) {
  return std::string(static_cast<std::size_t>(n), ' ');
}

TEST(Screen, StartsBlankInLightGreyAtTheTopLeft) {
  Screen screen;
  EXPECT_EQ(1, screen.cursorColumn());
  EXPECT_EQ(1, screen.cursorRow());
  EXPECT_EQ(0x07, screen.attribute());
  for (int row = 1; row <= screenRows; ++row) EXPECT_EQ(blanks(80), screen.rowText(row));
  // The bottom right cell also tests the attribute, which the row texts above cannot show.
  EXPECT_EQ((Cell{' ', 0x07}), screen.at(80, 25));
}

TEST(Screen, GoToIgnoresPositionsOffTheScreen) {
  struct Case {
    int column, row;
    int wantColumn, wantRow;
  };
  // The first five moves have at least one coordinate out of range and must leave 7,9 untouched,
  // even where the other coordinate is valid. The last five include the corners, which are the
  // extreme positions still accepted.
  const Case cases[] = {
      {0, 1, 7, 9}, {81, 1, 7, 9},    {1, 26, 7, 9},  {1, 0, 7, 9},   {-5, -5, 7, 9},
      {1, 1, 1, 1}, {80, 25, 80, 25}, {80, 1, 80, 1}, {1, 25, 1, 25}, {40, 12, 40, 12},
  };
  for (const Case& c : cases) {
    Screen screen;
    // Starting from 7,9 rather than 1,1 tells an ignored move apart from one that was clamped or
    // sent home.
    screen.goTo(7, 9);
    screen.goTo(c.column, c.row);
    EXPECT_EQ(c.wantColumn, screen.cursorColumn()) << c.column << "," << c.row;
    EXPECT_EQ(c.wantRow, screen.cursorRow()) << c.column << "," << c.row;
  }
}

TEST(Screen, SetColorSetsForegroundAndBlinkButNeverBackground) {
  struct Case {
    TextAttribute start;
    int n;
    TextAttribute after;
  };
  // The starts 0x17 and 0x70 have a background to preserve: 0x70 with n = 16 keeps 0x70, takes
  // foreground 0 and adds 0x80, giving 0xF0. The pair 15 and 16 sits on either side of the blink
  // threshold.
  const Case cases[] = {
      {0x07, 140, 0x8C},                    // light red, blinking
      {0x07, 12, 0x0C},  {0x07, 16, 0x80},  // blinking black
      {0x07, 1, 0x01},   {0x07, 9, 0x09},   {0x07, 15, 0x0F},  {0x07, 0, 0x00},
      {0x07, 31, 0x8F},  {0x07, 255, 0x8F}, {0x07, 128, 0x80}, {0x17, 12, 0x1C},
      {0x17, 140, 0x9C}, {0x70, 16, 0xF0},  {0x70, 15, 0x7F},
  };
  for (const Case& c : cases) {
    Screen screen(c.start);
    screen.setColor(c.n);
    EXPECT_EQ(c.after, screen.attribute()) << int{c.start} << " " << c.n;
  }
}

TEST(Screen, SetColorAfterBlinkGivesTheSteadyColour) {
  Screen screen;
  screen.setColor(140);
  // 12 has the same low four bits as 140, so only the blink bit may differ after the second call.
  screen.setColor(12);
  EXPECT_EQ(0x0C, screen.attribute());
}

TEST(Screen, StartScreenTakesTheAttributeFoundWithoutBlink) {
  Screen screen(0x9E);
  EXPECT_EQ(0x1E, screen.attribute());
  // The cells hold the attribute exactly as found, blink included; only the current attribute
  // loses the bit.
  EXPECT_EQ(0x9E, screen.at(80, 25).attribute);
}

TEST(Screen, WriteDrawsInTheCurrentAttributeAndMovesRight) {
  Screen screen;
  screen.setColor(140);
  screen.goTo(10, 4);
  // The hex escape ends at the exclamation mark, which is no hex digit, so four bytes are written
  // and the cursor goes from column 10 to 14.
  EXPECT_EQ(0, screen.write("Hi\x1b!"));
  EXPECT_EQ(14, screen.cursorColumn());
  EXPECT_EQ(4, screen.cursorRow());
  EXPECT_EQ((Cell{'H', 0x8C}), screen.at(10, 4));
  EXPECT_EQ((Cell{'i', 0x8C}), screen.at(11, 4));
  EXPECT_EQ((Cell{0x1B, 0x8C}), screen.at(12, 4));  // ESC is a character like any other
  EXPECT_EQ((Cell{'!', 0x8C}), screen.at(13, 4));
  EXPECT_EQ((Cell{' ', 0x07}), screen.at(14, 4));
}

TEST(Screen, ControlCharactersMoveTheCursor) {
  struct Case {
    const char* name;
    int column, row;
    std::string text;
    int wantColumn, wantRow, wantBells;
  };
  // In the case of 80 characters and a line end, the last x already wraps to row 6, so the line
  // feed goes on to row 7. The two cases on row 25 scroll, which leaves the row number unchanged.
  const Case cases[] = {
      {"carriage return", 30, 5, "\r", 1, 5, 0},
      {"line feed keeps the column", 30, 5, "\n", 30, 6, 0},
      {"backspace", 30, 5, "\b", 29, 5, 0},
      {"backspace in column 1", 1, 5, "\b", 1, 5, 0},
      {"bell", 30, 5, "\a", 30, 5, 1},
      {"two bells", 30, 5, "\a\a", 30, 5, 2},
      {"line end", 30, 5, "\r\n", 1, 6, 0},
      {"wrap after column 80", 80, 5, "x", 1, 6, 0},
      {"80 characters and a line end from column 1", 1, 5, std::string(80, 'x') + "\r\n", 1, 7, 0},
      {"line feed on row 25 stays on row 25", 30, 25, "\n", 30, 25, 0},
      {"wrap on row 25 stays on row 25", 80, 25, "x", 1, 25, 0},
  };
  for (const Case& c : cases) {
    Screen screen;
    screen.goTo(c.column, c.row);
    EXPECT_EQ(c.wantBells, screen.write(c.text)) << c.name;
    EXPECT_EQ(c.wantColumn, screen.cursorColumn()) << c.name;
    EXPECT_EQ(c.wantRow, screen.cursorRow()) << c.name;
    // The running total equals the result of this one write only because the screen is new for
    // each case.
    EXPECT_EQ(static_cast<std::uint64_t>(c.wantBells), screen.bellCount()) << c.name;
  }
}

TEST(Screen, ControlCharactersDrawNothing) {
  Screen screen;
  screen.goTo(5, 5);
  // After the a, the cursor goes to column 1 of row 6, where the backspace has no effect. A
  // control byte drawn by mistake would therefore show up in row 5 or row 6.
  screen.write("a\r\n\b\a");
  Screen expected;
  expected.goTo(5, 5);
  expected.write("a");
  EXPECT_EQ(expected.rowText(5), screen.rowText(5));
  EXPECT_EQ(blanks(80), screen.rowText(6));
}

TEST(Screen, LineEndOnTheLastRowScrollsInTheCurrentColours) {
  Screen screen;
  screen.write("top");
  screen.goTo(1, 2);
  screen.write("second");
  screen.goTo(1, 25);
  screen.write("bottom");
  // The colour changes after the text is written and before the scroll, so the new row must take
  // 0x8C while the moved text keeps 0x07.
  screen.setColor(140);
  screen.write("\r\n");
  // The line feed on row 25 pushes "top" off the screen and brings each remaining row up by one.
  EXPECT_EQ("second" + blanks(74), screen.rowText(1));
  EXPECT_EQ("bottom" + blanks(74), screen.rowText(24));
  EXPECT_EQ(blanks(80), screen.rowText(25));
  for (int column = 1; column <= 80; ++column) {
    EXPECT_EQ(0x8C, screen.at(column, 25).attribute) << column;
  }
  EXPECT_EQ(0x07, screen.at(1, 24).attribute);
  EXPECT_EQ(1, screen.cursorColumn());
  EXPECT_EQ(25, screen.cursorRow());
}

TEST(Screen, WrapOnTheLastRowScrollsToo) {
  Screen screen;
  screen.goTo(1, 25);
  // The 80th a fills the row and scrolls it to row 24 at once, so b lands in column 1 of the fresh
  // row 25.
  screen.write(std::string(80, 'a') + "b");
  EXPECT_EQ(std::string(80, 'a'), screen.rowText(24));
  EXPECT_EQ("b" + blanks(79), screen.rowText(25));
  EXPECT_EQ(2, screen.cursorColumn());
}

TEST(Screen, ClearBlanksInTheCurrentAttributeAndHomesTheCursor) {
  Screen screen;
  screen.write("text");
  // A colour other than the starting one shows that clear uses the current attribute and not the
  // default.
  screen.setColor(9);
  screen.goTo(40, 20);
  screen.clear();
  EXPECT_EQ(1, screen.cursorColumn());
  EXPECT_EQ(1, screen.cursorRow());
  for (int row = 1; row <= screenRows; ++row) {
    EXPECT_EQ(blanks(80), screen.rowText(row));
    EXPECT_EQ(0x09, screen.at(80, row).attribute);
    EXPECT_EQ(0x09, screen.at(1, row).attribute);
  }
}

TEST(Screen, LowestDrawnRowIsTheLastRowThatShowsAnything) {
  struct Case {
    const char* what;
    TextAttribute foundAtStart;
    int column, row;
    std::string text;
    int lowest;
  };
  // A row counts for its characters or its background, never for the cursor: "x\r\n\n" leaves the
  // cursor on row 5 but the answer is 3. With 0x17 the background is 1 in every cell, so the
  // search from the bottom stops at row 25 at once.
  const Case cases[] = {
      {"nothing written", 0x07, 1, 1, "", 0},
      {"blanks in any foreground", 0x07, 1, 20, "   ", 0},
      {"0 and 255 look blank too", 0x07, 1, 20, "\xFF", 0},
      {"a character", 0x07, 80, 17, "x", 17},
      {"the last row", 0x07, 1, 25, "\x01", 25},
      {"a cursor move draws nothing", 0x07, 1, 3, "x\r\n\n", 3},
      {"a coloured background shows everywhere", 0x17, 1, 1, "", 25},
  };
  for (const Case& c : cases) {
    Screen screen(c.foundAtStart);
    screen.goTo(c.column, c.row);
    screen.write(c.text);
    EXPECT_EQ(c.lowest, screen.lowestDrawnRow()) << c.what;
  }
  Screen scrolled;
  scrolled.goTo(1, 25);
  // Each of the two line feeds scrolls once, taking the x from row 25 to 24 and then to 23.
  scrolled.write("x\r\n\r\n");
  EXPECT_EQ(23, scrolled.lowestDrawnRow()) << "the drawn row moves up with a scroll";
}

}  // namespace
}  // namespace wall
