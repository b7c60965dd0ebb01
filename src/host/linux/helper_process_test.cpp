#include "host/helper_process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <thread>

namespace wall {
namespace {

// A helper answers each request in turn, whatever its bytes (NULs, a megabyte); one that dies
// (here by its own hand, on the word "die") leaves its asker an answer of nothing and why, now
// and at every later request, and the other helpers answer on. The helpers are started from
// threads of their own while another thread runs, as the gallery's workers start theirs.
TEST(HelperProcess, AnswersInTurnAndTellsWhenItIsGone) {
  Failure firstFailure, secondFailure;
  std::unique_ptr<HelperProcess> first, second;
  std::thread other([&] { second = startHelperProgram(WALL_ECHO_HELPER_BIN, secondFailure); });
  first = startHelperProgram(WALL_ECHO_HELPER_BIN, firstFailure);
  other.join();
  ASSERT_TRUE(second) << secondFailure.reason;
  ASSERT_TRUE(first && second) << firstFailure.reason;
  std::string why;
  const std::string big(1 << 20, 'x');
  for (const std::string& request : {std::string("one"), std::string("a\0b", 3), big}) {
    std::optional<std::string> answer = first->ask(request, why);
    ASSERT_TRUE(answer) << why;
    EXPECT_EQ(0u, answer->find("<" + request + ":")) << request.size();
    EXPECT_EQ(std::string::npos, answer->find(":" + std::to_string(::getpid()) + ">"))
        << "answered in another process";
  }
  EXPECT_FALSE(first->ask("die", why));
  EXPECT_FALSE(why.empty());
  EXPECT_FALSE(first->ask(big, why)) << "a request to a helper that is gone, and no signal";
  std::optional<std::string> answer = second->ask("still", why);
  ASSERT_TRUE(answer) << why;
  EXPECT_EQ(0u, answer->find("<still:"));
}

// A program that cannot be started is no helper: refused with why where the C library tells
// that the program could not be run (glibc does), or gone at its first request where it cannot
// tell (under an emulator that starts a child as a fork).
TEST(HelperProcess, AProgramThatCannotStartIsNone) {
  Failure failure;
  std::unique_ptr<HelperProcess> helper = startHelperProgram("/nonexistent/helper", failure);
  if (helper) {
    std::string why;
    EXPECT_FALSE(helper->ask("anyone there", why));
    EXPECT_FALSE(why.empty());
  } else {
    EXPECT_TRUE(failure);
    EXPECT_NE(std::string::npos, failure.reason.find("No such file")) << failure.reason;
  }
}

}  // namespace
}  // namespace wall
