// The controlling terminal: the one place that touches a tty. It opens /dev/tty whatever
// standard input and output are, puts it in raw mode for the length of a run, tells its size
// and character set, and reads and writes bytes.
#pragma once

#include <termios.h>

#include <memory>
#include <string_view>

#include "console/renderer.h"

namespace wall {

/// The character set a terminal wants, from TERM and the locale's codeset.
TerminalCharset charsetFor(std::string_view term, std::string_view codeset);

/// Puts terminal `fd` in `modes` (waiting for output to drain) and checks that it took the
/// modes the console relies on; gives 0, or the host's error.
int setTerminalModes(int fd, const termios& modes);

/// The controlling terminal, in raw mode while this object lives.
class Terminal {
 public:
  /// The controlling terminal in raw mode, or null when the process has none; a fatal stop when
  /// it cannot be put in raw mode.
  static std::unique_ptr<Terminal> open();
  /// Gives the terminal back its modes (a failure is one line on standard error).
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  /// Charset and size as they are now.
  TerminalView view() const;
  /// True once after each change of the terminal's size.
  bool takeResize();
  /// Sends `bytes` with one write; failures are ignored, since console output never fails.
  void send(std::string_view bytes);
  /// The next byte, 0-255; -1 when `timeoutMs` (-1: no limit) passed or a signal came; -2 when
  /// the terminal is gone.
  int receive(int timeoutMs);
  /// Drops every byte typed and not yet read.
  void discardInput();

 private:
  Terminal(int fd, const termios& saved, TerminalCharset charset);

  int fd_;
  termios saved_;
  TerminalCharset charset_;
};

}  // namespace wall
