#include "host/linux/pending_version.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>
#include <vector>

#include "host/linux/acting_as.h"
#include "host/linux/background_close.h"
#include "host/linux/host_error.h"
#include "host/linux/host_path.h"
#include "host/linux/sync_together.h"
#include "host/linux/walk_cache.h"

namespace wall {
namespace {

// Descriptors left to the rest of the run: the standard ones, the terminal, the list, a source,
// the directories of a walk, a screen being written and its directory, and some to spare.
constexpr rlim_t descriptorsForTheRun = 32;

// Descriptors a waiting file may take at worst: its own, the file it replaces, its directory,
// and the two of a file of the batch before that are still being closed (its own and the one it
// replaced).
constexpr rlim_t descriptorsPerFile = 5;

// How many files may wait under the open-file limit.
std::size_t capacityUnderLimit(std::size_t wanted) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return wanted;
  if (limit.rlim_cur <= descriptorsForTheRun + descriptorsPerFile) return 1;
  return std::min(wanted, static_cast<std::size_t>((limit.rlim_cur - descriptorsForTheRun) /
                                                   descriptorsPerFile));
}

// Whether syncfs tells of a failed write-back (Linux 5.8 on): before, it said nothing of one, and
// a batch flushed by it could name data that never reached the disk.
bool syncfsTellsOfFailures() {
  static const bool tells = [] {
    utsname system{};
    int major = 0, minor = 0;
    if (::uname(&system) != 0 || std::sscanf(system.release, "%d.%d", &major, &minor) != 2) {
      return false;
    }
    return major > 5 || (major == 5 && minor >= 8);
  }();
  return tells;
}

class PosixPendingVersion final : public PendingVersion {
 public:
  PosixPendingVersion(Walks* run, UserDatabase& users, WritePlace& place, NewVersion& version,
                      FileIdentity replaced)
      : walks_(run, users),
        place_(std::move(place)),
        version_(std::move(version)),
        replaced_(replaced),
        state_(run && run->kept ? &run->kept->versions() : &own_) {
    struct stat info {};
    if (place_.borrowed) {
      directory_ = {static_cast<std::uint64_t>(place_.device),
                    static_cast<std::uint64_t>(place_.inode)};
    } else if (::fstat(place_.directory, &info) == 0) {
      directory_ = {static_cast<std::uint64_t>(info.st_dev),
                    static_cast<std::uint64_t>(info.st_ino)};
    }
    // Its data goes on its way to the disk while the run copies the next screens; a file
    // system in memory has no disk.
    onDevice_ = writtenBackToDevice(version_.fd, static_cast<dev_t>(directory_.device), *state_);
    if (onDevice_) startWriteBack(version_.fd);
  }
  ~PosixPendingVersion() override { dropNewVersion(version_, place_.directory); }
  PosixPendingVersion(const PosixPendingVersion&) = delete;
  PosixPendingVersion& operator=(const PosixPendingVersion&) = delete;

  Failure sync() noexcept override {
    if (int error = syncNewVersion(version_); error != 0) {
      return failureOf(error, HostCall::Write, "write");
    }
    return {};
  }

  std::optional<std::uint64_t> fileSystem() const override {
    // Its directory's: the new version is made in it.
    if (directory_ == FileIdentity{} || !syncfsTellsOfFailures()) return std::nullopt;
    return directory_.device;
  }

  // One flush of the whole file system: its data, and what any other program wrote there.
  bool syncFileSystem() noexcept override { return ::syncfs(version_.fd) == 0; }

  Failure putInPlace() noexcept override {
    ActingAs acting((*walks_).user, place_.actAs);
    // In place, its descriptor is closed with the replaced file's, off the run's path.
    int error = acting.ok()
                    ? renameNewVersion(version_, place_.directory, place_.name, *state_, false)
                    : EACCES;
    if (error != 0) return failureOf(error, HostCall::CreateEntry, "put in place");
    inPlace_ = true;
    // Later lookups by the case rule find the new name (a screen that had none before).
    if (place_.borrowed) {
      noteEntryCreatedOn(*walks_, place_.device, place_.inode, place_.name);
    } else {
      noteEntryCreatedIn(*walks_, place_.directory, place_.name);
    }
    return {};
  }

  void syncDirectory() noexcept override { (void)::fsync(place_.directory); }

  FileIdentity directory() const override { return directory_; }
  FileIdentity replaced() const override { return replaced_; }
  const std::string& name() const override { return place_.name; }

  /// The replaced file held open across the rename, handed over; -1 for none.
  int takeReplaced() noexcept { return std::exchange(version_.replacedFd, -1); }
  /// True when its sync waits for a device (a file system in memory has none).
  bool onDevice() const noexcept { return onDevice_; }
  /// The version's own descriptor, still open once it is in place, handed over; -1 for none.
  int takeOwn() noexcept { return inPlace_ ? std::exchange(version_.fd, -1) : -1; }

 private:
  FileWalks walks_;
  WritePlace place_;
  NewVersion version_;
  FileIdentity replaced_;
  FileIdentity directory_;
  bool inPlace_ = false;
  bool onDevice_ = true;
  VersionState own_;     ///< for a version of no run
  VersionState* state_;  ///< the run's, or `own_`
};

class PosixBatchShare final : public BatchShare {
 public:
  explicit PosixBatchShare(std::size_t capacity) : capacity_(capacity), closing_(2 * capacity) {
    heldFiles_.reserve(2 * capacity);
    waiting_.reserve(capacity);
  }

  std::size_t capacity() const override { return capacity_; }

  void release(std::vector<std::unique_ptr<PendingVersion>>& versions) noexcept override {
    for (std::unique_ptr<PendingVersion>& version : versions) {
      // Every version a batch of this host holds is this host's own.
      auto& posix = static_cast<PosixPendingVersion&>(*version);
      if (int replaced = posix.takeReplaced(); replaced >= 0) heldFiles_.push_back(replaced);
      if (int own = posix.takeOwn(); own >= 0) heldFiles_.push_back(own);
    }
    versions.clear();
    // Their names are gone, or in place; what is left of them goes while the run goes on.
    closing_.closeAll(heldFiles_);
  }

  void syncEach(const std::vector<std::unique_ptr<PendingVersion>>& versions,
                const std::vector<bool>& durable,
                std::vector<Failure>& failures) noexcept override {
    // Those whose syncs wait for a device are synced together, so that their flushes merge;
    // the others' syncs return at once.
    waiting_.clear();
    for (std::size_t i = 0; i < versions.size(); ++i) {
      if (durable[i]) continue;
      if (static_cast<const PosixPendingVersion&>(*versions[i]).onDevice()) {
        waiting_.push_back(i);
      } else {
        failures[i] = versions[i]->sync();
      }
    }
    syncTogether(waiting_.size(), [&](std::size_t k) {
      const std::size_t i = waiting_[k];
      failures[i] = versions[i]->sync();
    });
  }

 private:
  std::size_t capacity_;
  /// Held open across their renames, and the versions put in place, for `closing_`.
  std::vector<int> heldFiles_;
  BackgroundClose closing_;
  std::vector<std::size_t> waiting_;  ///< the places of the files synced together
};

}  // namespace

std::unique_ptr<PendingVersion> pendingVersion(Walks* run, UserDatabase& users, WritePlace& place,
                                               NewVersion& version, FileIdentity replaced) {
  return std::make_unique<PosixPendingVersion>(run, users, place, version, replaced);
}

std::unique_ptr<BatchShare> linuxBatchShare(std::size_t wanted) {
  return std::make_unique<PosixBatchShare>(capacityUnderLimit(wanted));
}

}  // namespace wall
