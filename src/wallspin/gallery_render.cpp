#include "wallspin/gallery_render.h"

#include <algorithm>
#include <cstring>

#include "core/control_codes.h"

#ifdef WALL_HAVE_ANSILOVE
#include <ansilove.h>
#endif

namespace wall {
namespace {

constexpr std::size_t sauceRecordSize = 128;
constexpr std::size_t commentLineSize = 64;
constexpr int defaultColumns = 80;
constexpr int widestDrawnScreen = 4096;

unsigned byteAt(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]);
}

unsigned wordAt(std::string_view bytes, std::size_t at) {
  return byteAt(bytes, at) | byteAt(bytes, at + 1) << 8;
}

#ifdef WALL_HAVE_ANSILOVE
// The rows a drawing of `bytes` at `columns` takes, by the same moves the drawing makes: line
// feeds, wraps at the right edge, and the cursor sequences that move down or to a row.
int rowsNeeded(std::string_view bytes, int columns) {
  long row = 0, column = 0, lowest = 0;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    unsigned char byte = static_cast<unsigned char>(bytes[at]);
    if (byte == control::endOfFileMark) break;
    if (byte == control::lineFeed) {
      ++row;
      column = 0;
    } else if (byte == control::escape && at + 1 < bytes.size() && bytes[at + 1] == '[') {
      long first = 0;
      std::size_t end = at + 2;
      while (end < bytes.size() && bytes[end] >= '0' && bytes[end] <= '9' && first < 1000000) {
        first = first * 10 + (bytes[end++] - '0');
      }
      while (end < bytes.size() && (bytes[end] == ';' || (bytes[end] >= '0' && bytes[end] <= '9'))) {
        ++end;
      }
      if (end < bytes.size()) {
        char final = bytes[end];
        if (final == 'H' || final == 'f') row = first > 0 ? first - 1 : 0;
        if (final == 'B') row += first > 0 ? first : 1;
        if (final == 'A') row = std::max(0L, row - (first > 0 ? first : 1));
      }
    } else if (byte != control::carriageReturn) {
      if (column >= columns) {
        ++row;
        column = 0;
      }
      ++column;
    }
    lowest = std::max(lowest, row);
    if (lowest > tallestDrawnScreen) break;
  }
  return static_cast<int>(lowest + 1);
}
#endif

}  // namespace

std::optional<SauceHints> readSauce(std::string_view bytes) {
  if (bytes.size() < sauceRecordSize) return std::nullopt;
  std::size_t start = bytes.size() - sauceRecordSize;
  std::string_view record = bytes.substr(start);
  if (record.substr(0, 5) != "SAUCE") return std::nullopt;
  SauceHints hints;
  unsigned dataType = byteAt(record, 94), fileType = byteAt(record, 95);
  unsigned comments = byteAt(record, 104), flags = byteAt(record, 105);
  std::string_view fontName = record.substr(106, 22);
  fontName = fontName.substr(0, std::min(fontName.find('\0'), fontName.size()));
  // Character art (ASCII, ANSI, ANSImation) carries its width and its flags.
  if (dataType == 1 && fileType <= 2) {
    unsigned width = wordAt(record, 96);
    hints.columns = width <= widestDrawnScreen ? static_cast<int>(width) : 0;
    hints.iceColors = (flags & 1) != 0;
    hints.nineBitFont = (flags & 6) == 4;
    hints.dosAspect = (flags & 24) == 8;
    hints.tallFont = fontName == "IBM VGA50" || fontName == "IBM VGA50 437";
  }
  std::size_t commentBlock = comments > 0 ? 5 + commentLineSize * comments : 0;
  hints.artLength = start >= commentBlock ? start - commentBlock : 0;
  return hints;
}

std::optional<std::pair<int, int>> pngSize(std::string_view png) {
  if (png.size() < 24 || png.substr(0, 8) != "\x89PNG\r\n\x1a\n" || png.substr(12, 4) != "IHDR") {
    return std::nullopt;
  }
  auto big = [&](std::size_t at) {
    return static_cast<int>(byteAt(png, at) << 24 | byteAt(png, at + 1) << 16 |
                            byteAt(png, at + 2) << 8 | byteAt(png, at + 3));
  };
  return std::make_pair(big(16), big(20));
}

#ifdef WALL_HAVE_ANSILOVE

bool galleryRenderingBuiltIn() { return true; }

std::optional<Picture> drawScreen(std::string_view bytes, std::string& whyNot) {
  if (bytes.size() > largestDrawnScreen) {
    whyNot = "too large to draw (" + std::to_string(bytes.size()) + " bytes)";
    return std::nullopt;
  }
  ansilove_ctx context;
  ansilove_options options;
  if (ansilove_init(&context, &options) != 0) {
    whyNot = "cannot be drawn";
    return std::nullopt;
  }
  std::string_view art = bytes;
  if (std::optional<SauceHints> sauce = readSauce(bytes)) {
    art = bytes.substr(0, sauce->artLength);
    options.columns = static_cast<std::int16_t>(sauce->columns);
    options.icecolors = sauce->iceColors;
    if (sauce->nineBitFont) options.bits = 9;
    options.dos = sauce->dosAspect;
    if (sauce->tallFont) options.font = ANSILOVE_FONT_CP437_80x50;
  }
  int rows = rowsNeeded(art, options.columns > 0 ? options.columns : defaultColumns);
  if (rows > tallestDrawnScreen) {
    whyNot = "too tall to draw (more than " + std::to_string(tallestDrawnScreen) + " rows)";
    return std::nullopt;
  }
  // The library reads the bytes where they are. Its clean-up unmaps the buffer unless it holds
  // the mark that its set-up leaves for "nothing mapped", which goes back before the clean-up.
  std::uint8_t* const nothingMapped = context.buffer;
  context.buffer = reinterpret_cast<std::uint8_t*>(const_cast<char*>(art.data()));
  context.length = art.size();
  context.maplen = 0;
  std::optional<Picture> picture;
  if (ansilove_ansi(&context, &options) != 0) {
    whyNot = std::string("cannot be drawn: ") + ansilove_error(&context);
  } else {
    Picture drawn;
    drawn.png.assign(reinterpret_cast<const char*>(context.png.buffer),
                     static_cast<std::size_t>(context.png.length));
    if (std::optional<std::pair<int, int>> size = pngSize(drawn.png)) {
      drawn.width = size->first;
      drawn.height = size->second;
      picture = std::move(drawn);
    } else {
      whyNot = "cannot be drawn";
    }
  }
  context.buffer = nothingMapped;
  ansilove_clean(&context);
  return picture;
}

#else

bool galleryRenderingBuiltIn() { return false; }

std::optional<Picture> drawScreen(std::string_view, std::string& whyNot) {
  whyNot = "drawing is not built in";
  return std::nullopt;
}

#endif

}  // namespace wall
