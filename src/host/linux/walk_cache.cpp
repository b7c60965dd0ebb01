#include "host/linux/walk_cache.h"

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/linux/acting_as.h"
#include "host/linux/root_trust.h"
#include "host/linux/walk_cache_access.h"
#include "host/linux/walker.h"

namespace wall {

WalkCache::Entry* WalkCacheAccess::directoryOf(Walks& walks, WalkCache& cache,
                                               const std::string& directory) {
  auto& entries = cache.entries_;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    WalkCache::Entry* entry = entries[i];
    if (entry->directory != directory) continue;
    if (stillLeadsThere(*entry)) return entry;
    // Retired, not closed: a place of this run may still hold the handle.
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
    cache.stale_.push_back(entry);
    break;
  }
  if (entries.size() >= WalkCache::maxDirectories || cache.stale_.size() >= WalkCache::maxStale) {
    return nullptr;
  }
  WalkCache::Entry* entry = walk(walks, directory);
  if (!entry) return nullptr;
  ++cache.walks_;
  entries.push_back(entry);
  return entry;
}

WalkCache::Entry* WalkCacheAccess::keptOnly(WalkCache& cache, const std::string& directory) {
  for (WalkCache::Entry* entry : cache.entries_) {
    if (entry->directory == directory) return entry;
  }
  return nullptr;
}

bool WalkCacheAccess::stillLeadsThere(WalkCache::Entry& entry) {
  for (std::size_t i = 0; i < entry.prefixes.size(); ++i) {
    struct stat info;
    if (::fstatat(AT_FDCWD, entry.prefixes[i].c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(info.st_mode) || info.st_dev != entry.ids[i].first ||
        info.st_ino != entry.ids[i].second) {
      return false;
    }
    // The directory itself, as it is now: its files are judged and made by this status.
    if (i + 1 == entry.prefixes.size()) entry.info = info;
  }
  return true;
}

WalkCache::Entry* WalkCacheAccess::walk(Walks& walks, const std::string& directory) {
  auto entry = std::make_unique<WalkCache::Entry>();
  entry->directory = directory;
  int current = openStart(directory);
  if (current < 0) return nullptr;
  // Judged as the fresh walk judges; anything it would refuse is left to it, to say why.
  Walker walker(walks);
  if (walker.restart(current, directory) != 0 ||
      (walker.judging && walker.here.st_uid != 0 &&
       walker.becomeOwner(walker.here.st_uid, ".") != 0)) {
    ::close(current);
    return nullptr;
  }
  std::vector<std::string> pending = componentsLastFirst(directory);
  std::string prefix = !directory.empty() && directory[0] == '/' ? "/" : "";
  while (!pending.empty()) {
    std::string component = std::move(pending.back());
    pending.pop_back();
    struct stat info;
    int next = component == "." || component == ".."
                   ? -1
                   : ::openat(current, component.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    ::close(current);
    if (next < 0) return nullptr;
    if (::fstat(next, &info) != 0 || !S_ISDIR(info.st_mode) || walker.judge(component, info) != 0 ||
        walker.enter(next, component) != 0) {
      ::close(next);
      return nullptr;
    }
    current = next;
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    prefix += component;
    entry->prefixes.push_back(prefix);
    entry->ids.emplace_back(info.st_dev, info.st_ino);
  }
  int readable = ::openat(current, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  entry->reopenError = readable < 0 ? errno : 0;
  if (readable >= 0) {
    ::close(current);
    current = readable;
  }
  entry->handle = current;
  struct stat info;
  if (::fstat(current, &info) != 0) return nullptr;
  entry->device = info.st_dev;
  entry->inode = info.st_ino;
  entry->actAs = walker.actAs;
  entry->info = info;
  return entry.release();
}

void WalkCacheAccess::clear(WalkCache& cache) {
  for (WalkCache::Entry* entry : cache.entries_) delete entry;
  for (WalkCache::Entry* entry : cache.stale_) delete entry;
  cache.entries_.clear();
  cache.stale_.clear();
}

WalkCache::Entry* WalkCacheAccess::withHandle(WalkCache& cache, int fd) {
  for (WalkCache::Entry* entry : cache.entries_) {
    if (entry->handle == fd) return entry;
  }
  return nullptr;
}

namespace {

// `path` split at its last "/" into the directory part (with that "/") and the name; false for
// a name the walk treats as a directory.
bool splitForCache(const std::string& path, std::string& directory, std::string& name) {
  std::size_t slash = path.rfind('/');
  directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
  return !name.empty() && name != "." && name != "..";
}

}  // namespace

// The kept directory of `path` from the cache of `walks`, and the path's name in it; null where
// the path must be walked afresh.
WalkCache::Entry* keptDirectoryOf(Walks& walks, const std::string& path, std::string& name) {
  std::string directory;
  if (!walks.kept || !splitForCache(path, directory, name)) return nullptr;
  try {
    return WalkCacheAccess::directoryOf(walks, *walks.kept, directory);
  } catch (...) {
    return nullptr;
  }
}

// findWritePlace through the cache of `walks`: 0 or the host error, or -1 where the path must
// be walked afresh (no cache, a link, a directory not kept).
int cachedWritePlace(Walks& walks, const std::string& path, WritePlace& place) {
  std::string name;
  WalkCache::Entry* entry = keptDirectoryOf(walks, path, name);
  if (!entry) return -1;
  struct stat info;
  ActingAs acting(walks.user, entry->actAs);
  if (!acting.ok()) return -1;
  const bool judging = entry->actAs == 0 && walks.user.now() == 0;
  const bool exists = ::fstatat(entry->handle, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists) {
    if (errno != ENOENT) return errno;
    if (judging && othersMayWrite(entry->info)) return -1;  // the walk judges a new name
  } else if (S_ISLNK(info.st_mode)) {
    return -1;  // its owner decides: the walk's rules
  } else if (S_ISDIR(info.st_mode)) {
    return EISDIR;
  } else if (judging && judgeAsRoot(entry->info, info).distrust != Distrust::None) {
    return -1;  // refused by the walk, which says why
  }
  place = WritePlace();
  place.directory = entry->handle;
  place.borrowed = true;
  place.device = entry->device;
  place.inode = entry->inode;
  place.name = std::move(name);
  place.reopenError = entry->reopenError;
  place.actAs = entry->actAs;
  place.directoryInfo = entry->info;
  place.nameLooked = true;
  place.nameExists = exists;
  if (exists) place.nameInfo = info;
  return 0;
}

WalkCache::WalkCache()
    : effectiveUser_(::geteuid()),
      // Its run's files begin outside any ActingAs: the group the run's own files get.
      fileGroup_(static_cast<gid_t>(::setfsgid(static_cast<gid_t>(-1)))) {
  // Reserved whole, so that keeping or retiring a handle never allocates.
  entries_.reserve(maxDirectories);
  stale_.reserve(maxStale);
}

WalkCache::~WalkCache() {
  WalkCacheAccess::clear(*this);
}

}  // namespace wall
