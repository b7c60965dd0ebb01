#include "host/linux/acting_as.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "temp_dir.h"

namespace wall {
namespace {

using test::TempDir;
using test::writeFile;

constexpr uid_t nobody = test::nobodyUser;

// Run as root, an ActingAs makes the file-system calls of its life as the user (what it may
// read, whom the files it makes belong to) and gives root back whole at its end; a user the
// user database does not know is no switch at all.
TEST(HostFile, ActingAsAUserLastsItsLifeOnly) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  const passwd* entry = ::getpwuid(nobody);
  if (entry == nullptr) GTEST_SKIP() << "no user 65534";
  uid_t unknown = 54321;
  while (::getpwuid(unknown) != nullptr) ++unknown;
  TempDir dir;
  const std::string secret = dir / "secret", theirs = dir / "theirs";
  writeFile(secret, "root only\n");
  ASSERT_EQ(0, ::chmod(secret.c_str(), 0600));
  ASSERT_EQ(0, ::mkdir(theirs.c_str(), 0755));
  ASSERT_EQ(0, ::chown(theirs.c_str(), nobody, entry->pw_gid));
  auto owner = [](const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_uid) : -1L;
  };
  auto readable = [&] {
    int fd = ::open(secret.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    return fd >= 0;
  };
  std::vector<gid_t> groups(static_cast<std::size_t>(::getgroups(0, nullptr)));
  ASSERT_EQ(static_cast<int>(groups.size()),
            ::getgroups(static_cast<int>(groups.size()), groups.data()));
  UserDatabase users;
  FileUser thread(users);
  {
    ActingAs acting(thread, nobody);
    ASSERT_TRUE(acting.ok());
    EXPECT_FALSE(readable());
    writeFile(theirs + "/made", "x");
    EXPECT_EQ(nobody, owner(theirs + "/made"));
    ActingAs again(thread, 0);  // root is not regained within
    EXPECT_FALSE(readable());
  }
  EXPECT_TRUE(readable());
  writeFile(theirs + "/after", "x");
  EXPECT_EQ(0, owner(theirs + "/after"));
  std::vector<gid_t> now(static_cast<std::size_t>(::getgroups(0, nullptr)));
  ASSERT_EQ(static_cast<int>(now.size()), ::getgroups(static_cast<int>(now.size()), now.data()));
  EXPECT_EQ(groups, now);
  {
    ActingAs acting(thread, unknown);
    EXPECT_FALSE(acting.ok());
    EXPECT_TRUE(readable());
  }
}

}  // namespace
}  // namespace wall
