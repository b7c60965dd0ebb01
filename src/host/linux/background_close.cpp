#include "host/linux/background_close.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

namespace wall {
namespace {

// Closes each of `descriptors` (sorted here): each run of consecutive numbers with one call,
// since every number of the run is one of them, so no other descriptor of the process is in it.
void closeEach(std::vector<int>& descriptors) noexcept {
  std::sort(descriptors.begin(), descriptors.end());
  for (std::size_t first = 0; first < descriptors.size();) {
    std::size_t last = first;
    while (last + 1 < descriptors.size() && descriptors[last + 1] == descriptors[last] + 1) ++last;
    if (last == first || ::close_range(static_cast<unsigned>(descriptors[first]),
                                       static_cast<unsigned>(descriptors[last]), 0) != 0) {
      for (std::size_t i = first; i <= last; ++i) ::close(descriptors[i]);
    }
    first = last + 1;
  }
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
