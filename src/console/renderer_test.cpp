/*
 * Checks the renderer from two sides. Exact-byte tests compare `render` with literal strings,
 * which pins down its choice of the shortest colour change, move or erase. Round-trip tests feed
 * its output to a `TerminalEmulator` and use `differences` to compare the result with the wanted
 * `Screen`, whatever bytes were chosen. In both, the previous screen passed to `render` has to
 * match what the terminal shows, so a test that renders repeatedly carries the last frame forward.
 */
#include "console/renderer.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "terminal_emulator.h"

namespace wall {
namespace {

using test::differences;
using test::TerminalEmulator;

constexpr TerminalView utf8View{TerminalCharset::Utf8, 80, 25};

// Works on a copy, so `start` stays usable as the previous frame. A next frame built from the
// previous one also keeps its cursor and colours, so the bytes reflect just the edit.
Screen edited(const Screen& start, const std::function<void(Screen&)>& edit) {
  Screen screen = start;
  edit(screen);
  return screen;
}

// Each expected string is the shortest candidate. On a tie the renderer keeps the candidate it
// built first, so reordering candidates in `movement` or `reach` can change these bytes without
// changing the picture.
TEST(Renderer, SendsJustTheChangeForSmallEdits) {
  struct Case {
    const char* name;
    std::function<void(Screen&)> setUp;
    std::function<void(Screen&)> edit;
    std::string bytes;
  };
  const auto nothing = [](Screen&) {};
  const Case cases[] = {
      {"a character at the cursor", nothing, [](Screen& s) { s.write("A"); }, "A"},
      {"a word", nothing, [](Screen& s) { s.write("Hi"); }, "Hi"},
      {"nothing changed", nothing, [](Screen&) {}, ""},
      {"a new colour", nothing,
       [](Screen& s) {
         // Palette colour 12 is 8 + 4; entry 4 of the ANSI table is 1, so the code is 90 + 1 = 91.
         s.setColor(12);
         s.write("B");
       },
       "\x1b[91mB"},
      {"blinking light red", nothing,
       [](Screen& s) {
         // 140 is 128 + 12: the same light red with the blink bit set, hence 91 followed by 5.
         s.setColor(140);
         s.write("!");
       },
       "\x1b[91;5m!"},
      {"blink off again", [](Screen& s) { s.setColor(140); },
       [](Screen& s) {
         // Switching off blink alone takes "25", which is shorter than starting afresh with
         // "0;91".
         s.setColor(12);
         s.write("x");
       },
       "\x1b[25mx"},
      {"blue frame", nothing,
       [](Screen& s) {
         s.setColor(1);
         s.write("\xC9\xCD");
       },
       "\x1b[34m\xE2\x95\x94\xE2\x95\x90"},
      {"far away", nothing,
       [](Screen& s) {
         // The absolute move takes 7 bytes. Four line feeds plus ESC [ 9 C would take 8, and
         // redrawing the nine blanks on the way exceeds the limit of 8 bytes for an overdraw.
         s.goTo(10, 5);
         s.write("x");
       },
       "\x1b[5;10Hx"},
      {"next row", nothing,
       [](Screen& s) {
         s.goTo(1, 2);
         s.write("x");
       },
       "\nx"},
      {"backspace echo", [](Screen& s) { s.write("abc"); }, [](Screen& s) { s.write("\b \b"); },
       "\b \b"},
      {"a blank over a blank in another colour moves only the cursor", nothing,
       [](Screen& s) {
         // A blank's foreground is invisible, so the cell counts as unchanged. The space sent is
         // the cursor move: redrawing one blank costs 1 byte where ESC [ C costs 3.
         s.setColor(1);
         s.write(" ");
         // Puts back the starting attribute, so that `finish` has no colour change to send.
         s.setColor(7);
       },
       " "},
      {"line end", [](Screen& s) { s.write("abc"); }, [](Screen& s) { s.write("\r\n"); }, "\n\r"},
      {"last column", nothing,
       [](Screen& s) {
         // Writing column 80 moves the screen's cursor to column 1 of row 2. The renderer treats
         // the terminal's column as unknown after that glyph, so it sends a carriage return as
         // well as the line feed.
         s.goTo(80, 1);
         s.write("Z");
       },
       "\x1b[80GZ\n\r"},
      {"a bell", nothing, [](Screen& s) { s.write("\a"); }, "\a"},
      {"escape drawn as its glyph", nothing, [](Screen& s) { s.write("\x1b[2J"); },
       "\xE2\x86\x90[2J"},
      {"cursor only", nothing, [](Screen& s) { s.goTo(30, 1); }, "\x1b[30G"},
      {"cursor back", [](Screen& s) { s.goTo(30, 1); }, [](Screen& s) { s.goTo(28, 1); }, "\b\b"},
      {"cursor up", [](Screen& s) { s.goTo(30, 9); }, [](Screen& s) { s.goTo(30, 7); }, "\x1b[2A"},
      {"a row blanked to its end",
       [](Screen& s) {
         s.write(std::string(20, 'x'));
         s.goTo(1, 3);
         // This text on row 3 rules out erasing to the end of the display, leaving the erase to
         // the end of the row. Twenty changed cells are well over the three that make an erase
         // worthwhile.
         s.write("keep");
         s.goTo(1, 1);
       },
       [](Screen& s) {
         s.write(std::string(80, ' '));
         s.goTo(1, 1);
       },
       "\x1b[K"},
      {"the screen blanked below",
       [](Screen& s) {
         s.goTo(1, 3);
         s.write("gone");
         s.goTo(1, 1);
         s.write("keep");
       },
       [](Screen& s) {
         // Row 1 ends up looking as before, so painting starts at row 3, where four cells change
         // and everything after them is blank. The erase leaves the cursor there, and `finish`
         // then brings it back to row 1, column 5.
         s.clear();
         s.write("keep");
       },
       "\n\n\r\x1b[J\x1b[1;5H"},
  };
  for (const Case& c : cases) {
    const Screen previous = edited(Screen(), c.setUp);
    const Screen next = edited(previous, c.edit);
    // The set-up frame is never sent. `render` takes the terminal's cursor and colours from
    // `previous`, so the bytes cover the edit alone.
    EXPECT_EQ(c.bytes, render(previous, next, utf8View)) << c.name;
  }
}

TEST(Renderer, DrawsEachCharsetsGlyphs) {
  struct Case {
    TerminalCharset charset;
    std::string text;
    std::string bytes;
  };
  // In ASCII, single and double lines become - or |, and corners and crossings become +. Shade
  // 0xB0 lies outside the line-drawing range and becomes a question mark.
  const Case cases[] = {
      {TerminalCharset::Utf8, "\xC9\xCD\xBB", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"},
      {TerminalCharset::Utf8, "\x1b\x01\x7F\x80\xE1\xFE",
       "\xE2\x86\x90\xE2\x98\xBA\xE2\x8C\x82\xC3\x87\xC3\x9F\xE2\x96\xA0"},
      {TerminalCharset::Cp437, "\xC9\xCD\xBB\x80", "\xC9\xCD\xBB\x80"},
      {TerminalCharset::Cp437, "\x1b\x01\x7F\x0E", "????"},
      {TerminalCharset::Ascii, "\xC9\xCD\xBA\xC4\xB3\xC5\xBF", "+-|-|++"},
      {TerminalCharset::Ascii, "\x1b\x80\xFF\xB0z", "????z"},
      // Bytes 128-159 are letters of code page 437 and C1 controls elsewhere: never raw there.
      {TerminalCharset::Utf8,
       "\x9B"
       "2J\x9D",
       "\xC2\xA2"
       "2J\xC2\xA5"},
      {TerminalCharset::Ascii,
       "\x9B"
       "2J\x9D",
       "?2J?"},
  };
  for (const Case& c : cases) {
    const Screen previous;
    const Screen next = edited(previous, [&](Screen& s) { s.write(c.text); });
    EXPECT_EQ(c.bytes, render(previous, next, TerminalView{c.charset, 80, 25})) << c.text;
  }
}

TEST(Renderer, NoCharsetSendsAControlByteForAnyCharacter) {
  for (TerminalCharset charset :
       {TerminalCharset::Utf8, TerminalCharset::Cp437, TerminalCharset::Ascii}) {
    for (int character = 0; character < 256; ++character) {
      const std::string glyph = glyphOf(static_cast<std::uint8_t>(character), charset);
      ASSERT_FALSE(glyph.empty());
      for (char byte : glyph) {
        // `char` may be signed, in which case bytes from 128 up would be negative and fail the
        // range check below.
        const auto b = static_cast<std::uint8_t>(byte);
        EXPECT_TRUE(b >= 32 && b != 127) << character;
        if (charset == TerminalCharset::Ascii) {
          EXPECT_LT(b, 127) << character;
        }
      }
    }
  }
}

TEST(Renderer, WholeRepaintStartsFromAClearedTerminal) {
  const Screen blank;
  // Even with no cell to draw, the cursor position is unknown and the reset left the default
  // foreground, so `finish` must send an absolute move and colour 37.
  EXPECT_EQ("\x1b[?7l\x1b[0m\x1b[2J\x1b[H\x1b[37m", render(blank, blank, utf8View, Repaint::Whole));
  const Screen hello = edited(blank, [](Screen& s) {
    s.goTo(3, 2);
    s.write("Hello");
  });
  // Moving first and colouring first are equally long here, and the tie goes to moving first.
  EXPECT_EQ("\x1b[?7l\x1b[0m\x1b[2J\x1b[2;3H\x1b[37mHello",
            render(blank, hello, utf8View, Repaint::Whole));
}

TEST(Renderer, SmallTerminalShowsTheTopLeftPart) {
  const TerminalView small{TerminalCharset::Utf8, 40, 10};
  const Screen previous;
  const Screen next = edited(previous, [](Screen& s) {
    s.goTo(35, 5);
    s.write("0123456789");  // columns 35-44: only 35-40 show
    s.goTo(1, 20);
    s.write("below");
  });
  TerminalEmulator terminal(TerminalCharset::Utf8, 40, 10);
  terminal.feed(render(Screen(), previous, small, Repaint::Whole));
  terminal.feed(render(previous, next, small));
  EXPECT_EQ(std::vector<std::string>{}, differences(terminal, next, small));
  // Column 35 holds 0, so column 40 holds 5, the last digit that fits.
  EXPECT_EQ("5", terminal.at(40, 5).glyph);
  // The screen's cursor is on row 20 and is held to the terminal's last row.
  EXPECT_EQ(10, terminal.cursorRow());
}

// The end of a run: the terminal shows the screen unchanged, with its cursor at column 1 below
// the lowest drawn row, or on a new line at the bottom when the terminal has no row below it.
TEST(Renderer, HandBackPutsTheCursorBelowTheDrawnRows) {
  struct Case {
    const char* what;
    int column, row;  // where `text` is written
    const char* text;
    int modelRow;  // the screen's cursor goes to column 30 of this row after; 0: stays
    int terminalRows;
    int cursorRow;   // where the terminal's cursor ends
    int scrolledBy;  // rows the terminal scrolled to give the cursor a line of its own
  };
  // With row 25 drawn on 25 rows, the target row 26 does not exist, so one line feed scrolls. On
  // 40 rows the cursor simply goes to row 26.
  const Case cases[] = {
      {"a frame to row 17, cursor above it", 4, 17, "x", 6, 25, 18, 0},
      {"a frame to row 23", 76, 23, "x", 15, 25, 24, 0},
      {"the same on 40 rows", 76, 23, "x", 15, 40, 24, 0},
      {"drawn to row 25 on 25 rows", 79, 25, "x", 0, 25, 25, 1},
      {"drawn to row 25 on 40 rows", 1, 25, "x", 0, 40, 26, 0},
      {"drawn below a small terminal", 1, 17, "x", 0, 12, 12, 1},
      {"a cursor below the drawn rows", 1, 3, "^C\r\n\n\n", 0, 25, 4, 0},
      {"nothing drawn", 40, 12, "", 0, 25, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TerminalView view{TerminalCharset::Utf8, 80, c.terminalRows};
    const Screen next = edited(Screen(), [&](Screen& s) {
      s.goTo(c.column, c.row);
      s.write(c.text);
      s.goTo(30, c.modelRow);
    });
    TerminalEmulator terminal(TerminalCharset::Utf8, 80, c.terminalRows);
    terminal.feed(render(Screen(), next, view, Repaint::Whole));
    // Confirms the picture before the hand-back, so that a later mismatch can be blamed on the
    // hand-back bytes.
    ASSERT_EQ(std::vector<std::string>{}, differences(terminal, next, view));
    terminal.feed(handBackSequence(next, view));
    EXPECT_EQ(1, terminal.cursorColumn());
    EXPECT_EQ(c.cursorRow, terminal.cursorRow());
    EXPECT_TRUE(terminal.autowrap());
    EXPECT_EQ(-1, terminal.pen().foreground);
    // What was drawn stands where it was, or one row higher after the scroll.
    for (int row = 1 + c.scrolledBy; row <= std::min(screenRows, c.terminalRows); ++row) {
      // After a scroll, row 1 has left the terminal, so the comparison starts at row 2 and looks
      // for each row one higher.
      for (int column = 1; column <= screenColumns; ++column) {
        ASSERT_EQ(glyphOf(next.at(column, row).character, TerminalCharset::Utf8),
                  terminal.at(column, row - c.scrolledBy).glyph)
            << column << "," << row;
      }
    }
    if (c.scrolledBy > 0) {
      EXPECT_EQ(" ", terminal.at(1, c.terminalRows).glyph) << "the new bottom line is blank";
    }
  }
}

// Random edits of every kind the console makes, with texts full of control characters.
void randomEdit(Screen& screen, std::mt19937& random) {
  // Gives 0 to n - 1; `n` must be positive.
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  // Six of the ten values fall through to writing text. A clear happens in about one edit in
  // forty, so drawn content has time to build up.
  switch (pick(10)) {
    case 0:
      if (pick(4) == 0) screen.clear();
      return;
    case 1:
    case 2:
      // Columns run from -1 to 82 and rows from -1 to 26, so positions outside the 80 by 25 screen
      // are tried too.
      screen.goTo(pick(84) - 1, pick(28) - 1);
      return;
    case 3:
      screen.setColor(pick(256));
      return;
    default:
      break;
  }
  std::string text;
  // A quarter of the texts may reach 299 characters, enough to run over several rows; the others
  // stay below 12.
  const int length = pick(4) == 0 ? pick(300) : pick(12);
  const std::string_view alphabet = "abc   \r\n\b\a\x1b\x7f\xC9\xCD\xBA\x80\xFF\x01";
  for (int i = 0; i < length; ++i) {
    text.push_back(
        pick(3) == 0 ? static_cast<char>(pick(256))
                     : alphabet[static_cast<std::size_t>(pick(static_cast<int>(alphabet.size())))]);
  }
  screen.write(text);
}

TEST(Renderer, RandomEditsRoundTripThroughATerminal) {
  // The sizes cover a terminal equal to the screen, larger and smaller. On 1 by 1 the first column
  // is also the last, so the column becomes unknown after every glyph.
  const TerminalView views[] = {
      {TerminalCharset::Utf8, 80, 25},  {TerminalCharset::Cp437, 80, 25},
      {TerminalCharset::Ascii, 80, 25}, {TerminalCharset::Utf8, 100, 40},
      {TerminalCharset::Utf8, 60, 20},  {TerminalCharset::Cp437, 1, 1},
  };
  for (unsigned seed = 1; seed <= 12; ++seed) {
    for (const TerminalView& view : views) {
      // Reseeding for each view gives all of them the same edits, and the seed printed on failure
      // is enough to replay the run.
      std::mt19937 random(seed);
      TerminalEmulator terminal(view.charset, view.columns, view.rows);
      terminal.scramble(seed);
      Screen shown;
      Screen screen;
      // A whole repaint uses `shown` just for its bell count and assumes nothing about what the
      // terminal displays.
      terminal.feed(render(shown, screen, view, Repaint::Whole));
      for (int step = 0; step < 150; ++step) {
        const int edits = 1 + static_cast<int>(random() % 3);
        for (int i = 0; i < edits; ++i) randomEdit(screen, random);
        const Repaint repaint = random() % 40 == 0 ? Repaint::Whole : Repaint::Changes;
        const std::string bytes = render(shown, screen, view, repaint);
        const int bellsBefore = terminal.bells();
        terminal.feed(bytes);
        const std::vector<std::string> found = differences(terminal, screen, view);
        // Stops at the first mismatch, because every later step builds on this terminal state.
        ASSERT_EQ(std::vector<std::string>{}, found)
            << "seed " << seed << " view " << view.columns << "x" << view.rows << " step " << step;
        // Compares whether a bell rang, not how many times, since `render` sends at most three for
        // a burst.
        ASSERT_EQ(screen.bellCount() > shown.bellCount(), terminal.bells() > bellsBefore);
        // The next `render` relies on `shown` being exactly what the terminal was last given.
        shown = screen;
      }
    }
  }
}

}  // namespace
}  // namespace wall
