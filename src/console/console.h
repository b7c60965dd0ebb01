// Console: the 80x25 colour text screen and the keyboard, as both programs use them.
//
// Output goes to a pure screen model first; after each operation the terminal (if any) is sent
// only what changed. Input is read key by key from the terminal and collected into typed lines.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "console/key_decoder.h"
#include "console/renderer.h"
#include "console/screen.h"
#include "console/typed_input.h"
#include "core/text.h"
#include "host/process.h"

namespace wall {

/// How the console reaches its terminal. Both callables empty: a console drawn nowhere.
struct ConsoleIo {
  /// Sends bytes to the terminal; empty when there is no terminal.
  std::function<void(std::string_view bytes)> send;
  /// The next byte from the terminal: 0-255, or -1 when `timeoutMs` (-1: wait) passed, or -2
  /// when the terminal is gone (end of input, hang-up, read error).
  std::function<int(int timeoutMs)> receive;
};

/// The console of a program.
class Console {
 public:
  /// The console of this process, on its controlling terminal (/dev/tty) whatever standard input
  /// and output are; drawn nowhere when there is none. Installs the break-key handling.
  static std::unique_ptr<Console> setUp();

  /// A console on `io`, starting from `screen` (tests).
  explicit Console(ConsoleIo io, Screen screen = Screen());
  /// Restores the terminal: modes, colours, and the cursor where the screen's cursor is.
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  /// Blanks the screen in the current attribute; cursor to 1,1.
  void clear();
  /// Puts the cursor at `column`,`row`; a position off the screen is ignored.
  void goTo(int column, int row);
  /// Below 16: foreground n, blink off; 16 and above: foreground n mod 16, blink on.
  void setColor(int n);
  /// Writes `text` at the cursor; acts on the break key afterwards.
  void write(std::string_view text);
  /// Writes `text` and a line end; acts on the break key afterwards.
  void writeLine(std::string_view text = {});

  /// One typed line, 0 to 126 characters.
  Text readLine();
  /// The first character of the next typed line (13 for an empty one); the rest is discarded.
  unsigned char readAnswer();
  /// A typed whole number, or nothing when what was typed is none; the rest of its typed line
  /// is discarded either way.
  std::optional<std::int32_t> readNumber();

  /// Runs `body` and gives its result; a fatal stop inside writes its line at the cursor first,
  /// as the console's own output, and is marked as shown when standard output is the terminal
  /// the console draws on.
  int run(const std::function<int()>& body);

  /// The screen model as it stands.
  const Screen& screen() const { return screen_; }
  /// True when the console draws on a terminal.
  bool hasTerminal() const { return static_cast<bool>(io_.send); }
  /// True when the console draws on a terminal now and `stream` is that terminal: what is
  /// written there would land in the drawn screen.
  bool drawsOn(StandardStream stream) const;

 private:
  struct TerminalState;
  TerminalView currentView() const;
  bool holdTerminal(bool mayStop);
  void show();
  void actOnBreakIfPressed();
  [[noreturn]] void actOnBreak();
  Key nextKey();

  ConsoleIo io_;
  Screen screen_;
  Screen shown_;            ///< what the terminal shows
  TerminalView shownView_;  ///< the terminal's charset and size when it was last drawn
  bool shownValid_ = false;
  bool repaintWhole_ = false;  ///< the terminal was away and shows something else now
  std::unique_ptr<TerminalState> terminal_;
  KeyDecoder decoder_;
  TypedInput typed_;
};

}  // namespace wall
