#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board.h"
#include "data/gallery_board.h"
#include "wallspin/gallery_page.h"
#include "wallspin/gallery_render.h"

namespace wall {
namespace {

using testing::Board;

TEST(GalleryPage, TextIsEscapedAndShownAsCodePage437) {
  struct Case {
    std::string cp437, html;
  } cases[] = {
      {"<script>", "&lt;script&gt;"},
      {"\" onerror=\"x", "&quot; onerror=&quot;x"},
      {"a&b 'c'", "a&amp;b &#39;c&#39;"},
      {"\xC9\xCD\xBB", "\u2554\u2550\u2557"},  // box drawing
      {"\x82t\xE9", "\u00e9t\u0398"},           // accents and Greek by CP437, not Latin-1
      {std::string("\x01\x1b\x7f", 3), "\u263a\u2190\u2302"},  // control bytes as their pictures
      {std::string("\0", 1), " "},
  };
  for (const Case& c : cases) EXPECT_EQ(c.html, htmlText(c.cp437)) << c.cp437;
}

TEST(GalleryPage, PicturesCarryAltTextAndLinkToThemselves) {
  auto source = [](SourceState state, const char* stored, const char* resolved) {
    VariantSource made;
    made.state = state;
    made.stored = stored;
    made.resolved = resolved;
    return made;
  };
  ShownVariant ansi{source(SourceState::Found, "ART\\A.ANS", "art/a.ans"),
                    ShownPicture{"screens/00001.png", 640, 401}, ""};
  ShownVariant ascii{source(SourceState::Missing, "ART\\<B>.ASC", "art/<b>.asc"), {}, ""};
  ShownVariant rip{source(SourceState::None, "NONE", ""), {}, ""};
  std::string row = galleryRow("choice 1 of 2", "LOGON, choice 1 of 2", {ansi, ascii, rip});
  EXPECT_NE(std::string::npos,
            row.find("<a href=\"screens/00001.png\"><img src=\"screens/00001.png\" "
                     "alt=\"LOGON, choice 1 of 2, ANSI screen\" width=\"320\" height=\"201\">"))
      << row;
  EXPECT_NE(std::string::npos, row.find("<td class=\"missing\"><strong>missing:</strong> no file"
                                        "<span class=\"path\">ART\\&lt;B&gt;.ASC</span>"
                                        "<span class=\"path\">on this disk: art/&lt;b&gt;.asc"))
      << row;
  EXPECT_NE(std::string::npos, row.find("<td class=\"none\">NONE</td>")) << row;
}

TEST(GalleryRender, SauceRecordGivesWidthAndIceColours) {
  auto record = [](int dataType, int fileType, int width, int comments, int flags,
                   const std::string& font) {
    std::string bytes = "SAUCE00" + std::string(87, ' ');
    bytes += static_cast<char>(dataType);
    bytes += static_cast<char>(fileType);
    bytes += static_cast<char>(width & 0xFF);
    bytes += static_cast<char>(width >> 8);
    bytes += std::string(6, '\0');
    bytes += static_cast<char>(comments);
    bytes += static_cast<char>(flags);
    bytes += font + std::string(22 - font.size(), '\0');
    return bytes;
  };
  std::string art = "\x1b[33mart\r\n\x1a";
  std::optional<SauceHints> wide = readSauce(art + record(1, 1, 132, 0, 1, "IBM VGA"));
  ASSERT_TRUE(wide);
  EXPECT_EQ(132, wide->columns);
  EXPECT_TRUE(wide->iceColors);
  EXPECT_FALSE(wide->tallFont);
  EXPECT_EQ(art.size(), wide->artLength);

  std::string comment = "COMNT" + std::string(64, 'c');
  std::optional<SauceHints> commented =
      readSauce(art + comment + record(1, 1, 80, 1, 4, "IBM VGA50"));
  ASSERT_TRUE(commented);
  EXPECT_EQ(art.size(), commented->artLength) << "the comment block is no art";
  EXPECT_FALSE(commented->iceColors);
  EXPECT_TRUE(commented->nineBitFont);
  EXPECT_TRUE(commented->tallFont);

  std::optional<SauceHints> bitmap = readSauce(art + record(2, 0, 320, 0, 1, ""));
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(0, bitmap->columns) << "only character art has a width in characters";
  EXPECT_FALSE(bitmap->iceColors);

  EXPECT_FALSE(readSauce(art));
  EXPECT_FALSE(readSauce(std::string(200, 'x')));
}

TEST(GalleryRender, PngSizeReadsTheHeaderOnly) {
  std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) +
                    std::string("\0\0\x04\x20\0\0\0\x30", 8);
  ASSERT_TRUE(pngSize(png));
  EXPECT_EQ(std::make_pair(1056, 48), *pngSize(png));
  EXPECT_FALSE(pngSize("GIF89a and more bytes than a header"));
}

// The board reader, by the rotation's line rules: what rows each set has.
TEST(GalleryBoard, ReadsEverySetByTheRotationsRules) {
  Board board;
  board.config("display/");
  board.file("art/a.ans", "a\r\n");
  board.list({"R", "YES", "2", "ART\\A.ANS", "NONE", "", "art/b.ans", "NONE", "NONE",
              "art/a.ans", "NONE", "NONE", "********",  //
              "SHORT", "YES", "3", "art/a.ans", "NONE", "NONE", "********",  //
              "EMPTY", "YES", "-1", "********",  //
              "no", "no", "0", "art/a.ans", "NONE", "NONE", "********",  //
              "DAY", "NO", "art/a.ans", "NONE", "NONE", "********",  //
              "BAD", "YES", "x1", "art/a.ans", "NONE", "NONE", "********",  //
              "AFTER", "YES", "0", "art/a.ans", "NONE", "NONE", "********"});
  struct Seen {
    std::string name;
    RotationMode mode;
    int choices, rowsPresent, rowsKept;
    bool malformed;
  };
  std::vector<Seen> seen;
  std::vector<GallerySet> sets;
  GalleryReadResult result = readGalleryBoard(
      [](const GalleryConfig& config) { EXPECT_EQ("display/", config.site.displayDirectory); },
      [&](const GallerySet& set) {
        seen.push_back({set.screenName, set.mode, set.choices, set.rowsPresent,
                        static_cast<int>(set.rows.size()), set.malformedCount});
        sets.push_back(set);
      });
  EXPECT_FALSE(result.configMissing || result.listMissing);
  std::vector<Seen> expected = {
      {"R", RotationMode::Random, 3, 3, 3, false},
      {"SHORT", RotationMode::Random, 4, 1, 1, false},
      {"EMPTY", RotationMode::Random, 0, 0, 0, false},
      {"no", RotationMode::Random, 1, 1, 1, false},  // only "NO" is by day
      {"DAY", RotationMode::ByDay, 7, 1, 1, false},
      {"BAD", RotationMode::Random, 0, 0, 0, true},  // the rotator stops here: nothing after
  };
  ASSERT_EQ(expected.size(), seen.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(expected[i].name, seen[i].name) << i;
    EXPECT_EQ(expected[i].mode, seen[i].mode) << i;
    EXPECT_EQ(expected[i].choices, seen[i].choices) << i;
    EXPECT_EQ(expected[i].rowsPresent, seen[i].rowsPresent) << i;
    EXPECT_EQ(expected[i].rowsKept, seen[i].rowsKept) << i;
    EXPECT_EQ(expected[i].malformed, seen[i].malformed) << i;
  }
  const GalleryRow& first = sets[0].rows[0];
  EXPECT_EQ(SourceState::Found, first.sources[0].state);
  EXPECT_EQ("art/a.ans", first.sources[0].resolved) << "found ignoring case";
  EXPECT_EQ(SourceState::None, first.sources[1].state);
  EXPECT_EQ(SourceState::Missing, first.sources[2].state) << "an empty path names no file";
  EXPECT_EQ(SourceState::Missing, sets[0].rows[1].sources[0].state);
  EXPECT_EQ(first.sources[0].inode, sets[0].rows[2].sources[0].inode) << "the same file";
}

// Where the list ends inside a set, a rotation reads every triple its count asks for, the
// missing ones as empty paths; a long random set keeps only `rowLimit` rows, counting the rest.
TEST(GalleryBoard, AListEndingInsideASetAndTheRowLimit) {
  Board board;
  board.config("display/");
  board.file("art/a.ans", "a\r\n");
  using testing::crlfLines;
  struct Case {
    std::string list;
    int rowLimit;
    int choices, rowsPresent, rowsKept;
    int rowsListed;  // the rows whose ANSI path the list holds
  } const cases[] = {
      {crlfLines({"END", "YES", "2", "art/a.ans", "NONE", "NONE"}), 1000, 3, 3, 3, 1},
      {crlfLines({"END", "YES", "2", "art/a.ans", "NONE"}), 1000, 3, 3, 3, 1},
      {crlfLines({"END", "YES"}), 1000, 1, 1, 1, 0},
      {crlfLines({"DAY", "NO", "art/a.ans", "NONE", "NONE"}), 1000, 7, 7, 7, 1},
      {crlfLines({"DAY", "NO", "art/a.ans", "NONE", "NONE"}), 2, 7, 7, 7, 1},
      {crlfLines({"LONG", "YES", "2", "art/a.ans", "NONE", "NONE", "art/a.ans", "NONE", "NONE",
                  "art/a.ans", "NONE", "NONE", "********"}),
       2, 3, 3, 2, 2},
  };
  for (const Case& c : cases) {
    board.file("Wallspin.dat", c.list);
    std::vector<GallerySet> sets;
    readGalleryBoard([](const GalleryConfig&) {},
                     [&](const GallerySet& set) { sets.push_back(set); }, c.rowLimit);
    ASSERT_EQ(1u, sets.size()) << c.list;
    const GallerySet& set = sets[0];
    EXPECT_EQ(c.choices, set.choices) << c.list;
    EXPECT_EQ(c.rowsPresent, set.rowsPresent) << c.list;
    ASSERT_EQ(static_cast<std::size_t>(c.rowsKept), set.rows.size()) << c.list;
    for (int position = 0; position < c.rowsKept; ++position) {
      const GalleryRow& row = set.rows[static_cast<std::size_t>(position)];
      EXPECT_EQ(position, row.position);
      // Past the list's end every path is empty: no file.
      EXPECT_EQ(position < c.rowsListed ? SourceState::Found : SourceState::Missing,
                row.sources[0].state)
          << c.list << " row " << position;
      EXPECT_EQ(position < c.rowsListed ? "NONE" : "", row.sources[1].stored)
          << c.list << " row " << position;
    }
  }
}

TEST(GalleryBoard, DirectoriesAreNoSources) {
  Board board;
  EXPECT_EQ(SourceState::Missing, lookUpSource("art").state);
  EXPECT_EQ(SourceState::Missing, lookUpSource("").state);
  EXPECT_EQ(SourceState::None, lookUpSource("NONE").state);
  EXPECT_EQ(SourceState::Missing, lookUpSource("none").state) << "only NONE is no file";
}

TEST(GalleryBoard, MissingDataFilesAreReported) {
  Board board;
  int sets = 0;
  auto count = [&](const GallerySet&) { ++sets; };
  EXPECT_TRUE(readGalleryBoard([](const GalleryConfig&) {}, count).configMissing);
  board.config("display/");
  EXPECT_TRUE(readGalleryBoard([](const GalleryConfig&) {}, count).listMissing);
  EXPECT_EQ(0, sets);
}

}  // namespace
}  // namespace wall
