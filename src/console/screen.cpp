/*
 * Models a text screen in memory: bytes passed to write either become cells at the cursor or move
 * it. Positions are 1-based while the arrays are 0-based, hence the subtractions of one. goTo,
 * write and lineFeed keep the cursor inside the grid, and write relies on that to index cells
 * without a check.
 */
#include "console/screen.h"

#include <algorithm>

#include "core/control_codes.h"

namespace wall {

Screen::Screen() = default;

Screen::Screen(TextAttribute foundAtStart)
    : attribute_(static_cast<TextAttribute>(foundAtStart & 0x7F)) {
  // The cells keep the blink bit that the current attribute drops: 0x9E fills them as 0x9E, but
  // later writes use 0x1E.
  cells_.fill(blankRow(foundAtStart));
}

Screen::Row Screen::blankRow(TextAttribute attribute) {
  Row row;
  row.fill(Cell{' ', attribute});
  return row;
}

void Screen::clear() {
  cells_.fill(blankRow(attribute_));
  column_ = 1;
  row_ = 1;
}

void Screen::goTo(int column, int row) {
  // kept: see doc/COMPATIBILITY.md, "A place outside the screen is ignored".
  if (column < 1 || column > screenColumns || row < 1 || row > screenRows) return;
  column_ = column;
  row_ = row;
}

void Screen::setColor(int n) {
  const int background = attribute_ & 0x70;
  const int foreground = n & 0x0F;
  const int blink = n >= 16 ? 0x80 : 0;
  // The background survives every colour change: with 0x17 current, n = 140 gives 0x10 | 0x0C |
  // 0x80 = 0x9C.
  attribute_ = static_cast<TextAttribute>(background | foreground | blink);
}

void Screen::lineFeed() {
  if (row_ < screenRows) {
    ++row_;
    return;
  }
  // Moving up discards row 1 and leaves the old row 25 in place, so that row must be blanked
  // afterwards.
  std::move(cells_.begin() + 1, cells_.end(), cells_.begin());
  cells_.back() = blankRow(attribute_);
}

int Screen::write(std::string_view text) {
  int bells = 0;
  for (char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    switch (byte) {
      case control::carriageReturn:
        column_ = 1;
        break;
      case control::lineFeed:
        lineFeed();
        break;
      case control::backspace:
        if (column_ > 1) --column_;
        break;
      case control::bell:
        ++bells;
        break;
      default:
        cells_[row_ - 1][column_ - 1] = Cell{byte, attribute_};
        if (column_ < screenColumns) {
          ++column_;
        } else {
          // The wrap happens as column 80 is filled, so a line end after 80 characters moves down
          // a second row.
          column_ = 1;
          lineFeed();
        }
    }
  }
  bells_ += static_cast<std::uint64_t>(bells);
  return bells;
}

int Screen::lowestDrawnRow() const {
  for (int row = screenRows; row >= 1; --row) {
    for (const Cell& cell : cells_[row - 1]) {
      const bool blank = cell.character == ' ' || cell.character == 0 || cell.character == 255;
      if (!blank || backgroundOf(cell.attribute) != 0) return row;
    }
  }
  return 0;
}

std::string Screen::rowText(int row) const {
  std::string text;
  text.reserve(screenColumns);
  for (const Cell& cell : cells_[row - 1]) text.push_back(static_cast<char>(cell.character));
  return text;
}

}  // namespace wall
