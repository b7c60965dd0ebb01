// The files of the host, as the line rules (data/line_file.h) read and write them: the one seam
// between the programs and the host's file system. Each host implements it in its own folder
// (host/linux/linux_file_host.cpp); a test may put another in its place (the in-memory host of
// tests/support/memory_host.h).
//
// What every host promises, in short (the protocol: doc/DESIGN.md, "The durability protocol"):
// a file to read is a regular file (anything else is refused, so no read blocks); a target that
// is no regular file is the host's to decide (Linux refuses it unopened, Windows writes a device
// in place); a created file is put in place at `finish`, durably, whole
// old or whole new at every instant, and dropped without `finish`; an append is committed whole
// by `commitAppend`, under a lock of the board's own against other sessions (a commit that finds
// it held says so and yields to a stop request while it waits); failures carry the program's error
// number, already mapped from the host's own error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dos_error.h"
#include "core/failure.h"
#include "core/text.h"
#include "host/directory.h"
#include "host/drive_map.h"

namespace wall {

class CommitBatch;

/// The beginning of the names the hosts keep for their own files in a directory: a new version
/// being written (".wall-" and six letters or digits) and the list's lock file (".wall-lock").
inline constexpr std::string_view programsOwnPrefix = ".wall-";

/// True when `name` (one directory entry's) begins with programsOwnPrefix, ignoring ASCII case
/// as the case rule does: no screen is ever installed under such a name, since a dead run's
/// leftover of that name is removed and the lock file must stay the board's own.
constexpr bool isProgramsOwnName(std::string_view name) {
  return equalIgnoringAsciiCase(name.substr(0, programsOwnPrefix.size()), programsOwnPrefix);
}

/// Which file is meant: on POSIX its device and inode.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

/// Where an appended list's content ends: at the first `mark` among its last `searchLength`
/// bytes, or at its end.
struct ListEnd {
  char mark = 0;
  std::size_t searchLength = 0;
};

/// What a whole new version of the list is made of (FileHost::commitRewrite): given the list's
/// content up to its end (empty, with `exists` false, when there is none), puts the new content
/// in `next`, or gives the failure that leaves the list as it was.
using ListRewrite =
    std::function<Failure(std::string_view content, bool exists, std::string& next)>;

/// A regular file open for reading.
class FileToRead {
 public:
  virtual ~FileToRead() = default;
  /// Reads up to `size` bytes into `data`: the count read, 0 at the end; -1 on a failure, which
  /// is described in `failure` (stopRequested when a stop request broke off the wait).
  virtual std::ptrdiff_t read(char* data, std::size_t size, Failure& failure) = 0;
  /// The file read.
  virtual FileIdentity identity() const = 0;
  /// The host path it was found at when the host found it under another spelling than the one
  /// it was asked for (FileHost::resolveToOpen); empty otherwise.
  virtual std::string foundAt() const { return {}; }
};

/// A file being written.
class FileToWrite {
 public:
  /// Unfinished: the new version is dropped and the target stays as it was.
  virtual ~FileToWrite() = default;
  /// Writes `bytes`: the count the file took. Fewer than all is a failure, in `failure` (a file
  /// system that takes fewer bytes without an error is full: error 101). With `honourStop`, a
  /// stop request breaks the write off (stopRequested).
  virtual std::size_t write(std::string_view bytes, bool honourStop, Failure& failure) = 0;
  /// True when `finish` puts a new version in place; false for a target written in place.
  virtual bool replaces() const = 0;
  /// Puts the file in place over its target, durably; with `batch` (and `replaces`), starts its
  /// write-back and hands it to the batch (CommitBatch::add, as a PendingVersion) instead, which
  /// puts it in place at its commit. A host whose batches would gain nothing may put it in place
  /// at once.
  virtual Failure finish(bool honourStop, CommitBatch* batch) = 0;
  /// The host path of its target when the host found it under another spelling than the one
  /// it was asked for (FileHost::resolveToOpen); empty otherwise.
  virtual std::string foundAt() const { return {}; }
};

/// A new version handed to a batch (host/commit_batch.h): written whole, its write-back started,
/// not yet named. The host's own state for the file stays behind this handle; the batch decides
/// when each step is taken. Ended before `putInPlace` succeeds, it is dropped, its target as it
/// was.
class PendingVersion {
 public:
  virtual ~PendingVersion() = default;
  /// Makes its data (and what it hands on of the old version) durable.
  virtual Failure sync() noexcept = 0;
  /// The file system it is on, for `syncFileSystem`; nothing where the host has no such flush.
  virtual std::optional<std::uint64_t> fileSystem() const { return std::nullopt; }
  /// Makes everything written to its file system durable, what `sync` makes durable of it
  /// with it, in one flush: true when done; false leaves it to `sync` (which names a failure).
  virtual bool syncFileSystem() noexcept { return false; }
  /// Puts it in place over its target, leaving its directory unsynced; on a failure nothing of
  /// it is left (`naming` set: the failure came while it was put in place under its name).
  virtual Failure putInPlace() noexcept = 0;
  /// Makes the names of its directory durable; one that cannot be synced loses nothing by it.
  virtual void syncDirectory() noexcept = 0;
  /// Its directory ({} when the host cannot tell), so that a directory is synced once.
  virtual FileIdentity directory() const = 0;
  /// The file it replaces; {} for none.
  virtual FileIdentity replaced() const = 0;
  /// Its name in its directory.
  virtual const std::string& name() const = 0;
};

/// The host's part of one batch: how many files may wait in it, and the end of those it held.
class BatchShare {
 public:
  /// Returns once everything handed to `release` is ended.
  virtual ~BatchShare() = default;
  /// The most files the batch may hold.
  virtual std::size_t capacity() const = 0;
  /// Ends `versions` (each put in place, or to be dropped), leaving it empty; what is left of
  /// the files they replaced may be ended while the run goes on.
  virtual void release(std::vector<std::unique_ptr<PendingVersion>>& versions) noexcept = 0;
  /// Syncs each of `versions` that `durable` does not say is durable already, leaving its
  /// failure at its place in `failures` (as long as `versions`). The host may sync several at
  /// once, or stop at the first failure; the batch names none before this returns, and the
  /// first failure in their order decides what is put in place. By default one after the
  /// other, up to the first failure.
  virtual void syncEach(const std::vector<std::unique_ptr<PendingVersion>>& versions,
                        const std::vector<bool>& durable, std::vector<Failure>& failures) noexcept;
};

class FileHost;
/// The host's files for one run that keeps what the host may keep between them
/// (FileHost::keepForRun); ended, the next run looks afresh.
using KeptForRun = std::unique_ptr<FileHost>;

/// The most directories a run keeps open between files (FileHost::keepForRun).
inline constexpr std::size_t directoriesKeptForRun = 4;

/// The host's files.
class FileHost {
 public:
  virtual ~FileHost() = default;
  /// The host path of the stored path `stored`: separators, drive letter (mapped by `drives`)
  /// and the case rule.
  virtual std::string resolve(std::string_view stored, const DriveMap& drives) = 0;
  /// The host path to give openToRead or create for `stored`: resolve's, except that a host
  /// whose openToRead and create apply the case rule to a last component that names nothing
  /// may leave that component as written, so that the exact name is tried by the open itself.
  virtual std::string resolveToOpen(std::string_view stored, const DriveMap& drives) {
    return resolve(stored, drives);
  }
  /// Opens the regular file at host path `path` for reading; null with `failure` when it cannot.
  virtual std::unique_ptr<FileToRead> openToRead(const std::string& path, Failure& failure) = 0;
  /// What host path `path` names, symbolic links followed. This and the next three are the
  /// host's own calls of host/directory.h unless a host of other files (a test's) says otherwise
  /// (host/file_host.cpp).
  virtual EntryStatus entryStatus(const std::string& path);
  /// Whether an entry named `path` exists, a symbolic link that leads nowhere included.
  virtual bool entryExists(const std::string& path);
  /// Whether the directory `path` lets this process make new files in it.
  virtual bool directoryTakesNewFiles(const std::string& path);
  /// The names of the directory `path`, read once (none when it cannot be read).
  virtual DirectoryNames namesIn(const std::string& directory);
  /// Whether the last component of host path `path` is a symbolic link (which may lead to a
  /// file not named yet).
  virtual bool isLink(const std::string& path) = 0;
  /// Starts a new version of the file at `path`; null with `failure` when it cannot be written.
  virtual std::unique_ptr<FileToWrite> create(const std::string& path, Failure& failure) = 0;
  /// Makes every check that a commit of an append to `path` would make, changing nothing: with
  /// `existing`, the list must be there and be read up to its end `end`; without, it will be
  /// created.
  virtual Failure checkAppend(const std::string& path, bool existing, ListEnd end) = 0;
  /// Adds `bytes` to the list at `path` (created when missing) after its content up to `end`,
  /// durably and whole, under the lock of the list. When another session holds the lock,
  /// `waiting` (if any) is called once before the wait; a stop request ends the wait with
  /// nothing written (stopRequested).
  virtual Failure commitAppend(const std::string& path, std::string_view bytes, ListEnd end,
                               const std::function<void()>& waiting) = 0;
  /// Replaces the list at `path` (created when missing) with what `rewrite` makes of its content
  /// up to `end` as it is under the lock of the list, durably and whole; a failure of `rewrite`
  /// is returned with the list as it was. The lock and its wait as for `commitAppend`.
  virtual Failure commitRewrite(const std::string& path, ListEnd end, const ListRewrite& rewrite,
                                const std::function<void()>& waiting) = 0;
  /// The host's files for one run of the calling thread, which keep, while they live, what the
  /// host may keep between the files of one run, with the same answers as looking afresh: on
  /// Linux each directory's names read once for the case rule (kept current with the names the
  /// run creates, within a fixed memory budget), and at most directoriesKeptForRun of the
  /// directories it writes in or reads from kept open, each checked at every use to lead where
  /// a fresh walk would; they are used by that thread only. Null by default: the host keeps
  /// nothing, and the run uses the host's files themselves. A Run holds them (host/run.h): one
  /// for a rotation, or for one thread's part of it, so the batches made below the run end
  /// before them; another run over them is a run over the same host's files.
  [[nodiscard]] virtual KeptForRun keepForRun() { return nullptr; }
  /// The host's part of a new batch of at most `wanted` files (host/commit_batch.cpp has one for
  /// hosts that keep nothing for a batch and set no lower limit).
  virtual std::unique_ptr<BatchShare> batchShare(std::size_t wanted);
};

/// The refusal of a target or source that is no regular file, while `operation` was done
/// ("open", "replace", "add to"): error 5, "not a regular file", on every host.
Failure notRegularFile(std::string operation);

/// The host's own files (each host's folder), made once by a program's main and held while it
/// runs: what the program's runs (host/run.h) are made over.
std::unique_ptr<FileHost> hostsOwnFiles();

}  // namespace wall
