/*
 * Computes SHA-256 over bytes that arrive in pieces of any size. add fills a 64-byte buffer, hands
 * whole blocks to blocks, and keeps the remainder for the next call; hexDigest feeds the padding
 * through the same path and prints the state. blocks chooses between the processor's SHA
 * instructions and the portable block, and both update the same eight state words, so the digest
 * does not depend on the choice. After hexDigest the state includes the padding, so an object
 * serves for one digest.
 */
#include "core/sha256.h"

#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>
#define WALL_SHA_EXTENSIONS 1
#endif

namespace wall {
namespace {

// block reads one constant per round and shaExtensionBlocks loads four neighbours at once, so both
// rely on this order.
constexpr std::uint32_t roundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// `n` must lie in 1-31: with 0 the left shift would be by 32, which is undefined for a 32-bit
// value.
constexpr std::uint32_t rotate(std::uint32_t x, int n) {
  return x >> n | x << (32 - n);
}

#ifdef WALL_SHA_EXTENSIONS
// The rounds of `blocks` 64-byte blocks by the processor's SHA instructions (x86-64 since
// Goldmont and Zen): the same digest, some five times faster than the portable rounds. The
// state is held as the instructions want it: ABEF in one register, CDGH in the other.
__attribute__((target("sha,sse4.1"))) void shaExtensionBlocks(std::uint32_t* state,
                                                              const unsigned char* bytes,
                                                              std::size_t blocks) {
  // Reverses the bytes within each 32-bit word, because the message is big-endian and x86 loads
  // little-endian.
  const __m128i byteOrder = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
  // Register names list the words from the highest lane down. Loading a, b, c, d from memory puts
  // a in the lowest lane, hence "dcba"; the shuffles below regroup the two halves.
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
  __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
  for (; blocks > 0; --blocks, bytes += 64) {
    const __m128i abefBefore = abef, cdghBefore = cdgh;
    __m128i w[4];
    for (int group = 0; group < 16; ++group) {
      // Four slots of four words form a ring holding the last 16 schedule words; from group 4 on,
      // each slot is overwritten with the words that come 16 places later.
      __m128i& words = w[group % 4];
      if (group < 4) {
        words = _mm_shuffle_epi8(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * group)), byteOrder);
      } else {
        // W[i] from W[i-4] (this slot), W[i-3], W[i-2] and W[i-1].
        const __m128i& previous = w[(group + 3) % 4];
        words = _mm_sha256msg1_epu32(words, w[(group + 1) % 4]);
        // Adds the words seven places back. For group 4, which makes W[16..19], the slots hold
        // W[8..11] and W[12..15], and shifting the pair by one word gives W[9..12].
        words = _mm_add_epi32(words, _mm_alignr_epi8(previous, w[(group + 2) % 4], 4));
        words = _mm_sha256msg2_epu32(words, previous);
      }
      __m128i message = _mm_add_epi32(
          words, _mm_loadu_si128(reinterpret_cast<const __m128i*>(roundConstants + 4 * group)));
      // Each instruction does two rounds and returns the new ABEF, while the old ABEF serves as
      // the new CDGH. The two variables therefore swap roles here and swap back on the next line,
      // so the names are right again after four rounds.
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
      // The instruction reads only the two low words of the message, so the shuffle brings the two
      // high ones down.
      abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(message, 0x0E));
    }
    abef = _mm_add_epi32(abef, abefBefore);
    cdgh = _mm_add_epi32(cdgh, cdghBefore);
  }
  // Undoes the regrouping from the start, so that the state returns to memory in the order a to h
  // that block and hexDigest use.
  __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

// Asked of the processor itself (CPUID leaf 7: SHA, EBX bit 29; leaf 1: SSE4.1, ECX bit 19), as
// every compiler's builtins do not name the SHA feature.
bool haveShaExtensions() {
  // The static is initialised once, on the first call, so later blocks do not repeat the CPUID
  // query.
  static const bool have = [] {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(ecx & (1u << 19))) return false;
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
    return (ebx & (1u << 29)) != 0;
  }();
  return have;
}
#endif

}  // namespace

Sha256::Sha256()
    : state_{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
             0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

void Sha256::blocks(const unsigned char* bytes, std::size_t count) {
#ifdef WALL_SHA_EXTENSIONS
  // The check has to come first: shaExtensionBlocks is compiled for instructions that a processor
  // without them cannot execute.
  if (haveShaExtensions()) {
    shaExtensionBlocks(state_.data(), bytes, count);
    return;
  }
#endif
  for (; count > 0; --count, bytes += 64) block(bytes);
}

void Sha256::block(const unsigned char* bytes) {
  std::uint32_t w[64];
  for (int i = 0; i < 16; ++i) {
    w[i] = std::uint32_t{bytes[4 * i]} << 24 | std::uint32_t{bytes[4 * i + 1]} << 16 |
           std::uint32_t{bytes[4 * i + 2]} << 8 | std::uint32_t{bytes[4 * i + 3]};
  }
  for (int i = 16; i < 64; ++i) {
    std::uint32_t s0 = rotate(w[i - 15], 7) ^ rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
    std::uint32_t s1 = rotate(w[i - 2], 17) ^ rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
    // Unsigned addition wraps modulo 2^32, which is what the algorithm asks for here and in the
    // rounds.
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  std::uint32_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
  for (int i = 0; i < 64; ++i) {
    std::uint32_t t1 = h + (rotate(e, 6) ^ rotate(e, 11) ^ rotate(e, 25)) + ((e & f) ^ (~e & g)) +
                       roundConstants[i] + w[i];
    std::uint32_t t2 =
        (rotate(a, 2) ^ rotate(a, 13) ^ rotate(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  // The block's result is added to the state from before it, not stored over it; this chains each
  // block to those before.
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
  state_[4] += e;
  state_[5] += f;
  state_[6] += g;
  state_[7] += h;
}

void Sha256::add(std::string_view bytes) {
  length_ += bytes.size();
  const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t left = bytes.size();
  // Earlier leftovers must go first to keep the byte order. With 60 bytes pending and 10 new ones,
  // 4 complete the block and 6 go on to the code below.
  if (pendingSize_ > 0) {
    std::size_t take = std::min(left, pending_.size() - pendingSize_);
    std::memcpy(pending_.data() + pendingSize_, at, take);
    pendingSize_ += take;
    at += take;
    left -= take;
    // Still short of a block, so all the input is already in the buffer; going on would reset
    // pendingSize_ and lose it.
    if (pendingSize_ < pending_.size()) return;
    blocks(pending_.data(), 1);
    pendingSize_ = 0;
  }
  blocks(at, left / 64);
  at += left / 64 * 64;
  left %= 64;
  std::memcpy(pending_.data(), at, left);
  pendingSize_ = left;
}

std::string Sha256::hexDigest() {
  // Taken before the padding is added, because add also counts the padding into length_.
  std::uint64_t bits = length_ * 8;
  unsigned char padding[72] = {0x80};
  // Pads to 56 bytes modulo 64, leaving 8 for the length. With 3 bytes pending, 53 + 8 fill one
  // block; with 56 pending the length no longer fits, so 64 + 8 run into a second block, and that
  // is the full 72 bytes of the array.
  std::size_t padded = (pendingSize_ < 56 ? 56 : 120) - pendingSize_;
  for (int i = 0; i < 8; ++i)
    padding[padded + i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
  // The total is now a multiple of 64, so add leaves nothing pending and the state is final.
  add(std::string_view(reinterpret_cast<const char*>(padding), padded + 8));
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  for (std::uint32_t word : state_) {
    for (int shift = 28; shift >= 0; shift -= 4) hex += digits[(word >> shift) & 15];
  }
  return hex;
}

}  // namespace wall
