#include "host/helper_process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <string>

namespace wall {
namespace {

// A helper answers each request in turn, whatever its bytes (NULs, a megabyte); one that dies
// (here by its own hand, on the word "die") leaves its asker an answer of nothing and why, now
// and at every later request, and the other helpers answer on.
TEST(HelperProcess, AnswersInTurnAndTellsWhenItIsGone) {
  HelperWork work = [](std::string_view request) {
    if (request == "die") ::_exit(3);
    return "<" + std::string(request) + ":" + std::to_string(::getpid()) + ">";
  };
  std::string why;
  std::unique_ptr<HelperProcess> first = startHelper(work, why);
  std::unique_ptr<HelperProcess> second = startHelper(work, why);
  ASSERT_TRUE(first && second) << why;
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

}  // namespace
}  // namespace wall
