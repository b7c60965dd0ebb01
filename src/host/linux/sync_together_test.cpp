#include "host/linux/sync_together.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace wall {
namespace {

// Each file is synced once, the syncs wait together (so that their flushes can merge), and the
// helpers take no signal, which must reach the run's own thread; nothing is left running.
TEST(SyncTogether, SyncsEachOnceTogetherFromThreadsThatTakeNoSignal) {
  for (std::size_t count : {0u, 1u, 2u, 7u, 64u}) {
    std::vector<std::atomic<int>> calls(count);
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t inFlight = 0, mostInFlight = 0;
    std::atomic<int> helpersTakingSignals{0};
    const std::thread::id caller = std::this_thread::get_id();
    syncTogether(count, [&](std::size_t i) {
      ++calls[i];
      sigset_t mask;
      ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
      if (std::this_thread::get_id() != caller && !::sigismember(&mask, SIGINT)) {
        ++helpersTakingSignals;
      }
      // The first syncs wait (a second at most) until two are under way at once, as syncs
      // waiting for the device are.
      std::unique_lock<std::mutex> lock(mutex);
      mostInFlight = std::max(mostInFlight, ++inFlight);
      changed.notify_all();
      if (count >= 2) {
        changed.wait_for(lock, std::chrono::seconds(1), [&] { return mostInFlight >= 2; });
      }
      --inFlight;
    });
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(1, calls[i]) << i << " of " << count;
    EXPECT_EQ(0, helpersTakingSignals) << count;
    EXPECT_EQ(0u, inFlight) << count;
    if (count >= 2) {
      EXPECT_GE(mostInFlight, 2u) << count;
    }
  }
}

}  // namespace
}  // namespace wall
