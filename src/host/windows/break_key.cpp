// The break key on Windows: the console's control events. Ctrl-C and Ctrl-Break (typed in the
// console, or sent by GenerateConsoleCtrlEvent), and the console window closed, the user
// logging off or the system shutting down, only raise a flag; the console acts on it at its
// next write or key read, so every one of them ends the program the way the break key does.
//
// Windows ends a process a few seconds after its handler has returned from a close, logoff or
// shutdown event, whatever the handler answers: for those the handler waits instead, so the
// program finishes its stop (the console handed back, no file half-written) and exits itself.
// A process started with Ctrl-C ignored (a new process group) keeps it ignored: the system
// sends no such event then.
#include "host/break_key.h"

#include <windows.h>

#include <atomic>

#include "core/dos_error.h"
#include "core/fatal_stop.h"
#include "host/windows/break_event.h"
#include "host/windows/host_error.h"
#include "host/windows/signal_handlers.h"

namespace wall {
namespace {

// Long enough for any stop (the longest is a set's commit, one file), short of the limit after
// which Windows ends the process anyway (5 seconds for a closed console).
constexpr DWORD closingWaitMs = 4500;

BOOL WINAPI onControlEvent(DWORD event) {
  signalHandlers.breakFlag = true;
  ::SetEvent(breakKeyEvent());
  switch (event) {
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      ::Sleep(closingWaitMs);
      return TRUE;
    default:
      return TRUE;
  }
}

}  // namespace

HANDLE breakKeyEvent() {
  static const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

void installBreakKey() {
  breakKeyEvent();
  // Without the break key Ctrl-C would end the program with a file half-written: the run stops
  // before it starts.
  if (!::SetConsoleCtrlHandler(onControlEvent, TRUE)) {
    fatalStop(ErrorNumber::GeneralFailure,
              "cannot catch Ctrl-C for the break key: " + win32Words(::GetLastError()));
  }
}

bool breakKeyPressed() {
  return signalHandlers.breakFlag.load();
}

void clearBreakKey() {
  signalHandlers.breakFlag = false;
  ::ResetEvent(breakKeyEvent());
}

}  // namespace wall
