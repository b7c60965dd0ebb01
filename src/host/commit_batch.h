// Group commit: new versions of replaced files put in place together, in bounded batches.
//
// A file closed into a batch (`LineWriter::closeInto`) is written and its write-back started, but
// not yet named; `commit` syncs every waiting file, renames each over its target in the order
// closed, and syncs each directory once, so every promise of a file put in place alone holds for
// each file of a batch. The protocol, and how the batch is bounded by the open-file limit:
// doc/DESIGN.md, "Group commit".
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
