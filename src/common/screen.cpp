/*
 * Gives Screen's members their bodies; `rowText` returns 80 blanks for each row, and `write`
 * returns 0.
 */
#include "screen.h"

namespace wall {

Screen::Screen() = default;
void Screen::clear() {}
void Screen::goTo(int, int) {}
void Screen::setColor(int) {}
int Screen::write(std::string_view) { return 0; }
std::string Screen::rowText(int) const { return std::string(screenColumns, ' '); }
void Screen::lineFeed() {}

}  // namespace wall
