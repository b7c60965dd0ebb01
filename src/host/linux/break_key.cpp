#include "host/break_key.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "core/dos_error.h"
#include "core/fatal_stop.h"
#include "host/linux/break_signals.h"
#include "host/linux/signal_handlers.h"

namespace wall {
namespace {

extern "C" void onBreakSignal(int) {
  signalHandlers.breakFlag = 1;
}

}  // namespace

std::vector<int> breakSignals() {
  std::vector<int> signals = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1,   SIGUSR2,
                              SIGPIPE, SIGALRM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};
#ifdef SIGPOLL
  signals.push_back(SIGPOLL);
#endif
#ifdef SIGPWR
  signals.push_back(SIGPWR);
#endif
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
#ifdef SIGRTMIN
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
#endif
  return signals;
}

void installBreakKey() {
  struct sigaction action {};
  action.sa_handler = onBreakSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a poll or read waiting for a key must return
  for (int signal : breakSignals()) {
    // Only a signal still at its default: one ignored at start stays ignored (nohup, a caller
    // that wants EFBIG rather than SIGXFSZ), and one a tool in the process handles (a profiler)
    // stays its.
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) != 0) continue;
    const bool ours = (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == onBreakSignal;
    if (!ours && ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL)) continue;
    if (sigaction(signal, &action, nullptr) == 0) continue;
    // Without the break key itself Ctrl-C would end the program with the terminal raw and a
    // file half-written: the run stops before it starts. Any other signal that cannot be
    // caught stays at its default, as one a tool in the process handles stays its.
    const int error = errno;
    if (signal == SIGINT || signal == SIGTERM || signal == SIGHUP) {
      fatalStop(ErrorNumber::GeneralFailure, "cannot catch signal " + std::to_string(signal) +
                                                 " for the break key: " + std::strerror(error));
    }
  }
}

bool breakKeyPressed() {
  return signalHandlers.breakFlag != 0;
}

void clearBreakKey() {
  signalHandlers.breakFlag = 0;
}

}  // namespace wall
