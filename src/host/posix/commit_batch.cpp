#include "host/commit_batch.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "core/dos_error.h"
#include "host/posix/host_error.h"
#include "core/fatal_stop.h"
#include "host/posix/background_close.h"
#include "host/posix/host_file.h"
#include "host/posix/host_path.h"
#include "core/text.h"

namespace wall {
namespace {

// Descriptors left to the rest of the run: the standard ones, the terminal, the list, a source,
// the directories of a walk, a screen being written and its directory, and some to spare.
constexpr rlim_t descriptorsForTheRun = 32;

// Descriptors a waiting file may take at worst: its own, the file it replaces, its directory,
// and the replaced file of the batch before that is still being closed.
constexpr rlim_t descriptorsPerFile = 4;

// How many files may wait under the open-file limit.
std::size_t capacityUnderLimit(std::size_t wanted) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return wanted;
  if (limit.rlim_cur <= descriptorsForTheRun + descriptorsPerFile) return 1;
  return std::min(wanted, static_cast<std::size_t>((limit.rlim_cur - descriptorsForTheRun) /
                                                   descriptorsPerFile));
}

}  // namespace

struct CommitBatch::Pending {
  // Reserved whole, so that taking a file over never allocates.
  explicit Pending(std::size_t capacity) : closing(capacity) {
    files.reserve(capacity);
    directories.reserve(capacity);
    replacedFiles.reserve(capacity);
  }
  struct Waiting {
    int fd = -1;
    std::string temporaryName;
    int replacedFd = -1;  ///< the file it replaces, held open across the rename; -1 for none
    std::size_t directory = 0;  ///< index into directories
    uid_t actAs = 0;            ///< the user it is put in place as (WritePlace::actAs)
    std::string name;
    std::string path;
    FileIdentity replaced;
  };
  struct Directory {
    int fd = -1;
    FileIdentity identity;
    bool renamedInto = false;
    bool owned = true;  ///< false: a handle of the walk cache, which closes it
  };
  struct Failure {
    int error = 0;
    bool naming = false;
    std::string path;
  };
  Failure commit() noexcept;

  std::vector<Waiting> files;
  std::vector<Directory> directories;
  std::vector<int> replacedFiles;  ///< held open across their renames, for `closing`
  BackgroundClose closing;
};

CommitBatch::CommitBatch(std::size_t capacity)
    : capacity_(capacityUnderLimit(std::max<std::size_t>(capacity, 1))),
      pending_(std::make_unique<Pending>(capacity_)) {}

CommitBatch::~CommitBatch() {
  (void)pending_->commit();
}

bool CommitBatch::empty() const {
  return pending_->files.empty();
}

bool CommitBatch::full() const {
  return pending_->files.size() >= capacity_;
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
  std::vector<Pending::Directory>& directories = pending_->directories;
  std::size_t index = 0;
  while (index < directories.size() &&
         (directory == FileIdentity{} || directories[index].identity != directory)) {
    ++index;
  }
  if (index == directories.size()) {
    // A handle of the walk cache stays the cache's: the batch holds its own copy.
    int fd = place.borrowed ? ::fcntl(place.directory, F_DUPFD_CLOEXEC, 0)
                            : std::exchange(place.directory, -1);
    if (fd >= 0) {
      directories.push_back({fd, directory});
    } else {
      // No descriptor to spare: the cache's own, which stays open as long as the cache lives
      // (the rotation's outlives its batch).
      directories.push_back({place.directory, directory, false, false});
    }
  }
  Pending::Waiting waiting;
  waiting.fd = std::exchange(version.fd, -1);
  waiting.temporaryName = std::move(version.temporaryName);
  version.temporaryName.clear();
  waiting.replacedFd = std::exchange(version.replacedFd, -1);
  waiting.directory = index;
  waiting.actAs = place.actAs;
  waiting.name = std::move(place.name);
  waiting.path = std::move(path);
  waiting.replaced = replaced;
  pending_->files.push_back(std::move(waiting));
  // Its data goes on its way to the disk while the run copies the next screens.
  startWriteBack(pending_->files.back().fd);
}

bool CommitBatch::replaces(FileIdentity identity) const {
  if (identity == FileIdentity{}) return false;
  return std::any_of(pending_->files.begin(), pending_->files.end(),
                     [&](const Pending::Waiting& file) { return file.replaced == identity; });
}

bool CommitBatch::holdsNameLike(std::string_view name) const {
  return std::any_of(
      pending_->files.begin(), pending_->files.end(),
      [&](const Pending::Waiting& file) { return equalIgnoringAsciiCase(file.name, name); });
}

CommitBatch::Pending::Failure CommitBatch::Pending::commit() noexcept {
  Failure failure;
  std::size_t good = files.size();  // the files before the first that fails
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
    take(files[i]);
    int error = syncNewVersion(version);
    giveBack(files[i]);
    if (error != 0) {
      failure = {error, false, files[i].path};
      good = i;
      break;
    }
  }
  for (std::size_t i = 0; i < good; ++i) {
    Waiting& file = files[i];
    take(file);
    ActingAs acting(file.actAs);
    int error =
        acting.ok() ? renameNewVersion(version, directories[file.directory].fd, file.name) : EACCES;
    giveBack(file);
    if (error != 0) {
      failure = {error, true, file.path};
      good = i;
      break;
    }
    directories[file.directory].renamedInto = true;
    // Later lookups by the case rule find the new name (a screen that had none before).
    noteEntryCreatedIn(directories[file.directory].fd, file.name);
  }
  // Makes the new names last, each directory once; one that cannot be synced loses nothing by it.
  for (const Directory& directory : directories) {
    if (directory.renamedInto) (void)::fsync(directory.fd);
  }
  for (std::size_t i = good; i < files.size(); ++i) {
    take(files[i]);
    dropNewVersion(version, directories[files[i].directory].fd);
  }
  for (Directory& directory : directories) {
    if (directory.owned) ::close(directory.fd);
  }
  // Their names are gone; what is left of them goes while the run goes on.
  for (Waiting& file : files) {
    if (file.replacedFd >= 0) replacedFiles.push_back(std::exchange(file.replacedFd, -1));
  }
  closing.closeAll(replacedFiles);
  files.clear();
  directories.clear();
  return failure;
}

void CommitBatch::commit(SourcePlace where) {
  Pending::Failure failure = pending_->commit();
  if (failure.error == 0) return;
  fatalStop(
      dosErrorFromHost(failure.error, failure.naming ? HostCall::CreateEntry : HostCall::Write),
      hostFailureWords(failure.naming ? "put in place" : "write", failure.path, failure.error),
      where);
}

}  // namespace wall
