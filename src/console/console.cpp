#include "console/console.h"

#include <exception>
#include <utility>

#include "core/control_codes.h"
#include "core/fatal_stop.h"
#include "host/break_key.h"
#include "host/terminal.h"

namespace wall {
namespace {

// How long the rest of an escape sequence or of a UTF-8 character may take to come.
constexpr int sequenceTimeoutMs = 50;

KeyEncoding keyEncodingFor(TerminalCharset charset) {
  return charset == TerminalCharset::Cp437 ? KeyEncoding::Cp437 : KeyEncoding::Utf8;
}

}  // namespace

struct Console::TerminalState {
  std::unique_ptr<Terminal> terminal;
};

std::unique_ptr<Console> Console::setUp() {
  installBreakKey();
  std::unique_ptr<Terminal> terminal = Terminal::open(restoreSequence());
  if (!terminal) return std::make_unique<Console>(ConsoleIo{});
  Terminal* tty = terminal.get();
  ConsoleIo io{[tty](std::string_view bytes) { tty->send(bytes); },
               [tty](int timeoutMs) { return tty->receive(timeoutMs); }};
  auto console = std::make_unique<Console>(std::move(io));
  console->decoder_ = KeyDecoder(keyEncodingFor(tty->charset()));
  console->terminal_ = std::make_unique<TerminalState>(TerminalState{std::move(terminal)});
  return console;
}

Console::Console(ConsoleIo io, Screen screen)
    : io_(std::move(io)),
      screen_(screen),
      shown_(screen),
      typed_(KeyboardLink{[this] { return nextKey(); },
                          [this](std::string_view text) { write(text); }}) {}

Console::~Console() {
  if (!io_.send) return;
  // Away from the foreground the terminal is another job's: the program ends without it.
  if (!holdTerminal(false)) return;
  // A stop request that a file operation acted on (a copy or a read that waited) ends the
  // program like the break key at a console output: the "^C" is shown too.
  if (std::uncaught_exceptions() > 0 && breakKeyPressed()) {
    clearBreakKey();
    screen_.write("^C");
    screen_.write(control::lineEnd);
  }
  // Whatever waits to be shown goes out first; the colours and the wrap go back to the
  // terminal's own, so whatever runs next starts from a known terminal, and on a line below
  // the drawn screen rather than inside it. A terminal never drawn on keeps its cursor.
  if (!shownValid_) {
    io_.send(restoreSequence());
    return;
  }
  const TerminalView view = currentView();
  std::string bytes = repaintWhole_ ? render(shown_, screen_, view, Repaint::Whole)
                                    : render(shown_, screen_, shownView_);
  bytes += handBackSequence(screen_, view);
  io_.send(bytes);
}

int Console::run(const std::function<int()>& body) {
  try {
    return body();
  } catch (FatalStop& stop) {
    // The line stands where the cursor is, inside the screen, as any output of the program;
    // a break key pressed meanwhile does not hide it.
    // kept: see doc/COMPATIBILITY.md, "The stop line stands at the cursor".
    screen_.write(fatalStopLine(stop.errorNumber, stop.place));
    show();
    stop.lineShown = drawsOn(StandardStream::Output);
    throw;
  }
}

bool Console::drawsOn(StandardStream stream) const {
  return terminal_ && terminal_->terminal->drawsOn(stream);
}

void Console::clear() {
  screen_.clear();
  show();
}

void Console::goTo(int column, int row) {
  screen_.goTo(column, row);
}

void Console::setColor(int n) {
  screen_.setColor(n);
}

void Console::write(std::string_view text) {
  screen_.write(text);
  show();
  actOnBreakIfPressed();
}

void Console::writeLine(std::string_view text) {
  screen_.write(text);
  screen_.write(control::lineEnd);
  show();
  actOnBreakIfPressed();
}

Text Console::readLine() {
  return typed_.readLine();
}

unsigned char Console::readAnswer() {
  return typed_.readAnswer();
}

std::optional<std::int32_t> Console::readNumber() {
  return typed_.readNumber();
}

TerminalView Console::currentView() const {
  if (!terminal_) return {};
  const Terminal& terminal = *terminal_->terminal;
  const TerminalSize size = terminal.size();
  return {terminal.charset(), size.columns, size.rows};
}

// Job control: a request to suspend gives the terminal back as the end of a run does (what waits
// to be shown, colours reset, the cursor under the screen) and stops; a terminal taken again is
// drawn whole from the model; away from the foreground nothing is drawn. Gives whether the
// console may draw now.
bool Console::holdTerminal(bool mayStop) {
  if (!terminal_) return true;
  Terminal& terminal = *terminal_->terminal;
  if (mayStop && terminal.takeSuspendRequest()) {
    std::string bytes;
    if (shownValid_ && !repaintWhole_) {
      bytes = render(shown_, screen_, shownView_);
      bytes += handBackSequence(screen_, currentView());
      shown_ = screen_;
    } else {
      bytes = restoreSequence();
    }
    terminal.suspend(bytes);
  }
  switch (terminal.acquire()) {
    case TerminalAccess::Away:
      return false;
    case TerminalAccess::Retaken:
      repaintWhole_ = shownValid_;
      return true;
    case TerminalAccess::Held:
      break;
  }
  return true;
}

void Console::show() {
  if (!io_.send) return;
  if (!holdTerminal(true)) return;
  const TerminalView view = currentView();
  const bool resized = terminal_ && terminal_->terminal->takeResize();
  const bool whole = !shownValid_ || repaintWhole_ || resized ||
                     view.columns != shownView_.columns || view.rows != shownView_.rows ||
                     view.charset != shownView_.charset;
  const std::string bytes =
      render(shown_, screen_, view, whole ? Repaint::Whole : Repaint::Changes);
  shown_ = screen_;
  shownView_ = view;
  shownValid_ = true;
  repaintWhole_ = false;
  if (!bytes.empty()) io_.send(bytes);
}

void Console::actOnBreakIfPressed() {
  if (breakKeyPressed()) actOnBreak();
}

void Console::actOnBreak() {
  clearBreakKey();
  decoder_.discard();
  if (terminal_) terminal_->terminal->discardInput();
  screen_.write("^C");
  screen_.write(control::lineEnd);
  show();
  breakStop();
}

Key Console::nextKey() {
  show();  // a goTo before the read puts the cursor where the echo will start
  for (;;) {
    if (std::optional<Key> key = decoder_.pull()) return *key;
    actOnBreakIfPressed();
    if (!io_.receive) actOnBreak();  // no keyboard at all: as when the terminal goes away
    const bool partial = decoder_.needsMore();
    const int byte = io_.receive(partial ? sequenceTimeoutMs : -1);
    if (byte == -2) actOnBreak();
    if (byte == -1) {
      if (partial) decoder_.settle();
      show();  // a resize interrupts the wait; the screen is then drawn again whole
      continue;
    }
    decoder_.push(static_cast<std::uint8_t>(byte));
  }
}

}  // namespace wall
