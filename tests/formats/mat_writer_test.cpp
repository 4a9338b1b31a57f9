/*
 * Writes textures in the MAT layout and checks the resulting bytes. Filled and Array build bitmap
 * arrays of a named format from seeded patterns, TMAT::CreateFromBMPArray turns them into a TMAT,
 * and MatBytes gives the file that I32 and HexBytes read at fixed offsets. The tests pin the
 * record and cell header words, the whole 76-byte header of each format, how 16-bit formats pack a
 * 32-bit pixel, the own-palette trailer, colour MATs that hold no pixels, and that a written file
 * reads back and writes again unchanged. Refused input must throw a message naming the cell, and
 * SaveMat renames "~1" in the file name only.
 */
#include "formats/Mat.h"
#include "model/ColorEncodings.h"
#include "model/Errors.h"
#include "support/ErrorOf.h"
#include "support/MatBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace veldo {
namespace {

using test::ErrorOf;
using test::Pattern;

// Reads the four bytes at o as a little-endian signed word, so 32 00 00 00 gives 50; o + 4 must
// not exceed b.size().
std::int32_t I32(const std::vector<std::uint8_t>& b, std::size_t o) {
    return std::int32_t(std::uint32_t(b[o]) | std::uint32_t(b[o + 1]) << 8 | std::uint32_t(b[o + 2]) << 16 |
                        std::uint32_t(b[o + 3]) << 24);
}

// Gives a w x h raster whose ByteCount bytes all come from the pattern of seed; only an 8-bit
// raster also gets pal, by default the ramp palette.
Raster Filled(int w, int h, PixelFormat pf, unsigned seed, const TCMPPal& pal = test::RampPalette()) {
    Raster r(w, h, pf);
    const auto p = Pattern(r.ByteCount(), seed);
    std::copy(p.begin(), p.end(), r.Bits());
    if (pf == PixelFormat::pf8bit) r.SetPalette(pal);
    return r;
}

// Builds square cells of side size, each followed at once by its mips, because a mip joins the
// last cell added. Mip m has side size >> m, so size 16 with 2 mips gives 16, 8 and 4. Cells take
// seed c + 1 and mips 10 * c + m, so each image has its own seed.
TBMPARRAY Array(const char* format, PixelFormat pf, int cells, int size, int mips) {
    TBMPARRAY a;
    a.fmt(format);
    for (int c = 0; c < cells; ++c) {
        a.AddCellFromBMP(Filled(size, size, pf, unsigned(c + 1)));
        for (int m = 1; m <= mips; ++m)
            a.AddSubMipMapFromBMP(Filled(size >> m, size >> m, pf, unsigned(10 * c + m)));
    }
    return a;
}

TEST(MatWriter, SingleIndexedCellLayout) {
    const std::vector<std::uint8_t> b =
        TMAT::CreateFromBMPArray(Array("8-bit INDEXED", PixelFormat::pf8bit, 1, 64, 0)).MatBytes();
    // The 76-byte header, a 40-byte texture record, a 24-byte cell header and 64 x 64 one-byte
    // pixels, with no mips and no palette trailer.
    ASSERT_EQ(b.size(), 76u + 40u + 24u + 4096u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "MAT ");
    EXPECT_EQ(I32(b, 4), 50);
    EXPECT_EQ(I32(b, 8), 2);   // mat_Type
    EXPECT_EQ(I32(b, 12), 1);  // record_count
    EXPECT_EQ(I32(b, 16), 1);  // cel_count
    EXPECT_EQ(I32(b, 24), 8);  // bits
    EXPECT_EQ(I32(b, 76), 8);  // textype
    // The texture record starts at 76, so its last word, at 112, is the cell it maps.
    EXPECT_EQ(I32(b, 112), 0); // cel_idx
    // The cell header starts right after the 40-byte record, at 116, and opens with the cell's
    // size.
    EXPECT_EQ(I32(b, 116), 64);
    EXPECT_EQ(I32(b, 116 + 8), 0);  // TransparentBool
    // NumMipMaps counts the cell's own image too: a cell with no mips stores 1.
    EXPECT_EQ(I32(b, 116 + 20), 1); // NumMipMaps
}

// "4D415420 32000000 ..." as bytes.
std::vector<std::uint8_t> HexBytes(const std::string& hex) {
    std::vector<std::uint8_t> out;
    // Spaces between words are skipped and each other pair of characters is read as one base-16
    // byte, "0B" giving 11. The i + 1 bound drops a last lone digit, and a pair that is not hex
    // makes std::stoi throw.
    for (std::size_t i = 0; i + 1 < hex.size();) {
        if (hex[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(std::uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

// The 76 header bytes of a one-cell texture of each format: tag, ver 50,
// mat_Type, record_count 1, cel_count (0 for a colour MAT), ColorMode, bits,
// the red, green and blue widths, shifts and dropped bits, then alpha_bpp,
// alpha_sh and alpha_BitDif.
TEST(MatWriter, HeaderOfEachFormatByteForByte) {
    // Each row gives the format name, the pixel format its cell is made in, and the 19 header
    // words the writer must produce for it.
    const struct {
        const char* format;
        PixelFormat pixels;
        const char* header;
    } cases[] = {
        {"8-bit INDEXED", PixelFormat::pf8bit,
         "4D415420 32000000 02000000 01000000 01000000 00000000 08000000 00000000 00000000 00000000 "
         "00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000"},
        {"8-bit trans INDEXED", PixelFormat::pf8bit,
         "4D415420 32000000 02000000 01000000 01000000 00000000 08000000 00000000 00000000 00000000 "
         "00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000"},
        {"8-bit INDEXED int CMP", PixelFormat::pf8bit,
         "4D415420 32000000 03000000 01000000 01000000 00000000 08000000 00000000 00000000 00000000 "
         "00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000"},
        {"8-bit INDEXED trans int CMP", PixelFormat::pf8bit,
         "4D415420 32000000 03000000 01000000 01000000 00000000 08000000 00000000 00000000 00000000 "
         "00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000"},
        {"8-bit COLOR", PixelFormat::pf8bit,
         "4D415420 32000000 00000000 01000000 00000000 00000000 08000000 00000000 00000000 00000000 "
         "00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000"},
        {"16-bit RGB565", PixelFormat::pf16bit,
         "4D415420 32000000 02000000 01000000 01000000 01000000 10000000 05000000 06000000 05000000 "
         "0B000000 05000000 00000000 03000000 02000000 03000000 00000000 00000000 00000000"},
        {"16-bit ARGB1555", PixelFormat::pf15bit,
         "4D415420 32000000 02000000 01000000 01000000 01000000 10000000 05000000 05000000 05000000 "
         "0A000000 05000000 00000000 03000000 03000000 03000000 01000000 0F000000 07000000"},
        {"16-bit RGBA5551", PixelFormat::pf32bit,
         "4D415420 32000000 02000000 01000000 01000000 02000000 10000000 05000000 05000000 05000000 "
         "0B000000 06000000 01000000 03000000 03000000 03000000 01000000 00000000 07000000"},
        {"16-bit RGBA4444", PixelFormat::pf32bit,
         "4D415420 32000000 02000000 01000000 01000000 02000000 10000000 04000000 04000000 04000000 "
         "0C000000 08000000 04000000 04000000 04000000 04000000 04000000 00000000 04000000"},
        {"24-bit RGB", PixelFormat::pf24bit,
         "4D415420 32000000 02000000 01000000 01000000 01000000 18000000 08000000 08000000 08000000 "
         "10000000 08000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000"},
        {"32-bit RGBA", PixelFormat::pf32bit,
         "4D415420 32000000 02000000 01000000 01000000 02000000 20000000 08000000 08000000 08000000 "
         "18000000 10000000 08000000 00000000 00000000 00000000 08000000 00000000 00000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        TBMPARRAY a = Array(c.format, c.pixels, 1, 8, 0);
        // Byte 1 is the high byte of the first 16-bit pixel. The edited raster goes into a fresh
        // array of the same format with no mips.
        if (c.pixels == PixelFormat::pf15bit) { // an ARGB1555 cell has a pixel with bit 15 set
            Raster cell = a.GetCell(0);
            cell.Bits()[1] |= 0x80;
            a = TBMPARRAY();
            a.fmt(c.format);
            a.AddCellFromBMP(cell);
        }
        const std::vector<std::uint8_t> b = TMAT::CreateFromBMPArray(a).MatBytes();
        const std::vector<std::uint8_t> want = HexBytes(c.header);
        // Guards the table itself: each string must hold exactly 19 words.
        ASSERT_EQ(want.size(), 76u);
        // Checked first, so a short file fails here instead of the 76-byte slice reading past its
        // end.
        ASSERT_GE(b.size(), 76u);
        EXPECT_EQ(std::vector<std::uint8_t>(b.begin(), b.begin() + 76), want);
    }
}

TEST(MatWriter, OwnPaletteVariantWithMips) {
    // Made with no mips, so the two added below are its only ones and the cell header counts 3
    // images.
    TBMPARRAY a = Array("8-bit INDEXED trans int CMP", PixelFormat::pf8bit, 1, 64, 0);
    // An all-zero palette with only entry 3 set to 7, 8, 9, so its bytes show which image's
    // palette ends up in the trailer.
    TCMPPal last{};
    last[3] = {7, 8, 9};
    a.AddSubMipMapFromBMP(Filled(32, 32, PixelFormat::pf8bit, 5));
    a.AddSubMipMapFromBMP(Filled(16, 16, PixelFormat::pf8bit, 6, last));
    const std::vector<std::uint8_t> b = TMAT::CreateFromBMPArray(a).MatBytes();
    // Images of 64, 32 and 16 pixels square at one byte each (4096, 1024 and 256 bytes), then 768
    // bytes of palette: 256 entries of three bytes.
    ASSERT_EQ(b.size(), 76u + 40u + 24u + 4096u + 1024u + 256u + 768u);
    EXPECT_EQ(I32(b, 8), 3);
    // The "trans" format sets the transparent flag.
    EXPECT_EQ(I32(b, 116 + 8), 1);
    EXPECT_EQ(I32(b, 116 + 20), 3);
    // The trailer is the last 768 bytes, and entry 3 sits at bytes 3 * 3 = 9 to 11 of it.
    const std::size_t pal = b.size() - 768;
    EXPECT_EQ(b[pal + 9], 7); // the palette of the last image encoded
    EXPECT_EQ(b[pal + 11], 9);
}

TEST(MatWriter, ColourMatStoresTopLeftIndices) {
    TBMPARRAY a;
    a.fmt("8-bit COLOR");
    // Each cell's top-left index differs and its second pixel is 99, so only the first pixel may
    // reach the file.
    for (std::uint8_t idx : {4, 31, 200}) {
        Raster cell(8, 8, PixelFormat::pf8bit);
        cell.Bits()[0] = idx;
        cell.Bits()[1] = 99;
        a.AddCellFromBMP(cell);
    }
    const std::vector<std::uint8_t> b = TMAT::CreateFromBMPArray(a).MatBytes();
    // A colour MAT is the header plus one 24-byte record per cell, with no cell headers or pixels.
    ASSERT_EQ(b.size(), 76u + 3 * 24u);
    EXPECT_EQ(I32(b, 8), 0);
    EXPECT_EQ(I32(b, 12), 3);
    EXPECT_EQ(I32(b, 16), 0);
    // The second word of each record holds its cell's top-left index.
    EXPECT_EQ(I32(b, 76 + 4), 4);
    EXPECT_EQ(I32(b, 76 + 24 + 4), 31);
    EXPECT_EQ(I32(b, 76 + 48 + 4), 200);
}

TEST(MatWriter, Rgba4444KeepsTheTopFourBits) {
    TBMPARRAY a;
    a.fmt("16-bit RGBA4444");
    // A single pixel, so its 16-bit result is the file's last two bytes.
    Raster cell(1, 1, PixelFormat::pf32bit);
    const std::uint8_t px[] = {0xFF, 0x80, 0x12, 0x7F};
    std::copy(std::begin(px), std::end(px), cell.Bits());
    a.AddCellFromBMP(cell);
    const std::vector<std::uint8_t> b = TMAT::CreateFromBMPArray(a).MatBytes();
    // The word packs the top four bits of bytes 2, 1, 0 and 3, from high to low. Here 0x12, 0x80,
    // 0xFF and 0x7F give 1, 8, F and 7, which is 0x18F7.
    EXPECT_EQ(b[b.size() - 2] | b[b.size() - 1] << 8, 0x18F7);
}

// Writer -> reader -> writer gives the identical file.
TEST(MatWriter, WrittenFilesSurviveAReadAndWriteByteForByte) {
    struct Case {
        const char* format;
        PixelFormat pf;
    };
    const Case cases[] = {
        {"8-bit INDEXED", PixelFormat::pf8bit},         {"8-bit trans INDEXED", PixelFormat::pf8bit},
        {"8-bit INDEXED int CMP", PixelFormat::pf8bit}, {"8-bit INDEXED trans int CMP", PixelFormat::pf8bit},
        {"16-bit RGB565", PixelFormat::pf16bit},        {"16-bit ARGB1555", PixelFormat::pf15bit},
        {"16-bit RGBA4444", PixelFormat::pf32bit},      {"16-bit RGBA5551", PixelFormat::pf32bit},
        {"24-bit RGB", PixelFormat::pf24bit},           {"32-bit RGBA", PixelFormat::pf32bit},
    };
    for (const Case& c : cases) {
        // Each format is written both with no mips and with two, each time from two 16 x 16 cells.
        for (int mips : {0, 2}) {
            SCOPED_TRACE(std::string(c.format) + " mips " + std::to_string(mips));
            const std::vector<std::uint8_t> first =
                TMAT::CreateFromBMPArray(Array(c.format, c.pf, 2, 16, mips)).MatBytes();
            TMAT reader(TFormat::BMP);
            // The reader gets the ramp palette, the same one Filled gives to 8-bit cells.
            reader.SetCMP(test::RampPalette());
            const TBMPARRAY back = reader.LoadFromMemory(first, 0);
            // The format name must come back unchanged, because the writer chooses the layout by
            // that name.
            EXPECT_EQ(back.fmt(), c.format);
            EXPECT_EQ(TMAT::CreateFromBMPArray(back).MatBytes(), first);
        }
    }
}

TEST(MatWriter, ThirtyTwoBitCellsUseEachFormatsOwnLayout) {
    Raster cell(2, 1, PixelFormat::pf32bit);
    // Taken as B, G, R, A, the first pixel is red 0x80, green 0x10 and blue 0xF8 with alpha 0xFF.
    // The second is green 0xF8 and blue 0x08 with alpha 0.
    const std::uint8_t px[] = {0xF8, 0x10, 0x80, 0xFF, 0x08, 0xF8, 0x00, 0x00};
    std::copy(std::begin(px), std::end(px), cell.Bits());
    struct Case {
        const char* format;
        std::uint16_t first, second;
    };
    // Each field keeps its channel's top bits: red 0x80 is 0x10 in 5 bits, green 0x10 is 0x04 in 6
    // bits or 0x02 in 5, and blue 0xF8 is 0x1F. The alpha bit is set only for the first pixel,
    // whose alpha is 0xFF.
    const Case cases[] = {
        {"16-bit RGB565", std::uint16_t(0x10 << 11 | 0x04 << 5 | 0x1F), std::uint16_t(0x3E << 5 | 0x01)},
        {"16-bit ARGB1555", std::uint16_t(0x8000 | 0x10 << 10 | 0x02 << 5 | 0x1F),
         std::uint16_t(0x1F << 5 | 0x01)},
        {"16-bit RGBA5551", std::uint16_t(0x10 << 11 | 0x02 << 6 | 0x1F << 1 | 1),
         std::uint16_t(0x1F << 6 | 0x01 << 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        TBMPARRAY a;
        a.fmt(c.format);
        a.AddCellFromBMP(cell);
        const std::vector<std::uint8_t> b = TMAT::CreateFromBMPArray(a).MatBytes();
        // The two pixels are the file's last four bytes, the first pixel first.
        EXPECT_EQ(LoadWord(b.data() + b.size() - 4), c.first);
        EXPECT_EQ(LoadWord(b.data() + b.size() - 2), c.second);
    }
}

// A cell's pixels are counted into the last cell added: a mip of an earlier
// cell (or of none) is refused, and the texture stays one its reader takes.
TEST(MatWriter, RefusesAMipThatDoesNotFollowItsCell) {
    struct Case {
        int cell;
        const char* error;
    } const cases[] = {
        {0, "Mip map of cell 0 added after a later cell"},
        {2, "Mip map added to a missing cell"},
        {-1, "Mip map added to a missing cell"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        // Two cells with no mips; each case then adds a mip that must be refused.
        TMAT mat(TFormat::INDEX);
        mat.AddCellFromBMP(Filled(8, 8, PixelFormat::pf8bit, 1));
        mat.AddCellFromBMP(Filled(8, 8, PixelFormat::pf8bit, 2));
        EXPECT_EQ(ErrorOf([&] { mat.AddSubMipMapFromBMP(c.cell, Filled(4, 4, PixelFormat::pf8bit, 3)); }),
                  c.error);
        // The refused call must leave the texture as it was: it still writes, and reads back as
        // two cells with no mips.
        const std::vector<std::uint8_t> bytes = mat.MatBytes();
        TMAT reader;
        const TBMPARRAY back = reader.LoadFromMemory(bytes, 0);
        ASSERT_EQ(back.GetCellCount(), 2);
        EXPECT_EQ(back.CellMipCount(0), 0);
        EXPECT_EQ(back.CellMipCount(1), 0);
    }
}

TEST(MatWriter, RefusesWhatItCannotStoreNamingTheCell) {
    // 24-bit rasters in an 8-bit format; the first cell that does not fit is the one named.
    TBMPARRAY mixed = Array("8-bit INDEXED", PixelFormat::pf24bit, 2, 8, 0);
    EXPECT_EQ(ErrorOf([&] { TMAT::CreateFromBMPArray(mixed); }),
              "Cannot save cell 0: a 24-bit image does not fit the format \"8-bit INDEXED\"");

    TBMPARRAY fewer;
    fewer.fmt("16-bit RGB565");
    fewer.AddCellFromBMP(Raster(8, 8, PixelFormat::pf16bit));
    // This mip joins cell 0, so cell 1, added after it with none, breaks the rule that every cell
    // has the same number of mips.
    fewer.AddSubMipMapFromBMP(Raster(4, 4, PixelFormat::pf16bit));
    fewer.AddCellFromBMP(Raster(8, 8, PixelFormat::pf16bit));
    EXPECT_EQ(ErrorOf([&] { TMAT::CreateFromBMPArray(fewer); }),
              "Cannot save cell 1: it has 0 mips, cell 0 has 1");

    TBMPARRAY none = Array("", PixelFormat::pf16bit, 1, 8, 0);
    EXPECT_EQ(ErrorOf([&] { TMAT::CreateFromBMPArray(none); }),
              "Cannot save the texture: \"\" is not a MAT format");
    // Format names are matched with their case: the lower-case name is refused just like the empty
    // one.
    none.fmt("16-bit rgb565");
    EXPECT_EQ(ErrorOf([&] { TMAT::CreateFromBMPArray(none); }),
              "Cannot save the texture: \"16-bit rgb565\" is not a MAT format");

    // A 32-bit cell is refused for the colour format too.
    TBMPARRAY colour = Array("8-bit COLOR", PixelFormat::pf32bit, 1, 8, 0);
    EXPECT_EQ(ErrorOf([&] { TMAT::CreateFromBMPArray(colour); }),
              "Cannot save cell 0: a 32-bit image does not fit the format \"8-bit COLOR\"");
}

TEST(MatWriter, SaveReplacesTildeOneInTheFileNameOnlyAndWritesWhole) {
    test::TempDir dir;
    std::filesystem::create_directories(dir.path() / "a~1");
    std::filesystem::create_directories(dir.path() / "a_1");
    const TMAT mat = TMAT::CreateFromBMPArray(Array("24-bit RGB", PixelFormat::pf24bit, 1, 4, 0));
    // The folder is the one the user named; only the file name is renamed.
    EXPECT_EQ(mat.SaveMat(dir.file("a~1/b~1.mat")), dir.file("a~1/b_1.mat"));
    EXPECT_EQ(test::ReadFile(dir.file("a~1/b_1.mat")), mat.MatBytes());
    // The one entry left in a~1 is the written file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / "a~1"), {}),
              1); // no temporary left
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / "a_1"), {}), 0);
    // A missing folder makes the save throw EFCreateError, and no renamed folder is created in its
    // place.
    EXPECT_THROW(mat.SaveMat(dir.file("missing~1/x.mat")), EFCreateError);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing_1"));
}

} // namespace
} // namespace veldo
