/*
 * Ties the line editor and the typed reads to the buffer and callbacks handed in; the reads answer
 * at once with constants, without asking for a key.
 */
#include "typed_input.h"

namespace wall {

// The buffer is held by reference, so it must outlive the editor.
LineEditor::LineEditor(TypedLineBuffer& buffer, std::function<void(std::string_view)> echo)
    : buffer_(buffer), echo_(std::move(echo)) {}
bool LineEditor::apply(Key) { return true; }
bool LineEditor::recallOne() { return false; }

TypedInput::TypedInput(KeyboardLink link) : link_(std::move(link)) {}
Text TypedInput::readLine() { return {}; }
unsigned char TypedInput::readAnswer() { return 13; }
std::int32_t TypedInput::readNumber(std::source_location) { return 0; }
std::uint8_t TypedInput::nextByte() { return 13; }
void TypedInput::collectLine() {}
void TypedInput::skipPastLineEnd() {}

}  // namespace wall
