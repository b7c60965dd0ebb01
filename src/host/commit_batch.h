// Group commit: new versions of replaced files put in place together, in bounded batches.
//
// A file closed into a batch (`LineFile::closeInto`) is written, given its owner, mode and ACL,
// and its write-back started, but not yet named: it waits, unnamed (or under its locked
// ".wall-XXXXXX" name where the file system has no unnamed files). A commit then syncs every
// waiting file in order (their writes reach the disk together, so the syncs overlap instead of
// each waiting for the disk alone), names and renames each over its target in the order they
// were closed, and syncs each directory once. Each replaced file is held open across its rename
// and closed afterwards off the run's path, where freeing its blocks cannot hold the run up. So
// the promises of a file put in place alone hold for each file of a batch:
// - no data is visible under a file's name before it is durable: every rename follows every
//   sync of the batch, and a file whose sync fails is never named;
// - at every instant, power cut included, each target is whole old or whole new: a rename
//   swaps whole files, and one that did not reach the disk leaves the old file;
// - a killed run leaves nothing that adds up: unnamed files vanish with the process, and named
//   ones are dead leftovers that the next run removes (host_file.h);
// - the renames keep the order of the closes, so a target closed twice ends with the second.
// What waits is bounded: at most `capacity` files, each holding its own descriptor and one of
// the file it replaces, one descriptor for each distinct directory, and the replaced files of
// the batch before while they are closed; fewer files when the open-file limit is low, so that a
// batch never takes the descriptors the run needs for its next source and screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/source_place.h"
#include "host/file_host.h"

namespace wall {

struct WritePlace;  // the host's own
struct NewVersion;

/// New versions of files waiting to be put in place together.
class CommitBatch {
 public:
  /// The most files a batch holds unless the open-file limit asks for fewer.
  static constexpr std::size_t defaultCapacity = 256;

  /// An empty batch of at most `capacity` files (at least 1; fewer under a low open-file limit).
  explicit CommitBatch(std::size_t capacity = defaultCapacity);
  /// Commits what waits, as `commit` does, but a failure only drops the files from the
  /// failing one on: the batch goes out of scope at the end of a run or under a stop whose
  /// own status and message stand.
  ~CommitBatch();
  CommitBatch(const CommitBatch&) = delete;
  CommitBatch& operator=(const CommitBatch&) = delete;

  /// Puts every waiting file in place, in the order closed. A failure is a fatal stop: the
  /// files before the failing one are in place, it and the files after it are dropped.
  void commit(SourcePlace where = SourcePlace::current());

  /// Takes over `version`, the synced-to-be new version of `name` in `place`'s directory;
  /// `path` names it in a failure's words, `replaced` is the file it replaces ({} for none).
  /// The caller commits once the batch is `full`.
  void add(WritePlace& place, NewVersion& version, std::string path,
           FileIdentity replaced) noexcept;

  /// True when no file waits.
  bool empty() const;
  /// True when the batch holds as many files as it may.
  bool full() const;
  /// The most files this batch holds.
  std::size_t capacity() const { return capacity_; }
  /// True when a waiting file replaces the file `identity`.
  bool replaces(FileIdentity identity) const;
  /// True when a waiting file's name in its directory equals `name` ignoring ASCII case.
  bool holdsNameLike(std::string_view name) const;

 private:
  struct Pending;  ///< the host's own: the files that wait and their directories

  std::size_t capacity_;
  std::unique_ptr<Pending> pending_;
};

}  // namespace wall
