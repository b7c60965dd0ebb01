#include "host/linux/new_version.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

#include "host/linux/version_mark.h"

namespace wall {
namespace {

constexpr const char* accessAclName = "system.posix_acl_access";

// The next of a run's random temporary names: the system's randomness is asked once, for a
// seed, and each name is drawn from it (splitmix64), so that a new version costs no call for
// its name. A name that is taken already is simply passed over by its exclusive creation.
std::string randomTemporaryName(VersionState& state) {
  static constexpr char letters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::uint64_t& next = state.nameState;
  if (!state.seeded) {
    if (::getrandom(&next, sizeof next, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof next)) {
      next =
          static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
          (static_cast<std::uint64_t>(::getpid()) << 32) ^
          static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&state));
    }
    state.seeded = true;
  }
  next += 0x9E3779B97F4A7C15u;
  std::uint64_t bits = next;
  bits = (bits ^ (bits >> 30)) * 0xBF58476D1CE4E5B9u;
  bits = (bits ^ (bits >> 27)) * 0x94D049BB133111EBu;
  bits ^= bits >> 31;
  std::string name = temporaryPrefix;
  for (std::size_t i = 0; i < temporaryRandomLength; ++i) {
    name += letters[bits % (sizeof letters - 1)];
    bits /= sizeof letters - 1;
  }
  return name;
}

// Unnamed files are linked in through /proc; without it they cannot be named.
bool unnamedFilesUsable() {
  static const bool usable = ::access("/proc/self/fd", X_OK) == 0;
  return usable;
}

// Marks the new version open as `fd`; a file system that keeps no user attributes (or a
// failure) leaves it unmarked, which only keeps a later run from removing it.
void markNewVersion(int fd) noexcept {
  (void)::fsetxattr(fd, markName, markValue, markLength, 0);
}

// What the owning group may do under `acl` (a raw system.posix_acl_access value): its own
// entry limited by the mask; nothing when the value cannot be read.
mode_t owningGroupBits(const std::string& acl) {
  constexpr std::uint16_t groupObject = 0x04;
  constexpr std::uint16_t mask = 0x10;
  constexpr std::size_t header = 4;
  constexpr std::size_t entry = 8;
  auto le16 = [&acl](std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(acl[at]) |
                                      static_cast<unsigned char>(acl[at + 1]) << 8);
  };
  mode_t group = 0;
  mode_t limit = 07;
  for (std::size_t at = header; at + entry <= acl.size(); at += entry) {
    std::uint16_t tag = le16(at);
    auto perm = static_cast<mode_t>(le16(at + 2) & 07);
    if (tag == groupObject) group = perm;
    if (tag == mask) limit = perm;
  }
  return group & limit;
}

}  // namespace

NewVersion::NewVersion(NewVersion&& other) noexcept
    : fd(std::exchange(other.fd, -1)),
      temporaryName(std::exchange(other.temporaryName, {})),
      unnamed(other.unnamed),
      mode(other.mode),
      modeKnown(other.modeKnown),
      directoryHeld(other.directoryHeld),
      replacedFd(std::exchange(other.replacedFd, -1)) {}

NewVersion::~NewVersion() {
  if (fd >= 0) ::close(fd);
  if (replacedFd >= 0) ::close(replacedFd);
}

namespace {

constexpr unsigned long tmpfsKind = 0x01021994;
constexpr unsigned long ramfsKind = 0x858458F6;

// Whether files of the file system of kind `kind` (statfs's f_type) may be held open across
// their renames: a local disk's.
bool mayBeHeldOn(unsigned long kind) {
  switch (kind) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // xfs
    case 0x9123683E:  // btrfs
    case 0xF2F52010:  // f2fs
    case 0xCA451A4E:  // bcachefs
    case tmpfsKind:
      return true;
    default:
      return false;
  }
}

// The kind of the file system of `fd`; 0 when it cannot be asked.
unsigned long kindOf(int fd) {
  struct statfs fileSystem {};
  if (::fstatfs(fd, &fileSystem) != 0) return 0;
  return static_cast<unsigned long>(fileSystem.f_type);
}

// The kind of the file system of `fd` (of `device`), asked once for each of the last devices.
unsigned long kindOf(int fd, dev_t device, VersionState& state) {
  const std::size_t known = std::min(state.kindsKnown, VersionState::kindsKept);
  for (std::size_t i = 0; i < known; ++i) {
    if (state.kinds[i].device == device) return state.kinds[i].kind;
  }
  VersionState::Kind& next = state.kinds[state.kindsKnown++ % VersionState::kindsKept];
  next = {device, kindOf(fd)};
  return next.kind;
}

}  // namespace

bool replacedFileMayBeHeld(int fd, dev_t device, VersionState& state) noexcept {
  return mayBeHeldOn(kindOf(fd, device, state));
}

bool replacedFileMayBeHeld(int fd) noexcept {
  return mayBeHeldOn(kindOf(fd));
}

bool writtenBackToDevice(int fd, dev_t device, VersionState& state) noexcept {
  const unsigned long kind = kindOf(fd, device, state);
  return kind != tmpfsKind && kind != ramfsKind;
}

int startNewVersion(int directory, NewVersion& version, VersionState& state, mode_t unnamedMode) {
  if (unnamedFilesUsable()) {
    // Unnamed, it can be opened by no other process whatever its mode.
    int fd = ::openat(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC,
                      (unnamedMode & 0777) | unnamedMark);
    if (fd >= 0) {
      version.fd = fd;
      version.unnamed = true;
      return 0;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = randomTemporaryName(state);
    int fd = ::openat(directory, name.c_str(),
                      O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return errno;
    // A run cleaning up may have taken the name before the lock: then it removes it, and this
    // run takes another.
    struct stat info;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &info) != 0 || info.st_nlink == 0) {
      ::close(fd);
      continue;
    }
    markNewVersion(fd);
    version.fd = fd;
    version.temporaryName = std::move(name);
    return 0;
  }
  return EEXIST;
}

void readOldVersion(int fd, OldVersion& old) {
  old.exists = ::fstat(fd, &old.info) == 0;
  old.accessAcl.clear();
  if (!old.exists) return;
  char small[256];
  ssize_t size = ::fgetxattr(fd, accessAclName, small, sizeof small);
  if (size > 0) {
    old.accessAcl.assign(small, static_cast<std::size_t>(size));
    return;
  }
  if (size < 0 && errno == ERANGE) {
    size = ::fgetxattr(fd, accessAclName, nullptr, 0);
    if (size <= 0) return;
    old.accessAcl.assign(static_cast<std::size_t>(size), '\0');
    size = ::fgetxattr(fd, accessAclName, old.accessAcl.data(), old.accessAcl.size());
    old.accessAcl.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
  }
}

MadeWith madeWith(const NewVersion& version, bool local, const struct stat& directory,
                  int defaultAcl, uid_t user, gid_t group, mode_t mask, mode_t unnamedMode) {
  MadeWith made;
  // Elsewhere (a network's, FUSE) the server or the program behind it decides.
  if (!local || !version.unnamed) return made;
  // Its user is the thread's; its group the directory's where the directory is set-group-id,
  // otherwise the thread's or, mounted so (grpid), the directory's: known where the two agree.
  made.owner = user;
  if ((directory.st_mode & S_ISGID) != 0) {
    made.group = directory.st_gid;
    made.ownerKnown = true;
  } else if (group != static_cast<gid_t>(-1) && group == directory.st_gid) {
    made.group = group;
    made.ownerKnown = true;
  }
  // Without a default ACL in its directory it has none, and the mode asked less the umask.
  if (defaultAcl == 0) {
    made.noAcl = true;
    made.modeKnown = true;
    made.mode = unnamedMode & 0777 & ~mask;
  }
  return made;
}

int handOn(NewVersion& version, const OldVersion& old, mode_t newMode, const MadeWith& made) {
  const int fd = version.fd;
  const mode_t mark = version.unnamed ? unnamedMark : 0;
  // Gives it the permission bits `bits`, the mark kept, unless it has them (`has`); 0 or the
  // host error.
  auto give = [&version, fd, mark](mode_t bits, bool has) {
    if (!has && ::fchmod(fd, bits | mark) != 0) return errno;
    version.mode = bits;
    version.modeKnown = true;
    return 0;
  };
  auto madeSo = [&made](mode_t bits) { return made.modeKnown && made.mode == bits; };
  if (!old.exists) return give(newMode & 0777, madeSo(newMode & 0777));
  // Keeps the owner where this process may; a file it may not give away stays its own.
  if (!(made.ownerKnown && made.owner == old.info.st_uid && made.group == old.info.st_gid) &&
      ::fchown(fd, old.info.st_uid, old.info.st_gid) != 0) {
    (void)::fchown(fd, static_cast<uid_t>(-1), old.info.st_gid);
  }
  const mode_t mode = old.info.st_mode & 0777;
  if (int error = give(mode, madeSo(mode)); error != 0) return error;
  if (old.accessAcl.empty() && made.noAcl) return 0;
  if (old.accessAcl.empty()) {
    // The new file may have taken the directory's default ACL: the old one had none, so
    // neither may the new one, or users the old file kept out could read it.
    if (::fremovexattr(fd, accessAclName) == 0 || errno == ENODATA || errno == ENOTSUP) return 0;
    return errno;
  }
  if (::fsetxattr(fd, accessAclName, old.accessAcl.data(), old.accessAcl.size(), 0) == 0) {
    return 0;
  }
  // Without the ACL its group bits would be the mask, opening the file to the owning group:
  // narrow them to what that group had. Named users and groups lose their access.
  return give(modeWithoutAcl(mode, old.accessAcl), false);
}

mode_t modeWithoutAcl(mode_t mode, const std::string& acl) {
  return (mode & ~static_cast<mode_t>(070)) | (owningGroupBits(acl) << 3);
}

namespace {

// Takes the mark off `version`, in place. A failure leaves a mark that changes nothing for a
// file of that name: the sweep of leftovers looks only at temporary names.
void unmark(NewVersion& version) noexcept {
  if (!version.unnamed) {
    (void)::fremovexattr(version.fd, markName);
    return;
  }
  if (!version.modeKnown) {
    struct stat info;
    if (::fstat(version.fd, &info) != 0) return;
    version.mode = info.st_mode & 0777;
    version.modeKnown = true;
  }
  (void)::fchmod(version.fd, version.mode);
}

}  // namespace

int commitNewVersion(NewVersion& version, int directory, const std::string& name, bool& naming,
                     VersionState& state) {
  naming = false;
  // The data is durable before any name of it is.
  if (int error = syncNewVersion(version); error != 0) return error;
  naming = true;
  if (int error = renameNewVersion(version, directory, name, state); error != 0) return error;
  // Makes the new name last; a directory that cannot be synced loses nothing by it.
  (void)::fsync(directory);
  if (version.replacedFd >= 0) ::close(std::exchange(version.replacedFd, -1));
  return 0;
}

void startWriteBack(int fd) noexcept {
  (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

int syncNewVersion(const NewVersion& version) {
  if (::fsync(version.fd) != 0 && errno != EINVAL && errno != EROFS) return errno;
  return 0;
}

int renameNewVersion(NewVersion& version, int directory, const std::string& name,
                     VersionState& state, bool close) {
  if (version.temporaryName.empty()) {
    // Locked before it is named, so that its name is never without its living writer's lock,
    // unless the directory's lock held by this process stands for it.
    if (!version.directoryHeld) (void)::flock(version.fd, LOCK_EX | LOCK_NB);
    std::string self;  // the descriptor's name in /proc, where it is needed
    for (int attempt = 0; version.temporaryName.empty(); ++attempt) {
      std::string temporary = randomTemporaryName(state);
      // From the descriptor itself where the kernel lets its opener (Linux 6.10 on, or with
      // CAP_DAC_READ_SEARCH): no walk through /proc. Refused once (ENOENT), through /proc.
      int linked = -1;
      if (state.emptyPathLinks) {
        linked = ::linkat(version.fd, "", directory, temporary.c_str(), AT_EMPTY_PATH);
        if (linked != 0 && errno == ENOENT) state.emptyPathLinks = false;
      }
      if (linked != 0 && !state.emptyPathLinks) {
        if (self.empty()) self = "/proc/self/fd/" + std::to_string(version.fd);
        linked = ::linkat(AT_FDCWD, self.c_str(), directory, temporary.c_str(), AT_SYMLINK_FOLLOW);
      }
      if (linked == 0) {
        version.temporaryName = std::move(temporary);
      } else if (errno != EEXIST || attempt >= 100) {
        int error = errno;
        dropNewVersion(version, directory);
        return error;
      }
    }
  }
  if (::renameat(directory, version.temporaryName.c_str(), directory, name.c_str()) != 0) {
    int error = errno;
    dropNewVersion(version, directory);
    return error;
  }
  version.temporaryName.clear();
  // In place: the mark has done its work, and an installed file keeps nothing of it.
  unmark(version);
  if (close) ::close(std::exchange(version.fd, -1));
  return 0;
}

void dropNewVersion(NewVersion& version, int directory) noexcept {
  if (!version.temporaryName.empty()) {
    (void)::unlinkat(directory, version.temporaryName.c_str(), 0);
    version.temporaryName.clear();
  }
  if (version.fd >= 0) ::close(version.fd);
  version.fd = -1;
  if (version.replacedFd >= 0) ::close(std::exchange(version.replacedFd, -1));
}

}  // namespace wall
