#include "privileges.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "dos_error.h"
#include "fatal_stop.h"

namespace wall {
namespace {

[[noreturn]] void refuse(std::string_view program, const std::string& what, int error,
                         std::source_location where = std::source_location::current()) {
  std::fprintf(stderr, "%.*s: %s%s%s\n", static_cast<int>(program.size()), program.data(),
               what.c_str(), error != 0 ? ": " : "", error != 0 ? std::strerror(error) : "");
  fatalStop(DosError::AccessDenied, where);
}

}  // namespace

void actAsBoardOwner(std::string_view program) {
  if (::geteuid() != 0) return;
  struct stat board {};
  if (::stat(".", &board) != 0) {
    refuse(program, "cannot tell who owns the current directory", errno);
  }
  const uid_t user = board.st_uid;
  if (user == 0) return;

  const std::string who = "user " + std::to_string(user) + ", the owner of the current directory";
  errno = 0;
  const passwd* entry = ::getpwuid(user);
  if (entry == nullptr) {
    // As cron does with a crontab of a user it does not know: no run at all, rather than a
    // guess at the groups to run with.
    refuse(program, "cannot act as " + who + " (not in the user database)", errno);
  }
  const std::string name = entry->pw_name;
  const gid_t group = entry->pw_gid;
  if (::initgroups(name.c_str(), group) != 0) {
    refuse(program, "cannot take the groups of " + name + " (" + who + ")", errno);
  }
  if (::setgid(group) != 0) refuse(program, "cannot act as the group of " + name, errno);
  if (::setuid(user) != 0) refuse(program, "cannot act as " + name + " (" + who + ")", errno);
  // Root's setuid changes the real, effective and saved user at once; make sure it did, and that
  // the way back is closed.
  if (::getuid() != user || ::geteuid() != user || ::getgid() != group || ::getegid() != group ||
      ::setuid(0) == 0) {
    refuse(program, "could not leave root to act as " + name + " (" + who + ")", 0);
  }
}

}  // namespace wall
