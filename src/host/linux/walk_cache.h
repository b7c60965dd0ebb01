// The walk cache: the directories a run walks to, kept open and checked before each use, so
// that a later walk to the same directory costs one fstatat per directory on the way.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <vector>

#include "host/linux/new_version.h"

namespace wall {

/// While one is its thread's (Walks::kept, walks.h), the walks of findWritePlace and openToRead
/// keep the handle of
/// the directory they reach, with its device and inode and those of every directory on the
/// way, and a later walk to the same directory checks instead of opening every directory
/// again: one fstatat (not following a link) for each directory on the way confirms that its
/// name still leads to the directory seen when the handle was kept. So a kept handle is used
/// only where a fresh walk would arrive at that moment: a directory renamed, removed or swapped
/// for a link on the way is noticed and the path is walked afresh, with the walk's rules. A
/// path with a symbolic link on its way, or one to its file, is always walked afresh. Run as
/// root, the directory's status and the user the walk went on as are kept with the handle, so
/// that its files are judged, read and written as after a fresh walk.
/// A handle given out (WritePlace::borrowed) stays open until the cache ends, even once it no
/// longer leads where it did, so the places and batches that hold it must end first. The
/// run's descriptors stay bounded: at most `maxDirectories` directories are kept, the first
/// ones walked, and after `maxStale` handles that no longer led where they did, none more.
class WalkCache {
 public:
  static constexpr std::size_t maxDirectories = 4;
  static constexpr std::size_t maxStale = 4;
  WalkCache();
  ~WalkCache();
  WalkCache(const WalkCache&) = delete;
  WalkCache& operator=(const WalkCache&) = delete;

  /// How many times a directory was walked whole and its handle kept so far.
  std::size_t walks() const { return walks_; }

  /// What the run's new versions learn once (new_version.h).
  VersionState& versions() { return versions_; }
  /// The process's effective user when the cache began: the run's, which a run never changes.
  uid_t effectiveUser() const { return effectiveUser_; }
  /// The file-system group of the run's own calls (outside any ActingAs), asked when the cache
  /// began, as its run's files begin (linux_file_host.h).
  gid_t fileGroup() const { return fileGroup_; }

  struct Entry;

 private:
  friend struct WalkCacheAccess;
  std::vector<Entry*> entries_;
  std::vector<Entry*> stale_;  ///< kept open for the places that may still hold them
  std::size_t walks_ = 0;
  VersionState versions_;
  uid_t effectiveUser_;
  gid_t fileGroup_;
};

}  // namespace wall
