#include "host/linux/sync_together.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace wall {

void syncTogether(std::size_t count, const std::function<void(std::size_t)>& syncOne) noexcept {
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < count; i = next++) syncOne(i);
  };
  const std::size_t helpers = std::min(syncThreads, count) - (count > 0 ? 1 : 0);
  std::vector<std::thread> threads;
  sigset_t all, previous;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  try {
    threads.reserve(helpers);
    while (threads.size() < helpers) threads.emplace_back(work);
  } catch (const std::exception&) {
    // Fewer helpers: the calling thread does the rest.
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  work();
  for (std::thread& thread : threads) thread.join();
}

}  // namespace wall
