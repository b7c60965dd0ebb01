// The child-process support must never hide a failure: a child that throws or fails an
// expectation ends with its own status instead of running on into the suite, and a child
// that writes much to both pipes is read whole without hanging.
#include "child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace wall::test {
namespace {

TEST(ChildProcess, AChildEndsWithItsOwnStatusWhateverItsBodyDoes) {
  const struct {
    const char* what;
    std::function<int()> body;
    int status;
    const char* said;  // on its standard error
  } cases[] = {
      {"returns", [] { return 7; }, 7, ""},
      {"throws", []() -> int { throw std::runtime_error("no such board"); }, childThrewStatus,
       "test child: uncaught exception: no such board\n"},
      {"throws a non-exception", []() -> int { throw 3; }, childThrewStatus,
       "test child: uncaught exception\n"},
      {"fails an expectation",
       [] {
         EXPECT_EQ(1, 2) << "inside the child";
         return 0;
       },
       childFailedStatus, "test child: an expectation failed (its standard output says which)\n"},
  };
  for (const auto& c : cases) {
    ChildResult result = runInChild(c.body);
    EXPECT_EQ(c.status, result.exitStatus) << c.what;
    EXPECT_EQ(c.said, result.errors) << c.what;
    // Had the child gone back into the suite, it would have run (and printed) further tests.
    EXPECT_EQ(std::string::npos, result.output.find("[ RUN")) << c.what << ": " << result.output;
  }
}

TEST(ChildProcess, AChattyChildIsReadWholeFromBothPipes) {
  // Far more than a pipe holds on each stream, written alternately: read one stream after the
  // other, the child would block on the second while the test waited on the first.
  constexpr int rounds = 64;
  const std::string block(16384, 'o');
  ChildResult result = runInChild([&] {
    ::alarm(20);  // a test that hangs there ends by SIGALRM rather than at the suite's timeout
    for (int i = 0; i < rounds; ++i) {
      if (::write(1, block.data(), block.size()) != static_cast<ssize_t>(block.size())) return 1;
      if (::write(2, block.data(), block.size()) != static_cast<ssize_t>(block.size())) return 1;
    }
    return 0;
  });
  EXPECT_EQ(0, result.exitStatus);
  EXPECT_EQ(rounds * block.size(), result.output.size());
  EXPECT_EQ(rounds * block.size(), result.errors.size());
}

TEST(ChildProcess, AChildEndedByASignalSaysWhich) {
  ChildResult result = runInChild([] {
    ::raise(SIGKILL);
    return 0;
  });
  EXPECT_EQ(-1, result.exitStatus);
  EXPECT_EQ(SIGKILL, result.killedBy);
}

}  // namespace
}  // namespace wall::test
