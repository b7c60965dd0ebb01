// The leftovers' sweep: a later run removes a ".wall-XXXXXX" only when it is provably a dead
// run's own: that exact pattern, a regular file of its own user with one link that no group or
// other may write (nobody else could have written or marked it), bearing the mark (else mode
// 0600, as made), and no lock on it. ".wall-lock" is never removed.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <set>
#include <utility>

#include "host/linux/walks.h"

namespace wall {

/// The directories whose dead leftovers were removed, by device and inode; safe to share
/// between threads.
class SweptDirectories {
 public:
  /// True the first time `device` and `inode` are asked about since the last `clear`.
  bool firstVisit(dev_t device, ino_t inode);
  /// Forgets every directory: each is swept again at its next use.
  void clear();

 private:
  std::mutex mutex_;
  std::set<std::pair<dev_t, ino_t>> seen_;
};

/// Removes, once per directory and run (`swept` says which were), the ".wall-" files of
/// earlier runs that are provably this program's and dead (see the top of this file), as the
/// thread's `walks` know them (a kept directory, the user they act as).
void removeDeadLeftovers(Walks& walks, int directory, SweptDirectories& swept) noexcept;

}  // namespace wall
