#include "model/ColorEncodings.h"

#include <gtest/gtest.h>

#include <vector>

namespace veldo {
namespace {

// Fields are widened by repeating their bits, so that full intensity is 255
// in every packing (a 5-bit 31 shifted up alone would be 248).
TEST(Widening, FieldsRepeatTheirBits) {
    const struct {
        const char* what;
        std::uint8_t (*widen)(unsigned);
        unsigned field;
        int want;
    } cases[] = {
        {"5-bit 0", Widen5, 0, 0},     {"5-bit 1", Widen5, 1, 8},
        {"5-bit 16", Widen5, 16, 132}, {"5-bit 30", Widen5, 30, 247},
        {"5-bit 31", Widen5, 31, 255}, {"6-bit 1", Widen6, 1, 4},
        {"6-bit 32", Widen6, 32, 130}, {"6-bit 63", Widen6, 63, 255},
        {"4-bit 8", Widen4, 8, 136},   {"4-bit 15", Widen4, 15, 255},
        {"1-bit 1", Widen1, 1, 255},   {"bits above ignored", Widen5, 0x3F, 255},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.widen(c.field), c.want) << c.what;

    EXPECT_EQ(WidenRGBA5551(0xFFFF), (BGRA{255, 255, 255, 255}));
    EXPECT_EQ(WidenRGBA5551(0x8421), (BGRA{132, 132, 132, 255}));
    EXPECT_EQ(WidenRGBA5551(0x0000), (BGRA{0, 0, 0, 0}));
    EXPECT_EQ(WidenRGBA4444(0xF0F0), (BGRA{255, 0, 255, 0}));
    EXPECT_EQ(WidenARGB4444(0xF84C), (BGRA{204, 68, 136, 255}));

    // The row loop the MAT reader uses: blue, green, red, alpha per pixel.
    const std::uint8_t words[] = {0xFF, 0xFF, 0x21, 0x84, 0x3E, 0x00, 0x00, 0xF8};
    std::uint8_t row[16] = {};
    WidenRowRGBA5551(words, row, 4);
    EXPECT_EQ(
        std::vector<std::uint8_t>(row, row + 16),
        (std::vector<std::uint8_t>{255, 255, 255, 255, 132, 132, 132, 255, 255, 0, 0, 0, 0, 0, 255, 0}));

    // 15- and 16-bit images as 24-bit colours (0x00BBGGRR): white is white.
    Raster r15(2, 1, PixelFormat::pf15bit), r16(2, 1, PixelFormat::pf16bit);
    StoreWord(r15.Bits(), 0x7FFF), StoreWord(r15.Bits() + 2, 0x4210); // 16, 16, 16
    StoreWord(r16.Bits(), 0xFFFF), StoreWord(r16.Bits() + 2, 0x8410); // 16, 32, 16
    EXPECT_EQ(r15.Pixel(0, 0), 0xFFFFFFu);
    EXPECT_EQ(r15.Pixel(1, 0), 0x848484u);
    EXPECT_EQ(r16.Pixel(0, 0), 0xFFFFFFu);
    EXPECT_EQ(r16.Pixel(1, 0), 0x848284u);
}

TEST(Narrowing, DropsLowBits) {
    EXPECT_EQ(NarrowRGBA4444(BGRA{0xFF, 0x80, 0x12, 0x7F}), 0x18F7);
    // The ARGB1555 alpha is the lowest bit of the alpha byte.
    EXPECT_EQ(NarrowARGB1555(BGRA{0, 0, 0, 1}), 0x8000);
    EXPECT_EQ(NarrowARGB1555(BGRA{0, 0, 0, 254}), 0x0000);
    for (unsigned w = 0; w < 0x10000; ++w) {
        ASSERT_EQ(NarrowRGBA4444(WidenRGBA4444(std::uint16_t(w))), w);
        ASSERT_EQ(NarrowRGBA5551(WidenRGBA5551(std::uint16_t(w))), w);
    }
}

Raster Image24(int w, int h, const std::vector<std::uint8_t>& bgr) {
    Raster r(w, h, PixelFormat::pf24bit);
    std::copy(bgr.begin(), bgr.end(), r.Bits());
    return r;
}

TEST(DitherTo565, DiffusesErrorBottomUpWithRoundedShares) {
    // 2 x 2: the pixel (R, G, B) = (7, 3, 7) at (0, 1); (1, 1) becomes exact
    // once it has received its share, so (0, 0) gets (0, 1)'s share alone.
    Raster src = Image24(2, 2, {0, 0, 0, 0, 0, 0, /* row 1 */ 7, 3, 7, 5, 3, 5});
    Raster out = DitherTo565(src);
    ASSERT_EQ(out.pixelFormat(), PixelFormat::pf16bit);
    EXPECT_EQ(LoadWord(out.ScanLine(1)), 0);
    const std::uint8_t* right = src.ScanLine(1) + 3; // (1, 1): 7/16 share
    EXPECT_EQ(right[2], 5 + 3);
    EXPECT_EQ(right[1], 3 + 1);
    EXPECT_EQ(right[0], 5 + 3);
    const std::uint8_t* above = src.ScanLine(0); // (0, 0): 5/16 share
    EXPECT_EQ(above[2], 2);
    EXPECT_EQ(above[1], 1);
    EXPECT_EQ(above[0], 2);
}

TEST(DitherTo565, SinglePixelAndSingleRow) {
    Raster one = Image24(1, 1, {7, 3, 255});
    Raster out = DitherTo565(one);
    EXPECT_EQ(LoadWord(out.Bits()), (31 << 11) | 0 | 0);
    EXPECT_EQ(one.ScanLine(0)[0], 7); // nothing to diffuse into

    // One row: only the right-hand share; the last pixel gets 7/16 from before it.
    Raster row = Image24(3, 1, {0, 0, 6, 0, 0, 6, 0, 0, 250});
    out = DitherTo565(row);
    EXPECT_EQ(row.ScanLine(0)[5], 6 + 3); // 6 * 7/16 = 2.625 -> 3
    // Pixel 1 became 9: quantised to 8, error 1, share round(0.4375) = 0.
    EXPECT_EQ(row.ScanLine(0)[8], 250);
    EXPECT_EQ(LoadWord(out.ScanLine(0) + 2), 1 << 11);
}

TEST(DitherTo565, ClampsAt255) {
    Raster src = Image24(2, 1, {0, 0, 7, 0, 0, 254});
    DitherTo565(src);
    EXPECT_EQ(src.ScanLine(0)[5], 255);
}

} // namespace
} // namespace veldo
