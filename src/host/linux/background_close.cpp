#include "host/linux/background_close.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <system_error>

namespace wall {
namespace {

void closeEach(const std::vector<int>& descriptors) noexcept {
  for (int fd : descriptors) ::close(fd);
}

}  // namespace

BackgroundClose::~BackgroundClose() {
  wait();
}

void BackgroundClose::closeAll(std::vector<int>& descriptors) noexcept {
  wait();
  if (descriptors.empty()) return;
  group_.swap(descriptors);
  // The helper takes no signal: the break key and the stop requests reach the run's own thread,
  // whose blocked calls they must interrupt.
  sigset_t all, previous;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  try {
    // Until it is joined, the group is the helper's alone.
    closing_ = std::thread([this] { closeEach(group_); });
  } catch (const std::system_error&) {
    closeEach(group_);
    group_.clear();
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void BackgroundClose::wait() noexcept {
  if (closing_.joinable()) closing_.join();
  group_.clear();
}

}  // namespace wall
