// Closing the descriptors of replaced files off the run's path.
//
// A file renamed over keeps its blocks while a descriptor of it is open; the last close frees
// them, and on some disks (ext4 without a journal or mounted with `discard`, SD cards) that
// waits for the device, about as long as the write of a small screen. A batch therefore holds
// each replaced file open across its rename and hands the descriptors here, where a helper
// thread closes them while the run copies its next screens. Nothing anyone can see changes: the
// old file has no name from the rename on, and a run that ends or is killed closes whatever is
// left with it. The new versions put in place are closed with them: the helper closes each run
// of consecutive descriptors it is given with one call (close_range).
#pragma once

#include <cstddef>
#include <thread>
#include <vector>

namespace wall {

/// Closes descriptors on a helper thread, one group at a time.
class BackgroundClose {
 public:
  /// Room for groups of up to `capacity` descriptors, so that handing them over allocates nothing.
  explicit BackgroundClose(std::size_t capacity) { group_.reserve(capacity); }
  /// Waits for the group being closed.
  ~BackgroundClose();
  BackgroundClose(const BackgroundClose&) = delete;
  BackgroundClose& operator=(const BackgroundClose&) = delete;

  /// Closes `descriptors` (each >= 0) on the helper thread, once the group before is closed;
  /// here, at once, when no thread can be started. Takes them over in every case, leaving
  /// `descriptors` empty with room for `capacity`.
  void closeAll(std::vector<int>& descriptors) noexcept;
  /// Returns once every descriptor handed over is closed.
  void wait() noexcept;

 private:
  std::vector<int> group_;  ///< being closed by `closing_`
  std::thread closing_;
};

}  // namespace wall
