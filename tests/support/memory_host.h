// A host whose files live in memory (host/file_host.h), for tests of the model that need no
// disk: directories and regular files, the case rule of the real hosts, new versions that
// appear whole only when put in place, appends committed whole, and failures injected per path
// and operation, so that every error number the programs meet can be provoked.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "board.h"
#include "core/dos_error.h"
#include "host/file_host.h"
#include "host/run.h"
#include "wallspin/rotator_run.h"

namespace wall::test {

/// The calls of the host a failure can be injected into.
enum class HostStep {
  Open,           ///< openToRead
  Read,           ///< a read of an open file
  Create,         ///< create
  Write,          ///< a write of a new version
  Sync,           ///< making a new version durable (alone or in a batch)
  PutInPlace,     ///< naming a new version over its target
  CheckAppend,    ///< checkAppend
  CommitAppend,   ///< commitAppend
  CommitRewrite,  ///< commitRewrite
  /// flushing the file system of a new version whole (a batch's Flush::WholeFileSystem): its
  /// failure leaves the batch to flush each file
  SyncFileSystem,
};

/// Files and directories in memory; paths are relative to its root, which is also the current
/// directory ("/x" and "x" are one file).
class MemoryHost final : public FileHost {
 public:
  MemoryHost();
  ~MemoryHost() override;
  MemoryHost(const MemoryHost&) = delete;
  MemoryHost& operator=(const MemoryHost&) = delete;

  /// Makes the directory `path` and every directory on its way.
  void directory(const std::string& path);
  /// Makes the directory `path` (as `directory` does) the root of a file system of its own, as
  /// a mount point is; the host's root is one too.
  void fileSystemAt(const std::string& path);
  /// The root of the file system that holds `path`, as a key ("" for the host's root).
  std::string fileSystemOf(const std::string& path) const;
  /// Makes (or replaces) the regular file `path` holding `bytes`, and the directories on its way.
  void file(const std::string& path, std::string_view bytes);
  /// The bytes of the regular file `path`, or "<missing>" when there is none.
  std::string read(const std::string& path) const;
  /// The names in the directory `path` (the root for ""), sorted, joined with ",".
  std::string names(const std::string& path) const;
  /// Every file and directory with a file's bytes, one a line, sorted: equal before and after
  /// a run that must touch nothing.
  std::string snapshot() const;
  /// From now on, `step` fails for `path` (as the program names it, after the case rule) with
  /// `number` and the reason `reason`.
  void fail(const std::string& path, HostStep step, ErrorNumber number,
            std::string reason = "injected failure");
  /// Calls `action` (which may put a new version of the file in place, as another program
  /// does) just before the `nth` open to read of `path` from now on, counted from 1.
  void beforeOpen(const std::string& path, int nth, std::function<void()> action);
  /// What the host was asked to make durable and to name, in order: "sync P", "put P in place",
  /// "sync directory D", "sync file system R" (R "/" for the host's root).
  const std::vector<std::string>& durableSteps() const { return steps_; }

  std::string resolve(std::string_view stored, const DriveMap& drives) override;
  std::unique_ptr<FileToRead> openToRead(const std::string& path, Failure& failure) override;
  EntryStatus entryStatus(const std::string& path) override;
  bool entryExists(const std::string& path) override;
  bool directoryTakesNewFiles(const std::string& path) override;
  DirectoryNames namesIn(const std::string& directory) override;
  bool isLink(const std::string& path) override;
  std::unique_ptr<FileToWrite> create(const std::string& path, Failure& failure) override;
  Failure checkAppend(const std::string& path, bool existing, ListEnd end) override;
  Failure commitAppend(const std::string& path, std::string_view bytes, ListEnd end,
                       const std::function<void()>& waiting) override;
  Failure commitRewrite(const std::string& path, ListEnd end, const ListRewrite& rewrite,
                        const std::function<void()>& waiting) override;

  // For the files and new versions this host hands out (memory_host.cpp).

  /// A directory or a regular file.
  struct Node {
    bool isDirectory = false;
    std::string bytes;
    std::uint64_t inode = 0;
  };
  /// The injected failure of `step` for `path`, if any.
  Failure injected(const std::string& path, HostStep step) const;
  /// Puts `bytes` in place as the file `path` (a new inode); a failure when it cannot be.
  Failure putInPlace(const std::string& path, std::string bytes);
  /// The node at `path`, or null.
  const Node* find(const std::string& path) const;
  /// Notes one step for durableSteps().
  void note(std::string step) { steps_.push_back(std::move(step)); }

 private:
  std::map<std::string, Node> nodes_;  ///< by path from the root, components joined by "/"
  std::map<std::pair<std::string, HostStep>, Failure> failures_;
  struct OpenHook {
    int opensLeft = 0;
    std::function<void()> action;
  };
  std::map<std::string, OpenHook> openHooks_;  ///< by path from the root
  std::vector<std::string> steps_;
  std::set<std::string> fileSystems_;  ///< their roots' keys, beside the host's root
  std::uint64_t nextInode_ = 1;
};

/// A rotation's board on the in-memory host, and the runs over it that the programs' calls are
/// given (`run()`): the same calls as test::Board (board.h) on the disk.
class MemoryBoard {
 public:
  MemoryBoard() {
    host_.directory("display");
    host_.directory("art");
  }
  /// The configuration file with `displayDirectory` as its third line.
  void config(std::string_view displayDirectory) {
    host_.file("Wallspin.cfg", crlfLines({"My BBS", "Sysop", displayDirectory}));
  }
  /// The screen-set list of `lines`.
  void list(std::initializer_list<std::string_view> lines) {
    host_.file("Wallspin.dat", crlfLines(lines));
  }
  void file(const std::string& name, std::string_view bytes) { host_.file(name, bytes); }
  std::string read(const std::string& name) const { return host_.read(name); }
  std::string names(const std::string& directory) const { return host_.names(directory); }
  MemoryHost& host() { return host_; }
  /// A new run over the board's files, for one program run.
  RotatorRun run() { return RotatorRun(host_); }
  const MemoryHost& host() const { return host_; }
  /// The directory a test child runs in: any, since the board's files are in memory.
  std::string path() const { return "."; }

 private:
  MemoryHost host_;
};

}  // namespace wall::test
