// The renderer: a pure function from the frame a terminal shows and the frame it should show to
// the bytes that turn one into the other. It sends only the cells whose look changed, the colour
// changes they need, short cursor moves, and leaves the cursor where the screen's cursor is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/screen.h"
#include "host/terminal.h"

namespace wall {

/// What the renderer knows of its terminal.
struct TerminalView {
  TerminalCharset charset = TerminalCharset::Utf8;
  int columns = 80;  ///< the terminal's width; only this much of each row is drawn
  int rows = 25;     ///< the terminal's height; only this many rows are drawn
};

/// Whether the terminal shows the previous frame or something unknown.
enum class Repaint : std::uint8_t {
  Changes,  ///< the terminal shows `previous` as an earlier render left it
  Whole,    ///< first draw or after a resize: the terminal is cleared and painted afresh
};

/// The bytes that draw `character` on a terminal of `charset`; never a control character.
std::string glyphOf(std::uint8_t character, TerminalCharset charset);

/// The bytes that turn a terminal showing `previous` into one showing `next`: changed cells,
/// colours, new bells, and the cursor at `next`'s cursor. Between renders the terminal's colours
/// are those of the screen's current attribute and its automatic wrap is off.
std::string render(const Screen& previous, const Screen& next, const TerminalView& view,
                   Repaint repaint = Repaint::Changes);

/// The bytes that hand the terminal back: colours reset, automatic wrap on.
std::string_view restoreSequence();

/// The bytes that end a run on a terminal showing `screen`: `restoreSequence`, then the cursor
/// to column 1 of the row below the lowest drawn row, so that what runs next (a shell's prompt)
/// starts under the screen; when that row lies beyond the terminal's last, the cursor goes to
/// the last row and a line feed scrolls it up by one. The screen's own cursor plays no part.
std::string handBackSequence(const Screen& screen, const TerminalView& view);

}  // namespace wall
