#include "host/break_key.h"

#include <csignal>

namespace wall {
namespace {

volatile std::sig_atomic_t breakFlag = 0;

extern "C" void onBreakSignal(int) {
  breakFlag = 1;
}

}  // namespace

std::vector<int> breakSignals() {
  std::vector<int> signals = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGUSR1,  SIGUSR2,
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
    sigaction(signal, &action, nullptr);
  }
}

bool breakKeyPressed() {
  return breakFlag != 0;
}

void clearBreakKey() {
  breakFlag = 0;
}

}  // namespace wall
