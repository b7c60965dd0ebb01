// Stored paths turned into paths of the Linux host: the case rule and its cache (host/paths.h).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/paths.h"

namespace wall {

/// The last component of a host path: the name of its entry in parentDirectoryOf(hostPath).
std::string entryNameOf(const std::string& hostPath);

/// Tells the cache in use, if any, that `name` now exists in `directory` (after a rename into
/// place), so that later lookups there find it.
void noteEntryCreated(const std::string& directory, std::string_view name) noexcept;

/// The same for the directory open at the handle `directory` (the one the entry was made in,
/// wherever links on the way led).
void noteEntryCreatedIn(int directory, std::string_view name) noexcept;

/// While one lives, the lookups of resolveHostPath read each directory's names once and answer
/// from what they read: a board of upper-cased paths costs the sets plus the files, not their
/// product. Names the program itself creates are added through noteEntryCreated; a remembered
/// name that has gone is noticed (the directory is read again). Names that another program adds
/// meanwhile are not seen, so one lives for one rotation only. Directories are told apart by
/// device and inode, whatever the spelling that reaches them. The names kept stay within
/// `budgetBytes`; a directory that does not fit is read again at each lookup.
class DirectoryCache {
 public:
  static constexpr std::size_t defaultBudgetBytes = 4u << 20;

  explicit DirectoryCache(std::size_t budgetBytes = defaultBudgetBytes);
  ~DirectoryCache();
  DirectoryCache(const DirectoryCache&) = delete;
  DirectoryCache& operator=(const DirectoryCache&) = delete;

  /// The least name of `directory` in byte order that matches `name` ignoring ASCII case.
  std::optional<std::string> findIgnoringCase(const std::string& directory, std::string_view name);

  /// `name` now exists in `directory`.
  void noteEntryCreated(const std::string& directory, std::string_view name) noexcept;
  /// `name` now exists in the directory open at the handle `directory`.
  void noteEntryCreatedIn(int directory, std::string_view name) noexcept;

  /// How many times a directory's names were read whole so far.
  std::size_t directoryReads() const { return directoryReads_; }

 private:
  struct Listing {
    bool kept = false;                 // false: too large for the budget, read at every lookup
    std::string names;                 // every name kept, each ended by a NUL
    std::vector<std::uint32_t> least;  // offsets of the least name of each lower-cased name,
                                       // in the order of the lower-cased names
    std::size_t cost() const {
      return sizeof(Listing) + 64 + names.capacity() + least.capacity() * sizeof(std::uint32_t);
    }
  };
  using DirectoryId = std::pair<dev_t, ino_t>;

  static std::size_t placeOf(const Listing& listing, std::string_view name);
  std::optional<std::string> readListing(const std::string& directory, std::string_view name);
  void addName(dev_t device, ino_t inode, std::string_view name);
  void forget(const DirectoryId& id);

  std::size_t budgetBytes_;
  std::size_t usedBytes_ = 0;
  std::size_t directoryReads_ = 0;
  std::map<DirectoryId, Listing> listings_;
  DirectoryCache* previous_;
};

}  // namespace wall
