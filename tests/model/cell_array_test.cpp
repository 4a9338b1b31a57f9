/*
 * Checks what the cell array accepts when cells and mip maps are added, and which error message
 * wins when several rules are broken. It also checks that GetBMP premultiplies level 0 only while
 * the format is RGBA4444 and that the stored cell is left unchanged. Further checks cover the
 * palette taken from a cell, Assign, which copies everything except the name into independent
 * storage, and how display names map to formats.
 */
#include "model/CellArray.h"
#include "model/Errors.h"

#include "support/ErrorOf.h"

#include <gtest/gtest.h>

namespace veldo {
namespace {

using test::ErrorOf;

TEST(TBMPARRAY, CellRulesInOrder) {
    TBMPARRAY a;
    a.AddCellFromBMP(Raster(64, 48, PixelFormat::pf8bit)); // only the width is tested
    EXPECT_EQ(ErrorOf([&] { a.AddCellFromBMP(Raster(48, 64, PixelFormat::pf8bit)); }),
              "BitMap Width Must be a power of 2");
    EXPECT_EQ(a.GetX(), 48);
    EXPECT_EQ(a.GetY(), 64);
    EXPECT_EQ(a.GetCellCount(), 1);
    EXPECT_EQ(ErrorOf([&] { a.AddCellFromBMP(Raster(64, 64, PixelFormat::pf24bit)); }),
              "Bitmaps are not the same pixel format!");
    // Widths 1 << (i % 8) run 2 to 128 and then 1, 2 and so on. All are powers of 2, bringing the
    // total to 16 cells.
    for (int i = 1; i < 16; ++i)
        a.AddCellFromBMP(Raster(1 << (i % 8), 4, PixelFormat::pf8bit)); // sizes may differ
    EXPECT_EQ(ErrorOf([&] { a.AddCellFromBMP(Raster(8, 8, PixelFormat::pf8bit)); }),
              "Cell count greater then 16");
    EXPECT_EQ(a.GetCellCount(), 16);
    // The width test comes before the count test.
    EXPECT_EQ(ErrorOf([&] { a.AddCellFromBMP(Raster(3, 8, PixelFormat::pf8bit)); }),
              "BitMap Width Must be a power of 2");
}

TEST(TBMPARRAY, MipRulesInOrder) {
    TBMPARRAY a;
    // Adding a mip map before any cell exists must raise some error; its text is not fixed.
    EXPECT_NE(ErrorOf([&] { a.AddSubMipMapFromBMP(Raster(8, 8, PixelFormat::pf8bit)); }), "(no error)");
    a.AddCellFromBMP(Raster(64, 64, PixelFormat::pf16bit));
    // After a 64 by 64 cell, a 16 by 16 mip is refused as the first mip map.
    EXPECT_EQ(ErrorOf([&] { a.AddSubMipMapFromBMP(Raster(16, 16, PixelFormat::pf16bit)); }),
              "mip map is the wrong size!");
    EXPECT_EQ(ErrorOf([&] { a.AddSubMipMapFromBMP(Raster(32, 32, PixelFormat::pf15bit)); }),
              "Bitmaps are not the same pixel format!");
    a.AddSubMipMapFromBMP(Raster(32, 32, PixelFormat::pf16bit));
    a.AddSubMipMapFromBMP(Raster(16, 16, PixelFormat::pf16bit));
    a.AddSubMipMapFromBMP(Raster(8, 8, PixelFormat::pf16bit));
    EXPECT_EQ(ErrorOf([&] { a.AddSubMipMapFromBMP(Raster(4, 4, PixelFormat::pf16bit)); }),
              "Mip Map count greater then 3");
    EXPECT_EQ(a.GetMipCount(), 3);
    // GetMip counts from the first mip map, while GetBMP counts the cell as level 0, so mip 2 and
    // level 3 are the same 8-pixel image.
    EXPECT_EQ(a.GetMip(0, 2).Width(), 8);
    EXPECT_EQ(a.GetBMP(0, 3).Width(), 8);

    TBMPARRAY thin;
    thin.AddCellFromBMP(Raster(64, 1, PixelFormat::pf8bit));
    // Halving only the width of a one-row cell is refused.
    EXPECT_EQ(ErrorOf([&] { thin.AddSubMipMapFromBMP(Raster(32, 1, PixelFormat::pf8bit)); }),
              "mip map is the wrong size!");
}

TEST(TBMPARRAY, GetBMPPremultipliesLevelZeroOfRGBA4444) {
    TBMPARRAY a;
    Raster cell(2, 2, PixelFormat::pf32bit);
    const std::uint8_t px[] = {200, 100, 50, 128};
    std::copy(std::begin(px), std::end(px), cell.Bits());
    a.AddCellFromBMP(cell);
    a.AddSubMipMapFromBMP(Raster(1, 1, PixelFormat::pf32bit));
    a.fmt("16-bit RGBA4444");
    const Raster shown = a.GetBMP(0, 0);
    // Each colour channel is scaled by an alpha of 128: 200 * 128 / 256 = 100, then 50 and 25. The
    // alpha byte stays 128.
    EXPECT_EQ(shown.Bits()[0], 100);
    EXPECT_EQ(shown.Bits()[1], 50);
    EXPECT_EQ(shown.Bits()[2], 25);
    EXPECT_EQ(shown.Bits()[3], 128);
    // The stored cell keeps its original bytes, and with the format changed back to RGBA, level 0
    // is shown unscaled.
    EXPECT_EQ(a.GetCell(0).Bits()[0], 200);
    a.fmt("32-bit RGBA");
    EXPECT_EQ(a.GetBMP(0, 0).Bits()[0], 200);
}

TEST(TBMPARRAY, ColorIndexPaletteAndAssign) {
    TBMPARRAY a;
    Raster cell(4, 4, PixelFormat::pf8bit);
    std::fill(cell.Bits(), cell.Bits() + cell.ByteCount(), 99);
    cell.Bits()[0] = 17;
    TCMPPal pal{};
    pal[5] = {1, 2, 3};
    cell.SetPalette(pal);
    a.AddCellFromBMP(cell);
    // The colour index is the cell's first pixel byte, 17, not the fill value 99.
    EXPECT_EQ(a.GetCellColorIndex(0), 17);
    a.ConvertBMPPal();
    // ConvertBMPPal copies the cell raster's palette into CMPData.
    EXPECT_EQ(a.CMPData[5], (RGBTriple{1, 2, 3}));
    a.name = "source.mat";
    a.isTransparent = true;
    a.transparentColor = 0x123456;
    a.fmt("8-bit INDEXED");

    TBMPARRAY b;
    b.name = "mine.mat";
    b.Assign(a);
    // Assign keeps the target's own name while taking the cells, format and transparency.
    EXPECT_EQ(b.name, "mine.mat");
    EXPECT_EQ(b.GetCellCount(), 1);
    EXPECT_EQ(b.fmt(), "8-bit INDEXED");
    EXPECT_TRUE(b.isTransparent);
    EXPECT_EQ(b.transparentColor, 0x123456u);
    EXPECT_EQ(b.GetCell(0).Bits()[0], 17);
    // Copies are independent.
    a.CellImage(0).Bits()[0] = 1;
    EXPECT_EQ(b.GetCell(0).Bits()[0], 17);
}

// Scripts and windows hand formats over by display name; a name of no format
// is kept as given so that a script is written back and refused by it.
TEST(TBMPARRAY, FormatNames) {
    struct Case {
        const char* name;
        TFormat format;
        const char* shown;
    } cases[] = {
        {"8-bit trans INDEXED", TFormat::INDEXT, "8-bit trans INDEXED"},
        {"32-bit RGBA", TFormat::RGBA8888, "32-bit RGBA"},
        {"", TFormat::BMP, ""},
        {"16-bit rgb565", TFormat::BMP, "16-bit rgb565"},
        {"32-bit RGBA ", TFormat::BMP, "32-bit RGBA "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBMPARRAY a;
        a.fmt(c.name);
        EXPECT_EQ(a.Format(), c.format);
        EXPECT_EQ(a.fmt(), c.shown);
    }
    TBMPARRAY a;
    a.fmt("no format");
    // SetFormat replaces a kept name with the format's display name; for TFormat::BMP that display
    // name is empty.
    a.SetFormat(TFormat::RGB565);
    EXPECT_EQ(a.fmt(), "16-bit RGB565");
    a.SetFormat(TFormat::BMP);
    EXPECT_EQ(a.fmt(), "");
}

} // namespace
} // namespace veldo
