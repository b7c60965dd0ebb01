#include "wallspin/gallery_render.h"

#include <gtest/gtest.h>

#include <string>

namespace wall {
namespace {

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
  std::string png =
      std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string("\0\0\x04\x20\0\0\0\x30", 8);
  ASSERT_TRUE(pngSize(png));
  EXPECT_EQ(std::make_pair(1056, 48), *pngSize(png));
  EXPECT_FALSE(pngSize("GIF89a and more bytes than a header"));
}

}  // namespace
}  // namespace wall
