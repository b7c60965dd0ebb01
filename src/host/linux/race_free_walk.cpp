#include "host/linux/race_free_walk.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "host/linux/acting_as.h"
#include "host/linux/root_trust.h"
#include "host/linux/walk_cache_access.h"
#include "host/linux/walker.h"
#include "host/paths.h"

namespace wall {

// The components of `path`, last first, so that the next one to walk is at the back.
std::vector<std::string> componentsLastFirst(const std::string& path) {
  std::vector<std::string> components;
  std::size_t end = path.size();
  while (end > 0) {
    std::size_t slash = path.rfind('/', end - 1);
    std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    if (end > start) components.push_back(path.substr(start, end - start));
    if (slash == std::string::npos) break;
    end = slash;
  }
  return components;
}

int openStart(const std::string& path) {
  return ::open(!path.empty() && path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
}

std::string joinPath(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  return directory.back() == '/' ? directory + name : directory + "/" + name;
}

namespace {

constexpr int maxLinkHops = 40;

std::string parentOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The target of the link open as `link` (an O_PATH handle of the link itself).
int readLinkTarget(int link, std::size_t sizeHint, std::string& target) {
  target.assign(sizeHint > 0 ? sizeHint + 1 : 256, '\0');
  for (;;) {
    ssize_t length = ::readlinkat(link, "", target.data(), target.size());
    if (length < 0) return errno;
    if (static_cast<std::size_t>(length) < target.size()) {
      target.resize(static_cast<std::size_t>(length));
      return 0;
    }
    target.resize(target.size() * 2);
  }
}

// The walk of findWritePlace; with `directoryWanted`, the path names a directory to write in,
// and each directory missing on the way is made.
int walkToWrite(Walks& walks, const std::string& path, bool directoryWanted, WritePlace& place,
                bool boardWay = false, bool make = true) {
  place.refusal.clear();
  if (path.empty() || !spelledWhole(path)) return ENOENT;
  if (path.back() == '/' && !directoryWanted) return EISDIR;
  int directory = openStart(path);
  if (directory < 0) return errno;
  Walker walker(walks);
  walker.boardWay = boardWay;
  auto fail = [&](int error) {
    ::close(directory);
    place.refusal = std::move(walker.refusal);
    place.actAs = walker.actAs;
    return error;
  };
  if (int error = walker.restart(directory, path); error != 0) return fail(error);
  // The board directory itself (the start of a relative path) was judged before the run began.
  if (walker.judging && walker.here.st_uid != 0) {
    if (int error = walker.becomeOwner(walker.here.st_uid, walker.where.empty() ? "." : "/");
        error != 0) {
      return fail(error);
    }
  }
  std::vector<std::string> pending = componentsLastFirst(path);
  int hops = 0;
  std::string name;
  while (!pending.empty()) {
    std::string component = std::move(pending.back());
    pending.pop_back();
    const bool last = pending.empty();
    if (walker.cannotAct) return fail(EACCES);  // a way on through a user it cannot act as
    int next = ::openat(directory, component.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT && directoryWanted && make && !boardWay &&
        (::mkdirat(directory, component.c_str(), 0755) == 0 || errno == EEXIST)) {
      // Made (or made by another at the same moment), then walked like one found.
      next = ::openat(directory, component.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    }
    if (next < 0) {
      int error = errno;
      if (error == ENOENT && last && !directoryWanted) {
        if (int refused = walker.judgeNew(component); refused != 0) return fail(refused);
        name = component;  // a new file
        break;
      }
      return fail(error);
    }
    struct stat info;
    if (::fstat(next, &info) != 0) {
      int error = errno;
      ::close(next);
      return fail(error);
    }
    if (int error = walker.judge(component, info); error != 0) {
      ::close(next);
      return fail(error);
    }
    if (S_ISLNK(info.st_mode)) {
      std::string target;
      int error = ++hops > maxLinkHops
                      ? ELOOP
                      : readLinkTarget(next, static_cast<std::size_t>(info.st_size), target);
      ::close(next);
      if (error == 0 && target.empty()) error = ENOENT;
      if (error == 0 && target.back() == '/' && last && !directoryWanted) error = EISDIR;
      if (error != 0) return fail(error);
      if (target[0] == '/') {
        ::close(directory);
        directory = openStart(target);
        if (directory < 0) return errno;
        if (int failed = walker.restart(directory, target); failed != 0) return fail(failed);
      }
      std::vector<std::string> more = componentsLastFirst(target);
      pending.insert(pending.end(), more.begin(), more.end());
      if (pending.empty()) {  // a link to "/"
        if (directoryWanted) break;
        return fail(EISDIR);
      }
      continue;
    }
    if (last && !directoryWanted) {
      ::close(next);
      if (S_ISDIR(info.st_mode)) return fail(EISDIR);
      name = component;
      break;
    }
    if (!S_ISDIR(info.st_mode)) {
      ::close(next);
      return fail(ENOTDIR);
    }
    ::close(directory);
    directory = next;
    if (int error = walker.enter(directory, component); error != 0) return fail(error);
  }
  if (!directoryWanted && (name.empty() || name == "." || name == "..")) return fail(EISDIR);
  // Reopened from the pinned handle itself, so that it can be synced and locked.
  int readable = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int reopenError = readable < 0 ? errno : 0;
  if (readable >= 0) {
    ::close(directory);
    directory = readable;
  }
  place = WritePlace();
  place.directory = directory;
  place.name = std::move(name);
  place.reopenError = reopenError;
  place.actAs = walker.actAs;
  place.directoryInfo = walker.here;
  return 0;
}

}  // namespace

WritePlace::WritePlace(WritePlace&& other) noexcept
    : directory(std::exchange(other.directory, -1)),
      name(std::move(other.name)),
      reopenError(other.reopenError),
      borrowed(other.borrowed),
      device(other.device),
      inode(other.inode),
      actAs(other.actAs),
      directoryInfo(other.directoryInfo),
      refusal(std::move(other.refusal)),
      nameLooked(other.nameLooked),
      nameExists(other.nameExists),
      nameInfo(other.nameInfo) {}

WritePlace& WritePlace::operator=(WritePlace&& other) noexcept {
  if (this != &other) {
    if (directory >= 0 && !borrowed) ::close(directory);
    directory = std::exchange(other.directory, -1);
    name = std::move(other.name);
    reopenError = other.reopenError;
    borrowed = other.borrowed;
    device = other.device;
    inode = other.inode;
    actAs = other.actAs;
    directoryInfo = other.directoryInfo;
    refusal = std::move(other.refusal);
    nameLooked = other.nameLooked;
    nameExists = other.nameExists;
    nameInfo = other.nameInfo;
  }
  return *this;
}

WritePlace::~WritePlace() {
  if (directory >= 0 && !borrowed) ::close(directory);
}

int findWritePlace(Walks& walks, const std::string& path, WritePlace& place) {
  if (int cached = cachedWritePlace(walks, path, place); cached >= 0) return cached;
  return walkToWrite(walks, path, false, place);
}

int openBoardWay(Walks& walks, const std::string& path, int& directory, uid_t& wayUser,
                 std::string& refusal) {
  WritePlace place;
  int error = walkToWrite(walks, path, true, place, true);
  refusal = std::move(place.refusal);
  if (error != 0) return error;
  if (place.reopenError != 0) return place.reopenError;
  wayUser = place.actAs;
  directory = std::exchange(place.directory, -1);
  return 0;
}

uid_t lookupUserOf(Walks& walks, const std::string& directory) {
  const uid_t effective = walks.kept ? walks.kept->effectiveUser() : ::geteuid();
  if (effective != 0 || walks.user.now() != 0) return 0;
  // A directory the run keeps (its sources' and screens') is not walked again: the user the
  // walk went on as there when it was kept is the only one besides root who may change the
  // way there (its judgement), so a lookup with that user's rights sees no more than that user
  // may, wherever the way leads now; the open of what it finds goes through the kept handle,
  // which is checked then. No other directory is kept for it, so that the directories on the
  // way take none of the places.
  if (walks.kept) {
    std::string kept = directory == "." ? std::string() : directory;
    if (!kept.empty() && kept.back() != '/') kept += '/';
    try {
      if (WalkCache::Entry* entry = WalkCacheAccess::keptOnly(*walks.kept, kept)) {
        return entry->actAs;
      }
    } catch (...) {
    }
  }
  WritePlace place;
  (void)walkToWrite(walks, directory.empty() ? "." : directory, true, place, false, false);
  return place.actAs;
}

int openWriteDirectory(Walks& walks, const std::string& path, int& directory, uid_t* actAs) {
  WritePlace place;
  int error = walkToWrite(walks, path, true, place);
  if (error == 0) directory = std::exchange(place.directory, -1);
  if (error == 0 && actAs) *actAs = place.actAs;
  return error;
}

std::string refusalOfOpened(Walks& walks, const WritePlace& place, const std::string& path,
                            const struct stat& opened) {
  if (place.actAs != 0 || walks.user.now() != 0) return "";
  const Distrust distrust = judgeAsRoot(place.directoryInfo, opened).distrust;
  if (distrust == Distrust::None) return "";
  const std::string words = distrustWords(walks.user.users(), distrust, parentOf(path), path,
                                          place.directoryInfo, opened);
  return words.empty() ? std::string("refused") : words;
}

int openToRead(Walks& walks, const std::string& path, int flags, std::string* refusal,
               struct stat* opened) {
  if (!spelledWhole(path)) {
    errno = ENOENT;
    return -1;
  }
  std::string name;
  if (WalkCache::Entry* entry = keptDirectoryOf(walks, path, name)) {
    // A link as the file itself is refused by O_NOFOLLOW: the walk then applies its rules.
    ActingAs acting(walks.user, entry->actAs);
    int fd = acting.ok() ? ::openat(entry->handle, name.c_str(), flags | O_NOFOLLOW) : -1;
    struct stat info;
    if (fd >= 0 && ::fstat(fd, &info) == 0 &&
        (entry->actAs != 0 || walks.user.now() != 0 ||
         judgeAsRoot(entry->info, info).distrust == Distrust::None)) {
      if (opened) *opened = info;
      return fd;
    }
    if (fd >= 0) ::close(fd);
    if (fd < 0 && acting.ok() && errno != ELOOP) return -1;
  }
  WritePlace place;
  if (int error = walkToWrite(walks, path, false, place); error != 0) {
    if (refusal) *refusal = std::move(place.refusal);
    errno = error;
    return -1;
  }
  ActingAs acting(walks.user, place.actAs);
  int fd = ::openat(place.directory, place.name.c_str(), flags | O_NOFOLLOW);
  if (fd < 0) return -1;
  // The walk judged the name; what was opened under it is judged too.
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  std::string refused = refusalOfOpened(walks, place, path, info);
  if (refused.empty()) {
    if (opened) *opened = info;
    return fd;
  }
  ::close(fd);
  if (refusal) *refusal = std::move(refused);
  errno = EACCES;
  return -1;
}

}  // namespace wall
