#include "host/linux/acting_as.h"

#include <grp.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

namespace wall {

// The user whose permissions file-system calls are checked with now: the one an ActingAs
// switched to, or the run's, known without asking once asked; otherwise the kernel's answer
// (setfsuid with an impossible value only answers).
uid_t FileUser::now() const {
  if (switched_ != noUser) return switched_;
  if (known_ != noUser) return known_;
  return static_cast<uid_t>(::setfsuid(noUser));
}

void FileUser::learnRunsUser() {
  known_ = noUser;
  if (switched_ == noUser) known_ = now();
}

namespace {

// Asks the user database about `user`; the caller holds the database's lock, since the groups'
// lookup (getgrouplist) has no reentrant twin.
UserRecord lookUpUser(uid_t user) {
  UserRecord record;
  record.user = user;
  long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 1024);
  passwd entry{};
  passwd* found = nullptr;
  for (;;) {
    int error = ::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found);
    if (error != ERANGE || buffer.size() >= (std::size_t{1} << 20)) break;
    buffer.resize(buffer.size() * 2);
  }
  if (found == nullptr) return record;
  record.name = entry.pw_name;
  record.group = entry.pw_gid;
  int count = 32;
  record.groups.resize(static_cast<std::size_t>(count));
  while (::getgrouplist(entry.pw_name, entry.pw_gid, record.groups.data(), &count) < 0) {
    record.groups.resize(static_cast<std::size_t>(count) + 32);
    count = static_cast<int>(record.groups.size());
  }
  record.groups.resize(static_cast<std::size_t>(count));
  record.known = true;
  return record;
}

// The groups of the calling thread alone. The C library's setgroups gives them to every thread
// of the process (it signals each to make the call), so that one gallery worker acting as a
// user would hand that user's groups to the others; the system call changes the caller's
// credentials only, as setfsuid and setfsgid do.
int setThreadGroups(const std::vector<gid_t>& groups) {
#ifdef SYS_setgroups32
  const long call = SYS_setgroups32;
#else
  const long call = SYS_setgroups;
#endif
  return ::syscall(call, groups.size(), groups.data()) == 0 ? 0 : -1;
}

}  // namespace

UserRecord UserDatabase::record(uid_t user) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const UserRecord& record : records_) {
    if (record.user == user) return record;
  }
  UserRecord record = lookUpUser(user);
  if (records_.size() >= maxRecords) records_.erase(records_.begin());
  records_.push_back(record);
  return record;
}

std::string UserDatabase::words(uid_t user) {
  std::string words = "user " + std::to_string(user);
  try {
    if (UserRecord found = record(user); found.known) words += " (" + found.name + ")";
  } catch (...) {
  }
  return words;
}

ActingAs::ActingAs(FileUser& thread, uid_t user) noexcept : thread_(thread) {
  // Only root switches, and only away from root: within one, another for the same user (or
  // for root, which it never regains) changes nothing.
  if (user == 0 || ::geteuid() != 0 || thread_.now() != 0) return;
  ok_ = false;
  try {
    const UserRecord record = thread_.users().record(user);
    if (!record.known) return;
    int count = ::getgroups(0, nullptr);
    if (count < 0) return;
    groups_.resize(static_cast<std::size_t>(count));
    if (::getgroups(count, groups_.data()) != count) return;
    if (setThreadGroups(record.groups) != 0) return;
    switched_ = true;
    (void)::setfsgid(record.group);
    (void)::setfsuid(user);
    // Each call gives the previous value: asking again tells whether the switch was made.
    const auto now = static_cast<uid_t>(::setfsuid(user));
    thread_.switched_ = now;
    ok_ = now == user && ::setfsgid(record.group) == static_cast<int>(record.group);
  } catch (...) {
  }
}

ActingAs::~ActingAs() {
  if (!switched_) return;
  // Back to root first: the capabilities it restores are needed for the rest.
  (void)::setfsuid(0);
  thread_.switched_ = noUser;
  (void)::setfsgid(::getegid());
  (void)setThreadGroups(groups_);
}

}  // namespace wall
