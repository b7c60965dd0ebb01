// Who a walk acts as, where it is, and the refusal it met: the steps shared by the race-free
// walk (race_free_walk.cpp) and the walk cache's own walk (walk_cache.cpp).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "host/linux/acting_as.h"
#include "host/linux/root_trust.h"
#include "host/linux/walks.h"

namespace wall {

/// The components of `path`, last first, so that the next one to walk is at the back.
std::vector<std::string> componentsLastFirst(const std::string& path);

/// An O_PATH handle of where `path` starts: "/" or the current directory; -1 with errno.
int openStart(const std::string& path);

/// `name` below `directory` ("" for the current directory).
std::string joinPath(const std::string& directory, const std::string& name);

// Who a walk acts as, where it is, and the refusal it met.
struct Walker {
  Walks& walks;  // the thread's, whose file user the walk's ActingAs switches
  bool judging;  // a run that acts as root: every entry is judged (judgeAsRoot)
  uid_t user;    // whose links (besides root's) are followed
  uid_t actAs = 0;
  // The way to a board directory: a directory of another user's in a sticky directory is that
  // user's way on, and the walk may end in a directory of a user it cannot act as (the board's
  // own check says so), though it walks no further.
  bool boardWay = false;
  bool cannotAct = false;
  std::optional<ActingAs> acting;
  struct stat here {};  // the directory the walk is in
  std::string where;    // that directory, as walked ("" for the current directory)
  std::string refusal;

  explicit Walker(Walks& thread)
      : walks(thread), judging(thread.user.now() == 0), user(thread.user.now()) {}

  // Judges the entry `component` (status `info`) of the directory the walk is in; 0, or the
  // host error that ends the walk. Entering a directory of another user's goes on as that user.
  int judge(const std::string& component, const struct stat& info) {
    const std::string entry = joinPath(where, component);
    if (!judging) {
      if (S_ISLNK(info.st_mode) && !linkMayBeFollowedBy(user, info)) {
        if (info.st_nlink > 1)
          refusal =
              distrustWords(walks.user.users(), Distrust::LinkWithNames, where, entry, here, info);
        return EACCES;
      }
      return 0;
    }
    RootVerdict verdict = judgeAsRoot(here, info);
    if (boardWay && verdict.distrust == Distrust::StrangersEntry && S_ISDIR(info.st_mode)) {
      // Only its owner (and root) may rename or remove it there: the way on is that user's.
      verdict = {Distrust::None, info.st_uid};
    }
    if (verdict.distrust != Distrust::None) {
      refusal = distrustWords(walks.user.users(), verdict.distrust, where, entry, here, info);
      return EACCES;
    }
    if (verdict.actAs == 0 || !(S_ISDIR(info.st_mode) || here.st_uid != 0)) return 0;
    return becomeOwner(verdict.actAs, here.st_uid != 0 ? (where.empty() ? "." : where) : entry);
  }

  // Judges a new file `component` of the directory the walk is in, as one of root's would be.
  int judgeNew(const std::string& component) {
    struct stat made {};
    made.st_mode = S_IFREG | 0600;
    made.st_nlink = 1;
    made.st_uid = judging ? 0 : user;
    return judging ? judge(component, made) : 0;
  }

  // Walks the rest of the path as `owner`, the owner of `directory`.
  int becomeOwner(uid_t owner, const std::string& directory) {
    acting.emplace(walks.user, owner);
    if (!acting->ok()) {
      if (boardWay && !cannotAct) {
        cannotAct = true;
        judging = false;
        user = owner;
        actAs = owner;
      }
      refusal = directory + " belongs to user " + std::to_string(owner) +
                ", whom this run cannot act as (not in the user database); run as root, a "
                "directory of another user's is used as that user: chown it to a known user";
      return boardWay ? 0 : EACCES;
    }
    judging = false;
    user = owner;
    actAs = owner;
    return 0;
  }

  // The walk moved into the directory open at `fd`, the entry `component` of the last one.
  int enter(int fd, const std::string& component) {
    where = joinPath(where, component);
    return ::fstat(fd, &here) == 0 ? 0 : errno;
  }

  // The walk starts again at `fd`, "/" or the current directory.
  int restart(int fd, const std::string& path) {
    where = !path.empty() && path[0] == '/' ? "/" : "";
    return ::fstat(fd, &here) == 0 ? 0 : errno;
  }
};

}  // namespace wall
