/*
 * Keeps a grid of console cells in step with a terminal's byte stream: text, control characters
 * and Esc [ sequences go in, characters with colour attributes come out. The walk in apply hands
 * each piece to put, lineFeed or sequence, which work on a shared cursor, current attribute and
 * range of changed rows. A piece cut off at the end of one call waits in pending_ for the next, so
 * calls must follow the order of the stream. Changed rows and bells gather until they are taken,
 * which resets them.
 */
#include "host/windows/console_cells.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace wall {
namespace {

constexpr char escape = 0x1b;

// ANSI's order of colours is red 1, green 2, blue 4; the console's is blue 1, green 2, red 4.
std::uint16_t consoleColour(int ansi) {
  // Bits 0 and 2 trade places and green stays: 3 gives 4 | 2 = 6, and 4 gives 1.
  return static_cast<std::uint16_t>(((ansi & 1) << 2) | (ansi & 2) | ((ansi & 4) >> 2));
}

// Gives at least one number, even for empty parameters, so a caller may read element 0; "5;;7"
// gives 5, -1, 7.
std::vector<int> numbersOf(std::string_view parameters) {
  std::vector<int> numbers;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = parameters.find(';', start);
    std::string_view part = parameters.substr(
        start, end == std::string_view::npos ? std::string_view::npos : end - start);
    int value = -1;  // left out
    if (!part.empty()) std::from_chars(part.data(), part.data() + part.size(), value);
    numbers.push_back(value);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return numbers;
}

// Zero counts as left out too, so "0" moves the cursor by one just as no number does.
int numberOr(const std::vector<int>& numbers, std::size_t index, int otherwise) {
  return index < numbers.size() && numbers[index] > 0 ? numbers[index] : otherwise;
}

// The length of the UTF-8 character led by `lead`; 0 for a byte that leads none.
std::size_t utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

ConsoleCells::ConsoleCells(int rows, int columns)
    : rows_(std::max(rows, 1)),
      columns_(std::max(columns, 1)),
      cells_(static_cast<std::size_t>(rows_ * columns_)),
      firstChanged_(rows_) {}

const ConsoleCell& ConsoleCells::at(int row, int column) const {
  return cells_[static_cast<std::size_t>(row * columns_ + column)];
}

int ConsoleCells::takeBells() {
  return std::exchange(bells_, 0);
}

std::pair<int, int> ConsoleCells::takeChangedRows() {
  std::pair<int, int> changed{firstChanged_, lastChanged_};
  // An empty range has its first row past its last, so a loop from first to last does nothing
  // until touch is called again.
  firstChanged_ = rows_;
  lastChanged_ = -1;
  return changed;
}

void ConsoleCells::touch(int row) {
  firstChanged_ = std::min(firstChanged_, row);
  lastChanged_ = std::max(lastChanged_, row);
}

void ConsoleCells::put(wchar_t character) {
  cells_[static_cast<std::size_t>(row_ * columns_ + column_)] = {character, attribute_};
  touch(row_);
  // There is no wrap: at the right edge the cursor stays, and further characters overwrite the
  // last cell.
  column_ = std::min(column_ + 1, columns_ - 1);
}

void ConsoleCells::lineFeed() {
  if (row_ < rows_ - 1) {
    ++row_;
    return;
  }
  // The last row: the grid scrolls up by one.
  std::copy(cells_.begin() + columns_, cells_.end(), cells_.begin());
  std::fill(cells_.end() - columns_, cells_.end(), ConsoleCell{L' ', attribute_});
  // Every row has moved, and marking both ends widens the range to the whole grid.
  touch(0);
  touch(rows_ - 1);
}

// Both ends are inclusive, and rows between them are cleared whole. Blanks take the current
// attribute, so an erase paints the current background.
void ConsoleCells::erase(int fromRow, int fromColumn, int toRow, int toColumn) {
  for (int row = fromRow; row <= toRow; ++row) {
    const int first = row == fromRow ? fromColumn : 0;
    const int last = row == toRow ? toColumn : columns_ - 1;
    for (int column = first; column <= last; ++column) {
      cells_[static_cast<std::size_t>(row * columns_ + column)] = {L' ', attribute_};
    }
    touch(row);
  }
}

void ConsoleCells::graphics(std::string_view parameters) {
  // Codes apply in order, each to the result of the one before: "0;97;44" goes from 7 to 0x0F to
  // 0x1F. A left-out number is -1 and resets like 0.
  for (int code : numbersOf(parameters)) {
    if (code <= 0) {
      attribute_ = 7;
    } else if (code >= 30 && code <= 37) {
      attribute_ = static_cast<std::uint16_t>((attribute_ & 0xF0) | consoleColour(code - 30));
    } else if (code >= 90 && code <= 97) {
      attribute_ = static_cast<std::uint16_t>((attribute_ & 0xF0) | 8 | consoleColour(code - 90));
    } else if (code >= 40 && code <= 47) {
      attribute_ = static_cast<std::uint16_t>((attribute_ & 0x0F) | consoleColour(code - 40) << 4);
    } else if (code == 49) {
      attribute_ = static_cast<std::uint16_t>(attribute_ & 0x0F);
    }
  }
}

void ConsoleCells::sequence(std::string_view parameters, char final) {
  if (!parameters.empty() && parameters.front() == '?') return;  // automatic wrap: always off
  const std::vector<int> numbers = numbersOf(parameters);
  switch (final) {
    case 'm':
      graphics(parameters);
      break;
    case 'H':
      // Positions in the stream count from 1 and the grid from 0; one beyond the grid lands on its
      // edge.
      row_ = std::clamp(numberOr(numbers, 0, 1) - 1, 0, rows_ - 1);
      column_ = std::clamp(numberOr(numbers, 1, 1) - 1, 0, columns_ - 1);
      break;
    case 'A':
      row_ = std::max(row_ - numberOr(numbers, 0, 1), 0);
      break;
    case 'B':
      row_ = std::min(row_ + numberOr(numbers, 0, 1), rows_ - 1);
      break;
    case 'C':
      column_ = std::min(column_ + numberOr(numbers, 0, 1), columns_ - 1);
      break;
    case 'D':
      column_ = std::max(column_ - numberOr(numbers, 0, 1), 0);
      break;
    case 'G':
      column_ = std::clamp(numberOr(numbers, 0, 1) - 1, 0, columns_ - 1);
      break;
    case 'J':
      if (numbers[0] == 2) {
        erase(0, 0, rows_ - 1, columns_ - 1);
      } else {
        erase(row_, column_, rows_ - 1, columns_ - 1);
      }
      break;
    case 'K':
      erase(row_, column_, row_, columns_ - 1);
      break;
    default:
      break;
  }
}

void ConsoleCells::apply(std::string_view bytes) {
  std::string joined;
  if (!pending_.empty()) {
    joined = std::move(pending_) + std::string(bytes);
    pending_.clear();
    bytes = joined;
  }
  std::size_t at = 0;
  while (at < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte == escape) {
      if (at + 1 >= bytes.size()) break;
      if (bytes[at + 1] != '[') {  // not one the renderer sends: skip the Esc alone
        at += 1;
        continue;
      }
      std::size_t end = at + 2;
      while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
      if (end >= bytes.size()) break;
      sequence(bytes.substr(at + 2, end - at - 2), bytes[end]);
      at = end + 1;
      continue;
    }
    if (byte < 0x20) {
      if (byte == '\r') column_ = 0;
      if (byte == '\n') lineFeed();
      if (byte == '\b') column_ = std::max(column_ - 1, 0);
      if (byte == '\a') ++bells_;
      ++at;
      continue;
    }
    const std::size_t length = utf8Length(byte);
    if (length == 0) {  // not UTF-8: shown as the renderer shows what it cannot draw
      put(L'?');
      ++at;
      continue;
    }
    if (at + length > bytes.size()) break;
    // The shifted mask strips the length bits of the lead byte: E2 94 80 starts as 2, then becomes
    // 0x94 and 0x2500.
    char32_t c = length == 1 ? byte : byte & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
      c = (c << 6) | (static_cast<unsigned char>(bytes[at + i]) & 0x3F);
    }
    // A Windows wchar_t has 16 bits, so a character beyond them cannot fit in one cell.
    put(c < 0x10000 ? static_cast<wchar_t>(c) : L'?');
    at += length;
  }
  // Each break above leaves the position on the first byte of the unfinished piece, so that piece
  // is read again from its start once more bytes come.
  pending_.assign(bytes.substr(at));
}

}  // namespace wall
