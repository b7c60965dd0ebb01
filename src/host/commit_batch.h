// Group commit: new versions of replaced files put in place together, in bounded batches.
//
// A file closed into a batch (`LineWriter::closeInto`) is written and its write-back started, but
// not yet named; `commit` syncs every waiting file, renames each over its target in the order
// closed, and syncs each directory once, so every promise of a file put in place alone holds for
// each file of a batch. The policy (what is synced when, in which order names appear, what a
// failure drops) is this file's, the same on every host; each step is a mechanism of the host's
// (PendingVersion, host/file_host.h). The protocol, and how the batch is bounded by the
// open-file limit: doc/DESIGN.md, "Group commit". On request (Flush::WholeFileSystem) a batch's
// new versions are made durable by one flush of each file system they are on instead of one of
// each file, where the host has such a flush; the rest of the protocol stays.
#pragma once

#include <bitset>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/source_place.h"
#include "host/file_host.h"

namespace wall {

/// How a batch makes its new versions durable before it names them.
enum class Flush {
  EachFile,         ///< one flush of each file: only what this program wrote goes to the disk
  WholeFileSystem,  ///< one flush of each file system the batch is on, where the host can;
                    ///< everything written to it goes, other programs' writes too
};

/// New versions of files waiting to be put in place together.
class CommitBatch {
 public:
  /// The most files a batch holds unless the host's limits ask for fewer.
  static constexpr std::size_t defaultCapacity = 256;

  /// An empty batch of `files`' new versions, at most `capacity` of them (at least 1; fewer
  /// where the host asks for fewer: FileHost::batchShare), made durable as `flush` says.
  explicit CommitBatch(FileHost& files, std::size_t capacity = defaultCapacity,
                       Flush flush = Flush::EachFile);
  /// Commits what waits, as `commit` does, but a failure only drops the files from the
  /// failing one on: the batch goes out of scope at the end of a run or under a stop whose
  /// own status and message stand.
  ~CommitBatch();
  CommitBatch(const CommitBatch&) = delete;
  CommitBatch& operator=(const CommitBatch&) = delete;

  /// Puts every waiting file in place, in the order closed. A failure is a fatal stop: the
  /// files before the failing one are in place, it and the files after it are dropped.
  void commit(SourcePlace where = SourcePlace::current());

  /// Takes over `version`, a new version written whole with its write-back started; `path`
  /// names it in a failure's words. The caller commits once the batch is `full`.
  void add(std::unique_ptr<PendingVersion> version, std::string path) noexcept;

  /// True when no file waits.
  bool empty() const { return versions_.empty(); }
  /// True when the batch holds as many files as it may.
  bool full() const { return versions_.size() >= capacity_; }
  /// The most files this batch holds.
  std::size_t capacity() const { return capacity_; }
  /// True when a waiting file replaces the file `identity`.
  bool replaces(FileIdentity identity) const;
  /// True when a waiting file's name in its directory equals `name` ignoring ASCII case.
  bool holdsNameLike(std::string_view name) const;

 private:
  /// Puts the waiting files in place; the first failure, with the path of its file.
  Failure putInPlace(std::string& failedPath) noexcept;
  /// Flushes each file system the waiting files are on once (Flush::WholeFileSystem): for each
  /// file, whether its data is durable by it. A file system that cannot be flushed whole, or
  /// whose flush fails, leaves its files to their own flush, which says which one failed.
  std::vector<bool> flushFileSystems() noexcept;

  std::unique_ptr<BatchShare> share_;
  std::size_t capacity_;
  Flush flush_;
  std::vector<std::unique_ptr<PendingVersion>> versions_;  ///< in the order closed
  std::vector<std::string> paths_;                         ///< each one's path, for its failure
  /// A bit for each waiting file's name (ignoring ASCII case) and replaced file, by a hash:
  /// a question whose bit is clear has its answer, no, without a look at every waiting file.
  static constexpr std::size_t filterBits = 4096;
  std::bitset<filterBits> names_;
  std::bitset<filterBits> replacedFiles_;
};

}  // namespace wall
