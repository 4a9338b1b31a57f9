#include "model/ColorEncodings.h"
#include "model/MipMaps.h"

#include <gtest/gtest.h>

namespace veldo {
namespace {

TEST(MipMaps, BoxFilterRoundsHalvesToEven) {
    // A 2 x 2 block of one channel: sums 2 (0.5 -> 0), 6 (1.5 -> 2), 5 (1.25 -> 1), 7 (1.75 -> 2).
    Raster img(4, 4, PixelFormat::pf24bit);
    auto set = [&](int x, int y, std::uint8_t v) { img.ScanLine(y)[3 * x] = v; };
    set(0, 0, 1), set(1, 0, 1);               // block (0,0): 2/4
    set(2, 0, 3), set(3, 0, 3);               // block (1,0): 6/4
    set(0, 2, 2), set(1, 3, 3);               // block (0,1): 5/4
    set(2, 2, 3), set(3, 2, 3), set(2, 3, 1); // block (1,1): 7/4
    const Raster mip = ShrinkBox24(img, 1);
    ASSERT_EQ(mip.Width(), 2);
    EXPECT_EQ(mip.ScanLine(0)[0], 0);
    EXPECT_EQ(mip.ScanLine(0)[3], 2);
    EXPECT_EQ(mip.ScanLine(1)[0], 1);
    EXPECT_EQ(mip.ScanLine(1)[3], 2);
    // Level 2 averages 4 x 4 blocks of the full image: 20 / 16 = 1.25 -> 1.
    EXPECT_EQ(ShrinkBox24(img, 2).ScanLine(0)[0], 1);
}

TEST(MipMaps, EachFormatFromTheFullSizeCell) {
    // 8-bit: the nearest palette colour, first index on a tie.
    Raster cell8(8, 8, PixelFormat::pf8bit);
    TCMPPal pal{};
    pal[1] = {100, 0, 0};
    pal[2] = {200, 0, 0};
    pal[3] = {200, 0, 0};
    cell8.SetPalette(pal);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            cell8.ScanLine(y)[x] = (x + y) % 2 ? 2 : 1; // mean red 150 -> 1 or 2?
    const Raster mip8 = MakeMip(cell8, 1);
    EXPECT_EQ(mip8.pixelFormat(), PixelFormat::pf8bit);
    EXPECT_EQ(mip8.Width(), 4);
    EXPECT_EQ(mip8.Palette(), pal);
    EXPECT_EQ(mip8.ScanLine(0)[0], 1); // 150 is as near to 100 as to 200: the first wins
    cell8.ScanLine(0)[0] = 3, cell8.ScanLine(0)[1] = 3, cell8.ScanLine(1)[0] = 3, cell8.ScanLine(1)[1] = 3;
    EXPECT_EQ(MakeMip(cell8, 1).ScanLine(0)[0], 2); // red 200 is entry 2 and 3: the first

    // 565: shrunk, then dithered. An 8 x 8 cell of four 4 x 4 blocks, only
    // red set: bottom-left 14 pixels of red 3 (24 as 8-bit) and 2 of 0, mean
    // 21; bottom-right 12 pixels of red 1 (8) and 4 of 0, mean 6; the top
    // blocks 0. Level 2 is 2 x 2: 21 keeps 16 (0x1000) and passes on 7/16 of
    // its error 5, rounded 2, to its right; 6 + 2 reaches 8 (0x0800), where
    // truncation alone gives 0. The 2 sent up is lost under the next step.
    Raster cell16(8, 8, PixelFormat::pf16bit);
    for (int y = 4; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const int inBlock = 4 * (y - 4) + x % 4;
            const std::uint16_t word = x < 4 ? (inBlock < 2 ? 0 : 0x1800) : (inBlock < 4 ? 0 : 0x0800);
            StoreWord(cell16.ScanLine(y) + 2 * x, word);
        }
    const Raster mip16 = MakeMip(cell16, 2);
    ASSERT_EQ(mip16.pixelFormat(), PixelFormat::pf16bit);
    ASSERT_EQ(mip16.Width(), 2);
    ASSERT_EQ(mip16.Height(), 2);
    EXPECT_EQ(LoadWord(mip16.ScanLine(0)), 0x0000);
    EXPECT_EQ(LoadWord(mip16.ScanLine(0) + 2), 0x0000);
    EXPECT_EQ(LoadWord(mip16.ScanLine(1)), 0x1000);
    EXPECT_EQ(LoadWord(mip16.ScanLine(1) + 2), 0x0800);

    EXPECT_EQ(MakeMip(Raster(16, 8, PixelFormat::pf24bit), 3).Width(), 2);
    EXPECT_TRUE(MakeMip(Raster(16, 16, PixelFormat::pf32bit), 1).Empty());
    EXPECT_TRUE(MakeMip(Raster(16, 16, PixelFormat::pf15bit), 1).Empty());
}

} // namespace
} // namespace veldo
