// What the program's signal handlers reach: the one state of the program kept outside the values
// it passes down. A handler is called with the signal's number and nothing else, at any moment,
// so what it sets (the break key, a resize, a stop, a continue: flags the program looks at when
// it next writes or waits) and what it needs (the terminal's modes, to hand them back on a fault)
// must be where it can find them: here, in one struct of the process, and nothing else of the
// program is kept so. The flags are the only things a handler writes; the hand-back is set by
// the terminal while it is open (terminal.cpp) and only read by the fault handler.
#pragma once

#include <signal.h>
#include <termios.h>

#include <csignal>
#include <cstddef>
#include <iterator>

namespace wall {

/// The signals of a program that went wrong (a bad access, an abort, an illegal instruction): it
/// cannot go on to the break key's stop, so their handler gives the terminal back at once and
/// then lets the signal do what it did before, the core dump or a sanitizer's report included.
inline constexpr int faultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS};

/// Everything a signal handler of the process reaches.
struct SignalHandlerState {
  /// The break key (break_key.cpp): a signal that asks the program to stop.
  volatile std::sig_atomic_t breakFlag = 0;
  /// The terminal's signals (terminal.cpp): a resize, a stop asked for, a continue.
  volatile std::sig_atomic_t resizeFlag = 0;
  volatile std::sig_atomic_t suspendFlag = 0;
  volatile std::sig_atomic_t continuedFlag = 0;
  /// Counts the signals after which the terminal's foreground or size may be other than they
  /// were (a resize, a stop, a continue): what was asked of the terminal before one is asked
  /// again.
  volatile std::sig_atomic_t terminalEvents = 0;
  /// What the fault handler needs, set while a Terminal is open.
  struct HandBack {
    int fd = -1;
    volatile std::sig_atomic_t held = 0;  ///< the terminal is in raw mode, not given back
    termios saved{};
    char bytes[16] = {};
    std::size_t length = 0;
    struct sigaction previous[std::size(faultSignals)] = {};
  } handBack;
};

/// The process's one (signal_handlers.cpp).
extern SignalHandlerState signalHandlers;

}  // namespace wall
