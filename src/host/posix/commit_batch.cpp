#include "host/posix/commit_batch.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>
#include <utility>

#include "core/dos_error.h"
#include "core/fatal_stop.h"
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

// The helper threads that sync each file of the batch as soon as it is added, several at once
// so that their waits for the disk overlap. They only ever call fsync, on descriptors that the
// batch holds open until the helpers are done with them.
class CommitBatch::Syncer {
 public:
  // Helpers for at most `capacity` files; throws when no thread can be started.
  explicit Syncer(std::size_t capacity) : results_(capacity, 0) {
    fds_.reserve(capacity);
    // Started with every signal blocked, so that each one goes to the run itself.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    try {
      for (int i = 0; i < helperCount; ++i) threads_.emplace_back([this] { run(); });
    } catch (...) {
      pthread_sigmask(SIG_SETMASK, &before, nullptr);
      if (threads_.empty()) throw;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }

  ~Syncer() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ending_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  Syncer(const Syncer&) = delete;
  Syncer& operator=(const Syncer&) = delete;

  // `fd` is the next file to sync; within the capacity, so it never allocates.
  void add(int fd) noexcept {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      fds_.push_back(fd);
    }
    wake_.notify_one();
  }

  // Waits for the sync of every file added, and gives each one's result (0 or the host error)
  // in the order added; the helpers then start over with an empty list. `results` holds room
  // for the capacity, so that nothing allocates.
  void takeResults(std::vector<int>& results) noexcept {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return finished_ == fds_.size(); });
    results.assign(results_.begin(), results_.begin() + static_cast<std::ptrdiff_t>(finished_));
    fds_.clear();
    next_ = 0;
    finished_ = 0;
  }

 private:
  static constexpr int helperCount = 4;

  void run() noexcept {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return ending_ || next_ < fds_.size(); });
      if (next_ == fds_.size()) return;  // ending, and nothing left to sync
      const std::size_t index = next_++;
      NewVersion version;
      version.fd = fds_[index];
      lock.unlock();
      const int error = syncNewVersion(version);
      version.fd = -1;  // the batch closes it
      lock.lock();
      results_[index] = error;
      if (++finished_ == fds_.size()) done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;  // a file added, or the end
  std::condition_variable done_;  // every file added synced
  std::vector<int> fds_;          // the files added, in order
  std::vector<int> results_;      // the result of each file, by its place in fds_
  std::size_t next_ = 0;          // the next file to take
  std::size_t finished_ = 0;      // how many files are synced
  bool ending_ = false;
  std::vector<std::thread> threads_;
};

CommitBatch::CommitBatch(std::size_t capacity)
    : capacity_(capacityUnderLimit(std::max<std::size_t>(capacity, 1))) {
  // Reserved whole, so that taking a file over never allocates.
  files_.reserve(capacity_);
  directories_.reserve(capacity_);
  synced_.reserve(capacity_);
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
  // Its data goes on its way to the disk, and is synced, while the run copies the next screens.
  if (!syncer_ && !syncerFailed_) {
    try {
      syncer_ = std::make_unique<Syncer>(capacity_);
    } catch (...) {
      syncerFailed_ = true;  // the commit syncs the files itself
    }
  }
  if (syncer_) {
    syncer_->add(files_.back().fd);
  } else {
    startWriteBack(files_.back().fd);
  }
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
  synced_.clear();
  if (syncer_) syncer_->takeResults(synced_);
  for (std::size_t i = 0; i < good; ++i) {
    int error = 0;
    if (i < synced_.size()) {
      error = synced_[i];
    } else {
      take(files_[i]);
      error = syncNewVersion(version);
      giveBack(files_[i]);
    }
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

void CommitBatch::commit(std::source_location where) {
  Failure failure = commitWaiting();
  if (failure.error == 0) return;
  fatalStop(
      dosErrorFromHost(failure.error, failure.naming ? HostCall::CreateEntry : HostCall::Write),
      hostFailureWords(failure.naming ? "put in place" : "write", failure.path, failure.error),
      where);
}

}  // namespace wall
