#include "wallspin/installed_lines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "host_run.h"

namespace wall {
namespace {

std::string contentsOf(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  char chunk[4096];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
  return text;
}

TEST(InstalledLines, WrittenAtOnceUnlessKept) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(nullptr, out);
  {
    InstalledLines lines(out);
    lines.add("display/LOGON.ans", "art/a.ans", test::hostsRun());
    EXPECT_EQ("display/LOGON.ans from art/a.ans\n", contentsOf(out));
  }
  std::fclose(out);
}

TEST(InstalledLines, KeptLinesComeWholeAndInOrderAtTheEndHoweverMany) {
  // Limits below one line, of a few lines, and above them all: in memory, in the file, both.
  for (std::size_t limit : {std::size_t{0}, std::size_t{100}, std::size_t{1} << 20}) {
    SCOPED_TRACE(limit);
    std::FILE* out = std::tmpfile();
    ASSERT_NE(nullptr, out);
    std::string expected;
    {
      InstalledLines lines(out, limit);
      lines.keepUntilEnd();
      for (int i = 0; i < 2000; ++i) {
        const std::string name = "display/S" + std::to_string(i) + ".ans";
        lines.add(name, "art/\x1bx.ans", test::hostsRun());
        expected += name + " from art/\\x1Bx.ans\n";
      }
      EXPECT_EQ("", contentsOf(out));
    }
    EXPECT_EQ(expected, contentsOf(out));
    std::fclose(out);
  }
}

}  // namespace
}  // namespace wall
