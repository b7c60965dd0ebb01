#include "console/key_decoder.h"

#include "core/control_codes.h"
#include "core/cp437.h"

namespace wall {
namespace {

constexpr bool isFinalByte(std::uint8_t byte) {
  return byte >= 0x40 && byte <= 0x7E;
}

// The smallest code point that needs a UTF-8 sequence of `length` bytes; below it the sequence
// is overlong.
constexpr char32_t smallestOfLength(int length) {
  if (length == 2) return 0x80;
  if (length == 3) return 0x800;
  return 0x10000;
}

}  // namespace

KeyDecoder::KeyDecoder(KeyEncoding encoding) : encoding_(encoding) {}

void KeyDecoder::push(std::uint8_t byte) {
  bool afterCr = crSeen_;
  crSeen_ = false;
  if (afterCr && (byte == control::lineFeed || byte == control::nul)) return;
  switch (state_) {
    case State::Ground:
      pushGround(byte);
      return;
    case State::Escape:
      pushEscape(byte);
      return;
    case State::Csi:
    case State::CsiOneMore:
    case State::Ss3:
      pushSequence(byte);
      return;
    case State::Utf8:
      pushUtf8(byte);
      return;
  }
}

void KeyDecoder::pushGround(std::uint8_t byte) {
  if (byte == control::escape) {
    state_ = State::Escape;
    return;
  }
  if (byte == control::carriageReturn) {
    crSeen_ = true;
    emitControl(control::carriageReturn);
    return;
  }
  if (byte == control::lineFeed) return emitControl(control::carriageReturn);
  if (byte == control::backspace || byte == control::del) return emitControl(control::backspace);
  if (byte < 32) return emitControl(byte);
  if (byte < control::del || encoding_ == KeyEncoding::Cp437) return emitCharacter(byte);
  startUtf8(byte);
}

void KeyDecoder::pushEscape(std::uint8_t byte) {
  if (byte == control::escape) return emitControl(control::escape);
  if (byte == '[') {
    state_ = State::Csi;
    csiStarted_ = false;
    return;
  }
  if (byte == 'O') {
    state_ = State::Ss3;
    return;
  }
  // No sequence starts so: the Esc key, and then the byte as a key of its own.
  state_ = State::Ground;
  emitControl(control::escape);
  pushGround(byte);
}

void KeyDecoder::pushSequence(std::uint8_t byte) {
  if (byte < 0x20 || byte > 0x7E) {
    state_ = State::Ground;
    return pushGround(byte);
  }
  if (state_ == State::CsiOneMore) {
    state_ = State::Ground;
    return;
  }
  if (state_ == State::Csi && !csiStarted_ && byte == '[') {
    state_ = State::CsiOneMore;
    return;
  }
  csiStarted_ = true;
  // rxvt ends its shifted editing keys with "$" where others send a final byte.
  if (isFinalByte(byte) || (state_ == State::Csi && byte == '$')) state_ = State::Ground;
}

void KeyDecoder::startUtf8(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) {
    utf8Length_ = 2;
    codePoint_ = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    utf8Length_ = 3;
    codePoint_ = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    utf8Length_ = 4;
    codePoint_ = lead & 0x07u;
  } else {
    return;
  }
  utf8Missing_ = utf8Length_ - 1;
  state_ = State::Utf8;
}

void KeyDecoder::pushUtf8(std::uint8_t byte) {
  if ((byte & 0xC0u) != 0x80u) {
    state_ = State::Ground;
    return pushGround(byte);
  }
  codePoint_ = (codePoint_ << 6) | (byte & 0x3Fu);
  if (--utf8Missing_ > 0) return;
  state_ = State::Ground;
  // Surrogates and code points past U+10FFFF need no test of their own: the table lacks them.
  bool overlong = codePoint_ < smallestOfLength(utf8Length_);
  std::optional<std::uint8_t> code = overlong ? std::nullopt : cp437OfUnicode(codePoint_);
  // Byte 127 is the house sign here: a UTF-8 terminal's Backspace comes as the lone byte 127.
  if (code && *code >= control::del) emitCharacter(*code);
}

void KeyDecoder::emitCharacter(std::uint8_t code) {
  keys_.push_back(Key{Key::Kind::Character, code});
}

void KeyDecoder::emitControl(std::uint8_t code) {
  keys_.push_back(Key{Key::Kind::Control, code});
}

std::optional<Key> KeyDecoder::pull() {
  if (keys_.empty()) return std::nullopt;
  Key key = keys_.front();
  keys_.pop_front();
  return key;
}

bool KeyDecoder::needsMore() const {
  return state_ != State::Ground;
}

void KeyDecoder::settle() {
  if (state_ == State::Escape) emitControl(control::escape);
  state_ = State::Ground;
  crSeen_ = false;
}

void KeyDecoder::discard() {
  keys_.clear();
  state_ = State::Ground;
  crSeen_ = false;
}

}  // namespace wall
