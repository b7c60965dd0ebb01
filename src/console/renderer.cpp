// Every sequence this renderer sends, and what it does:
//
//   ESC [ ? 7 l          automatic wrap off (first draw, and every draw after a resize), so that
//                        the last column of the last row can be written without a scroll
//   ESC [ ? 7 h          automatic wrap on (when the terminal is handed back)
//   ESC [ 0 m            colours reset (first draw, hand-back; also as "0;" inside a longer SGR)
//   ESC [ p ; ... m      colours: 30-37 and 90-97 foreground, 40-47 background, 49 background 0
//                        (the terminal's default), 5 blink on, 25 blink off
//   ESC [ H              cursor to 1,1
//   ESC [ r H            cursor to column 1 of row r
//   ESC [ r ; c H        cursor to column c of row r
//   ESC [ n A / B        cursor up / down n rows (n left out when 1)
//   ESC [ n C / D        cursor right / left n columns (n left out when 1)
//   ESC [ c G            cursor to column c of its row
//   ESC [ 2 J            erase the whole display (first draw, after the colours were reset)
//   ESC [ J              erase from the cursor to the end of the display (background 0 only)
//   ESC [ K              erase from the cursor to the end of its row (background 0 only)
//   CR                   cursor to column 1
//   LF                   cursor down one row, same column; on the terminal's last row only
//                        when the terminal is handed back, to scroll up one line below the
//                        drawn rows
//   BS                   cursor left one column
//   BEL                  the screen's bell
//
// Nothing else is ever sent: every character of a text goes out as a glyph (glyphOf), so no byte
// written to the screen can act on the terminal. Erasing is used only on background 0, which is
// the terminal's default, so it looks right whether or not the terminal erases in the current
// background colour.
#include "console/renderer.h"

#include <algorithm>
#include <array>
#include <optional>

#include "core/control_codes.h"
#include "core/cp437.h"
#include "core/utf8.h"

namespace wall {
namespace {

// A control sequence: CSI and then `rest`.
std::string sequence(std::string_view rest) {
  std::string bytes(control::csi);
  bytes += rest;
  return bytes;
}

char asciiOf(std::uint8_t character) {
  if (character >= 32 && character < 127) return static_cast<char>(character);
  const char32_t c = unicodeOfCp437(character);
  if (c == 0x2502 || c == 0x2551) return '|';
  if (c == 0x2500 || c == 0x2550) return '-';
  if (c >= 0x2500 && c <= 0x256C) return '+';
  return '?';
}

// The terminal's colours. A foreground of -1 is the terminal's own default, which only a reset
// leaves and which is not one of the palette's colours.
struct Pen {
  int foreground = -1;
  int background = 0;
  bool blink = false;
  friend bool operator==(const Pen&, const Pen&) = default;
};

Pen penOf(TextAttribute attribute) {
  return Pen{foregroundOf(attribute), backgroundOf(attribute), blinksIn(attribute)};
}

// PC palette order (black, blue, green, cyan, red, magenta, brown, grey) to ANSI order.
constexpr int ansiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int foregroundCode(int foreground) {
  return foreground < 8 ? 30 + ansiColour[foreground] : 90 + ansiColour[foreground - 8];
}

int backgroundCode(int background) {
  return background == 0 ? 49 : 40 + ansiColour[background];
}

std::string sgr(const std::string& parameters) {
  return parameters.empty() ? std::string() : sequence(parameters + "m");
}

void addParameter(std::string& parameters, int value) {
  if (!parameters.empty()) parameters += ';';
  parameters += std::to_string(value);
}

// The shortest SGR that makes `from` into `to`; with `backgroundOnly` only the background counts.
std::string colourChange(const Pen& from, const Pen& to, bool backgroundOnly) {
  if (backgroundOnly) {
    return from.background == to.background ? std::string()
                                            : sgr(std::to_string(backgroundCode(to.background)));
  }
  std::string changes;
  if (from.foreground != to.foreground) addParameter(changes, foregroundCode(to.foreground));
  if (from.background != to.background) addParameter(changes, backgroundCode(to.background));
  if (from.blink != to.blink) addParameter(changes, to.blink ? 5 : 25);
  std::string afresh = "0";
  addParameter(afresh, foregroundCode(to.foreground));
  if (to.background != 0) addParameter(afresh, backgroundCode(to.background));
  if (to.blink) addParameter(afresh, 5);
  return changes.size() <= afresh.size() ? sgr(changes) : sgr(afresh);
}

std::string counted(int n, char final) {
  return sequence(n == 1 ? std::string(1, final) : std::to_string(n) + final);
}

std::string repeated(char c, int n) {
  return std::string(static_cast<std::size_t>(n), c);
}

const std::string& shorter(const std::string& a, const std::string& b) {
  return b.size() < a.size() ? b : a;
}

bool isBlankGlyph(const std::string& glyph) {
  return glyph == " ";
}

// Draws one frame; `shown` is what the terminal shows, by look.
class Painter {
 public:
  Painter(const Screen& next, const TerminalView& view, std::string& out) : next_(next), out_(out) {
    for (int character = 0; character < 256; ++character) {
      glyphs_[character] = wall::glyphOf(static_cast<std::uint8_t>(character), view.charset);
    }
    columns_ = std::clamp(view.columns, 1, screenColumns);
    rows_ = std::clamp(view.rows, 1, screenRows);
  }

  void startAt(int column, int row, bool known, Pen pen) {
    column_ = column;
    row_ = row;
    columnKnown_ = known;
    rowKnown_ = known;
    pen_ = pen;
  }

  void paint(const Screen& shown) {
    for (int row = 1; row <= rows_; ++row) {
      for (int column = 1; column <= columns_; ++column) {
        if (looksSame(shown.at(column, row), next_.at(column, row))) continue;
        const Cell& cell = next_.at(column, row);
        const std::string& glyph = glyphOf(cell);
        reach(column, row, penOf(cell.attribute), isBlankGlyph(glyph));
        if (isBlankGlyph(glyph) && pen_.background == 0) {
          if (blankToEnd(column, row, rows_) && changedFrom(shown, column, row, rows_) >= 3) {
            out_ += sequence("J");
            return;
          }
          if (blankToEnd(column, row, row) && changedFrom(shown, column, row, row) >= 3) {
            out_ += sequence("K");
            break;
          }
        }
        emit(glyph);
      }
    }
  }

  void finish() {
    const int column = std::min(next_.cursorColumn(), columns_);
    const int row = std::min(next_.cursorRow(), rows_);
    if (!columnKnown_ || !rowKnown_ || column != column_ || row != row_) {
      out_ += movement(column, row, pen_);
    }
    out_ += colourChange(pen_, penOf(next_.attribute()), false);
  }

 private:
  const std::string& glyphOf(const Cell& cell) const { return glyphs_[cell.character]; }

  bool looksSame(const Cell& a, const Cell& b) const {
    const std::string& glyph = glyphOf(a);
    if (glyph != glyphOf(b)) return false;
    if (isBlankGlyph(glyph)) return backgroundOf(a.attribute) == backgroundOf(b.attribute);
    return a.attribute == b.attribute;
  }

  // True when drawing `cell` with `pen` leaves it looking as it should.
  bool drawableWith(const Cell& cell, const Pen& pen) const {
    if (isBlankGlyph(glyphOf(cell))) return pen.background == backgroundOf(cell.attribute);
    return pen == penOf(cell.attribute);
  }

  // True when every cell from `column`,`row` to the end of `lastRow` is a blank on background 0.
  bool blankToEnd(int column, int row, int lastRow) const {
    for (int r = row; r <= lastRow; ++r) {
      for (int c = r == row ? column : 1; c <= columns_; ++c) {
        const Cell& cell = next_.at(c, r);
        if (!isBlankGlyph(glyphOf(cell)) || backgroundOf(cell.attribute) != 0) return false;
      }
    }
    return true;
  }

  // How many cells from `column`,`row` to the end of `lastRow` change; counting stops at 3,
  // which is already enough for an erase to be worth its bytes.
  int changedFrom(const Screen& shown, int column, int row, int lastRow) const {
    int changed = 0;
    for (int r = row; r <= lastRow; ++r) {
      for (int c = r == row ? column : 1; c <= columns_ && changed < 3; ++c) {
        if (!looksSame(shown.at(c, r), next_.at(c, r))) ++changed;
      }
    }
    return changed;
  }

  // Moves to the cell and sets the colours it needs, in whichever order is shorter.
  void reach(int column, int row, const Pen& wanted, bool backgroundOnly) {
    const Pen changed =
        backgroundOnly ? Pen{pen_.foreground, wanted.background, pen_.blink} : wanted;
    const std::string colourFirst = colourChange(pen_, changed, backgroundOnly);
    std::string moveFirst = movement(column, row, pen_) + colourFirst;
    std::string changeFirst = colourFirst + movement(column, row, changed);
    out_ += shorter(moveFirst, changeFirst);
    pen_ = changed;
    column_ = column;
    row_ = row;
    columnKnown_ = true;
    rowKnown_ = true;
  }

  void emit(const std::string& glyph) {
    out_ += glyph;
    if (column_ == columns_) {
      // With automatic wrap off terminals keep the cursor on the last column, but not all of
      // them agree on it, so the next move does not rely on it.
      columnKnown_ = false;
      return;
    }
    ++column_;
  }

  // Redraws the cells of `row` from `from` to just before `to`, when `pen` keeps their look and
  // that is short enough to be worth it.
  std::optional<std::string> overdraw(int from, int to, int row, const Pen& pen) const {
    std::string bytes;
    for (int c = from; c < to; ++c) {
      const Cell& cell = next_.at(c, row);
      if (!drawableWith(cell, pen)) return std::nullopt;
      bytes += glyphOf(cell);
      if (bytes.size() > 8) return std::nullopt;
    }
    return bytes;
  }

  // The shortest bytes that move the cursor to `column`,`row`, drawing with `pen` if they redraw.
  std::string movement(int column, int row, const Pen& pen) const {
    std::string best = row == 1 && column == 1 ? sequence("H")
                       : column == 1
                           ? sequence(std::to_string(row) + "H")
                           : sequence(std::to_string(row) + ";" + std::to_string(column) + "H");
    if (!rowKnown_) return best;
    std::string vertical;
    if (row > row_) {
      vertical = shorter(repeated(control::lineFeed, row - row_), counted(row - row_, 'B'));
    }
    if (row < row_) vertical = counted(row_ - row, 'A');

    std::string horizontal = column == 1 ? std::string(1, control::carriageReturn)
                                         : sequence(std::to_string(column) + "G");
    if (column > 1) {
      if (auto redrawn = overdraw(1, column, row, pen))
        horizontal = shorter(horizontal, control::carriageReturn + *redrawn);
    }
    if (columnKnown_) {
      if (column == column_) horizontal.clear();
      if (column < column_) {
        horizontal = shorter(horizontal, shorter(repeated(control::backspace, column_ - column),
                                                 counted(column_ - column, 'D')));
      }
      if (column > column_) {
        horizontal = shorter(horizontal, counted(column - column_, 'C'));
        if (auto redrawn = overdraw(column_, column, row, pen)) {
          horizontal = shorter(horizontal, *redrawn);
        }
      }
    }
    return shorter(best, vertical + horizontal);
  }

  const Screen& next_;
  std::string& out_;
  std::array<std::string, 256> glyphs_;
  int columns_ = screenColumns;
  int rows_ = screenRows;
  int column_ = 1;
  int row_ = 1;
  bool columnKnown_ = true;
  bool rowKnown_ = true;
  Pen pen_;
};

}  // namespace

std::string glyphOf(std::uint8_t character, TerminalCharset charset) {
  switch (charset) {
    case TerminalCharset::Utf8: {
      std::string bytes;
      appendUtf8(bytes, unicodeOfCp437(character));
      return bytes;
    }
    case TerminalCharset::Cp437:
      if (character < 32 || character == control::del) return "?";
      return std::string(1, static_cast<char>(character));
    case TerminalCharset::Ascii:
      break;
  }
  return std::string(1, asciiOf(character));
}

std::string render(const Screen& previous, const Screen& next, const TerminalView& view,
                   Repaint repaint) {
  std::string out;
  Painter painter(next, view, out);
  if (repaint == Repaint::Whole) {
    // Erasing does not move the cursor, so where it is stays unknown until the first move.
    out += sequence("?7l") + sequence("0m") + sequence("2J");
    painter.startAt(1, 1, false, Pen{});
    painter.paint(Screen());
  } else {
    painter.startAt(std::min(previous.cursorColumn(), std::clamp(view.columns, 1, screenColumns)),
                    std::min(previous.cursorRow(), std::clamp(view.rows, 1, screenRows)), true,
                    penOf(previous.attribute()));
    painter.paint(previous);
  }
  painter.finish();
  if (next.bellCount() > previous.bellCount()) {
    // A burst of bells sounds like one on most terminals; a few are enough to tell.
    out += repeated(control::bell, static_cast<int>(std::min<std::uint64_t>(
                                       next.bellCount() - previous.bellCount(), 3)));
  }
  return out;
}

std::string_view restoreSequence() {
  static const std::string restore = sequence("0m") + sequence("?7h");
  return restore;
}

std::string handBackSequence(const Screen& screen, const TerminalView& view) {
  std::string out(restoreSequence());
  const int rows = std::max(view.rows, 1);
  const int below = screen.lowestDrawnRow() + 1;
  if (below <= rows) return out + sequence(below == 1 ? "H" : std::to_string(below) + "H");
  return out + sequence(std::to_string(rows) + "H") + control::lineFeed;
}

}  // namespace wall
