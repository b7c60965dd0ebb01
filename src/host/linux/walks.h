// What the walks of one thread know and keep: whose rights its calls have now (acting_as.h),
// and, while its run lives, each directory's names read once for the case rule (host_path.h)
// and the directories kept open (walk_cache.h). The files of a run (linux_file_host.h) hold one
// and pass it to every walk, which takes it as a parameter; a call outside a run makes a fresh
// one, which keeps nothing. Like the kernel's file-system user, one belongs to one thread.
#pragma once

#include "host/linux/acting_as.h"

namespace wall {

class DirectoryCache;
class WalkCache;

/// The walks of one thread: what they know, and what their run keeps for them.
struct Walks {
  explicit Walks(UserDatabase& users) noexcept : user(users) {}
  Walks(const Walks&) = delete;
  Walks& operator=(const Walks&) = delete;

  FileUser user;                    ///< whose rights the thread's calls have now
  DirectoryCache* names = nullptr;  ///< the run's names for the case rule; null: read afresh
  WalkCache* kept = nullptr;        ///< the run's kept directories; null: each walked afresh
};

/// The walks a file uses while it lives: its run's, or, for a file made outside a run, its own.
class FileWalks {
 public:
  FileWalks(Walks* run, UserDatabase& users) noexcept : own_(users), run_(run) {}
  Walks& operator*() noexcept { return run_ ? *run_ : own_; }

 private:
  Walks own_;
  Walks* run_;
};

}  // namespace wall
