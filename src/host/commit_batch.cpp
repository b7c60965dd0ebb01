// Group commit's policy, above the host's mechanisms (host/file_host.h, PendingVersion).
#include "host/commit_batch.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "core/fatal_stop.h"
#include "core/text.h"

namespace wall {
namespace {

// A host whose batches need nothing of their own: its files end where they are ended.
class PlainShare final : public BatchShare {
 public:
  explicit PlainShare(std::size_t capacity) : capacity_(capacity) {}
  std::size_t capacity() const override { return capacity_; }
  void release(std::vector<std::unique_ptr<PendingVersion>>& versions) noexcept override {
    versions.clear();
  }

 private:
  std::size_t capacity_;
};

// The filter bit of `name` ignoring ASCII case (FNV-1a of its bytes, lowered).
std::size_t nameBit(std::string_view name, std::size_t bits) {
  std::uint64_t hash = 0xCBF29CE484222325u;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    hash = (hash ^ byte) * 0x100000001B3u;
  }
  return static_cast<std::size_t>(hash % bits);
}

// The filter bit of a file's identity.
std::size_t identityBit(FileIdentity identity, std::size_t bits) {
  const std::uint64_t hash = (identity.device * 0x9E3779B97F4A7C15u) ^ identity.inode;
  return static_cast<std::size_t>((hash ^ (hash >> 29)) % bits);
}

}  // namespace

void BatchShare::syncEach(const std::vector<std::unique_ptr<PendingVersion>>& versions,
                          const std::vector<bool>& durable,
                          std::vector<Failure>& failures) noexcept {
  for (std::size_t i = 0; i < versions.size(); ++i) {
    if (durable[i]) continue;
    if ((failures[i] = versions[i]->sync())) return;
  }
}

std::unique_ptr<BatchShare> FileHost::batchShare(std::size_t wanted) {
  return std::make_unique<PlainShare>(wanted);
}

CommitBatch::CommitBatch(FileHost& files, std::size_t capacity, Flush flush)
    : share_(files.batchShare(std::max<std::size_t>(capacity, 1))),
      capacity_(std::max<std::size_t>(share_->capacity(), 1)),
      flush_(flush) {
  // Reserved whole, so that taking a file over never allocates.
  versions_.reserve(capacity_);
  paths_.reserve(capacity_);
}

CommitBatch::~CommitBatch() {
  std::string ignored;
  (void)putInPlace(ignored);
}

void CommitBatch::add(std::unique_ptr<PendingVersion> version, std::string path) noexcept {
  names_.set(nameBit(version->name(), filterBits));
  if (const FileIdentity replaced = version->replaced(); replaced != FileIdentity{}) {
    replacedFiles_.set(identityBit(replaced, filterBits));
  }
  versions_.push_back(std::move(version));
  paths_.push_back(std::move(path));
}

bool CommitBatch::replaces(FileIdentity identity) const {
  if (identity == FileIdentity{} || !replacedFiles_.test(identityBit(identity, filterBits))) {
    return false;
  }
  return std::any_of(versions_.begin(), versions_.end(),
                     [&](const auto& version) { return version->replaced() == identity; });
}

bool CommitBatch::holdsNameLike(std::string_view name) const {
  if (!names_.test(nameBit(name, filterBits))) return false;
  return std::any_of(versions_.begin(), versions_.end(), [&](const auto& version) {
    return equalIgnoringAsciiCase(version->name(), name);
  });
}

std::vector<bool> CommitBatch::flushFileSystems() noexcept {
  std::vector<bool> durable(versions_.size(), false);
  if (flush_ != Flush::WholeFileSystem) return durable;
  for (std::size_t i = 0; i < versions_.size(); ++i) {
    const std::optional<std::uint64_t> fileSystem = versions_[i]->fileSystem();
    if (!fileSystem) continue;
    const auto first =
        std::find_if(versions_.begin(), versions_.begin() + static_cast<std::ptrdiff_t>(i),
                     [&](const auto& earlier) { return earlier->fileSystem() == fileSystem; });
    const auto at = static_cast<std::size_t>(first - versions_.begin());
    // The first file of each file system flushes it for all; every file was written before.
    durable[i] = at == i ? versions_[i]->syncFileSystem() : durable[at];
  }
  return durable;
}

Failure CommitBatch::putInPlace(std::string& failedPath) noexcept {
  Failure failure;
  std::size_t good = versions_.size();  // the files before the first that fails
  // Every sync before any rename: no name shows data that is not durable.
  const std::vector<bool> durable = flushFileSystems();
  std::vector<Failure> syncs(versions_.size());
  share_->syncEach(versions_, durable, syncs);
  for (std::size_t i = 0; i < good; ++i) {
    if (syncs[i]) {
      failure = std::move(syncs[i]);
      good = i;
      break;
    }
  }
  for (std::size_t i = 0; i < good; ++i) {
    if (Failure failed = versions_[i]->putInPlace()) {
      failure = std::move(failed);
      good = i;
      break;
    }
  }
  if (failure) failedPath = paths_[good];
  // Makes the new names last, each directory once; one that cannot be synced loses nothing by
  // it. A directory the host cannot tell ({}) is synced for each of its files.
  // The last few directories synced are remembered (a batch is mostly in one or two).
  constexpr std::size_t remembered = 8;
  FileIdentity synced[remembered];
  std::size_t syncedCount = 0;
  for (std::size_t i = 0; i < good; ++i) {
    const FileIdentity directory = versions_[i]->directory();
    bool syncedBefore = false;
    if (directory != FileIdentity{}) {
      syncedBefore = std::find(synced, synced + std::min(syncedCount, remembered), directory) !=
                     synced + std::min(syncedCount, remembered);
      if (!syncedBefore && syncedCount > remembered) {
        syncedBefore =
            std::any_of(versions_.begin(), versions_.begin() + static_cast<std::ptrdiff_t>(i),
                        [&](const auto& earlier) { return earlier->directory() == directory; });
      }
    }
    if (syncedBefore) continue;
    versions_[i]->syncDirectory();
    if (directory != FileIdentity{}) synced[syncedCount++ % remembered] = directory;
  }
  // The files from the failing one on are dropped as they end; what is left of the replaced
  // files goes as the host lets it, while the run goes on.
  share_->release(versions_);
  versions_.clear();
  paths_.clear();
  names_.reset();
  replacedFiles_.reset();
  return failure;
}

void CommitBatch::commit(SourcePlace where) {
  std::string failedPath;
  Failure failure = putInPlace(failedPath);
  if (!failure) return;
  fatalStop(failure.number, failure.words(failedPath), where);
}

}  // namespace wall
