#include "host/commit_batch.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "core/dos_error.h"
#include "host/posix/host_error.h"
#include "core/fatal_stop.h"
#include "host/posix/host_file.h"
#include "host/posix/host_path.h"
#include "core/text.h"

namespace wall {
namespace {

// Descriptors left to the rest of the run: the standard ones, the terminal, the list, a source,
// the directories of a walk, a screen being written and its directory, and some to spare.
constexpr rlim_t descriptorsForTheRun = 32;

// How many files may wait under the open-file limit: each takes its own descriptor and, at
// worst, one for its directory.
std::size_t capacityUnderLimit(std::size_t wanted) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return wanted;
  if (limit.rlim_cur <= descriptorsForTheRun + 2) return 1;
  return std::min(wanted, static_cast<std::size_t>((limit.rlim_cur - descriptorsForTheRun) / 2));
}

}  // namespace

CommitBatch::CommitBatch(std::size_t capacity)
    : capacity_(capacityUnderLimit(std::max<std::size_t>(capacity, 1))) {
  // Reserved whole, so that taking a file over never allocates.
  files_.reserve(capacity_);
  directories_.reserve(capacity_);
}

CommitBatch::~CommitBatch() {
  (void)commitWaiting();
}

void CommitBatch::add(WritePlace& place, NewVersion& version, std::string path,
                      FileIdentity replaced) noexcept {
  // Files of one directory share its descriptor.
  struct stat info {};
  FileIdentity directory;
  if (place.borrowed) {
    directory = {static_cast<std::uint64_t>(place.device), static_cast<std::uint64_t>(place.inode)};
  } else if (::fstat(place.directory, &info) == 0) {
    directory = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  }
  std::size_t index = 0;
  while (index < directories_.size() &&
         (directory == FileIdentity{} || directories_[index].identity != directory)) {
    ++index;
  }
  if (index == directories_.size()) {
    // A handle of the walk cache stays the cache's: the batch holds its own copy.
    int fd = place.borrowed ? ::fcntl(place.directory, F_DUPFD_CLOEXEC, 0)
                            : std::exchange(place.directory, -1);
    if (fd >= 0) {
      directories_.push_back({fd, directory});
    } else {
      // No descriptor to spare: the cache's own, which stays open as long as the cache lives
      // (the rotation's outlives its batch).
      directories_.push_back({place.directory, directory, false, false});
    }
  }
  Waiting waiting;
  waiting.fd = std::exchange(version.fd, -1);
  waiting.temporaryName = std::move(version.temporaryName);
  version.temporaryName.clear();
  waiting.directory = index;
  waiting.name = std::move(place.name);
  waiting.path = std::move(path);
  waiting.replaced = replaced;
  files_.push_back(std::move(waiting));
  // Its data goes on its way to the disk while the run copies the next screens.
  startWriteBack(files_.back().fd);
}

bool CommitBatch::replaces(FileIdentity identity) const {
  if (identity == FileIdentity{}) return false;
  return std::any_of(files_.begin(), files_.end(),
                     [&](const Waiting& file) { return file.replaced == identity; });
}

bool CommitBatch::holdsNameLike(std::string_view name) const {
  return std::any_of(files_.begin(), files_.end(),
                     [&](const Waiting& file) { return equalIgnoringAsciiCase(file.name, name); });
}

CommitBatch::Failure CommitBatch::commitWaiting() noexcept {
  Failure failure;
  std::size_t good = files_.size();  // the files before the first that fails
  NewVersion version;
  auto take = [&version](Waiting& file) {
    version.fd = std::exchange(file.fd, -1);
    version.temporaryName = std::move(file.temporaryName);
  };
  auto giveBack = [&version](Waiting& file) {
    file.fd = std::exchange(version.fd, -1);
    file.temporaryName = std::move(version.temporaryName);
    version.temporaryName.clear();
  };
  // Every sync before any rename: no name shows data that is not durable.
  for (std::size_t i = 0; i < good; ++i) {
    take(files_[i]);
    int error = syncNewVersion(version);
    giveBack(files_[i]);
    if (error != 0) {
      failure = {error, false, files_[i].path};
      good = i;
      break;
    }
  }
  for (std::size_t i = 0; i < good; ++i) {
    Waiting& file = files_[i];
    take(file);
    int error = renameNewVersion(version, directories_[file.directory].fd, file.name);
    giveBack(file);
    if (error != 0) {
      failure = {error, true, file.path};
      good = i;
      break;
    }
    directories_[file.directory].renamedInto = true;
    // Later lookups by the case rule find the new name (a screen that had none before).
    noteEntryCreatedIn(directories_[file.directory].fd, file.name);
  }
  // Makes the new names last, each directory once; one that cannot be synced loses nothing by it.
  for (const Directory& directory : directories_) {
    if (directory.renamedInto) (void)::fsync(directory.fd);
  }
  for (std::size_t i = good; i < files_.size(); ++i) {
    take(files_[i]);
    dropNewVersion(version, directories_[files_[i].directory].fd);
  }
  for (Directory& directory : directories_) {
    if (directory.owned) ::close(directory.fd);
  }
  files_.clear();
  directories_.clear();
  return failure;
}

void CommitBatch::commit(SourcePlace where) {
  Failure failure = commitWaiting();
  if (failure.error == 0) return;
  fatalStop(
      dosErrorFromHost(failure.error, failure.naming ? HostCall::CreateEntry : HostCall::Write),
      hostFailureWords(failure.naming ? "put in place" : "write", failure.path, failure.error),
      where);
}

}  // namespace wall
