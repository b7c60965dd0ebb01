#include "core/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace wall {
namespace {

std::string digestOf(std::string_view bytes, std::size_t piece) {
  Sha256 digest;
  for (std::size_t at = 0; at < bytes.size(); at += piece) digest.add(bytes.substr(at, piece));
  return digest.hexDigest();
}

// The standard's examples, and a million bytes, each added whole and in odd pieces (so that
// the pieces straddle the 64-byte blocks and the padding's edge at 56).
TEST(Sha256, DigestsOfTheStandardsExamples) {
  const struct {
    std::string bytes, digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    for (std::size_t piece :
         {std::size_t{1000001}, std::size_t{1}, std::size_t{7}, std::size_t{63}}) {
      EXPECT_EQ(c.digest, digestOf(c.bytes, piece)) << c.bytes.size() << " bytes by " << piece;
    }
  }
}

}  // namespace
}  // namespace wall
