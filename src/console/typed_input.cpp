#include "console/typed_input.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "core/control_codes.h"
#include "core/dos_error.h"
#include "core/fatal_stop.h"
#include "core/whole_number.h"

namespace wall {
namespace {

// Backspace, blank, Backspace: the removed character's cell blanked, the cursor back on it.
constexpr char backspaceEchoBytes[] = {control::backspace, ' ', control::backspace};
constexpr std::string_view backspaceEcho(backspaceEchoBytes, sizeof backspaceEchoBytes);

}  // namespace

LineEditor::LineEditor(TypedLineBuffer& buffer, std::function<void(std::string_view)> echo)
    : buffer_(buffer), echo_(std::move(echo)), recallLimit_(buffer.end) {}

bool LineEditor::apply(Key key) {
  std::string echo;
  if (key.kind == Key::Kind::Character) {
    if (key.code >= 32 && length_ < maxTypedLineLength) {
      buffer_.bytes[length_++] = key.code;
      recallLimit_ = std::max(recallLimit_, length_);
      echo.push_back(static_cast<char>(key.code));
    }
  } else {
    // kept: see doc/COMPATIBILITY.md, "Ctrl-S is Backspace, Esc and Ctrl-A clear the line".
    switch (key.code) {
      case control::backspace:
      case control::ctrlS:
        removeLast(echo);
        break;
      case control::escape:
      case control::ctrlA:
        while (length_ > 0) removeLast(echo);
        break;
      case control::ctrlD:
        recallOne(echo);
        break;
      case control::ctrlF:
        while (recallOne(echo)) {
        }
        break;
      case control::carriageReturn:  // Enter
        buffer_.bytes[length_] = control::carriageReturn;
        buffer_.bytes[length_ + 1] = control::lineFeed;
        buffer_.end = length_ + 2;
        buffer_.readPosition = 0;
        echo_(control::lineEnd);
        return true;
      default:
        break;
    }
  }
  if (!echo.empty()) echo_(echo);
  return false;
}

void LineEditor::removeLast(std::string& echo) {
  if (length_ == 0) return;
  --length_;
  echo += backspaceEcho;
}

bool LineEditor::recallOne(std::string& echo) {
  // Recall never grows a line past 126: the limit passes 126 only after a previous line of 125
  // or 126 characters, whose CR or LF then stays at byte 126, since typing reaches byte 125 at
  // most.
  if (length_ >= recallLimit_) return false;
  std::uint8_t byte = buffer_.bytes[length_];
  if (byte < 32) return false;
  ++length_;
  echo.push_back(static_cast<char>(byte));
  return true;
}

TypedInput::TypedInput(KeyboardLink link) : link_(std::move(link)) {}

Text TypedInput::readLine() {
  Text line;
  while (line.size() < maxTextLength && peekByte() != control::carriageReturn) {
    line.push_back(static_cast<char>(nextByte()));
  }
  skipPastLineEnd();
  return line;
}

// An empty line gives CR, and the skip then waits for a further line and discards it:
// kept: see doc/COMPATIBILITY.md, "An empty answer consumes a further line".
unsigned char TypedInput::readAnswer() {
  std::uint8_t answer = nextByte();
  skipPastLineEnd();
  return answer;
}

std::optional<std::int32_t> TypedInput::readNumber() {
  // kept: see doc/COMPATIBILITY.md, "A number read across lines".
  while (isNumberSeparator(peekByte())) nextByte();
  std::string token;
  while (token.size() < maxNumberTokenLength && peekByte() > 32) {
    token.push_back(static_cast<char>(nextByte()));
  }
  std::optional<std::int32_t> value = parseWholeNumber(token);
  skipPastLineEnd();
  return value;
}

std::uint8_t TypedInput::peekByte() {
  if (buffer_.usedUp()) collectLine();
  return buffer_.bytes[buffer_.readPosition];
}

std::uint8_t TypedInput::nextByte() {
  std::uint8_t byte = peekByte();
  ++buffer_.readPosition;
  return byte;
}

void TypedInput::collectLine() {
  LineEditor editor(buffer_, link_.echo);
  while (!editor.apply(link_.nextKey())) {
  }
}

void TypedInput::skipPastLineEnd() {
  while (nextByte() != control::carriageReturn) {
  }
  // The LF of CR LF is part of the line end only where it follows the CR in this typed line.
  if (!buffer_.usedUp() && buffer_.bytes[buffer_.readPosition] == control::lineFeed) {
    ++buffer_.readPosition;
  }
}

}  // namespace wall
