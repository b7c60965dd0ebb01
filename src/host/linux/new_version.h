// New versions: a file's new version beside it, unnamed (O_TMPFILE) or a locked ".wall-XXXXXX",
// made durable before its name; what the old version's owner, mode and ACL hand on. Every new
// version carries a mark until it is in place: an unnamed one the sticky bit, a named one the
// extended attribute `user.wall` where the file system keeps user attributes (version_mark.h). The
// protocol: doc/DESIGN.md, "The durability protocol".
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace wall {

/// What the new versions of one run (or of one file made outside a run) learn once and draw
/// on: the seed of their random temporary names, and the kinds of the file systems of the last
/// few devices (a run's sources and screens may be on two). Held by the run's walk cache
/// (walk_cache.h) and passed down to each call; never shared by two threads.
struct VersionState {
  std::uint64_t nameState = 0;  ///< the names' generator (splitmix64), seeded once
  bool seeded = false;
  struct Kind {
    dev_t device = 0;
    unsigned long kind = 0;  ///< statfs's f_type; 0 when it could not be asked
  };
  static constexpr std::size_t kindsKept = 4;
  Kind kinds[kindsKept];
  std::size_t kindsKnown = 0;  ///< the next one replaced is kinds[kindsKnown % kindsKept]
  bool emptyPathLinks = true;  ///< an unnamed file may be linked from its descriptor alone
};

/// A new version of a file, being written in its directory.
struct NewVersion {
  int fd = -1;
  std::string temporaryName;  ///< empty while the file has no name
  bool unnamed = false;       ///< made unnamed (O_TMPFILE), with the mode asked for
  /// Its permission bits once handed on (`modeKnown`): what it keeps when its mark, the sticky
  /// bit of an unnamed one, is taken off in place.
  mode_t mode = 0;
  bool modeKnown = false;
  /// This process holds its directory locked shared (dead_leftovers.h): an unnamed one is named
  /// without a lock of its own.
  bool directoryHeld = false;
  /// The file it replaces, held open so that the rename does not wait for the old blocks to be
  /// freed (background_close.h); -1 for none. Closed with the new version, whatever becomes
  /// of it.
  int replacedFd = -1;
  NewVersion() = default;
  /// Takes over `other`'s file and name, leaving it none.
  NewVersion(NewVersion&& other) noexcept;
  NewVersion(const NewVersion&) = delete;
  NewVersion& operator=(const NewVersion&) = delete;
  ~NewVersion();
};

/// True when a file of the file system of `fd` may be held open while it is renamed over and
/// be freed at its close: a local disk's. A network or FUSE file system would keep it under a
/// hidden name (".nfsXXXX", ".fuse_hiddenXXXX") until then, which a killed run would leave.
bool replacedFileMayBeHeld(int fd) noexcept;
/// The same for a file of `device`, whose file system's kind is asked once (`state` keeps the
/// last device's answer).
bool replacedFileMayBeHeld(int fd, dev_t device, VersionState& state) noexcept;

/// False when the file system of `fd` (of `device`) keeps its files in memory alone (tmpfs,
/// ramfs): there is no device to start writing them back to.
bool writtenBackToDevice(int fd, dev_t device, VersionState& state) noexcept;

/// Starts a new version in `directory` (mode 0600 while written); 0 or the host error. With
/// `unnamedMode`, an unnamed new version (which no other process can open) is made with that
/// mode instead (less the umask, or as a default ACL of the directory says) and its mark, so
/// that it may need no change of mode; a named one is always made 0600.
int startNewVersion(int directory, NewVersion& version, VersionState& state,
                    mode_t unnamedMode = 0600);

/// What is known of a new version as it was made, so that handing on makes no call that
/// changes nothing: only what the kernel's rules for a new file decide for certain.
struct MadeWith {
  bool ownerKnown = false;  ///< `owner` and `group` are its owner and group
  uid_t owner = 0;
  gid_t group = 0;
  bool modeKnown = false;  ///< `mode` is its permission bits
  mode_t mode = 0;
  bool noAcl = false;  ///< it bears no access ACL (its directory had no default ACL)
};

/// What `startNewVersion` made `version` with, for a new version of a local disk's file system
/// (`local`) in a directory of status `directory` that bears a default ACL or not
/// (`defaultAcl`; unknown: nullopt), by a thread whose file-system user and group are `user`
/// and `group` (`group` -1: unknown), under `mask` (the umask), asked with `unnamedMode`.
MadeWith madeWith(const NewVersion& version, bool local, const struct stat& directory,
                  int defaultAcl, uid_t user, gid_t group, mode_t mask, mode_t unnamedMode);

/// What a replaced file hands on to its new version.
struct OldVersion {
  bool exists = false;
  struct stat info {};
  std::string accessAcl;  ///< the raw system.posix_acl_access attribute; empty for none
};

/// Reads `fd`'s status and access ACL into `old`.
void readOldVersion(int fd, OldVersion& old);

/// Gives the new version the old one's owner and group (where this process may), its
/// permission bits less setuid, setgid and sticky, and its access ACL; where the ACL cannot be
/// set, the group bits narrow to what the owning group had, so nobody gains. `newMode` is the
/// mode when there was no old file. What `made` says it has already is not given again; an
/// unnamed version keeps its mark. 0 or the host error.
int handOn(NewVersion& version, const OldVersion& old, mode_t newMode, const MadeWith& made = {});

/// The permission bits for a new version of a file of `mode` whose access ACL `acl` (the raw
/// attribute) could not be carried over: the group bits narrowed to what the owning group had.
mode_t modeWithoutAcl(mode_t mode, const std::string& acl);

/// Syncs the new version, names it, renames it over `name` in `directory` and syncs the
/// directory; 0 or the host error (nothing of the new version is left on failure), with
/// `naming` true when the error came from making a directory entry rather than the sync.
/// The three steps are also given one by one, for files committed together.
int commitNewVersion(NewVersion& version, int directory, const std::string& name, bool& naming,
                     VersionState& state);

/// Starts writing the data of `fd`, a new version, to the disk without waiting for it; a hint
/// whose errors show at the sync.
void startWriteBack(int fd) noexcept;

/// Makes the new version's data, owner, mode and ACL durable; 0 or the host error.
int syncNewVersion(const NewVersion& version);

/// Names the synced new version, renames it over `name` in `directory`, takes its mark off and
/// closes it (unless
/// `close` is false: then its descriptor stays in `version.fd` for the caller to close),
/// leaving the directory unsynced; 0 or the host error (nothing of the new version is left on
/// failure).
int renameNewVersion(NewVersion& version, int directory, const std::string& name,
                     VersionState& state, bool close = true);

/// Drops an unfinished new version, leaving no name behind.
void dropNewVersion(NewVersion& version, int directory) noexcept;

}  // namespace wall
