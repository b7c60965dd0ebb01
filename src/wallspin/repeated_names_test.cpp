#include "wallspin/repeated_names.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/text.h"

namespace wall {
namespace {

// A pass over `names`, counted in `passes`.
RepeatedNames::Pass passOver(const std::vector<std::string>& names, int& passes) {
  return [&names, &passes](const RepeatedNames::Offer& offer) {
    ++passes;
    for (const std::string& name : names) offer(name);
    return true;
  };
}

std::string folded(std::string name) {
  for (char& c : name) c = lowerAscii(c);
  return name;
}

TEST(RepeatedNames, KeysMatchIgnoringAsciiCaseOnly) {
  EXPECT_EQ(caseKeyOf("LOGON.ANS"), caseKeyOf("logon.ans"));
  EXPECT_EQ(caseKeyOf("Logon.Ans"), caseKeyOf("lOGON.aNS"));
  EXPECT_NE(caseKeyOf("LOGON.ANS"), caseKeyOf("LOGON.ANS "));
  EXPECT_NE(caseKeyOf("LOGON.ANS"), caseKeyOf("LOGON.BBS"));
  EXPECT_NE(caseKeyOf(""), caseKeyOf("a"));
  // Only A-Z fold: bytes past ASCII are compared as they are.
  EXPECT_NE(caseKeyOf("\xc9T\xc9.ans"), caseKeyOf("\xe9t\xe9.ans"));
}

// Every name that stands twice or more is said to, however small the filter; with the default
// filter a name that stands once is not.
TEST(RepeatedNames, FindsEveryRepeatWhateverTheFilter) {
  std::vector<std::string> names;
  for (int i = 0; i < 3000; ++i) names.push_back("SCREEN" + std::to_string(i) + ".ans");
  const std::vector<std::string> repeats = {"Logon.ans", "LOGON.ANS", "news.bbs", "news.bbs",
                                            "MENU.rip",  "menu.RIP",  "menu.rip"};
  // The repeats among the others: at the start, in the middle, at the end.
  names.insert(names.begin(), repeats.begin(), repeats.begin() + 2);
  names.insert(names.begin() + 1500, repeats.begin() + 2, repeats.begin() + 5);
  names.insert(names.end(), repeats.begin() + 5, repeats.end());

  struct Case {
    std::size_t filterBytes;
    int passes;  // the first, and one for each share when the first's filter is too small
  };
  for (const Case& c :
       std::vector<Case>{{1, 1 + 64}, {64, 1 + 59}, {1024, 1 + 4}, {defaultRepeatFilterBytes, 1}}) {
    SCOPED_TRACE("filter of " + std::to_string(c.filterBytes) + " bytes");
    int passes = 0;
    std::optional<RepeatedNames> found =
        RepeatedNames::search(passOver(names, passes), c.filterBytes);
    ASSERT_TRUE(found);
    EXPECT_EQ(c.passes, passes);
    EXPECT_EQ(c.passes, found->passes());
    for (const std::string& name : repeats) EXPECT_TRUE(found->mayRepeat(name)) << name;
    EXPECT_TRUE(found->mayRepeat("logon.ANS"));
    std::size_t mistaken = 0;
    for (int i = 0; i < 3000; ++i)
      mistaken += found->mayRepeat("screen" + std::to_string(i) + ".ANS");
    if (c.filterBytes == defaultRepeatFilterBytes) {
      EXPECT_EQ(0u, mistaken);
      EXPECT_EQ(3u, found->keysKept());
    } else if (c.filterBytes == 1) {
      // 64 bits for some 50 names a share: many are taken for repeats.
      EXPECT_LT(300u, mistaken);
    }
  }
}

// Streams made at random, with many repeats in every case, against an exact count.
TEST(RepeatedNames, NoRepeatIsMissedOnRandomStreams) {
  std::mt19937 random(36);
  for (int stream = 0; stream < 200; ++stream) {
    const std::size_t length = 1 + random() % 400;
    const std::uint32_t alphabet = 1 + static_cast<std::uint32_t>(random() % 600);
    std::vector<std::string> names;
    std::map<std::string, int> counts;
    for (std::size_t i = 0; i < length; ++i) {
      std::string name = "S" + std::to_string(random() % alphabet) + ".ans";
      for (char& c : name) {
        if (random() % 2) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
      }
      ++counts[folded(name)];
      names.push_back(std::move(name));
    }
    const std::size_t filterBytes = std::size_t{1} << (random() % 12);
    int passes = 0;
    std::optional<RepeatedNames> found =
        RepeatedNames::search(passOver(names, passes), filterBytes);
    ASSERT_TRUE(found);
    for (const auto& [name, count] : counts) {
      if (count > 1) {
        ASSERT_TRUE(found->mayRepeat(name)) << name << " stands " << count << " times in stream "
                                            << stream << ", filter of " << filterBytes << " bytes";
      }
    }
  }
}

TEST(RepeatedNames, ASearchWithAPassThatFailsFindsNothing) {
  std::vector<std::string> names;
  for (int i = 0; i < 100000; ++i) names.push_back("S" + std::to_string(i));
  for (int failing : {1, 2, 3}) {
    int passes = 0;
    auto pass = [&](const RepeatedNames::Offer& offer) {
      if (++passes == failing) return false;
      for (const std::string& name : names) offer(name);
      return true;
    };
    EXPECT_FALSE(RepeatedNames::search(pass, 4096)) << "pass " << failing << " failing";
    EXPECT_EQ(failing, passes);
  }
}

}  // namespace
}  // namespace wall
