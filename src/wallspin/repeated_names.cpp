#include "wallspin/repeated_names.h"

#include <algorithm>
#include <bit>

#include "core/text.h"

namespace wall {
namespace {

// Ten bits a name and seven probes: about one name in 120 taken for a repeat when a filter is
// full, fewer while it fills.
constexpr std::uint64_t bitsPerName = 10;
constexpr int probes = 7;
// The first pass, which also counts the names, holds a small filter: a list of up to some
// 17,000 sets is searched in that one pass, and a small one costs no more memory than before.
constexpr std::size_t firstPassBytes = 64 * 1024;
// More passes than this fill each filter past its share instead: more mistaken repeats, never
// a repeat missed.
constexpr std::uint64_t mostShares = 64;
// The keys kept are made unique again whenever they have doubled since.
constexpr std::size_t leastKeysBeforeUnique = 4096;

// The last step of SplitMix64: every bit of the result depends on every bit of `x`.
std::uint64_t mixed(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9U;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebU;
  x ^= x >> 31;
  return x;
}

// A Bloom filter of keys over a power of two of bits.
class BitFilter {
 public:
  explicit BitFilter(std::uint64_t bits)
      : mask_(std::bit_floor(std::max<std::uint64_t>(bits, 64)) - 1),
        words_(static_cast<std::size_t>((mask_ >> 6) + 1)) {}

  // Sets the bits of `key`: true when every one of them was set already, as it is for every
  // key put in before (and, rarely, for one that was not).
  bool insert(std::uint64_t key) {
    const std::uint64_t first = mixed(key);
    const std::uint64_t step = mixed(key ^ 0x9e3779b97f4a7c15U) | 1;
    bool allSet = true;
    for (int i = 0; i < probes; ++i) {
      const std::uint64_t bit = (first + static_cast<std::uint64_t>(i) * step) & mask_;
      std::uint64_t& word = words_[static_cast<std::size_t>(bit >> 6)];
      const std::uint64_t one = std::uint64_t{1} << (bit & 63);
      if ((word & one) == 0) {
        allSet = false;
        word |= one;
      }
    }
    return allSet;
  }

  std::uint64_t bits() const { return mask_ + 1; }

 private:
  std::uint64_t mask_;
  std::vector<std::uint64_t> words_;
};

void makeUnique(std::vector<std::uint64_t>& keys) {
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
}

// Keys kept as they come, a name that repeats many times kept once.
class KeptKeys {
 public:
  void keep(std::uint64_t key) {
    keys_.push_back(key);
    if (keys_.size() >= nextUnique_) {
      makeUnique(keys_);
      nextUnique_ = std::max(leastKeysBeforeUnique, 2 * keys_.size());
    }
  }
  std::vector<std::uint64_t> take() {
    makeUnique(keys_);
    keys_.shrink_to_fit();
    return std::move(keys_);
  }

 private:
  std::vector<std::uint64_t> keys_;
  std::size_t nextUnique_ = leastKeysBeforeUnique;
};

}  // namespace

std::uint64_t caseKeyOf(std::string_view name) {
  // FNV-1a over the bytes with A-Z taken as a-z, then mixed.
  std::uint64_t hash = 0xcbf29ce484222325U;
  for (char c : name) {
    hash ^= static_cast<unsigned char>(lowerAscii(c));
    hash *= 0x100000001b3U;
  }
  return mixed(hash ^ name.size());
}

std::optional<RepeatedNames> RepeatedNames::search(const Pass& pass, std::size_t filterBytes) {
  const std::uint64_t budgetBits =
      std::bit_floor(std::max<std::uint64_t>(std::uint64_t{filterBytes} * 8, 64));
  RepeatedNames found;
  std::uint64_t names = 0;
  {
    // The first pass counts the names, and finds their repeats while its filter holds them
    // well; past that, it only counts.
    BitFilter filter(std::min<std::uint64_t>(budgetBits, firstPassBytes * 8));
    const std::uint64_t holds = filter.bits() / bitsPerName;
    KeptKeys kept;
    if (!pass([&](std::string_view name) {
          if (++names > holds) return;
          const std::uint64_t key = caseKeyOf(name);
          if (filter.insert(key)) kept.keep(key);
        })) {
      return std::nullopt;
    }
    found.passes_ = 1;
    if (names <= holds) {
      found.keys_ = kept.take();
      return found;
    }
  }
  // Then one pass for each share of the keys, each share of the names through a filter of its
  // own that holds it well.
  const std::uint64_t wantedBits = names * bitsPerName;
  const std::uint64_t shares = std::clamp<std::uint64_t>((wantedBits + budgetBits - 1) / budgetBits,
                                                         std::uint64_t{1}, mostShares);
  const std::uint64_t bits =
      std::min(budgetBits, std::bit_ceil((wantedBits + shares - 1) / shares));
  KeptKeys kept;
  for (std::uint64_t share = 0; share < shares; ++share) {
    BitFilter filter(bits);
    if (!pass([&](std::string_view name) {
          const std::uint64_t key = caseKeyOf(name);
          // The share is taken from the key's own bits, the filter's places from its mixed ones.
          if ((key >> 32) % shares != share) return;
          if (filter.insert(key)) kept.keep(key);
        })) {
      return std::nullopt;
    }
    ++found.passes_;
  }
  found.keys_ = kept.take();
  return found;
}

bool RepeatedNames::mayRepeat(std::string_view name) const {
  return std::binary_search(keys_.begin(), keys_.end(), caseKeyOf(name));
}

}  // namespace wall
