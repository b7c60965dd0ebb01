/*
 * Checks what `render` sends to turn one Screen into another, and the glyphs each charset gives.
 * The table tests compare exact bytes, so they also fix which form of a cursor move, colour change
 * or erase is expected. Later tests feed the output to a TerminalEmulator and compare its picture
 * with the Screen. Screens are made by applying edits to a copy of an earlier one. Where renders
 * follow each other the emulator keeps its state, so each must start from the screen shown last.
 */
#include "renderer.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "terminal_emulator.h"

namespace wall {
namespace {

using testing::differences;
using testing::TerminalEmulator;

constexpr TerminalView utf8View{TerminalCharset::Utf8, 80, 25};

Screen edited(const Screen& start, const std::function<void(Screen&)>& edit) {
  Screen screen = start;
  edit(screen);
  return screen;
}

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
         s.setColor(12);
         s.write("B");
       },
       "\x1b[91mB"},
      {"blinking light red", nothing,
       [](Screen& s) {
         // 140 is 16 or more, so it blinks, and 140 mod 16 = 12 is light red; ANSI numbers red 1,
         // so its bright form is 90 + 1 = 91.
         s.setColor(140);
         s.write("!");
       },
       "\x1b[91;5m!"},
      {"blink off again", [](Screen& s) { s.setColor(140); },
       [](Screen& s) {
         // The foreground is 12 before and after, so only blink off (25) is due.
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
         s.goTo(10, 5);
         s.write("x");
       },
       "\x1b[5;10Hx"},
      {"next row", nothing,
       [](Screen& s) {
         // A bare LF keeps the column, and the cursor is already in column 1, so one byte does.
         s.goTo(1, 2);
         s.write("x");
       },
       "\nx"},
      {"backspace echo", [](Screen& s) { s.write("abc"); }, [](Screen& s) { s.write("\b \b"); },
       "\b \b"},
      {"a blank over a blank in another colour moves only the cursor", nothing,
       [](Screen& s) {
         // A foreground colour does not show on a blank, so none is sent; the space only moves the
         // cursor one column right.
         s.setColor(1);
         s.write(" ");
         s.setColor(7);
       },
       " "},
      {"line end", [](Screen& s) { s.write("abc"); }, [](Screen& s) { s.write("\r\n"); }, "\n\r"},
      {"last column", nothing,
       [](Screen& s) {
         // The row stays, so a column move is enough. Writing column 80 wraps the Screen's cursor
         // to 1,2, but a terminal with autowrap off waits at the edge, so LF and CR must follow.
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
         // Twenty characters vanish, but one erase to the line end covers them; erasing to the
         // screen end would take row 3 with it.
         s.write(std::string(20, 'x'));
         s.goTo(1, 3);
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
         // Row 1 is the same after the clear and rewrite, so only row 3 needs work: two LFs down,
         // CR from column 5, one erase downwards, then back to row 1, column 5.
         s.goTo(1, 3);
         s.write("gone");
         s.goTo(1, 1);
         s.write("keep");
       },
       [](Screen& s) {
         s.clear();
         s.write("keep");
       },
       "\n\n\r\x1b[J\x1b[1;5H"},
  };
  for (const Case& c : cases) {
    const Screen previous = edited(Screen(), c.setUp);
    const Screen next = edited(previous, c.edit);
    EXPECT_EQ(c.bytes, render(previous, next, utf8View)) << c.name;
  }
}

TEST(Renderer, DrawsEachCharsetsGlyphs) {
  struct Case {
    TerminalCharset charset;
    std::string text;
    std::string bytes;
  };
  // A code page 437 terminal gets bytes from 128 up raw, but codes it could obey as controls
  // become question marks. ASCII draws frames with +, - and |.
  const Case cases[] = {
      {TerminalCharset::Utf8, "\xC9\xCD\xBB", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"},
      {TerminalCharset::Utf8, "\x1b\x01\x7F\x80\xE1\xFE",
       "\xE2\x86\x90\xE2\x98\xBA\xE2\x8C\x82\xC3\x87\xC3\x9F\xE2\x96\xA0"},
      {TerminalCharset::Cp437, "\xC9\xCD\xBB\x80", "\xC9\xCD\xBB\x80"},
      {TerminalCharset::Cp437, "\x1b\x01\x7F\x0E", "????"},
      {TerminalCharset::Ascii, "\xC9\xCD\xBA\xC4\xB3\xC5\xBF", "+-|-|++"},
      {TerminalCharset::Ascii, "\x1b\x80\xFF\xB0z", "????z"},
      // Bytes 128-159 are letters of code page 437 and C1 controls elsewhere: never raw there.
      {TerminalCharset::Utf8, "\x9B" "2J\x9D", "\xC2\xA2" "2J\xC2\xA5"},
      {TerminalCharset::Ascii, "\x9B" "2J\x9D", "?2J?"},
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
      // An empty glyph would pass the loop below unseen.
      ASSERT_FALSE(glyph.empty());
      for (char byte : glyph) {
        // Plain char may be signed, which would make bytes from 128 up negative and fail the range
        // check.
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
  // Equal screens still give output, as a whole repaint does not rely on the previous one.
  // Attributes are reset before the erase, so it blanks in the default colours.
  EXPECT_EQ("\x1b[?7l\x1b[0m\x1b[2J\x1b[H\x1b[37m", render(blank, blank, utf8View, Repaint::Whole));
  const Screen hello = edited(blank, [](Screen& s) {
    s.goTo(3, 2);
    s.write("Hello");
  });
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
  // Column 35 holds 0, so column 40, the last one shown, holds 5.
  EXPECT_EQ("5", terminal.at(40, 5).glyph);
  EXPECT_EQ(10, terminal.cursorRow());
}

// Random edits of every kind the console makes, with texts full of control characters.
void randomEdit(Screen& screen, std::mt19937& random) {
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  switch (pick(10)) {
    case 0:
      if (pick(4) == 0) screen.clear();
      return;
    case 1:
    case 2:
      // Gives columns -1 to 82 and rows -1 to 26, so moves that must be ignored come up too.
      screen.goTo(pick(84) - 1, pick(28) - 1);
      return;
    case 3:
      screen.setColor(pick(256));
      return;
    default:
      break;
  }
  std::string text;
  // One text in four may reach 299 characters, enough to wrap over three rows; the others stay
  // below 12.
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
  const TerminalView views[] = {
      {TerminalCharset::Utf8, 80, 25},  {TerminalCharset::Cp437, 80, 25},
      {TerminalCharset::Ascii, 80, 25}, {TerminalCharset::Utf8, 100, 40},
      {TerminalCharset::Utf8, 60, 20},  {TerminalCharset::Cp437, 1, 1},
  };
  for (unsigned seed = 1; seed <= 12; ++seed) {
    for (const TerminalView& view : views) {
      // Nothing drawn depends on the view, so a seed gives the same edits in each view, and the
      // message below is enough to repeat a failure.
      std::mt19937 random(seed);
      TerminalEmulator terminal(view.charset, view.columns, view.rows);
      terminal.scramble(seed);
      Screen shown;
      Screen screen;
      terminal.feed(render(shown, screen, view, Repaint::Whole));
      for (int step = 0; step < 150; ++step) {
        const int edits = 1 + static_cast<int>(random() % 3);
        for (int i = 0; i < edits; ++i) randomEdit(screen, random);
        const Repaint repaint = random() % 40 == 0 ? Repaint::Whole : Repaint::Changes;
        const std::string bytes = render(shown, screen, view, repaint);
        const int bellsBefore = terminal.bells();
        terminal.feed(bytes);
        const std::vector<std::string> found = differences(terminal, screen, view);
        ASSERT_EQ(std::vector<std::string>{}, found)
            << "seed " << seed << " view " << view.columns << "x" << view.rows << " step " << step;
        // Compares whether a bell rang, not how many: several in one step may go out as one.
        ASSERT_EQ(screen.bellCount() > shown.bellCount(), terminal.bells() > bellsBefore);
        shown = screen;
      }
    }
  }
}

}  // namespace
}  // namespace wall
