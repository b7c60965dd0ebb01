// What the program's handlers of the system's events reach: the one state of the program kept
// outside the values it passes down. The console's control handler (the break key) runs on a
// thread of the system's at any moment, and the fault filter when the program went wrong, each
// with nothing but the event, so what the one sets and the other needs must be where they can
// find it: here, in one struct of the process, and nothing else of the program is kept so.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>

namespace wall {

/// Everything a handler of the process's events reaches.
struct SignalHandlerState {
  /// The break key (break_key.cpp): a control event that asks the program to stop.
  std::atomic<bool> breakFlag{false};
  /// What the fault filter needs, set while a Terminal is open (terminal.cpp).
  struct HandBack {
    HANDLE input = INVALID_HANDLE_VALUE;
    HANDLE output = INVALID_HANDLE_VALUE;
    DWORD inputMode = 0;
    DWORD outputMode = 0;
    std::wstring bytes;
    bool virtualTerminal = false;
    LPTOP_LEVEL_EXCEPTION_FILTER previous = nullptr;
  } handBack;
};

/// The process's one (signal_handlers.cpp).
extern SignalHandlerState signalHandlers;

}  // namespace wall
