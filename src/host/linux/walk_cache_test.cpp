#include "host/linux/walk_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "core/dos_error.h"
#include "host/linux/linux_file_host.h"
#include "host/linux/race_free_walk.h"
#include "host/run.h"
#include "outcome.h"
#include "replaced_file.h"
#include "temp_dir.h"

namespace wall {
namespace {

using test::readFile;
using test::replaceWith;
using test::TempDir;
using test::writeFile;

using test::stopNumberOf;

constexpr uid_t nobody = test::nobodyUser;

// Everything below `root`: each file with its bytes, each link with its target.
std::string treeOf(const std::filesystem::path& root) {
  std::string tree;
  std::vector<std::filesystem::path> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    entries.push_back(entry.path());
  }
  std::sort(entries.begin(), entries.end());
  for (const auto& path : entries) {
    tree += path.lexically_relative(root).string();
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(path))) {
      tree += " -> " + std::filesystem::read_symlink(path).lexically_relative(root).string();
    } else if (std::filesystem::is_regular_file(path)) {
      tree += ": " + readFile(path.string());
    }
    tree += "\n";
  }
  return tree;
}

// A kept directory handle writes and reads only where a fresh walk would: whatever happens to
// the way between two screens, a run with the cache ends exactly as one without it.
TEST(HostFile, AKeptDirectoryLeadsOnlyWhereAFreshWalkWould) {
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* what;
    bool needsRoot;
    std::function<void(const std::string& board)> change;  // between the two screens
  } const cases[] = {
      {"nothing changes", false, [](const std::string&) {}},
      {"the display directory renamed and made again", false,
       [](const std::string& b) {
         ASSERT_EQ(0, ::rename((b + "/bbs/display").c_str(), (b + "/bbs/old").c_str()));
         ASSERT_EQ(0, ::mkdir((b + "/bbs/display").c_str(), 0755));
       }},
      {"the display directory gone", false,
       [](const std::string& b) {
         ASSERT_EQ(0, ::rename((b + "/bbs/display").c_str(), (b + "/gone").c_str()));
       }},
      {"a directory on the way renamed and made again", false,
       [](const std::string& b) {
         ASSERT_EQ(0, ::rename((b + "/bbs").c_str(), (b + "/moved").c_str()));
         ASSERT_EQ(0, ::mkdir((b + "/bbs").c_str(), 0755));
         ASSERT_EQ(0, ::mkdir((b + "/bbs/display").c_str(), 0755));
       }},
      {"the display directory swapped for a link of this user", false,
       [](const std::string& b) {
         ASSERT_EQ(0, ::rename((b + "/bbs/display").c_str(), (b + "/bbs/old").c_str()));
         ASSERT_EQ(0, ::symlink((b + "/elsewhere").c_str(), (b + "/bbs/display").c_str()));
       }},
      {"the display directory swapped for another user's link", true,
       [](const std::string& b) {
         ASSERT_EQ(0, ::rename((b + "/bbs/display").c_str(), (b + "/bbs/old").c_str()));
         ASSERT_EQ(0, ::symlink((b + "/elsewhere").c_str(), (b + "/bbs/display").c_str()));
         ASSERT_EQ(0, ::lchown((b + "/bbs/display").c_str(), nobody, nobody));
       }},
      {"a directory on the way swapped for another user's link", true,
       [](const std::string& b) {
         ASSERT_EQ(0, ::rename((b + "/bbs").c_str(), (b + "/moved").c_str()));
         ASSERT_EQ(0, ::symlink((b + "/moved").c_str(), (b + "/bbs").c_str()));
         ASSERT_EQ(0, ::lchown((b + "/bbs").c_str(), nobody, nobody));
       }},
      {"the screen swapped for another user's link", true,
       [](const std::string& b) {
         ASSERT_EQ(0, ::unlink((b + "/bbs/display/x.ans").c_str()));
         ASSERT_EQ(
             0, ::symlink((b + "/elsewhere/secret").c_str(), (b + "/bbs/display/x.ans").c_str()));
         ASSERT_EQ(0, ::lchown((b + "/bbs/display/x.ans").c_str(), nobody, nobody));
       }},
  };
  struct Outcome {
    std::optional<ErrorNumber> stop;
    int readError = 0;  // of the source read after the change
    std::string read;
    std::string tree;
  };
  auto run = [](const Case& c, bool cached, std::size_t& walks) {
    TempDir dir;
    const std::string b = dir.path().string();
    for (const char* d : {"/bbs", "/bbs/display", "/bbs/art", "/elsewhere"}) {
      ::mkdir((b + d).c_str(), 0755);
    }
    writeFile(b + "/bbs/display/x.ans", "old\r\n");
    writeFile(b + "/bbs/art/x.ans", "art\r\n");
    writeFile(b + "/elsewhere/secret", "only root reads this\r\n");
    writeFile(b + "/elsewhere/x.ans", "secret screen\r\n");
    ::chmod((b + "/elsewhere/secret").c_str(), 0600);
    Outcome outcome;
    {
      const std::unique_ptr<FileHost> host = hostsOwnFiles();
      std::optional<RunFiles> kept;
      if (cached) kept.emplace(*host);
      const wall::Run board(kept ? static_cast<FileHost&>(*kept) : *host);
      UserDatabase users;
      Walks fresh(users);
      Walks& thread = kept ? kept->walks() : fresh;
      replaceWith(board, b + "/bbs/display/x.ans", "first");
      int fd = openToRead(thread, b + "/bbs/display/x.ans", O_RDONLY | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
      c.change(b);
      outcome.stop = stopNumberOf([&] { replaceWith(board, b + "/bbs/display/x.ans", "second"); });
      fd = openToRead(thread, b + "/bbs/display/x.ans", O_RDONLY | O_CLOEXEC);
      outcome.readError = fd < 0 ? errno : 0;
      if (fd >= 0) {
        char bytes[64];
        ssize_t n = ::read(fd, bytes, sizeof bytes);
        outcome.read.assign(bytes, n > 0 ? static_cast<std::size_t>(n) : 0);
        ::close(fd);
      }
      walks = kept ? kept->kept().walks() : 0;
    }
    outcome.tree = treeOf(dir.path());  // named from its own root, so that two runs compare
    return outcome;
  };
  for (const Case& c : cases) {
    if (c.needsRoot && !root) continue;
    std::size_t walks = 0, unused = 0;
    const Outcome fresh = run(c, false, unused);
    const Outcome kept = run(c, true, walks);
    EXPECT_EQ(fresh.stop, kept.stop) << c.what;
    EXPECT_EQ(fresh.readError, kept.readError) << c.what;
    EXPECT_EQ(fresh.read, kept.read) << c.what;
    EXPECT_EQ(fresh.tree, kept.tree) << c.what;
    if (std::string(c.what) == "nothing changes") {
      EXPECT_EQ(std::nullopt, kept.stop);
      EXPECT_EQ(1u, walks) << "the directory was walked again though nothing changed";
      EXPECT_NE(std::string::npos, kept.tree.find("bbs/display/x.ans: second\r\n")) << kept.tree;
    }
  }
  if (!root) GTEST_SKIP() << "the cases of another user's links need root";
}

}  // namespace
}  // namespace wall
