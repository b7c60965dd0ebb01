// The leftovers' sweep: a later run removes a ".wall-XXXXXX" only when it is provably a dead
// run's own: that exact pattern, a regular file of its own user with one link, bearing a mark
// nobody else could have given it (the sticky bit of an unnamed new version; the attribute of
// a named one where no group or other may write it, else mode 0600, as made), and dead. A named
// new version is locked by its writer while it lives; an unnamed one is named only while its
// process holds its directory locked shared, and a sweep takes the directory exclusively first,
// so that it runs only when no other process that may be naming a new version there lives.
// ".wall-lock" is never removed.
#pragma once

#include <sys/types.h>

#include <map>
#include <mutex>
#include <utility>

#include "host/linux/walks.h"

namespace wall {

/// The directories whose dead leftovers were removed, by device and inode, and the shared
/// locks of those this process holds; safe to share between threads.
class SweptDirectories {
 public:
  SweptDirectories() = default;
  SweptDirectories(const SweptDirectories&) = delete;
  SweptDirectories& operator=(const SweptDirectories&) = delete;
  /// Gives up the locks held.
  ~SweptDirectories();
  /// True the first time `device` and `inode` are asked about since the last `clear`.
  bool firstVisit(dev_t device, ino_t inode);
  /// Keeps `fd`, open on that directory with a shared lock of it, until `clear`.
  void hold(dev_t device, ino_t inode, int fd);
  /// True when this process holds that directory locked shared.
  bool held(dev_t device, ino_t inode);
  /// Forgets every directory, giving up the locks held: each is swept again at its next use.
  /// Only while no new version made under one of those locks waits to be named.
  void clear();

 private:
  std::mutex mutex_;
  std::map<std::pair<dev_t, ino_t>, int> seen_;  ///< the descriptor holding its lock, or -1
};

/// Removes, once per directory and run (`swept` says which were), the ".wall-" files of
/// earlier runs that are provably this program's and dead (see the top of this file), as the
/// thread's `walks` know them (a kept directory, the user they act as). With `hold`, the
/// directory is then kept locked shared until `swept` is cleared, where it can be, and the
/// answer is true when this process holds it so: the unnamed new versions the caller makes
/// there need no lock of their own. Without `hold`, false.
bool removeDeadLeftovers(Walks& walks, int directory, SweptDirectories& swept, bool hold) noexcept;

}  // namespace wall
