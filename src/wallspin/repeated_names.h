// Which names of a long stream may stand in it more than once, compared ignoring ASCII case as
// the case rule compares them, found in memory of a fixed size by reading the stream again:
// each pass puts the names (or one share of them) through a bit filter that says of a name
// either "certainly not offered before" or "perhaps offered before", and keeps the key of every
// name it said "perhaps" of. A name whose key is not kept stands in the stream once at most, and
// so needs no memory of it; the keys kept are the true repeats and the filter's few mistakes.
// Without I/O: the caller reads the stream for each pass. doc/PERFORMANCE.md, "The check".
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace wall {

/// The bytes a search for repeated names holds in its filter at most, by default: 2 MB keep the
/// mistaken repeats of 1,000,000 sets' screen names at about one in two hundred, in two passes
/// after the first.
inline constexpr std::size_t defaultRepeatFilterBytes = std::size_t{2} << 20;

/// The key of `name` as the case rule compares it: names that match ignoring ASCII case have the
/// same key (two that do not, almost never).
std::uint64_t caseKeyOf(std::string_view name);

/// The keys of the names that may stand more than once in a stream.
class RepeatedNames {
 public:
  /// Takes each name of the stream.
  using Offer = std::function<void(std::string_view name)>;
  /// Reads the whole stream once more from its start, giving `offer` each name in order, once
  /// for each place it stands in; false when the stream can no longer be read as it was (then no
  /// search can be trusted).
  using Pass = std::function<bool(const Offer& offer)>;

  /// Searches the stream that `pass` reads, with a filter of at most `filterBytes` bytes (at
  /// least one pass, more for a stream of more names than one filter of that size sorts well);
  /// nothing when a pass failed.
  static std::optional<RepeatedNames> search(const Pass& pass,
                                             std::size_t filterBytes = defaultRepeatFilterBytes);

  /// False only for a name that the stream holds at most once, ignoring case.
  bool mayRepeat(std::string_view name) const;
  /// The keys kept: the names that repeat, and those the filter took for repeats.
  std::size_t keysKept() const { return keys_.size(); }
  /// The passes the search read.
  int passes() const { return passes_; }

 private:
  std::vector<std::uint64_t> keys_;  // sorted, no key twice
  int passes_ = 0;
};

}  // namespace wall
