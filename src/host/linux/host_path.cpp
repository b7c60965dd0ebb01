#include "host/linux/host_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>

#include "core/text.h"
#include "host/drive_map.h"
#include "host/drive_map_host.h"
#include "host/linux/acting_as.h"
#include "host/linux/race_free_walk.h"

namespace wall {
namespace {

bool exists(const std::string& path) {
  if (!spelledWhole(path)) return false;
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

std::string entryPath(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

bool isDotOrDotDot(std::string_view name) {
  return name == "." || name == "..";
}

// Every name of the open directory but "." and "..", handed to `visit`; false when the
// directory could not be read to its end.
template <typename Visit>
bool readNames(DIR* dir, Visit visit) {
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (!entry) return errno == 0;
    std::string_view name = entry->d_name;
    if (!isDotOrDotDot(name)) visit(name);
  }
}

// Keeps the least (in byte order) of the names that match `name` ignoring ASCII case.
void keepLeastMatch(std::optional<std::string>& best, std::string_view candidate,
                    std::string_view name) {
  if (!equalIgnoringAsciiCase(candidate, name)) return;
  if (!best || candidate < *best) best = std::string(candidate);
}

// The entry of `directory` that matches `name` ignoring ASCII case, read afresh; the least in
// byte order when several do. With `rootsOnly`, only entries that count as root's own do.
std::optional<std::string> scanIgnoringCase(const std::string& directory, std::string_view name,
                                            bool rootsOnly = false);

// Run as root, in a directory of root's that others may add to, only root's own entries count
// (the walk refuses any other, root_trust.h): another user's name there, in whatever case,
// must not stand in for root's.
bool rootsOnlyByStatus(const struct stat& info) {
  return info.st_uid == 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

bool onlyRootsEntriesCount(const std::string& directory) {
  if (::geteuid() != 0) return false;
  struct stat info;
  return ::stat(directory.c_str(), &info) == 0 && rootsOnlyByStatus(info);
}

bool countsAsRoots(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 && info.st_uid == 0 &&
         (S_ISDIR(info.st_mode) || info.st_nlink == 1);
}

std::optional<std::string> scanIgnoringCase(const std::string& directory, std::string_view name,
                                            bool rootsOnly) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.c_str()), ::closedir);
  if (!dir) return std::nullopt;
  std::optional<std::string> best;
  (void)readNames(dir.get(), [&](std::string_view candidate) {
    if (rootsOnly && equalIgnoringAsciiCase(candidate, name) &&
        !countsAsRoots(entryPath(directory, candidate))) {
      return;
    }
    keepLeastMatch(best, candidate, name);
  });
  return best;
}

// The names of the run's cache, if any: the rotation's, for the length of the rotation, or a
// gallery worker's; each thread has its own. Unless `checked`, a name the run has kept is given
// without looking whether it has gone since (DirectoryCache::findIgnoringCase).
std::optional<std::string> findIgnoringCase(DirectoryCache* cache, const std::string& directory,
                                            std::string_view name, bool rootsOnly,
                                            bool checked = true) {
  if (cache) return cache->findIgnoringCase(directory, name, rootsOnly, checked);
  return scanIgnoringCase(directory, name, rootsOnly);
}

bool rootsEntriesOnly(DirectoryCache* cache, const std::string& directory) {
  if (cache) return cache->onlyRootsEntriesCount(directory);
  return onlyRootsEntriesCount(directory);
}

}  // namespace

std::string hostPathFromStored(std::string_view stored, const DriveMap& drives) {
  char drive = 0;
  if (stored.size() >= 2 && stored[1] == ':' &&
      ((stored[0] >= 'A' && stored[0] <= 'Z') || (stored[0] >= 'a' && stored[0] <= 'z'))) {
    drive = stored[0];
    stored.remove_prefix(2);
  }
  std::string path(stored);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (drive != 0) {
    const std::string& mapped = drives.directoryOf(drive);
    if (!mapped.empty()) return pathOnMappedDrive(mapped, path);
  }
  return path;
}

namespace {

// resolveHostPath with the thread's `walks`; with `lastAsWritten`, the last component is left as
// written wherever the case rule would take it exactly if it exists (resolveHostPathToOpen).
std::string resolveHostPathOf(Walks& walks, std::string_view stored, const DriveMap& drives,
                              bool lastAsWritten) {
  std::string path = hostPathFromStored(stored, drives);
  // No component is looked up: each lookup would find what lies before the NUL.
  if (!spelledWhole(path)) return path;
  std::string resolved;
  std::size_t start = 0;
  if (!path.empty() && path[0] == '/') {
    resolved = "/";
    start = 1;
  }
  DirectoryCache* cache = walks.names;
  // The directory part, when this run resolved it before, is taken as it was resolved then.
  const std::size_t lastSlash = path.rfind('/');
  const bool directoryPart = cache && lastSlash != std::string::npos && lastSlash > 0;
  const std::string_view storedDirectory = std::string_view(path).substr(0, lastSlash);
  bool known = false;
  if (directoryPart) {
    if (const std::string* found = cache->resolvedDirectory(storedDirectory)) {
      resolved = *found;
      start = lastSlash + 1;
      known = true;
    }
  }
  bool lookingUp = true;
  while (start <= path.size()) {
    if (directoryPart && !known && lookingUp && start == lastSlash + 1) {
      cache->keepResolvedDirectory(storedDirectory, resolved);
    }
    std::size_t slash = path.find('/', start);
    std::size_t stop = slash == std::string::npos ? path.size() : slash;
    std::string component = path.substr(start, stop - start);
    start = stop + 1;
    if (component.empty()) {
      if (slash == std::string::npos) break;
      continue;
    }
    std::string directory = resolved.empty() ? "." : resolved;
    if (!resolved.empty() && resolved.back() != '/') resolved += '/';
    // The open tries the exact name itself, and the case rule only when it names nothing;
    // where only root's entries count, an exact name of another user's does not, so it is
    // looked up here.
    if (lastAsWritten && lookingUp && cache && slash == std::string::npos &&
        !cache->onlyRootsEntriesCount(directory)) {
      // A directory whose names the run keeps, without the exact name, answers at once: the
      // open looks at what it gives.
      if (std::optional<std::string> kept = cache->keptMatchOf(directory, component)) {
        component = std::move(*kept);
      }
      resolved += component;
      break;
    }
    // Run as root, a directory reached as another user (its own, or through that user's link)
    // is looked in with that user's rights.
    const uid_t lookAs = lookingUp ? lookupUserOf(walks, directory) : 0;
    ActingAs acting(walks.user, lookAs);
    if (!acting.ok()) lookingUp = false;
    const bool rootsOnly = lookingUp && lookAs == 0 && rootsEntriesOnly(cache, directory);
    if (lookingUp && component != "." && component != ".." &&
        !(rootsOnly ? countsAsRoots(resolved + component) : exists(resolved + component))) {
      if (std::optional<std::string> match =
              findIgnoringCase(cache, directory, component, rootsOnly)) {
        component = *match;
      } else {
        lookingUp = false;  // nothing below a missing component can match
      }
    }
    resolved += component;
    if (slash == std::string::npos) break;
  }
  if (!path.empty() && path.back() == '/' && !resolved.empty() && resolved.back() != '/') {
    resolved += '/';
  }
  return resolved;
}

}  // namespace

std::string resolveHostPath(std::string_view stored, const DriveMap& drives) {
  // Outside a run: nothing kept, every directory read afresh.
  UserDatabase users;
  Walks fresh(users);
  return resolveHostPath(fresh, stored, drives);
}

std::string resolveHostPath(Walks& walks, std::string_view stored, const DriveMap& drives) {
  return resolveHostPathOf(walks, stored, drives, false);
}

std::string resolveHostPathToOpen(Walks& walks, std::string_view stored, const DriveMap& drives) {
  return resolveHostPathOf(walks, stored, drives, true);
}

std::optional<std::string> caseRuleMatchOf(Walks& walks, const std::string& hostPath,
                                           bool checked) {
  if (!spelledWhole(hostPath)) return std::nullopt;
  const std::size_t slash = hostPath.rfind('/');
  const std::string name = slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
  if (name.empty() || isDotOrDotDot(name)) return std::nullopt;
  const std::string directory = slash == std::string::npos ? "."
                                : slash == 0               ? "/"
                                                           : hostPath.substr(0, slash);
  // As resolveHostPath looks a last component up: with the rights of the user the walk there
  // goes on as, and only root's own entries where only those count.
  const uid_t lookAs = lookupUserOf(walks, directory);
  ActingAs acting(walks.user, lookAs);
  if (!acting.ok()) return std::nullopt;
  const bool rootsOnly = lookAs == 0 && rootsEntriesOnly(walks.names, directory);
  std::optional<std::string> match =
      findIgnoringCase(walks.names, directory, name, rootsOnly, checked);
  if (!match || *match == name) return std::nullopt;
  return hostPath.substr(0, slash == std::string::npos ? 0 : slash + 1) + *match;
}

std::string parentDirectoryOf(const std::string& hostPath) {
  std::size_t slash = hostPath.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return hostPath.substr(0, slash);
}

std::string entryNameOf(const std::string& hostPath) {
  return hostPath.substr(hostPath.find_last_of('/') + 1);
}

void noteEntryCreated(Walks& walks, const std::string& directory, std::string_view name) noexcept {
  if (walks.names) walks.names->noteEntryCreated(directory, name);
}

void noteEntryCreatedIn(Walks& walks, int directory, std::string_view name) noexcept {
  if (walks.names) walks.names->noteEntryCreatedIn(directory, name);
}

void noteEntryCreatedOn(Walks& walks, dev_t device, ino_t inode, std::string_view name) noexcept {
  if (walks.names) walks.names->noteEntryCreatedOn(device, inode, name);
}

namespace {

// Bounds of what the run keeps about directories besides their names; past them it starts over.
constexpr std::size_t maxNotes = 4096;

}  // namespace

DirectoryCache::DirectoryCache(std::size_t budgetBytes)
    : budgetBytes_(budgetBytes), effectiveUser_(::geteuid()) {}

DirectoryCache::~DirectoryCache() = default;

const DirectoryCache::DirectoryNote* DirectoryCache::noteOf(const std::string& directory) {
  if (auto found = notes_.find(directory); found != notes_.end()) return &found->second;
  struct stat info;
  if (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return nullptr;
  if (notes_.size() >= maxNotes) notes_.clear();
  DirectoryNote note{{info.st_dev, info.st_ino}, effectiveUser_ == 0 && rootsOnlyByStatus(info)};
  return &notes_.emplace(directory, note).first->second;
}

bool DirectoryCache::onlyRootsEntriesCount(const std::string& directory) {
  if (effectiveUser_ != 0) return false;
  const DirectoryNote* note = noteOf(directory);
  return note && note->rootsOnly;
}

const std::string* DirectoryCache::resolvedDirectory(std::string_view stored) const {
  auto found = resolvedDirectories_.find(stored);
  return found == resolvedDirectories_.end() ? nullptr : &found->second;
}

void DirectoryCache::keepResolvedDirectory(std::string_view stored,
                                           const std::string& resolved) noexcept {
  try {
    if (resolvedDirectories_.size() >= maxNotes) resolvedDirectories_.clear();
    resolvedDirectories_.emplace(std::string(stored), resolved);
  } catch (...) {
    // Not kept: the next lookup resolves it again.
  }
}

std::optional<std::string> DirectoryCache::findIgnoringCase(const std::string& directory,
                                                            std::string_view name, bool rootsOnly,
                                                            bool checked) {
  const DirectoryNote* note = noteOf(directory);
  if (!note) return std::nullopt;
  auto found = listings_.find(note->id);
  if (found == listings_.end()) return readListing(directory, name, rootsOnly);
  const Listing& listing = found->second;
  if (!listing.kept) {
    ++directoryReads_;
    return scanIgnoringCase(directory, name, rootsOnly);
  }
  std::vector<std::string_view> matches;
  listing.names->matchesOf(name, matches);
  // The caller's open looks; only root's own entries count only when looked at.
  if (!checked && !rootsOnly && !matches.empty()) return std::string(matches.front());
  for (std::string_view match : matches) {
    // The name was there when the directory was read; if it has gone since, another may match.
    const std::string path = entryPath(directory, match);
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) return readListing(directory, name, rootsOnly);
    if (!rootsOnly || (info.st_uid == 0 && (S_ISDIR(info.st_mode) || info.st_nlink == 1))) {
      return std::string(match);
    }
  }
  return std::nullopt;
}

std::optional<std::string> DirectoryCache::keptMatchOf(const std::string& directory,
                                                       std::string_view name) {
  if (isDotOrDotDot(name)) return std::nullopt;
  auto note = notes_.find(directory);
  if (note == notes_.end()) return std::nullopt;
  auto found = listings_.find(note->second.id);
  if (found == listings_.end() || !found->second.kept) return std::nullopt;
  std::vector<std::string_view> matches;
  found->second.names->matchesOf(name, matches);
  if (matches.empty() || std::find(matches.begin(), matches.end(), name) != matches.end()) {
    return std::nullopt;
  }
  return std::string(matches.front());
}

std::optional<std::string> DirectoryCache::readListing(const std::string& directory,
                                                       std::string_view name, bool rootsOnly) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.c_str()), ::closedir);
  if (!dir) return std::nullopt;
  struct stat info;
  if (::fstat(::dirfd(dir.get()), &info) != 0) return scanIgnoringCase(directory, name, rootsOnly);
  // Keyed by what was read, in case the name now leads to another directory than was noted.
  DirectoryId id{info.st_dev, info.st_ino};
  if (auto noted = notes_.find(directory); noted != notes_.end()) noted->second.id = id;
  forget(id);
  ++directoryReads_;

  Listing listing;
  listing.kept = true;
  std::vector<std::string> matches;
  bool whole = readNames(dir.get(), [&](std::string_view candidate) {
    if (equalIgnoringAsciiCase(candidate, name)) matches.emplace_back(candidate);
    if (!listing.kept) return;
    // Too many names to keep: this directory is read again at each lookup.
    if (!listing.names->append(candidate) || usedBytes_ + listing.cost() > budgetBytes_) {
      listing.kept = false;
      listing.names = std::make_unique<CaseNames>();
    }
  });
  std::sort(matches.begin(), matches.end());
  std::optional<std::string> best;
  for (std::string& match : matches) {
    if (!rootsOnly || countsAsRoots(entryPath(directory, match))) {
      best = std::move(match);
      break;
    }
  }
  // A directory that could not be read to its end answers this lookup only.
  if (!whole) return best;

  if (listing.kept) listing.names->sort();
  usedBytes_ += listing.cost();
  listings_.emplace(id, std::move(listing));
  return best;
}

void DirectoryCache::noteEntryCreated(const std::string& directory,
                                      std::string_view name) noexcept {
  try {
    if (listings_.empty()) return;
    if (const DirectoryNote* note = noteOf(directory))
      addName(note->id.first, note->id.second, name);
  } catch (...) {
    // A name that could not be added must not be missed: read every directory again.
    forgetAll();
  }
}

void DirectoryCache::noteEntryCreatedIn(int directory, std::string_view name) noexcept {
  // With no directory's names kept there is nothing to add to.
  if (listings_.empty()) return;
  struct stat info;
  if (::fstat(directory, &info) != 0) return forgetAll();
  noteEntryCreatedOn(info.st_dev, info.st_ino, name);
}

void DirectoryCache::noteEntryCreatedOn(dev_t device, ino_t inode, std::string_view name) noexcept {
  try {
    addName(device, inode, name);
  } catch (...) {
    // A name that could not be added must not be missed: read every directory again.
    forgetAll();
  }
}

void DirectoryCache::addName(dev_t device, ino_t inode, std::string_view name) {
  if (name.empty() || isDotOrDotDot(name) || name.find('/') != std::string_view::npos) return;
  auto found = listings_.find({device, inode});
  // A directory not read yet will be read with the name in it.
  if (found == listings_.end() || !found->second.kept) return;
  Listing& listing = found->second;
  const std::size_t before = listing.cost();
  const bool kept = listing.names->add(name);
  usedBytes_ = usedBytes_ - before + listing.cost();
  if (!kept || usedBytes_ > budgetBytes_) {
    usedBytes_ -= listing.cost();
    listing.kept = false;
    listing.names = std::make_unique<CaseNames>();
    usedBytes_ += listing.cost();
  }
}

void DirectoryCache::forget(const DirectoryId& id) {
  auto found = listings_.find(id);
  if (found == listings_.end()) return;
  usedBytes_ -= found->second.cost();
  listings_.erase(found);
}

void DirectoryCache::forgetAll() noexcept {
  listings_.clear();
  usedBytes_ = 0;
}

}  // namespace wall
