/*
 * Passes output straight to a Screen and hands line, answer and number input to the typed-input
 * object, which calls back into this console for its keys and for the text it writes.
 */
#include "console.h"

namespace wall {

struct Console::TerminalState {};

std::unique_ptr<Console> Console::setUp() { return std::make_unique<Console>(ConsoleIo{}); }
// Both callbacks capture this console's address, so the object must stay where it was built; a
// copied or moved typed_ would keep calling the old console.
Console::Console(ConsoleIo io, Screen screen)
    : io_(std::move(io)),
      screen_(screen),
      typed_(KeyboardLink{[this] { return nextKey(); },
                          [this](std::string_view text) { write(text); }}) {}
Console::~Console() = default;
void Console::clear() { screen_.clear(); }
void Console::goTo(int column, int row) { screen_.goTo(column, row); }
void Console::setColor(int n) { screen_.setColor(n); }
void Console::write(std::string_view text) { screen_.write(text); }
void Console::writeLine(std::string_view text) {
  screen_.write(text);
  screen_.write("\r\n");
}
Text Console::readLine() { return typed_.readLine(); }
unsigned char Console::readAnswer() { return typed_.readAnswer(); }
std::int32_t Console::readNumber(std::source_location where) { return typed_.readNumber(where); }
void Console::show() {}
void Console::actOnBreak() {}
Key Console::nextKey() { return Key{Key::Kind::Control, 13}; }

}  // namespace wall
