// The controlling terminal: the one place that touches the user's screen and keyboard. It is
// opened whatever standard input and output are, put in raw mode for the length of a run, tells
// its size and character set, and reads and writes bytes. Each host implements it in its own
// folder: host/linux/terminal.cpp opens /dev/tty with termios; host/windows/terminal.cpp uses
// the console API and gives its keys as the bytes a UTF-8 terminal would send.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "host/process.h"

namespace wall {

/// How a terminal wants its characters.
enum class TerminalCharset : std::uint8_t {
  Utf8,   ///< each code page 437 character as its Unicode glyph in UTF-8
  Cp437,  ///< the code page 437 byte itself; the control range as "?"
  Ascii,  ///< plain ASCII: box drawing as "+", "-", "|", everything else above 126 as "?"
};

/// A terminal's size in character cells.
struct TerminalSize {
  int columns = 80;
  int rows = 25;
};

/// Whether the program may draw on its terminal now (job control).
enum class TerminalAccess : std::uint8_t {
  Held,     ///< in the foreground and in raw mode, showing what the program last sent
  Retaken,  ///< back after a stop or a time in the background: in raw mode again, to be drawn whole
  Away,     ///< not in the terminal's foreground process group: nothing may be sent
};

/// The controlling terminal, in raw mode while this object lives and the program is in the
/// terminal's foreground.
class Terminal {
 public:
  /// The controlling terminal in raw mode, or null when the process has none or is not in its
  /// foreground process group (a background job runs as a headless run does); a fatal stop when
  /// it cannot be put in raw mode. `restoreBytes` are sent if the program dies of a fault before
  /// the terminal is given back.
  static std::unique_ptr<Terminal> open(std::string_view restoreBytes);
  /// Gives the terminal back its modes (a failure is one line on standard error).
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  /// The character set the terminal wants.
  TerminalCharset charset() const;
  /// The size as it is now.
  TerminalSize size() const;
  /// True once after each change of the terminal's size.
  bool takeResize();
  /// Sends `bytes` with one write; failures are ignored, since console output never fails.
  void send(std::string_view bytes);
  /// The next byte, 0-255; -1 when `timeoutMs` (-1: no limit) passed or a signal came; -2 when
  /// the terminal is gone.
  int receive(int timeoutMs);
  /// Drops every byte typed and not yet read.
  void discardInput();

  /// True once after each request to suspend the program (SIGTSTP).
  bool takeSuspendRequest();
  /// Gives the terminal back (sends `handBack`, restores its modes) and stops the program until
  /// it is continued (job control); returns at once where the host has no job control.
  void suspend(std::string_view handBack);
  /// Where the program stands with its terminal now; takes it again (raw mode) when the program
  /// is back in the foreground after a stop or a time away, or was continued.
  TerminalAccess acquire();
  /// True when the program draws on this terminal now and `stream` is this same terminal.
  bool drawsOn(StandardStream stream) const;

 private:
  struct State;  ///< the host's handle and saved modes
  explicit Terminal(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

}  // namespace wall
