#include "break_key.h"

#include <csignal>
#include <initializer_list>

namespace wall {
namespace {

volatile std::sig_atomic_t breakFlag = 0;

extern "C" void onBreakSignal(int) {
  breakFlag = 1;
}

}  // namespace

void installBreakKey() {
  struct sigaction action {};
  action.sa_handler = onBreakSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a poll or read waiting for a key must return
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

bool breakKeyPressed() {
  return breakFlag != 0;
}

void clearBreakKey() {
  breakFlag = 0;
}

}  // namespace wall
