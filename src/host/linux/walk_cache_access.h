// What the walk's own files (the walk, the leftovers' sweep) use of the walk cache: its kept
// directories, and a write place from a kept directory of the thread's walks (walks.h).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "host/linux/race_free_walk.h"
#include "host/linux/walk_cache.h"

namespace wall {

struct WalkCache::Entry {
  std::string directory;                     // the directory part of the paths, as given
  std::vector<std::string> prefixes;         // each directory on the way, as a path ("a", "a/b")
  std::vector<std::pair<dev_t, ino_t>> ids;  // what each prefix led to when the handle was kept
  int handle = -1;  // the directory: opened for reading where allowed, otherwise O_PATH
  int reopenError = 0;
  dev_t device = 0;
  ino_t inode = 0;
  uid_t actAs = 0;      // the user its files are read and written as (WritePlace::actAs)
  struct stat info {};  // the directory's status, as judged when last checked
  bool leftoversRemoved = false;
  bool directoryHeld = false;  // this process holds it locked shared (removeDeadLeftovers)
  // Whether it bears a default ACL, as asked when its status changed last (its ctime then).
  bool defaultAclAsked = false;
  bool defaultAcl = false;
  struct timespec defaultAclChanged {};
  Entry() = default;
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;
  ~Entry() {
    if (handle >= 0) ::close(handle);
  }
};

struct WalkCacheAccess {
  // The kept directory of `directory` (a path's part up to its last "/", or "" for the current
  // directory), checked or walked now; null where the path must be walked afresh.
  static WalkCache::Entry* directoryOf(Walks& walks, WalkCache& cache,
                                       const std::string& directory);
  // The kept directory of `directory`, if one is kept; neither walks nor checks that the way
  // still leads there (whose rights a lookup there takes: see lookupUserOf).
  static WalkCache::Entry* keptOnly(WalkCache& cache, const std::string& directory);
  // True when every prefix still names, without a link, the directory it named at the walk.
  // The directory's status is taken afresh on the way (Entry::info).
  static bool stillLeadsThere(WalkCache::Entry& entry);
  // The walk of `directory` from its start, one directory at a time, as walkToWrite makes it;
  // null for a path that meets a link, a "." or "..", or anything but a directory (the fresh
  // walk then gives its own answer).
  static WalkCache::Entry* walk(Walks& walks, const std::string& directory);
  static void clear(WalkCache& cache);
  // The kept directory whose handle is `fd`, if any.
  static WalkCache::Entry* withHandle(WalkCache& cache, int fd);
};

/// The kept directory of `path` from the cache of `walks`, and the path's name in it; null
/// where the path must be walked afresh.
WalkCache::Entry* keptDirectoryOf(Walks& walks, const std::string& path, std::string& name);

/// findWritePlace through the cache of `walks`: 0 or the host error, or -1 where the path must
/// be walked afresh (no cache, a link, a directory not kept).
int cachedWritePlace(Walks& walks, const std::string& path, WritePlace& place);

}  // namespace wall
