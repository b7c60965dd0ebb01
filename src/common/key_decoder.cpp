/*
 * Queues each pushed byte as a Character key with that byte as its code, and hands keys back in
 * order of arrival.
 */
#include "key_decoder.h"

namespace wall {

KeyDecoder::KeyDecoder(KeyEncoding encoding) : encoding_(encoding) {}
void KeyDecoder::push(std::uint8_t byte) { keys_.push_back(Key{Key::Kind::Character, byte}); }
std::optional<Key> KeyDecoder::pull() {
  // Returns at once instead of waiting.
  if (keys_.empty()) return std::nullopt;
  Key key = keys_.front();
  keys_.pop_front();
  return key;
}
bool KeyDecoder::needsMore() const { return !pending_.empty(); }
void KeyDecoder::settle() { pending_.clear(); }
void KeyDecoder::discard() {
  pending_.clear();
  keys_.clear();
}

}  // namespace wall
