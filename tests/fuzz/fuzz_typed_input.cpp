// Fuzz target: terminal bytes through the key decoder, the line editor and the typed reads.
//
// Input: byte 0 chooses the terminal's encoding (top bit: code page 437, else UTF-8) and the
// number n (low 4 bits) of read-choice bytes that follow; each chooses readLine, readAnswer or
// readNumber, used in turn. The rest is what the terminal sends, where 255 255 is the byte 255
// and 255 followed by any other byte is a pause long enough for a waiting Esc to stand alone.
// Checked: every key is a character 32-255 or a control 0-31; the echo holds no control byte
// but the editor's own; what the echo shows of a finished line is the line the buffer holds; the
// buffer keeps its shape; the reads give what a typed line can hold.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/key_decoder.h"
#include "console/typed_input.h"
#include "core/dos_error.h"
#include "core/fatal_stop.h"

namespace {

constexpr std::uint8_t pauseEscape = 255;

struct EndOfInput {};

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_typed_input: %s\n", what);
  std::abort();
}

// The terminal, the decoder and what the echo has shown so far.
struct Session {
  std::string_view stream;
  wall::KeyDecoder decoder;
  std::string shown;  // the line as the echo draws it
  const wall::TypedInput* input = nullptr;

  explicit Session(std::string_view bytes, wall::KeyEncoding encoding)
      : stream(bytes), decoder(encoding) {}

  // As the console's key wait: pull, else take the next byte or a pause.
  wall::Key nextKey() {
    for (;;) {
      if (std::optional<wall::Key> key = decoder.pull()) {
        if (key->kind == wall::Key::Kind::Character && key->code < 32) {
          fail("a character key below 32");
        }
        if (key->kind == wall::Key::Kind::Control && key->code > 31) {
          fail("a control key above 31");
        }
        return *key;
      }
      if (stream.empty()) throw EndOfInput{};
      auto byte = static_cast<std::uint8_t>(stream.front());
      stream.remove_prefix(1);
      if (byte == pauseEscape && !stream.empty()) {
        auto next = static_cast<std::uint8_t>(stream.front());
        stream.remove_prefix(1);
        if (next != pauseEscape) {
          decoder.settle();
          continue;
        }
      }
      decoder.push(byte);
    }
  }

  // Follows the echo as a terminal line would show it.
  void echo(std::string_view bytes) {
    while (!bytes.empty()) {
      if (bytes.substr(0, 3) == "\b \b") {
        if (shown.empty()) fail("a backspace echoed over an empty line");
        shown.pop_back();
        bytes.remove_prefix(3);
        continue;
      }
      if (bytes.substr(0, 2) == "\r\n") {
        checkFinishedLine();
        shown.clear();
        bytes.remove_prefix(2);
        continue;
      }
      if (static_cast<std::uint8_t>(bytes.front()) < 32) fail("a control byte in the echo");
      shown.push_back(bytes.front());
      bytes.remove_prefix(1);
    }
  }

  void checkFinishedLine() const {
    const wall::TypedLineBuffer& buffer = input->buffer();
    if (buffer.end < 2 || buffer.end > 128) fail("a typed line of impossible length");
    const auto length = static_cast<std::size_t>(buffer.end - 2);
    if (length > static_cast<std::size_t>(wall::maxTypedLineLength)) fail("a line over 126");
    if (buffer.bytes[length] != 13 || buffer.bytes[length + 1] != 10) fail("no CR LF at its end");
    std::string stored(reinterpret_cast<const char*>(buffer.bytes.data()), length);
    if (stored != shown) fail("the echo shows another line than the buffer holds");
    if (buffer.readPosition != 0) fail("a finished line not read from its start");
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return -1;
  const wall::KeyEncoding encoding =
      (data[0] & 0x80) != 0 ? wall::KeyEncoding::Cp437 : wall::KeyEncoding::Utf8;
  std::size_t choiceCount = data[0] & 0x0F;
  if (choiceCount > size - 1) choiceCount = size - 1;
  std::string_view choices(reinterpret_cast<const char*>(data + 1), choiceCount);
  if (choices.empty()) choices = std::string_view("\0", 1);
  Session session(std::string_view(reinterpret_cast<const char*>(data + 1 + choiceCount),
                                   size - 1 - choiceCount),
                  encoding);
  wall::TypedInput input(wall::KeyboardLink{[&] { return session.nextKey(); },
                                            [&](std::string_view bytes) { session.echo(bytes); }});
  session.input = &input;

  try {
    for (std::size_t turn = 0;; ++turn) {
      switch (static_cast<std::uint8_t>(choices[turn % choices.size()]) % 3) {
        case 0: {
          wall::Text line = input.readLine();
          if (line.size() > static_cast<std::size_t>(wall::maxTypedLineLength)) {
            fail("readLine gave more than a typed line holds");
          }
          for (char c : line) {
            if (static_cast<std::uint8_t>(c) < 32) fail("readLine gave a control byte");
          }
          break;
        }
        case 1: {
          unsigned char answer = input.readAnswer();
          if (answer != 13 && answer < 32) fail("readAnswer gave a control byte");
          break;
        }
        default:
          // A malformed number gives nothing and never stops: wallmake asks again.
          (void)input.readNumber();
          break;
      }
      const wall::TypedLineBuffer& buffer = input.buffer();
      if (buffer.readPosition < 0 || buffer.readPosition > buffer.end) {
        fail("the read position left the typed line");
      }
    }
  } catch (const EndOfInput&) {
  }
  return 0;
}
