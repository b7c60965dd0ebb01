// The Windows file host, on the real file system (run under Wine in CI): replacement beside the
// target, the read-only refusal, the list's append under its lock, and the error numbers.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "core/dos_error.h"
#include "host/file_host.h"

namespace wall {
namespace {

namespace fs = std::filesystem;

class WindowsFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t name[MAX_PATH];
    ASSERT_NE(0u, ::GetTempFileNameW(fs::temp_directory_path().c_str(), L"wal", 0, name));
    fs::remove(name);
    directory_ = name;
    fs::create_directory(directory_);
    previous_ = fs::current_path();
    fs::current_path(directory_);
  }
  void TearDown() override {
    fs::current_path(previous_);
    for (const auto& entry : fs::recursive_directory_iterator(directory_)) {
      ::SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    fs::remove_all(directory_);
  }
  static void put(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  static std::string read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Every name in the directory, sorted, joined by spaces.
  std::string names() const {
    std::string all;
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(directory_)) {
      found.push_back(entry.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    for (const auto& name : found) all += (all.empty() ? "" : " ") + name;
    return all;
  }
  Failure write(const std::string& path, const std::string& bytes) {
    Failure failure;
    std::unique_ptr<FileToWrite> file = files_->create(path, failure);
    if (!file) return failure;
    file->write(bytes, true, failure);
    if (failure) return failure;
    return file->finish(true, nullptr);
  }

  std::unique_ptr<FileHost> files_ =
      hostsOwnFiles();  ///< the host's files, as a program holds them
  fs::path directory_;
  fs::path previous_;
};

TEST_F(WindowsFiles, AReplacedFileIsWholeOldUntilFinishAndKeepsItsSpelling) {
  put("logon.ans", "old\r\n");
  Failure failure;
  std::unique_ptr<FileToWrite> file = files_->create("LOGON.ans", failure);
  ASSERT_TRUE(file) << failure.words("LOGON.ans");
  EXPECT_TRUE(file->replaces());
  file->write("new\r\n", true, failure);
  EXPECT_EQ("old\r\n", read("logon.ans"));
  Failure finished = file->finish(true, nullptr);
  EXPECT_FALSE(finished) << finished.words("LOGON.ans");
  EXPECT_EQ("new\r\n", read("logon.ans"));
  EXPECT_EQ("logon.ans", names());
}

TEST_F(WindowsFiles, AFileNeverFinishedLeavesTheTargetAndNoNewFile) {
  put("logon.ans", "old\r\n");
  {
    Failure failure;
    std::unique_ptr<FileToWrite> file = files_->create("logon.ans", failure);
    ASSERT_TRUE(file);
    file->write("half", true, failure);
  }
  EXPECT_EQ("old\r\n", read("logon.ans"));
  EXPECT_EQ("logon.ans", names());
}

TEST_F(WindowsFiles, ANewFileIsCreatedWithTheNameAsGiven) {
  fs::create_directory("display");
  EXPECT_FALSE(write("display\\NEWS.ans", "x"));
  EXPECT_FALSE(write("display/NEWS.bbs", "y"));
  EXPECT_EQ("x", read("display/NEWS.ans"));
  EXPECT_EQ("y", read("display/NEWS.bbs"));
}

TEST_F(WindowsFiles, ALeftoverOfAKilledRunIsRemovedAndNothingElse) {
  put(".wall-abc123", "dead");
  put(".wall-abc12", "not ours: too short");
  put(".wall-abc12_", "not ours: not a letter or digit");
  EXPECT_FALSE(write("x.ans", "x"));
  EXPECT_EQ(".wall-abc12 .wall-abc12_ x.ans", names());
}

TEST_F(WindowsFiles, FailuresCarryTheProgramsErrorNumbers) {
  put("locked.ans", "old");
  ::SetFileAttributesW(L"locked.ans", FILE_ATTRIBUTE_READONLY);
  fs::create_directory("folder");
  const struct {
    const char* path;
    ErrorNumber number;
    const char* operation;
  } cases[] = {
      {"locked.ans", ErrorNumber::AccessDenied, "replace"},
      {"folder", ErrorNumber::AccessDenied, "create"},
      {"missing\\x.ans", ErrorNumber::PathNotFound, "create"},
  };
  for (const auto& c : cases) {
    Failure failure = write(c.path, "new");
    EXPECT_EQ(c.number, failure.number) << c.path << ": " << failure.words(c.path);
    EXPECT_EQ(c.operation, failure.operation) << c.path;
    EXPECT_FALSE(failure.reason.empty()) << c.path;
  }
  EXPECT_EQ("old", read("locked.ans"));
}

TEST_F(WindowsFiles, OpeningToReadTellsAMissingFileFromAMissingDirectory) {
  put("there.ans", "abc");
  Failure failure;
  std::unique_ptr<FileToRead> file = files_->openToRead("there.ans", failure);
  ASSERT_TRUE(file);
  char bytes[8];
  EXPECT_EQ(3, file->read(bytes, sizeof bytes, failure));
  EXPECT_EQ(0, file->read(bytes, sizeof bytes, failure));
  EXPECT_NE(FileIdentity{}, file->identity());

  EXPECT_FALSE(files_->openToRead("gone.ans", failure));
  EXPECT_EQ(ErrorNumber::FileNotFound, failure.number);
  EXPECT_FALSE(files_->openToRead("gone\\x.ans", failure));
  EXPECT_EQ(ErrorNumber::PathNotFound, failure.number);
}

TEST_F(WindowsFiles, AnAppendKeepsTheListUpToItsEndMarkAndAddsTheSet) {
  const ListEnd end{'\x1a', 128};
  EXPECT_FALSE(files_->checkAppend("Wallspin.dat", false, end));
  EXPECT_FALSE(files_->commitAppend("Wallspin.dat", "ONE\r\n", end, {}));
  EXPECT_EQ("ONE\r\n", read("Wallspin.dat"));
  put("Wallspin.dat", "ONE\r\n\x1a");
  EXPECT_FALSE(files_->checkAppend("Wallspin.dat", true, end));
  EXPECT_FALSE(files_->commitAppend("Wallspin.dat", "TWO\r\n", end, {}));
  EXPECT_EQ("ONE\r\nTWO\r\n", read("Wallspin.dat"));
  EXPECT_EQ(".wall-lock Wallspin.dat", names());

  ::SetFileAttributesW(L"Wallspin.dat", FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(ErrorNumber::AccessDenied, files_->checkAppend("Wallspin.dat", true, end).number);
}

// Another session holds the list's lock: the commit waits for it, then adds its set to the list
// as that session left it.
TEST_F(WindowsFiles, AnAppendWaitsForTheLockAndReadsTheListAfterIt) {
  const ListEnd end{'\x1a', 128};
  put("Wallspin.dat", "ONE\r\n");
  HANDLE lock = ::CreateFileW(L".wall-lock", GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, lock);
  OVERLAPPED whole{};
  ASSERT_TRUE(::LockFileEx(lock, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole));
  std::atomic<bool> committed{false};
  Failure failure;
  std::thread session([&] {
    failure = files_->commitAppend("Wallspin.dat", "TWO\r\n", end, {});
    committed = true;
  });
  // Time for the commit to get as far as the lock; it must not get past it.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(committed);
  put("Wallspin.dat", "ONE\r\nMID\r\n");  // the other session's commit
  OVERLAPPED again{};
  ::UnlockFileEx(lock, 0, MAXDWORD, MAXDWORD, &again);
  ::CloseHandle(lock);
  session.join();
  EXPECT_FALSE(failure) << failure.words("Wallspin.dat");
  EXPECT_EQ("ONE\r\nMID\r\nTWO\r\n", read("Wallspin.dat"));
}

TEST_F(WindowsFiles, ATargetHeldOpenWithoutSharingIsReportedAfterTheRetries) {
  put("held.ans", "old");
  HANDLE held = ::CreateFileW(L"held.ans", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  Failure failure = write("held.ans", "new");
  ::CloseHandle(held);
  EXPECT_EQ(ErrorNumber::AccessDenied, failure.number) << failure.words("held.ans");
  EXPECT_EQ("old", read("held.ans"));
  EXPECT_EQ("held.ans", names());
}

}  // namespace
}  // namespace wall
