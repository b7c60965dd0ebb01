// A small terminal for tests: it takes the bytes the renderer sends and keeps the cells, the
// cursor and the colours a real terminal would. Everything it does not know (a control byte, a
// sequence the renderer never sends) is kept as a problem, so a test can insist there is none.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "console/renderer.h"
#include "console/screen.h"

namespace wall::test {

/// One cell as a terminal shows it; a foreground of -1 is the terminal's default.
struct ShownCell {
  std::string glyph = " ";
  int foreground = -1;
  // A reset, ESC [49m and ESC [40m all give 0, so the default background and colour 0 count as the
  // same here.
  int background = 0;
  bool blink = false;
};

/// A terminal of `columns` x `rows` cells that reads bytes of `charset`.
class TerminalEmulator {
 public:
  // Positions count from 1 while `cells_` is one row-major block of default cells. Both sizes must
  // be positive, because cursor moves clamp to them and the scroll indexes by them.
  TerminalEmulator(TerminalCharset charset, int columns = screenColumns, int rows = screenRows)
      : charset_(charset),
        columns_(columns),
        rows_(rows),
        cells_(static_cast<std::size_t>(columns * rows)) {}

  /// Fills every cell, the cursor and the colours with junk, as an unknown earlier program left
  /// them; automatic wrap on.
  void scramble(unsigned seed) {
    // The same seed gives the same junk, so a failing run can be repeated.
    std::mt19937 random(seed);
    for (ShownCell& cell : cells_) {
      // The range is '!' to 'z' (33 to 122), so no junk cell is a space that could pass for one
      // the renderer cleared.
      cell.glyph = std::string(1, static_cast<char>('!' + random() % 90));
      // Gives -1 to 15, so the terminal's default foreground turns up among the junk too.
      cell.foreground = static_cast<int>(random() % 17) - 1;
      cell.background = static_cast<int>(random() % 8);
      cell.blink = random() % 2 == 0;
    }
    column_ = 1 + static_cast<int>(random() % static_cast<unsigned>(columns_));
    row_ = 1 + static_cast<int>(random() % static_cast<unsigned>(rows_));
    pen_ = ShownCell{"", static_cast<int>(random() % 16), static_cast<int>(random() % 8), true};
    autowrap_ = true;
  }

  /// Acts on `bytes` as a terminal does.
  void feed(std::string_view bytes) {
    for (char c : bytes) take(static_cast<std::uint8_t>(c));
  }

  // Row-major from 1,1: with 80 columns, cell 80,25 is index 24 * 80 + 79 = 1999. There is no
  // range check, so the caller keeps both numbers within the terminal's size.
  const ShownCell& at(int column, int row) const {
    return cells_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)];
  }
  int cursorColumn() const { return column_; }
  int cursorRow() const { return row_; }
  int bells() const { return bells_; }
  bool autowrap() const { return autowrap_; }
  const ShownCell& pen() const { return pen_; }
  const std::vector<std::string>& problems() const { return problems_; }

 private:
  ShownCell& cell(int column, int row) {
    return cells_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)];
  }

  // A byte's meaning depends on what came before it: an open escape sequence claims it first, then
  // an unfinished UTF-8 character, and then it is read as a control or a glyph. This state lives
  // in members, so a sequence may be split across calls of `feed`.
  void take(std::uint8_t byte) {
    if (inEscape_) return takeEscape(byte);
    if (utf8Missing_ > 0) {
      if ((byte & 0xC0) != 0x80) problems_.push_back("broken UTF-8");
      utf8_.push_back(static_cast<char>(byte));
      if (--utf8Missing_ == 0) print(utf8_);
      return;
    }
    switch (byte) {
      case 7:
        ++bells_;
        return;
      case 8:
        wrapPending_ = false;
        column_ = std::max(1, column_ - 1);
        return;
      case 10:
        // A line feed keeps the column; going to the start of the next line takes a carriage
        // return as well.
        wrapPending_ = false;
        lineFeed();
        return;
      case 13:
        wrapPending_ = false;
        column_ = 1;
        return;
      case 27:
        inEscape_ = true;
        sequence_.clear();
        return;
      default:
        break;
    }
    if (byte < 32 || byte == 127) {
      problems_.push_back("control byte " + std::to_string(byte));
      return;
    }
    // A CP437 glyph is stored as its single raw byte, not converted to UTF-8, so it must be
    // compared with a glyph in that same charset.
    if (byte < 128 || charset_ == TerminalCharset::Cp437) {
      print(std::string(1, static_cast<char>(byte)));
      return;
    }
    if (charset_ == TerminalCharset::Ascii) {
      problems_.push_back("byte above 127 to an ASCII terminal");
      return;
    }
    utf8_ = std::string(1, static_cast<char>(byte));
    // The lead byte tells how many bytes follow: 0xE2 needs two more, and the glyph is printed
    // when the last arrives. 0x80 to 0xBF cannot start a character, so it is reported and dropped.
    utf8Missing_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
    if (utf8Missing_ == 0) problems_.push_back("stray UTF-8 continuation byte");
  }

  void print(const std::string& glyph) {
    // The wrap put off by a glyph in the last column happens now, before the next glyph. That
    // delay lets the bottom right cell be filled without scrolling the screen.
    if (wrapPending_) {
      column_ = 1;
      lineFeed();
      wrapPending_ = false;
    }
    ShownCell& target = cell(column_, row_);
    // Copying the pen replaces colours and blink together, so nothing of the cell's old look
    // survives; its glyph is then set separately.
    target = pen_;
    target.glyph = glyph;
    if (column_ < columns_) {
      ++column_;
    } else if (autowrap_) {
      wrapPending_ = true;
    }
  }

  void lineFeed() {
    if (row_ < rows_) {
      ++row_;
      return;
    }
    // On the bottom row the cursor stays and the contents move up one row; the top row is lost.
    // Moving forwards is right for this overlap, since the destination starts before the source.
    std::move(cells_.begin() + columns_, cells_.end(), cells_.begin());
    for (int c = 1; c <= columns_; ++c) cell(c, rows_) = blank();
  }

  // Cleared cells take the pen's colours but not its blink, so the colours in force when erasing
  // or scrolling show up in the result.
  ShownCell blank() const { return ShownCell{" ", pen_.foreground, pen_.background, false}; }

  void takeEscape(std::uint8_t byte) {
    if (sequence_.empty() && byte != '[') {
      problems_.push_back("ESC followed by " + std::to_string(byte));
      inEscape_ = false;
      return;
    }
    sequence_.push_back(static_cast<char>(byte));
    // The opening '[' is 0x5B, itself within the range of final bytes, so the size test keeps it
    // from ending the sequence at once.
    if (sequence_.size() == 1 || byte < 0x40 || byte > 0x7E) {
      // The limit stops an unfinished sequence from swallowing the rest of the output; later bytes
      // are read as ordinary ones again.
      if (sequence_.size() > 32) {
        problems_.push_back("runaway sequence");
        inEscape_ = false;
      }
      return;
    }
    inEscape_ = false;
    // Drops the '[' and the final byte: "[12;5H" passes on "12;5".
    run(sequence_.substr(1, sequence_.size() - 2), static_cast<char>(byte));
  }

  static std::vector<int> numbers(std::string_view parameters) {
    // Starting with one zero means there is always a first value, and an omitted parameter reads
    // as 0: "" gives {0}, ";5" gives {0, 5}. The caller has already refused anything but digits
    // and semicolons.
    std::vector<int> values{0};
    for (char c : parameters) {
      if (c == ';') {
        values.push_back(0);
      } else {
        values.back() = values.back() * 10 + (c - '0');
      }
    }
    return values;
  }

  void run(const std::string& parameters, char final) {
    // Has to come before the digit check, which would report the '?' as unknown.
    if (parameters == "?7" && (final == 'l' || final == 'h')) {
      autowrap_ = final == 'h';
      wrapPending_ = false;
      return;
    }
    if (parameters.find_first_not_of("0123456789;") != std::string::npos) {
      problems_.push_back("unknown sequence ESC [" + parameters + final);
      return;
    }
    std::vector<int> values = numbers(parameters);
    // A missing or zero count means 1 for positions and moves, so ESC [A goes up one row. Erasing
    // and colours use the raw values, where 0 has a meaning of its own.
    const int n = std::max(1, values[0]);
    // A colour change does not move the cursor, so a wrap still pending after the last column must
    // survive it.
    if (final != 'm') wrapPending_ = false;
    switch (final) {
      case 'H':
        row_ = std::clamp(n, 1, rows_);
        column_ = std::clamp(values.size() > 1 ? std::max(1, values[1]) : 1, 1, columns_);
        return;
      case 'A':
        row_ = std::max(1, row_ - n);
        return;
      case 'B':
        row_ = std::min(rows_, row_ + n);
        return;
      case 'C':
        column_ = std::min(columns_, column_ + n);
        return;
      case 'D':
        column_ = std::max(1, column_ - n);
        return;
      case 'G':
        column_ = std::clamp(n, 1, columns_);
        return;
      case 'J':
        return erase(values[0], true);
      case 'K':
        return erase(values[0], false);
      case 'm':
        return colours(values);
      default:
        problems_.push_back("unknown sequence ESC [" + parameters + final);
    }
  }

  void erase(int mode, bool display) {
    // ESC [J takes modes 0 and 2, ESC [K takes 0 alone; anything else is reported and erases
    // nothing.
    if (mode != 0 && !(display && mode == 2)) {
      problems_.push_back("unknown erase mode");
      return;
    }
    const int lastRow = display ? rows_ : row_;
    for (int r = mode == 2 ? 1 : row_; r <= lastRow; ++r) {
      // In mode 0 just the cursor's own row starts at the cursor. From 10,5 on 80x25, row 5 is
      // cleared from column 10 and rows 6 to 25 from column 1. The cursor stays put.
      for (int c = (mode == 0 && r == row_) ? column_ : 1; c <= columns_; ++c) cell(c, r) = blank();
    }
  }

  void colours(const std::vector<int>& values) {
    constexpr int pcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // ANSI order to PC order
    // Values apply from left to right, so a reset wipes those before it: "0;5;31" ends as blinking
    // with foreground 4, "31;0" as the default.
    for (int value : values) {
      if (value == 0) {
        pen_ = ShownCell{};
      } else if (value >= 30 && value <= 37) {
        pen_.foreground = pcColour[value - 30];
      } else if (value >= 90 && value <= 97) {
        pen_.foreground = 8 + pcColour[value - 90];
      } else if (value == 39) {
        pen_.foreground = -1;
      } else if (value >= 40 && value <= 47) {
        pen_.background = pcColour[value - 40];
      } else if (value == 49) {
        pen_.background = 0;
      } else if (value == 5) {
        pen_.blink = true;
      } else if (value == 25) {
        pen_.blink = false;
      } else {
        problems_.push_back("unknown colour " + std::to_string(value));
      }
    }
  }

  TerminalCharset charset_;
  int columns_;
  int rows_;
  std::vector<ShownCell> cells_;
  int column_ = 1;
  int row_ = 1;
  ShownCell pen_;
  bool autowrap_ = true;
  // Set after a glyph lands in the last column with wrap on; `column_` still says the last column
  // meanwhile.
  bool wrapPending_ = false;
  int bells_ = 0;
  bool inEscape_ = false;
  std::string sequence_;
  std::string utf8_;
  int utf8Missing_ = 0;
  // Kept for the terminal's whole life and never cleared, so one problem shows up in each later
  // comparison.
  std::vector<std::string> problems_;
};

/// Every way in which `terminal` does not show `screen` as a terminal of its size should (the
/// top-left part of it on a small terminal): cells, cursor and the colours left in force.
inline std::vector<std::string> differences(const TerminalEmulator& terminal, const Screen& screen,
                                            const TerminalView& view) {
  std::vector<std::string> found;
  // The terminal must be at least this large, as `at` does not check its arguments.
  const int columns = std::min(view.columns, screenColumns);
  const int rows = std::min(view.rows, screenRows);
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      const Cell& want = screen.at(column, row);
      const ShownCell& got = terminal.at(column, row);
      const std::string glyph = glyphOf(want.character, view.charset);
      bool same = got.glyph == glyph && got.background == backgroundOf(want.attribute);
      // A space shows no foreground and no blink, so those may differ there; its background is
      // visible and must match.
      if (glyph != " ") {
        same = same && got.foreground == foregroundOf(want.attribute) &&
               got.blink == blinksIn(want.attribute);
      }
      if (!same) {
        found.push_back("cell " + std::to_string(column) + "," + std::to_string(row) + " shows '" +
                        got.glyph + "' fg " + std::to_string(got.foreground) + " bg " +
                        std::to_string(got.background) + (got.blink ? " blink" : "") +
                        ", wanted '" + glyph + "' attribute " + std::to_string(want.attribute));
      }
    }
  }
  // On a small terminal the cursor is expected at the nearest edge: column 70 of the screen
  // becomes 40 when the view has 40 columns.
  const int wantColumn = std::min(screen.cursorColumn(), columns);
  const int wantRow = std::min(screen.cursorRow(), rows);
  if (terminal.cursorColumn() != wantColumn || terminal.cursorRow() != wantRow) {
    found.push_back("cursor at " + std::to_string(terminal.cursorColumn()) + "," +
                    std::to_string(terminal.cursorRow()) + ", wanted " +
                    std::to_string(wantColumn) + "," + std::to_string(wantRow));
  }
  // The pen decides how later output looks, so it is checked even when each cell is right.
  const ShownCell& pen = terminal.pen();
  const TextAttribute attribute = screen.attribute();
  if (pen.foreground != foregroundOf(attribute) || pen.background != backgroundOf(attribute) ||
      pen.blink != blinksIn(attribute)) {
    found.push_back("colours in force differ from attribute " + std::to_string(attribute));
  }
  if (terminal.autowrap()) found.push_back("automatic wrap left on");
  for (const std::string& problem : terminal.problems()) found.push_back(problem);
  return found;
}

}  // namespace wall::test
