/*
 * Tests the MAT texture reader on files assembled by MatBuilder. It covers one cell of every pixel
 * format, where palettes come from, mip level handling, colour-only MATs, and a catalogue of
 * malformed headers with their exact messages. Read wraps each load in a TMAT created with the BMP
 * format and given the ramp palette before LoadFromMemory, since indexed and colour MATs take
 * their colours from that palette unless the file carries its own. ReadError turns a thrown
 * Exception into its message, so refusals compare as strings. The last tests check display names
 * and the table of encodings each texture format accepts and whether it allows mips.
 */
#include "formats/Mat.h"
#include "model/Errors.h"
#include "support/MatBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace veldo {
namespace {

using test::LevelBytes;
using test::MatBuilder;
using test::MatCell;
using test::Pattern;

// Returns the TMAT with the cell array because several tests inspect the header fields and the
// format the reader settled on.
struct ReadResult {
    TBMPARRAY array;
    TMAT mat;
};

// The palette is set before LoadFromMemory; pos is where the MAT starts inside the bytes, 0 for a
// bare file.
ReadResult Read(const std::vector<std::uint8_t>& bytes, const TCMPPal& pal = test::RampPalette(),
                std::int64_t pos = 0) {
    ReadResult r{TBMPARRAY{}, TMAT(TFormat::BMP)};
    r.mat.SetCMP(pal);
    r.array = r.mat.LoadFromMemory(bytes, pos);
    return r;
}

// Returns "(no error)" when nothing throws, so a file that loads makes the message comparison fail
// visibly.
std::string ReadError(const std::vector<std::uint8_t>& bytes) {
    try {
        Read(bytes);
    } catch (const Exception& e) {
        return e.what();
    }
    return "(no error)";
}

// One 2 x 2 cell of each format, as stored, and what the cell array must hold.
struct FormatCase {
    TFormat format;
    // The Transparent flag written into the cell's mip header.
    int transparent;
    std::vector<std::uint8_t> stored;
    PixelFormat pixelFormat;
    std::vector<std::uint8_t> decoded;
    const char* name;
};

TEST(MatReader, DecodesEveryFormat) {
    const std::vector<std::uint8_t> idx = {5, 7, 0, 255};
    const std::vector<std::uint8_t> w16 = {0x34, 0x12, 0xFF, 0xFF, 0x00, 0x80, 0x01, 0x00};
    const std::vector<std::uint8_t> b24 = Pattern(12);
    const std::vector<std::uint8_t> b32 = Pattern(16);
    // The two expanded formats produce blue, green, red, alpha bytes. In RGBA5551, word 0x003E
    // sets only blue bits 1 to 5 and gives 255, 0, 0, 0, while 0x0001 sets only the alpha bit and
    // gives 0, 0, 0, 255. In RGBA4444, word 0xF84C is red F, green 8, blue 4, alpha C, giving 68,
    // 136, 255, 204.
    const FormatCase cases[] = {
        {TFormat::INDEX, 0, idx, PixelFormat::pf8bit, idx, "8-bit INDEXED"},
        {TFormat::INDEXT, 1, idx, PixelFormat::pf8bit, idx, "8-bit trans INDEXED"},
        {TFormat::RGB565, 0, w16, PixelFormat::pf16bit, w16, "16-bit RGB565"},
        {TFormat::ARGB1555, 1, w16, PixelFormat::pf15bit, w16, "16-bit ARGB1555"}, // bit 15 kept
        {TFormat::RGBA5551,
         0,
         {0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00, 0x3E, 0x00},
         PixelFormat::pf32bit,
         {255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 255, 255, 0, 0, 0},
         "16-bit RGBA5551"},
        {TFormat::RGBA4444,
         0,
         {0xF0, 0xF0, 0x4C, 0xF8, 0x0F, 0x00, 0x00, 0x00},
         PixelFormat::pf32bit,
         {255, 0, 255, 0, 68, 136, 255, 204, 0, 0, 0, 255, 0, 0, 0, 0},
         "16-bit RGBA4444"},
        {TFormat::RGB888, 0, b24, PixelFormat::pf24bit, b24, "24-bit RGB"},
        {TFormat::RGBA8888, 0, b32, PixelFormat::pf32bit, b32, "32-bit RGBA"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        MatBuilder b(c.format);
        b.cell({2, 2, c.transparent, 1, c.stored});
        ReadResult r = Read(b.Build());
        EXPECT_EQ(r.mat.matFormat, c.format);
        // fmt() is the display name the array reports, compared as an exact string.
        EXPECT_EQ(r.array.fmt(), c.name);
        ASSERT_EQ(r.array.GetCellCount(), 1);
        const Raster cell = r.array.GetCell(0);
        EXPECT_EQ(cell.pixelFormat(), c.pixelFormat);
        EXPECT_EQ(std::vector<std::uint8_t>(cell.Bits(), cell.Bits() + cell.ByteCount()), c.decoded);
    }
}

TEST(MatReader, IndexedTexturesTakeTheHandedInPaletteAndItsEntryZeroAsTransparentColour) {
    const TCMPPal pal = test::RampPalette();
    // With or without the cell's Transparent flag, the array takes the handed-in palette and its
    // entry 0 as transparent colour; only isTransparent follows the flag.
    for (int transparent : {0, 1}) {
        MatBuilder b(TFormat::INDEX);
        b.cell({4, 4, transparent, 1, Pattern(16)});
        ReadResult r = Read(b.Build(), pal);
        EXPECT_EQ(r.array.CMPData, pal);
        EXPECT_EQ(r.array.GetCell(0).Palette(), pal);
        EXPECT_EQ(r.array.transparentColor, RGBToColor(pal[0]));
        EXPECT_EQ(r.array.isTransparent, transparent == 1);
    }
    // Other formats keep black.
    MatBuilder b(TFormat::RGB565);
    b.cell({2, 2, 0, 1, Pattern(8)});
    // For non-indexed formats transparentColor stays 0 even when a palette is handed in.
    EXPECT_EQ(Read(b.Build(), pal).array.transparentColor, 0u);
}

TEST(MatReader, PaletteAtTheEndOfTheMatsOwnDataEvenInsideAContainer) {
    TCMPPal filePal;
    for (int i = 0; i < 256; ++i)
        filePal[std::size_t(i)] = {std::uint8_t(255 - i), 9, std::uint8_t(i)};
    MatBuilder b(TFormat::INDEXTCMP);
    // Cell 0 declares 3 levels and reports 2 mips below its base; cell 1 declares 6 and keeps 3.
    b.cell({8, 8, 1, 3, Pattern(LevelBytes(8, 8, 3, 1))});
    b.cell({8, 8, 0, 6, Pattern(LevelBytes(8, 8, 6, 1), 2)}); // levels past the third mip are stepped over
    b.trailer = test::PaletteBytes(filePal);
    const std::vector<std::uint8_t> mat = b.Build();

    // The container: junk, the MAT, then another 768 bytes that must not be taken.
    std::vector<std::uint8_t> container = Pattern(1000, 7);
    container.insert(container.end(), mat.begin(), mat.end());
    const std::vector<std::uint8_t> tail = Pattern(800, 8);
    container.insert(container.end(), tail.begin(), tail.end());
    test::TempDir dir;
    const std::string path = dir.write("res.gob", container);

    TMAT m(TFormat::BMP);
    m.SetCMP(test::RampPalette());
    // The MAT starts at offset 1000 in the file. The palette must come from the 768 bytes right
    // after the MAT's own data, and it replaces the ramp palette set just before.
    TBMPARRAY a = m.LoadFromFile(path, 1000);
    EXPECT_EQ(a.fmt(), "8-bit INDEXED trans int CMP");
    EXPECT_EQ(a.CMPData, filePal);
    EXPECT_EQ(a.transparentColor, RGBToColor(filePal[0]));
    EXPECT_TRUE(a.isTransparent); // as for INDEXT: cell 0 is transparent
    EXPECT_EQ(a.GetCell(0).Palette(), filePal);
    EXPECT_EQ(a.GetCellCount(), 2);
    EXPECT_EQ(a.CellMipCount(0), 2);
    EXPECT_EQ(a.CellMipCount(1), 3);
}

TEST(MatReader, MipLevels) {
    struct Case {
        int width, height, numMipMaps, mips;
    };
    // The builder stores one level of data when NumMipMaps is 0, and the reader reports no mips
    // for 0 or 1. Three levels give 2 mips and four give 3, mip m being the base size shifted
    // right by m + 1: for 64 x 32, first 32 x 16, then 16 x 8.
    for (const Case& c : {Case{64, 64, 0, 0}, Case{64, 64, 1, 0}, Case{64, 32, 3, 2}, Case{64, 64, 4, 3}}) {
        MatBuilder b(TFormat::RGB565);
        b.cell({c.width, c.height, 0, c.numMipMaps,
                Pattern(LevelBytes(c.width, c.height, std::max(1, c.numMipMaps), 2))});
        ReadResult r = Read(b.Build());
        ASSERT_EQ(r.array.GetMipCount(), c.mips) << c.numMipMaps;
        for (int m = 0; m < c.mips; ++m) {
            EXPECT_EQ(r.array.GetMip(0, m).Width(), c.width >> (m + 1));
            EXPECT_EQ(r.array.GetMip(0, m).Height(), c.height >> (m + 1));
        }
    }
}

TEST(MatReader, MoreThanFourDeclaredLevelsAreSteppedOverSoTheNextCellIsReadInStep) {
    MatBuilder b(TFormat::RGB565);
    // Six levels are declared and the base plus 3 mips are kept. The reader must still step over
    // the bytes of the last two levels, or the second cell would start inside them and its bytes
    // would not match.
    std::vector<std::uint8_t> first = Pattern(LevelBytes(64, 64, 6, 2), 3);
    b.cell({64, 64, 0, 6, first});
    const std::vector<std::uint8_t> second = Pattern(LevelBytes(16, 16, 1, 2), 4);
    b.cell({16, 16, 0, 1, second});
    ReadResult r = Read(b.Build());
    ASSERT_EQ(r.array.GetCellCount(), 2);
    EXPECT_EQ(r.array.CellMipCount(0), 3);
    const Raster c1 = r.array.GetCell(1);
    EXPECT_EQ(c1.Width(), 16);
    EXPECT_EQ(std::vector<std::uint8_t>(c1.Bits(), c1.Bits() + c1.ByteCount()), second);
    // The report shows the value as declared.
    EXPECT_EQ(r.mat.matMipmapHeaderA[0].NumMipMaps, 6);
}

TEST(MatReader, CellsOfDifferentSizes) {
    MatBuilder b(TFormat::RGB888);
    // The cells differ in width and in height, so each cell's size must come from its own mip
    // header.
    b.cell({32, 8, 0, 1, Pattern(32 * 8 * 3)});
    b.cell({8, 64, 0, 1, Pattern(8 * 64 * 3)});
    ReadResult r = Read(b.Build());
    EXPECT_EQ(r.array.GetCell(0).Width(), 32);
    EXPECT_EQ(r.array.GetCell(1).Height(), 64);
}

TEST(MatReader, TransparentCellZeroTurnsRGB565IntoARGB1555WhateverAlphaBppSays) {
    MatBuilder b(TFormat::RGB565);
    b.header.alpha_bpp = 0;
    // Cell 0 being transparent switches the whole texture to ARGB1555 even with alpha_bpp 0, so
    // cell 1, not transparent, is also read as 15-bit.
    b.cell({2, 2, 1, 1, Pattern(8)});
    b.cell({2, 2, 0, 1, Pattern(8)}); // only cell 0 decides
    ReadResult r = Read(b.Build());
    EXPECT_EQ(r.mat.matFormat, TFormat::ARGB1555);
    EXPECT_EQ(r.array.GetCell(1).pixelFormat(), PixelFormat::pf15bit);
}

TEST(MatReader, Version10IsAlwaysAnIndexedTextureMat) {
    // Whatever mat_Type and bits a version 10 header declares, including 16 bits, the reader
    // stores mat_Type 2 and bits 8 and decodes the data as INDEXT with the handed-in palette.
    for (auto [matType, bits] : {std::pair{0, 8}, std::pair{3, 8}, std::pair{2, 16}}) {
        MatBuilder b(TFormat::INDEX);
        b.header.ver = 10;
        b.header.bits = bits;
        b.cell({4, 2, 1, 1, Pattern(8)});
        std::vector<std::uint8_t> bytes = b.Build();
        bytes[8] = std::uint8_t(matType); // the header's mat_Type, patched after the layout is built
        ReadResult r = Read(bytes);
        EXPECT_EQ(r.mat.matFormat, TFormat::INDEXT) << matType << "/" << bits;
        EXPECT_EQ(r.mat.matFormatHeader.mat_Type, 2);
        EXPECT_EQ(r.mat.matFormatHeader.bits, 8);
        EXPECT_EQ(r.array.GetCell(0).Palette(), test::RampPalette());
    }
}

TEST(MatReader, ColourMat) {
    MatBuilder b(TFormat::COLOR8);
    // Colour records with indices 1, 31 and 255 reach both ends of the palette. Each becomes a 64
    // x 64 cell of that one palette colour, checked at its far corner (63, 63).
    for (int n : {1, 31, 255})
        b.colors.push_back(TColorHeader{0, n, {}});
    const TCMPPal pal = test::RampPalette();
    ReadResult r = Read(b.Build(), pal);
    EXPECT_EQ(r.array.fmt(), "8-bit COLOR");
    ASSERT_EQ(r.array.GetCellCount(), 3);
    EXPECT_EQ(r.array.GetMipCount(), 0);
    for (int i = 0; i < 3; ++i) {
        const Raster cell = r.array.GetCell(i);
        EXPECT_EQ(cell.Width(), 64);
        EXPECT_EQ(cell.Height(), 64);
        EXPECT_EQ(cell.Pixel(63, 63), RGBToColor(pal[std::size_t(b.colors[std::size_t(i)].colornum)]));
        EXPECT_EQ(r.array.GetCellColorIndex(i), b.colors[std::size_t(i)].colornum);
    }
    EXPECT_EQ(r.array.CMPData, TCMPPal{}); // the array's own palette is not set

    // Without a palette handed in every cell is black.
    TMAT m(TFormat::BMP);
    // Loaded without SetCMP, the cells come out 0 at (0, 0).
    TBMPARRAY a = m.LoadFromMemory(b.Build(), 0);
    EXPECT_EQ(a.GetCell(2).Pixel(0, 0), 0u);
}

TEST(MatReader, NoCellsLeavesTheFormatNameEmpty) {
    MatBuilder b(TFormat::RGB565);
    ReadResult r = Read(b.Build());
    // With no cells, fmt() stays empty even though the header is built for RGB565.
    EXPECT_EQ(r.array.fmt(), "");
    EXPECT_EQ(r.array.GetCellCount(), 0);
}

TEST(MatReader, RefusesMalformedFilesWithTheirMessages) {
    // Builds a loadable 4 x 4 RGB565 file, lets the case edit the builder, then serialises it, so
    // each case differs from a valid file by one change.
    auto with = [](auto edit) {
        MatBuilder b(TFormat::RGB565);
        b.cell({4, 4, 0, 1, Pattern(32)});
        edit(b);
        return b.Build();
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* message;
    };
    // A tag must be exactly "MAT ", so MATX and lower case are refused. Size 0, negatives and 8001
    // give the size message. A width of 48, or a 1-wide cell that declares a mip, gives the
    // power-of-two message. A huge SizeY, cut pixel data or a second declared level without its
    // data gives the read error.
    const Case cases[] = {
        {"tag MATX", with([](MatBuilder& b) {
             b.header.tag = {'M', 'A', 'T', 'X'};
         }),
         "Not a valid MAT file!"},
        {"tag lower case", with([](MatBuilder& b) {
             b.header.tag = {'m', 'a', 't', ' '};
         }),
         "Not a valid MAT file!"},
        {"version 20", with([](MatBuilder& b) { b.header.ver = 20; }), "Invalid Mat Version!"},
        {"SizeX 8001", with([](MatBuilder& b) { b.cells[0].SizeX = 8001; }), "Invalid Size in MipHeader!"},
        {"SizeX 0", with([](MatBuilder& b) { b.cells[0].SizeX = 0; }), "Invalid Size in MipHeader!"},
        {"SizeX -4", with([](MatBuilder& b) { b.cells[0].SizeX = -4; }), "Invalid Size in MipHeader!"},
        {"SizeY -4", with([](MatBuilder& b) { b.cells[0].SizeY = -4; }), "Invalid Size in MipHeader!"},
        {"SizeX 48", with([](MatBuilder& b) {
             b.cells[0] = {48, 1, 0, 1, Pattern(96)};
         }),
         "BitMap Width Must be a power of 2"},
        {"1-wide cell with a mip", with([](MatBuilder& b) {
             b.cells[0] = {1, 4, 0, 2, Pattern(12)};
         }),
         "BitMap Width Must be a power of 2"},
        {"SizeY huge", with([](MatBuilder& b) { b.cells[0].SizeY = 0x7FFFFFFF; }), "Read beyond end of file"},
        {"pixels cut short", with([](MatBuilder& b) { b.cells[0].pixels.resize(31); }),
         "Read beyond end of file"},
        {"mip cut short", with([](MatBuilder& b) { b.cells[0].NumMipMaps = 2; }), "Read beyond end of file"},
        {"record_count negative", with([](MatBuilder& b) {
             // autoCounts false keeps the hand-set record_count and cel_count; negative counts are
             // refused by name, while huge ones run into the read error.
             b.autoCounts = false, b.header.record_count = -1, b.header.cel_count = 1;
         }),
         "Invalid record_count in MAT header!"},
        {"record_count huge", with([](MatBuilder& b) {
             b.autoCounts = false, b.header.record_count = 0x7FFFFFFF, b.header.cel_count = 1;
         }),
         "Read beyond end of file"},
        {"cel_count negative", with([](MatBuilder& b) {
             b.autoCounts = false, b.header.record_count = 1, b.header.cel_count = -5;
         }),
         "Invalid cel_count in MAT header!"},
        {"cel_count huge", with([](MatBuilder& b) {
             b.autoCounts = false, b.header.record_count = 1, b.header.cel_count = 50000000;
         }),
         "Read beyond end of file"},
        {"bits 16 with ColorMode 0", with([](MatBuilder& b) { b.header.ColorMode = 0; }),
         "Unsupported MAT pixel format (bits 16, ColorMode 0, alpha_bpp 0, mat_Type 2)"},
        {"bits 32 without alpha", with([](MatBuilder& b) { b.header.bits = 32; }),
         "Unsupported MAT pixel format (bits 32, ColorMode 1, alpha_bpp 0, mat_Type 2)"},
        {"header cut short", std::vector<std::uint8_t>{'M', 'A', 'T', ' ', 50, 0}, "Read beyond end of file"},
        {"empty file", {}, "Read beyond end of file"},
    };
    // The unsupported-format message echoes bits, ColorMode, alpha_bpp and mat_Type as read. A
    // 6-byte header and an empty file both give the read error.
    for (const Case& c : cases)
        EXPECT_EQ(ReadError(c.bytes), c.message) << c.what;

    // colornum must lie in 0 to 255: 256 and -1 are both refused.
    MatBuilder colour(TFormat::COLOR8);
    colour.colors.push_back(TColorHeader{0, 256, {}});
    EXPECT_EQ(ReadError(colour.Build()), "Invalid colornum in ColorHeader!");
    colour.colors[0].colornum = -1;
    EXPECT_EQ(ReadError(colour.Build()), "Invalid colornum in ColorHeader!");

    // Seventeen 2 x 1 cells exceed the limit of 16.
    MatBuilder many(TFormat::INDEX);
    for (int i = 0; i < 17; ++i)
        many.cell({2, 1, 0, 1, {1, 2}});
    EXPECT_EQ(ReadError(many.Build()), "Cell count greater then 16");

    // INDEXCMP expects a palette after the cell data; with no trailer the reader runs past the
    // end.
    MatBuilder noPalette(TFormat::INDEXCMP);
    noPalette.cell({2, 1, 0, 1, {1, 2}});
    EXPECT_EQ(ReadError(noPalette.Build()), "Read beyond end of file");
}

TEST(MatReader, ShortFileIsAnInOutErrorAndAMissingFileAnOpenError) {
    MatBuilder b(TFormat::RGB565);
    // A 4 x 4 RGB565 cell needs 32 bytes; with only 10 the load throws EInOutError.
    b.cell({4, 4, 0, 1, Pattern(10)});
    EXPECT_THROW(Read(b.Build()), EInOutError);
    TMAT m(TFormat::BMP);
    EXPECT_THROW(m.LoadFromFile("/nonexistent/x.mat", 0), EFOpenError);
}

TEST(MatReader, EveryCutOfAValidFileFailsCleanly) {
    MatBuilder b(TFormat::INDEXTCMP);
    b.cell({4, 4, 1, 3, Pattern(LevelBytes(4, 4, 3, 1))});
    b.trailer = test::PaletteBytes(test::RampPalette());
    const std::vector<std::uint8_t> full = b.Build();
    EXPECT_NO_THROW(Read(full));
    // Every prefix, from the empty file to one byte short, must give the same read error, whether
    // the cut falls in the header, the pixels or the trailing palette.
    for (std::size_t n = 0; n < full.size(); ++n) {
        const std::vector<std::uint8_t> cut(full.begin(), full.begin() + std::ptrdiff_t(n));
        EXPECT_EQ(ReadError(cut), "Read beyond end of file") << n;
    }
}

TEST(StrToFormat, ExactDisplayNamesOnly) {
    // Every format before BMP round-trips through its display name. Matching is exact, so a change
    // of case or a trailing space falls back to BMP, as does the empty string, which is also BMP's
    // own name.
    for (int i = 0; i < int(TFormat::BMP); ++i)
        EXPECT_EQ(StrToFormat(FormatName(TFormat(i))), TFormat(i));
    EXPECT_EQ(StrToFormat("16-bit rgb565"), TFormat::BMP);
    EXPECT_EQ(StrToFormat("16-bit RGB565 "), TFormat::BMP);
    EXPECT_EQ(StrToFormat(""), TFormat::BMP);
    EXPECT_STREQ(FormatName(TFormat::BMP), "");
}

// Which pictures a texture takes as they are (the editor converts the others),
// and where mips may be made by shrinking them.
TEST(FormatTable, EncodingsTakenAsTheyAreAndMips) {
    using B = TBitmapFormat;
    // Each row lists the encodings a format accepts. The loop checks every encoding from 0 to
    // bfCustom, so an extra accepted encoding fails as surely as a missing one; RGBA4444 takes two
    // and BMP none.
    const struct {
        TFormat format;
        std::vector<B> taken;
        bool mips;
    } cases[] = {
        {TFormat::INDEX, {B::bf8bit}, true},
        {TFormat::INDEXT, {B::bf8bit}, false},
        {TFormat::RGB565, {B::bf16bit565}, true},
        {TFormat::ARGB1555, {B::bf16bitA1555}, false},
        {TFormat::RGBA4444, {B::bf16bitA444, B::bf32bit}, false},
        {TFormat::RGB888, {B::bf24bit}, true},
        {TFormat::RGBA8888, {B::bf32bit}, false},
        {TFormat::BMP, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(FormatName(c.format));
        EXPECT_EQ(FormatInfo(c.format).mips, c.mips);
        for (int e = 0; e <= int(B::bfCustom); ++e) {
            const bool taken = std::find(c.taken.begin(), c.taken.end(), B(e)) != c.taken.end();
            EXPECT_EQ(AcceptsEncoding(c.format, B(e)), taken) << e;
        }
    }
}

} // namespace
} // namespace veldo
