// Stored paths turned into paths of the Linux host: the case rule and its cache (host/paths.h).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/case_names.h"
#include "host/linux/walks.h"
#include "host/paths.h"

namespace wall {

/// The last component of a host path: the name of its entry in parentDirectoryOf(hostPath).
std::string entryNameOf(const std::string& hostPath);

/// resolveHostPath (host/paths.h) with the thread's `walks`: each directory looked in as the
/// walk there goes on (lookupUserOf), and the names of the run's DirectoryCache, if any.
std::string resolveHostPath(Walks& walks, std::string_view stored, const DriveMap& drives);

/// resolveHostPath, except that, where `walks` have the run's names, the last component is left
/// as written wherever the case rule would take it exactly if it exists (not where only root's
/// entries count): the open tries it, and asks caseRuleMatchOf when it names nothing.
std::string resolveHostPathToOpen(Walks& walks, std::string_view stored, const DriveMap& drives);

/// The host path whose last component the case rule gives for `hostPath`'s when that names
/// nothing in its directory (resolveHostPath's answer for it); nullopt for none, or when the
/// directory's names hold the exact name. Unless `checked`, a name the run has kept is given
/// without looking whether it has gone since (DirectoryCache::findIgnoringCase): a caller that
/// then finds nothing under it asks again, checked.
std::optional<std::string> caseRuleMatchOf(Walks& walks, const std::string& hostPath,
                                           bool checked = true);

/// Tells the names of `walks`, if any, that `name` now exists in `directory` (after a rename
/// into place), so that later lookups there find it.
void noteEntryCreated(Walks& walks, const std::string& directory, std::string_view name) noexcept;

/// The same for the directory open at the handle `directory` (the one the entry was made in,
/// wherever links on the way led).
void noteEntryCreatedIn(Walks& walks, int directory, std::string_view name) noexcept;

/// The same for the directory of `device` and `inode` (a kept directory's, known already).
void noteEntryCreatedOn(Walks& walks, dev_t device, ino_t inode, std::string_view name) noexcept;

/// While one is the names of its thread's walks (Walks::names), the lookups of resolveHostPath read
/// each directory's names once and answer from what they read: a board of upper-cased paths costs
/// the sets plus the files, not their product, and a lookup costs the same whatever the size of the
/// directory (a binary search in one sorted block of its names). Each component is still tried
/// under its exact name first (one lstat); the names are consulted only when it finds nothing.
/// Names the program itself creates are added through noteEntryCreated; a remembered name that has
/// gone is noticed (the directory is read again). Names that another program adds meanwhile are not
/// seen, so one lives for one rotation only. For that run it also keeps what it found out about
/// each directory once: its device and inode (directories are told apart by them, whatever the
/// spelling that reaches them), whether only root's entries count there (a run acting as root,
/// in a directory of root's that others may add to), the effective user, and what each
/// directory part of a path resolved to. The names kept stay within `budgetBytes` (about the
/// length of a name and 6 bytes each, host/case_names.h); a directory that does not fit is read
/// again at each lookup.
class DirectoryCache {
 public:
  static constexpr std::size_t defaultBudgetBytes = 64u << 20;

  explicit DirectoryCache(std::size_t budgetBytes = defaultBudgetBytes);
  ~DirectoryCache();
  DirectoryCache(const DirectoryCache&) = delete;
  DirectoryCache& operator=(const DirectoryCache&) = delete;

  /// The least name of `directory` in byte order that matches `name` ignoring ASCII case; with
  /// `rootsOnly`, the least that counts as root's own (a directory, or a file of root's with one
  /// name).
  /// Unless `checked`, a name of the directory's kept names is given without looking whether it
  /// has gone since they were read: for a caller that opens it, and asks again, checked, when
  /// that finds nothing.
  std::optional<std::string> findIgnoringCase(const std::string& directory, std::string_view name,
                                              bool rootsOnly = false, bool checked = true);

  /// Where the names of `directory` are kept and do not hold `name` exactly: the least that
  /// matches it ignoring ASCII case, as read (not looked at since); nullopt otherwise (the
  /// exact name is then tried first, as written).
  std::optional<std::string> keptMatchOf(const std::string& directory, std::string_view name);

  /// True when, run as root, only root's own entries count in `directory` (one of root's that
  /// others may add to), as found the first time it was asked about in this run.
  bool onlyRootsEntriesCount(const std::string& directory);

  /// What the directory part `stored` (a host path up to its last "/") resolved to earlier in
  /// this run, or null.
  const std::string* resolvedDirectory(std::string_view stored) const;
  /// Keeps what the directory part `stored` resolved to, for the rest of the run.
  void keepResolvedDirectory(std::string_view stored, const std::string& resolved) noexcept;

  /// `name` now exists in `directory`.
  void noteEntryCreated(const std::string& directory, std::string_view name) noexcept;
  /// `name` now exists in the directory open at the handle `directory`.
  void noteEntryCreatedIn(int directory, std::string_view name) noexcept;
  /// `name` now exists in the directory of `device` and `inode`.
  void noteEntryCreatedOn(dev_t device, ino_t inode, std::string_view name) noexcept;

  /// How many times a directory's names were read whole so far.
  std::size_t directoryReads() const { return directoryReads_; }

 private:
  struct Listing {
    bool kept = false;  // false: too large for the budget, read at every lookup
    std::unique_ptr<CaseNames> names = std::make_unique<CaseNames>();
    std::size_t cost() const { return sizeof(Listing) + 64 + names->bytes(); }
  };
  using DirectoryId = std::pair<dev_t, ino_t>;
  struct DirectoryNote {
    DirectoryId id;
    bool rootsOnly = false;
  };

  const DirectoryNote* noteOf(const std::string& directory);
  std::optional<std::string> readListing(const std::string& directory, std::string_view name,
                                         bool rootsOnly);
  void addName(dev_t device, ino_t inode, std::string_view name);
  void forget(const DirectoryId& id);
  void forgetAll() noexcept;

  std::size_t budgetBytes_;
  std::size_t usedBytes_ = 0;
  std::size_t directoryReads_ = 0;
  uid_t effectiveUser_;
  std::map<DirectoryId, Listing> listings_;
  std::map<std::string, DirectoryNote, std::less<>> notes_;
  std::map<std::string, std::string, std::less<>> resolvedDirectories_;
};

}  // namespace wall
