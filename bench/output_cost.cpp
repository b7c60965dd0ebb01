// What the console sends to the terminal: the bytes of drawing each title screen and of echoing
// one typed character, against the least any renderer must send for the same change.
//
// The least counts, for the cells whose look changes: their glyph bytes; before each one that
// needs other colours, the shortest SGR of just the colours that differ; before each one not
// right after the last, the cheaper of the shortest single cursor sequence that gets there and
// redrawing the cells between (one glyph each, whatever their colours). A first draw also needs
// automatic wrap off, a colour reset and an erase of the display. It is a lower bound: a real
// renderer cannot always redraw the cells between in the colours it has.
#include <cstdio>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/renderer.h"
#include "console/title_screen.h"
#include "wallmake/configurator_title.h"
#include "wallspin/rotator_title.h"

namespace {

using namespace wall;

int digits(int n) {
  return n < 10 ? 1 : n < 100 ? 2 : 3;
}

struct Pen {
  int foreground = -1;
  int background = 0;
  bool blink = false;
};

std::size_t counted(int n) {
  return 3 + static_cast<std::size_t>(n == 1 ? 0 : digits(n));
}

// The fewest bytes that move the cursor from `fromColumn`,`fromRow` (0: unknown) to
// `column`,`row`: one absolute sequence, or a vertical move followed by a horizontal one, where
// redrawing `between` bytes of cells may stand in for a move to the right.
std::size_t leastMove(int fromColumn, int fromRow, int column, int row, std::size_t between,
                      std::size_t fromStart) {
  std::size_t best = 3 + static_cast<std::size_t>(digits(row)) +
                     (column == 1 ? 0 : 1 + static_cast<std::size_t>(digits(column)));  // CUP
  if (fromRow == 0) return best;
  std::size_t vertical = 0;
  if (row > fromRow) vertical = row == fromRow + 1 ? 1 : counted(row - fromRow);  // LF, CUD
  if (row < fromRow) vertical = counted(fromRow - row);                           // CUU
  std::size_t horizontal =
      column == 1 ? 1 : 3 + static_cast<std::size_t>(digits(column));  // CR, CHA
  horizontal = std::min(horizontal, 1 + fromStart);  // CR and redraw from column 1
  if (fromColumn != 0) {
    if (column == fromColumn) horizontal = 0;
    if (column < fromColumn)
      horizontal =
          std::min(horizontal, std::min<std::size_t>(static_cast<std::size_t>(fromColumn - column),
                                                     counted(fromColumn - column)));
    if (column > fromColumn)
      horizontal = std::min({horizontal, counted(column - fromColumn), between});
  }
  return std::min(best, vertical + horizontal);
}

std::size_t leastColours(Pen& pen, TextAttribute attribute, bool blank) {
  std::size_t parameters = 0;
  std::size_t length = 0;
  const auto add = [&](int value) {
    length += static_cast<std::size_t>(digits(value)) + (parameters++ ? 1 : 0);
  };
  const int background = backgroundOf(attribute);
  if (pen.background != background) add(background == 0 ? 49 : 40 + background);
  pen.background = background;
  if (!blank) {
    const int foreground = foregroundOf(attribute);
    if (pen.foreground != foreground) add(foreground < 8 ? 30 : 90);
    if (pen.blink != blinksIn(attribute)) add(blinksIn(attribute) ? 5 : 25);
    pen = Pen{foreground, background, blinksIn(attribute)};
  }
  return parameters ? length + 3 : 0;
}

bool looksSame(const Cell& a, const Cell& b, TerminalCharset charset) {
  const std::string glyph = glyphOf(a.character, charset);
  if (glyph != glyphOf(b.character, charset)) return false;
  if (glyph == " ") return backgroundOf(a.attribute) == backgroundOf(b.attribute);
  return a.attribute == b.attribute;
}

std::size_t leastBytes(const Screen& previous, const Screen& next, TerminalCharset charset,
                       bool firstDraw, Pen pen) {
  std::size_t bytes = firstDraw ? std::string_view("\x1b[?7l\x1b[0m\x1b[2J").size() : 0;
  int column = firstDraw ? 0 : previous.cursorColumn();  // 0: unknown
  int row = firstDraw ? 0 : previous.cursorRow();
  const Screen blank;
  const Screen& shown = firstDraw ? blank : previous;
  const auto glyphBytes = [&](int from, int to, int onRow) {
    std::size_t total = 0;
    for (int c = from; c < to; ++c) total += glyphOf(next.at(c, onRow).character, charset).size();
    return total;
  };
  const auto moveCost = [&](int toColumn, int toRow) -> std::size_t {
    if (column != 0 && column == toColumn && row == toRow) return 0;
    const std::size_t between =
        column != 0 && toColumn > column ? glyphBytes(column, toColumn, toRow) : 0;
    return leastMove(column, row, toColumn, toRow, between, glyphBytes(1, toColumn, toRow));
  };
  for (int r = 1; r <= screenRows; ++r) {
    for (int c = 1; c <= screenColumns; ++c) {
      const Cell& cell = next.at(c, r);
      if (looksSame(shown.at(c, r), cell, charset)) continue;
      const std::string glyph = glyphOf(cell.character, charset);
      bytes += moveCost(c, r) + leastColours(pen, cell.attribute, glyph == " ") + glyph.size();
      column = c == screenColumns ? 0 : c + 1;  // after the last column its column is unknown
      row = r;
    }
  }
  return bytes + moveCost(next.cursorColumn(), next.cursorRow());
}

struct Sent {
  std::size_t bytes = 0;
  int writes = 0;
};

void report(const char* what, std::size_t bytes, std::size_t least, const char* note = "") {
  std::printf("%-46s %6zu bytes   least %6zu   ratio %.2f%s\n", what, bytes, least,
              least ? static_cast<double>(bytes) / static_cast<double>(least) : 0.0, note);
}

}  // namespace

int main() {
  const TerminalView views[] = {{TerminalCharset::Utf8, 80, 25}, {TerminalCharset::Cp437, 80, 25}};
  const char* viewNames[] = {"UTF-8", "CP437"};
  for (int v = 0; v < 2; ++v) {
    const TerminalView& view = views[v];
    std::printf("== %s terminal, 80x25\n", viewNames[v]);
    for (const TitleScreen* title : {&rotatorTitle(), &configuratorTitle()}) {
      const std::string name = title == &rotatorTitle() ? "wallspin" : "wallmake";
      Sent sent;
      Screen drawn;
      {
        Console console(ConsoleIo{[&sent](std::string_view bytes) {
                                    sent.bytes += bytes.size();
                                    ++sent.writes;
                                  },
                                  {}});
        title->draw(console);
        drawn = console.screen();
      }
      const std::size_t least = leastBytes(Screen(), drawn, view.charset, true, Pen{});
      const std::size_t oneFrame = render(Screen(), drawn, view, Repaint::Whole).size();
      report((name + " title, as one frame").c_str(), oneFrame, least);
      if (view.charset == TerminalCharset::Utf8) {
        // The console's own sends go to a UTF-8 terminal when it is a test console.
        report((name + " title, as the console sends it").c_str(), sent.bytes, least,
               ("   (" + std::to_string(sent.writes) + " writes)").c_str());
      }
    }
    Screen prompt;
    prompt.setColor(9);
    prompt.goTo(5, 16);
    prompt.write("Enter your choice: ");
    struct Echo {
      const char* what;
      int column;
      const char* text;
    };
    const Echo echoes[] = {{"echo of one character", 24, "x"},
                           {"echo of one character in column 80", 80, "x"},
                           {"echo of a box character", 24, "\xCD"},
                           {"echo of backspace (BS, blank, BS)", 24, "\b \b"}};
    for (const Echo& echo : echoes) {
      Screen before = prompt;
      before.goTo(echo.column, 16);
      if (echo.text[0] == '\b') before.write("x");
      Screen after = before;
      after.write(echo.text);
      const std::size_t bytes = render(before, after, view).size();
      const std::size_t least = leastBytes(before, after, view.charset, false, Pen{9, 0, false});
      report(echo.what, bytes, least);
    }
  }
  return 0;
}
