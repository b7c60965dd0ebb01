// Trust when run as root: the walk trusts only what root alone can change (judgeAsRoot): in a
// directory of root's that others may write, nothing without the sticky bit and only root's own
// single-name entries with it; a directory of another user's is walked as that user for the rest
// of the path. A symbolic link is followed only when it has a single name. See doc/DESIGN.md.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "host/linux/acting_as.h"

namespace wall {

/// Why a run that acts as root does not take an entry as root's own.
enum class Distrust {
  None,
  SharedDirectory,  ///< it sits in a directory of root's that others may write, not sticky
  StrangersEntry,   ///< another user's entry in a sticky directory that others may write
  SharedName,       ///< a file of root's with more than one name in such a directory
  OthersLink,       ///< a symbolic link of another user
  LinkWithNames,    ///< a symbolic link with more than one name (a hard link to a link)
};

/// What a run that acts as root makes of one entry on a path.
struct RootVerdict {
  Distrust distrust = Distrust::None;  ///< None: the entry is used
  uid_t actAs = 0;  ///< the user the path is walked as from this entry on; 0: root
  bool operator==(const RootVerdict&) const = default;
};

/// Judges `entry` (its own status, not what a link names), which sits in `directory`, for a
/// run that acts as root: a pure function of owners, modes and link counts.
RootVerdict judgeAsRoot(const struct stat& directory, const struct stat& entry);

/// True when a run acting as `user` follows the symbolic link of status `link`: one of that
/// user's or root's, with a single name.
bool linkMayBeFollowedBy(uid_t user, const struct stat& link);

/// True when others than the owner may write `directory` (its group or everyone).
bool othersMayWrite(const struct stat& directory);

/// Why the entry `entry` (status `info`) in `directory` (walked as `where`, "" for the current
/// directory) is not used, and what ends it; empty for a distrust that has no words. A user is
/// named as `users` knows it.
std::string distrustWords(UserDatabase& users, Distrust distrust, const std::string& where,
                          const std::string& entry, const struct stat& directory,
                          const struct stat& info);

}  // namespace wall
