/*
 * Checks the output directory against real files in fresh temporary directories. Each test lays
 * out files, links or folders, opens the directory through `opened` or `openOutputDirectory`, and
 * then compares both the reported `Failure` and what is really on disk. A file goes through
 * create, write and commit in that order, and the tests look at the directory between those steps
 * as well as after them. Links get the closest attention: the tests also check that the file or
 * directory behind a link stays as it was.
 */
#include "host/output_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>

#include "child_process.h"
#include "temp_dir.h"

namespace wall {
namespace {

using test::listDirectory;
using test::readFile;
using test::TempDir;
using test::writeFile;

// The checks here are EXPECTs because gtest's ASSERT macros return without a value, which a
// function with a result cannot do. A failed open is therefore recorded and null still goes back
// to the caller.
std::unique_ptr<OutputDirectory> opened(const std::string& path) {
  Failure error;
  std::unique_ptr<OutputDirectory> directory = openOutputDirectory(path, error);
  EXPECT_TRUE(directory) << path << ": " << error.reason;
  EXPECT_FALSE(error);
  return directory;
}

// A file is put in place whole at its commit; one left unfinished leaves the old file and no
// temporary name behind.
TEST(OutputDirectory, AFileIsWholeOldOrWholeNew) {
  TempDir dir;
  writeFile(dir / "page", "old");
  std::unique_ptr<OutputDirectory> out = opened(dir.path().string());
  Failure error;
  {
    // The end of this block destroys the file without a commit, which stands for a run that stops
    // halfway: "half" must not reach `page`.
    std::unique_ptr<OutputFile> file = out->create("page", ".page.new", error);
    ASSERT_TRUE(file) << error.reason;
    ASSERT_TRUE(file->write("half", error));
  }
  EXPECT_EQ("old", readFile(dir / "page"));
  EXPECT_EQ("page", listDirectory(dir.path().string())) << "no temporary file is left";

  // The same temporary name is used again, so this also shows that the abandoned file does not
  // block the next one. The two writes follow on from each other: "new " and "page" give "new
  // page".
  std::unique_ptr<OutputFile> file = out->create("page", ".page.new", error);
  ASSERT_TRUE(file) << error.reason;
  ASSERT_TRUE(file->write("new ", error));
  ASSERT_TRUE(file->write("page", error));
  EXPECT_EQ("old", readFile(dir / "page")) << "nothing shows before the commit";
  ASSERT_TRUE(file->commit(error)) << error.reason;
  EXPECT_EQ("new page", readFile(dir / "page"));
  EXPECT_EQ("page", listDirectory(dir.path().string()));
}

// Whatever stands at the temporary name (a hard link or a symbolic link to a file elsewhere,
// planted there) is removed first, never written through.
TEST(OutputDirectory, APlantedTemporaryNameIsNeverWrittenThrough) {
  for (bool hard : {true, false}) {
    TempDir dir;
    // The output goes to a directory of its own, so that `precious` lies outside it and the final
    // listing holds `page` alone.
    ASSERT_EQ(0, ::mkdir((dir / "out").c_str(), 0755));
    writeFile(dir / "precious", "keep");
    std::string planted = dir / "out/.page.new";
    ASSERT_EQ(0, hard ? ::link((dir / "precious").c_str(), planted.c_str())
                      : ::symlink((dir / "precious").c_str(), planted.c_str()));
    std::unique_ptr<OutputDirectory> out = opened(dir / "out");
    Failure error;
    std::unique_ptr<OutputFile> file = out->create("page", ".page.new", error);
    ASSERT_TRUE(file) << error.reason;
    ASSERT_TRUE(file->write("written", error));
    ASSERT_TRUE(file->commit(error)) << error.reason;
    // A hard link shares its inode with `precious`, so merely truncating the planted name would
    // already have emptied that file.
    EXPECT_EQ("keep", readFile(dir / "precious")) << (hard ? "hard link" : "symbolic link");
    EXPECT_EQ("written", readFile(dir / "out/page"));
    EXPECT_EQ("page", listDirectory(dir / "out"));
  }
}

TEST(OutputDirectory, TheHeadOfAFileNeverThroughALink) {
  TempDir dir;
  writeFile(dir / "page", "0123456789");
  writeFile(dir / "elsewhere", "not this one");
  ASSERT_EQ(0, ::symlink((dir / "elsewhere").c_str(), (dir / "link").c_str()));
  ASSERT_EQ(0, ::mkdir((dir / "folder").c_str(), 0755));
  std::unique_ptr<OutputDirectory> out = opened(dir.path().string());
  // A missing file and a folder both pass without an error but differ in the result: no value for
  // the first, an empty string for the second. Four of the ten bytes of `page` give "0123".
  struct Case {
    const char* name;
    std::optional<std::string> head;
    Failure::Refusal error;
  } const cases[] = {
      {"page", "0123", Failure::Refusal::None},
      {"missing", std::nullopt, Failure::Refusal::None},
      {"link", std::nullopt, Failure::Refusal::Link},
      {"folder", "", Failure::Refusal::None},  // there, but no page to read
  };
  for (const Case& c : cases) {
    // Made anew for each case, so that the refusal of `link` cannot carry over into `folder`.
    Failure error;
    EXPECT_EQ(c.head, out->readHead(c.name, 4, error)) << c.name;
    EXPECT_EQ(c.error, error.refused) << c.name;
    EXPECT_EQ(c.error != Failure::Refusal::None, static_cast<bool>(error)) << c.name;
  }
}

TEST(OutputDirectory, ASubdirectoryIsMadeButNeverALink) {
  TempDir dir;
  ASSERT_EQ(0, ::mkdir((dir / "elsewhere").c_str(), 0755));
  ASSERT_EQ(0, ::symlink((dir / "elsewhere").c_str(), (dir / "linked").c_str()));
  writeFile(dir / "file", "");
  std::unique_ptr<OutputDirectory> out = opened(dir.path().string());
  Failure error;

  std::unique_ptr<OutputDirectory> made = out->subdirectory("screens", error);
  ASSERT_TRUE(made) << error.reason;
  std::unique_ptr<OutputFile> file = made->create("a.png", "a.png.new", error);
  ASSERT_TRUE(file && file->write("png", error) && file->commit(error)) << error.reason;
  EXPECT_EQ("png", readFile(dir / "screens/a.png"));
  EXPECT_FALSE(made->isLink("a.png"));

  EXPECT_FALSE(out->subdirectory("linked", error));
  EXPECT_EQ(Failure::Refusal::Link, error.refused);
  EXPECT_TRUE(out->isLink("linked"));
  EXPECT_EQ("", listDirectory(dir / "elsewhere"));

  // Clears the link refusal left by the call above, so that the checks below see only what this
  // call reports.
  error = {};
  EXPECT_FALSE(out->subdirectory("file", error));
  EXPECT_EQ(Failure::Refusal::None, error.refused);
  EXPECT_EQ(ErrorNumber::PathNotFound, error.number);
  EXPECT_EQ("Not a directory", error.reason);
}

TEST(OutputDirectory, OpeningMakesTheWayAndNamesAnotherUsersLink) {
  TempDir dir;
  std::unique_ptr<OutputDirectory> deep = opened(dir / "a/b/c");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b/c"));

  writeFile(dir / "file", "");
  Failure error;
  EXPECT_FALSE(openOutputDirectory(dir / "file/out", error));
  EXPECT_EQ(Failure::Refusal::None, error.refused);
  EXPECT_EQ(ErrorNumber::PathNotFound, error.number);
  EXPECT_EQ("Not a directory", error.reason);

  // The skip leaves the test here, so the checks above still run for every user.
  if (::geteuid() != 0) GTEST_SKIP() << "planting another user's link needs root";
  constexpr uid_t nobody = test::nobodyUser;
  ASSERT_EQ(0, ::mkdir((dir / "elsewhere").c_str(), 0755));
  ASSERT_EQ(0, ::symlink((dir / "elsewhere").c_str(), (dir / "way").c_str()));
  // `lchown` changes the owner of the link itself; `chown` would follow it and give away
  // `elsewhere` instead.
  ASSERT_EQ(0, ::lchown((dir / "way").c_str(), nobody, nobody));
  error = {};
  EXPECT_FALSE(openOutputDirectory(dir / "way/out", error));
  EXPECT_EQ(Failure::Refusal::OthersLink, error.refused);
  EXPECT_EQ(dir / "way", error.link);
  EXPECT_EQ("", listDirectory(dir / "elsewhere")) << "nothing is made through the link";
}

}  // namespace
}  // namespace wall
