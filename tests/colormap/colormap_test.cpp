/*
 * Checks the colour-map type TCMP: its built-in palette and 64-level light table, remapping the
 * palette through a light level, loading CMP data from a file at a byte offset or from a BAF
 * palette, and applying a map to texture arrays. CmpBytes builds CMP files byte by byte. Every
 * failed load and every bad level is expected to leave the map as it was.
 */
#include "colormap/ColorMap.h"
#include "model/Errors.h"
#include "support/MatBuilder.h"
#include "support/TempDir.h"

#include "support/ErrorOf.h"

#include <gtest/gtest.h>

namespace veldo {
namespace {

const std::string kRealCmp = std::string(VELDO_TEST_DATA) + "/realdata/cmp_test-simple_input.cmp";

using test::ErrorOf;

// A CMP file: magic, 60 header bytes, palette, light table.
std::vector<std::uint8_t> CmpBytes(const TCMPPal& pal, std::uint8_t tableFill, const char magic[4] = "CMP ") {
    test::Bytes b;
    b.raw(std::span(reinterpret_cast<const std::uint8_t*>(magic), 4));
    // The 4 magic bytes plus these 60 make a 64-byte header, so the palette starts at byte 64 and
    // the light table at 64 + 768 = 832.
    b.raw(std::vector<std::uint8_t>(60, 0));
    b.raw(test::PaletteBytes(pal));
    // The light table is 64 levels of 256 one-byte entries, and every entry here is tableFill.
    b.raw(std::vector<std::uint8_t>(16384, tableFill));
    return b.b;
}

TEST(DefaultColorMap, PaletteSpotChecks) {
    const TCMPPal p = TCMP().GetRGB();
    EXPECT_EQ(p[0], (RGBTriple{0, 0, 0}));
    EXPECT_EQ(p[1], (RGBTriple{0, 255, 0}));
    EXPECT_EQ(p[31], (RGBTriple{0, 0, 255}));
    EXPECT_EQ(p[57], (RGBTriple{47, 47, 47}));
    EXPECT_EQ(p[143], (RGBTriple{0, 0, 23}));
    EXPECT_EQ(p[191], (RGBTriple{55, 0, 91}));
    for (int i = 192; i <= 254; ++i)
        EXPECT_EQ(p[std::size_t(i)], (RGBTriple{255, 0, 255})) << i;
    EXPECT_EQ(p[255], (RGBTriple{255, 255, 255}));
}

TEST(DefaultColorMap, LightTableProperties) {
    const TLTable& t = DefaultLightTable();
    const TCMPPal& p = DefaultCMPPal();
    for (int level = 0; level < 64; ++level)
        for (int i = 0; i < 256; ++i) {
            const int j = t[std::size_t(level * 256 + i)];
            // Entries below 32, entry 63 and all of level 63 map to themselves. Level 0 sends
            // every other entry to 63.
            if (level == 63 || i < 32 || i == 63) {
                ASSERT_EQ(j, i) << level << "/" << i;
            } else if (level == 0) {
                ASSERT_EQ(j, 63) << i;
            } else {
                // At any other level, the remapped colour must be no brighter than the original in
                // any channel.
                const RGBTriple a = p[std::size_t(i)], b = p[std::size_t(j)];
                ASSERT_TRUE(b.r <= a.r && b.g <= a.g && b.b <= a.b) << level << "/" << i << " -> " << j;
            }
        }
    // Darker the lower the level: the grey ramp's brightest entry gets darker.
    const auto brightness = [&](int level) { return p[t[std::size_t(level * 256 + 32)]].r; };
    EXPECT_GT(brightness(62), brightness(32));
    EXPECT_GT(brightness(32), brightness(1));
}

TEST(TCMP, LightLevels) {
    TCMP cmp;
    // Level 63 maps each index to itself, so the lit palette equals the default.
    cmp.LightLevelRemap(63);
    EXPECT_EQ(cmp.GetRGB(), DefaultCMPPal());
    // At level 0, indices 0–31 keep their colours and every other index takes entry 63's colour,
    // which the loop below expects to be black.
    cmp.LightLevelRemap(0);
    const TCMPPal dark = cmp.GetRGB();
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(dark[std::size_t(i)], (i < 32 ? DefaultCMPPal()[std::size_t(i)] : RGBTriple{0, 0, 0})) << i;

    // 64 is one past the last level and -1 is below the first. Each throws without touching the
    // palette.
    for (int bad : {64, -1}) {
        EXPECT_EQ(ErrorOf([&] { cmp.LightLevelRemap(bad); }), "Light Level Index out of range");
        EXPECT_EQ(cmp.GetRGB(), dark); // unchanged
    }
    cmp.SetRGB(test::RampPalette()); // discards the lit palette
    EXPECT_EQ(cmp.GetRGB(), test::RampPalette());
    // Without a light table the level is not checked, so even 64 is accepted and the palette stays
    // as set.
    cmp.HasLightTable = false;
    EXPECT_NO_THROW(cmp.LightLevelRemap(64));
    EXPECT_EQ(cmp.GetRGB(), test::RampPalette());
}

TEST(TCMP, LoadsAtAnOffsetLikeAStandAloneFile) {
    const std::vector<std::uint8_t> real = test::ReadFile(kRealCmp);
    ASSERT_EQ(real.size(), 82752u);
    test::TempDir dir;
    std::vector<std::uint8_t> container = test::Pattern(333);
    container.insert(container.end(), real.begin(), real.end());
    // 333 bytes of pattern come before the CMP data, so loading at offset 333 must match loading
    // the file itself at 0.
    const std::string inside = dir.write("res.gob", container);

    TCMP alone, at;
    alone.LoadCMPFromFile(kRealCmp, 0);
    at.LoadCMPFromFile(inside, 333);
    EXPECT_EQ(alone.GetRGB(), at.GetRGB());
    EXPECT_EQ(alone.LightTable(), at.LightTable());
    // The file's grey ramp, and its table applied through a remap.
    EXPECT_EQ(alone.GetRGB()[0], (RGBTriple{real[64], real[65], real[66]}));
    alone.LightLevelRemap(10);
    // The light table starts at 832, so level 10's entry for index 200 is byte 832 + 10*256 + 200
    // = 3592. The remapped colour 200 is the unlit colour at the index stored there.
    EXPECT_EQ(alone.GetRGB()[200], at.GetRGB()[real[832 + 10 * 256 + 200]]);
}

TEST(TCMP, BadOrShortFilesLeaveTheColourMapAsItWas) {
    test::TempDir dir;
    const TCMPPal pal = test::RampPalette();
    const std::string zeroMagic = dir.write("a.cmp", CmpBytes(pal, 0, "CMP\0"));
    const std::string lower = dir.write("b.cmp", CmpBytes(pal, 0, "cmp "));
    std::vector<std::uint8_t> shortBytes = CmpBytes(pal, 0);
    // The file is cut 100 bytes into its 16384-byte light table.
    shortBytes.resize(64 + 768 + 100);
    const std::string shortFile = dir.write("c.cmp", shortBytes);

    TCMP cmp;
    // The magic is compared byte for byte, so a NUL in place of the space is refused, and so is
    // lower case.
    EXPECT_EQ(ErrorOf([&] { cmp.LoadCMPFromFile(zeroMagic, 0); }), "Not a valid CMP file");
    EXPECT_EQ(ErrorOf([&] { cmp.LoadCMPFromFile(lower, 0); }), "Not a valid CMP file");
    EXPECT_THROW(cmp.LoadCMPFromFile(shortFile, 0), EInOutError);
    EXPECT_EQ(ErrorOf([&] { cmp.LoadCMPFromFile(shortFile, 0); }), "Read beyond end of file");
    EXPECT_THROW(cmp.LoadCMPFromFile(dir.file("missing.cmp"), 0), EFOpenError);
    // None of the failed loads changed the default palette or light table.
    EXPECT_EQ(cmp.GetRGB(), DefaultCMPPal());
    EXPECT_EQ(cmp.LightTable(), DefaultLightTable());
}

TEST(TCMP, BafPaletteHasNoLightLevels) {
    test::TempDir dir;
    std::vector<std::uint8_t> baf = test::Pattern(336);
    const std::vector<std::uint8_t> palBytes = test::PaletteBytes(test::RampPalette());
    baf.insert(baf.end(), palBytes.begin(), palBytes.end());
    const std::string path = dir.write("x.baf", baf);
    TCMP cmp;
    // The palette follows 336 bytes of pattern. A BAF palette carries no light table, so remapping
    // below changes nothing.
    cmp.LoadCMPFromBAFFile(path, 336);
    EXPECT_FALSE(cmp.HasLightTable);
    cmp.LightLevelRemap(10);
    EXPECT_EQ(cmp.GetRGB(), test::RampPalette());
    // Read from 337, only 767 palette bytes remain, so the read runs past the end.
    EXPECT_THROW(cmp.LoadCMPFromBAFFile(path, 337), EInOutError);
    cmp.SetDefault();
    EXPECT_TRUE(cmp.HasLightTable);
}

TEST(TCMP, WriteCMPtoBMPAndRemapArray) {
    TCMP cmp;
    const Raster empty8(0, 0, PixelFormat::pf8bit);
    // Even an empty 8-bit raster is given the map's palette.
    const Raster out = cmp.WriteCMPtoBMP(empty8);
    EXPECT_EQ(out.pixelFormat(), PixelFormat::pf8bit);
    EXPECT_EQ(out.Palette(), DefaultCMPPal());
    EXPECT_EQ(ErrorOf([&] { cmp.WriteCMPtoBMP(Raster(2, 2, PixelFormat::pf24bit)); }), "BitMap not 8-bit");

    TBMPARRAY a;
    Raster cell(4, 4, PixelFormat::pf8bit);
    cell.SetPalette(test::RampPalette());
    cell.Bits()[0] = 40;
    a.AddCellFromBMP(cell);
    a.AddSubMipMapFromBMP(Raster(2, 2, PixelFormat::pf8bit));
    a.SetCMP(test::RampPalette());
    cmp.LightLevelRemap(0);
    // The remap sets the palette of every cell and mip to the map's current lit palette and leaves
    // the pixel indices alone.
    RemapArrayfromCMP(a, cmp);
    // Pixel reads the colour through the palette, so index 40 now comes out black.
    EXPECT_EQ(a.GetCell(0).Pixel(0, 0), 0u); // index 40 is black at level 0
    EXPECT_EQ(a.GetCell(0).Bits()[0], 40);   // indices never change
    EXPECT_EQ(a.GetMip(0, 0).Palette(), cmp.GetRGB());
    EXPECT_EQ(a.CMPData, test::RampPalette());

    TBMPARRAY rgb;
    Raster c24(2, 2, PixelFormat::pf24bit);
    c24.Bits()[0] = 9;
    rgb.AddCellFromBMP(c24);
    // An array holding a 24-bit cell is refused, and the cell is left exactly as it was.
    EXPECT_EQ(ErrorOf([&] { RemapArrayfromCMP(rgb, cmp); }), "BitMap not 8-bit");
    EXPECT_EQ(rgb.GetCell(0).pixelFormat(), PixelFormat::pf24bit);
    EXPECT_EQ(rgb.GetCell(0).Bits()[0], 9);
}

} // namespace
} // namespace veldo
