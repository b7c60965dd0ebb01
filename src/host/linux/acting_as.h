// Acting as another user: a run as root makes the file-system calls of one thread as the user
// (setfsuid, setfsgid and that thread's groups), and knows whose rights its calls have now. The
// answers of the user database are kept by the host for its runs, shared by every thread under
// one lock.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <string>
#include <vector>

namespace wall {

/// No user: the file-system user not known, or not switched.
constexpr uid_t noUser = static_cast<uid_t>(-1);

/// The user database's answer for a user: the name, the primary group and every group.
struct UserRecord {
  uid_t user = 0;
  std::string name;
  gid_t group = 0;
  std::vector<gid_t> groups;
  bool known = false;
};

/// The answers of the user database, kept for the runs of one host and shared by every thread
/// (the gallery's workers walk at once) under one lock; the C library's own lookups (getpwuid)
/// share a buffer.
class UserDatabase {
 public:
  static constexpr std::size_t maxRecords = 64;
  /// What the user database says of `user`, asked once.
  UserRecord record(uid_t user);
  /// "user N (name)", the name where the user database knows it.
  std::string words(uid_t user);

 private:
  std::mutex mutex_;
  std::vector<UserRecord> records_;
};

/// Whose rights one thread's file-system calls have now, as the thread knows it: the user an
/// ActingAs over it switched to while that lives, otherwise the user asked once for the run
/// (`learnRunsUser`), otherwise the kernel's answer. One belongs to one thread, as the kernel's
/// file-system user does (a run's walks, host/linux/walks.h).
class FileUser {
 public:
  explicit FileUser(UserDatabase& users) noexcept : users_(users) {}
  FileUser(const FileUser&) = delete;
  FileUser& operator=(const FileUser&) = delete;

  /// The user whose permissions this thread's file-system calls are checked with now.
  uid_t now() const;
  /// Asks once for the user of the thread's run, so that `now` answers without asking; outside
  /// any ActingAs over it only (within one, the user it switched to is not the run's).
  void learnRunsUser();
  /// The user database the ActingAs over it asks.
  UserDatabase& users() const { return users_; }
  /// Whether an ActingAs over it has switched the thread to another user, while it lives.
  bool switched() const { return switched_ != noUser; }

 private:
  friend class ActingAs;
  UserDatabase& users_;
  uid_t switched_ = noUser;  ///< the user an ActingAs over it switched to, while it lives
  uid_t known_ = noUser;     ///< the user of the thread's run, asked once; noUser: not asked
};

/// While one lives, file-system calls of this thread are made as `user` (its file-system user,
/// group and groups), when the process is root and `user` is not; nothing otherwise. `thread`
/// is the calling thread's: it says the switch while the ActingAs lives.
class ActingAs {
 public:
  ActingAs(FileUser& thread, uid_t user) noexcept;
  ~ActingAs();
  ActingAs(const ActingAs&) = delete;
  ActingAs& operator=(const ActingAs&) = delete;
  /// False when the switch was wanted and could not be made (no calls may be made then).
  bool ok() const { return ok_; }

 private:
  FileUser& thread_;
  bool switched_ = false;
  bool ok_ = true;
  std::vector<gid_t> groups_;
};

}  // namespace wall
