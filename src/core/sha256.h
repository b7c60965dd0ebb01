// SHA-256 (FIPS 180-4): the digest that names a gallery's picture by what it shows, so that a
// picture is drawn again only when its source's bytes change.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace wall {

/// A running SHA-256 digest: add bytes, then take the digest once.
class Sha256 {
 public:
  Sha256();
  /// Adds `bytes` to what is digested.
  void add(std::string_view bytes);
  /// The digest of everything added, as 64 lower-case hex digits; ends the digest.
  std::string hexDigest();

 private:
  void blocks(const unsigned char* bytes, std::size_t count);
  void block(const unsigned char* bytes);

  std::array<std::uint32_t, 8> state_;
  std::array<unsigned char, 64> pending_{};
  std::size_t pendingSize_ = 0;
  std::uint64_t length_ = 0;
};

}  // namespace wall
