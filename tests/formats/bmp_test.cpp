/*
 * Exercises the BMP codec end to end. Rasters filled from seeded patterns are written to temporary
 * files or encoded in memory, then read back. Hand-built files from BmpBuilder probe how the
 * reader handles headers, masks, padding, row order, colour tables and RLE. Each test compares
 * whole pixel buffers through Bytes, so a change in row order, padding removal or channel order
 * shows as a byte mismatch. Malformed or truncated input must throw an exact message or exception
 * type, while encodings the reader cannot decode must come back as an empty image with one notice
 * and bfCustom.
 */
#include "formats/Bmp.h"
#include "model/ColorEncodings.h"
#include "model/Errors.h"
#include "model/Notice.h"
#include "support/BmpBuilder.h"
#include "support/ErrorOf.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace veldo {
namespace {

using test::BmpSpec;
using test::BuildBmp;
using test::ErrorOf;
using test::Pattern;

// Copies ByteCount bytes from Bits into a vector, so EXPECT_EQ can compare two images byte for
// byte and print any difference.
std::vector<std::uint8_t> Bytes(const Raster& r) {
    return {r.Bits(), r.Bits() + r.ByteCount()};
}

// Fills every pixel byte from Pattern with the given seed; 8-bit rasters also get the ramp
// palette, so the round trip can check that the colour table survives.
Raster Filled(int w, int h, PixelFormat pf, unsigned seed) {
    Raster r(w, h, pf);
    const auto p = Pattern(r.ByteCount(), seed);
    std::copy(p.begin(), p.end(), r.Bits());
    if (pf == PixelFormat::pf8bit) r.SetPalette(test::RampPalette());
    return r;
}

TEST(BmpCodec, WriteThenReadGivesThePixelsBack) {
    struct Case {
        PixelFormat pf;
        TBitmapFormat written, read;
        int width;
    };
    // Widths are chosen against 4-byte row alignment: a 24-bit row 2 wide holds 6 pixel bytes and
    // 2 padding bytes, and a 16-bit row 1 wide holds 2 and 2, so the reader must drop padding it
    // never put into the raster.
    const Case cases[] = {
        {PixelFormat::pf8bit, TBitmapFormat::bf8bit, TBitmapFormat::bf8bit, 4},
        {PixelFormat::pf8bit, TBitmapFormat::bf8bit, TBitmapFormat::bf8bit, 2}, // 2 padding bytes a row
        {PixelFormat::pf24bit, TBitmapFormat::bf24bit, TBitmapFormat::bf24bit, 2},
        {PixelFormat::pf16bit, TBitmapFormat::bf16bit565, TBitmapFormat::bf16bit565, 1},
        {PixelFormat::pf15bit, TBitmapFormat::bf16bitA1555, TBitmapFormat::bf16bitA1555, 8},
        {PixelFormat::pf32bit, TBitmapFormat::bf32bit, TBitmapFormat::bf32bit, 16},
    };
    test::TempDir dir;
    // Each case gets its own seed, so no two images share content and a stale file from the
    // previous case cannot pass.
    unsigned seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.pf));
        const Raster image = Filled(c.width, 3, c.pf, seed++);
        // Pins the encoding the writer will use before writing, so a case that detects a different
        // layout fails here rather than as a confusing pixel mismatch later.
        ASSERT_EQ(DetectBitmapFormat(image), c.written);
        // Every case uses the same path, so each WriteBMP replaces the previous file.
        const std::string path = dir.file("x.bmp");
        WriteBMP(image, path);
        const BmpImage read = ReadBMP(path);
        const Raster& back = read.image;
        EXPECT_EQ(read.encoding, c.read);
        EXPECT_EQ(back.pixelFormat(), c.pf);
        EXPECT_EQ(back.Width(), image.Width());
        EXPECT_EQ(back.Height(), 3);
        EXPECT_EQ(Bytes(back), Bytes(image));
        if (c.pf == PixelFormat::pf8bit) {
            EXPECT_EQ(back.Palette(), test::RampPalette());
        }
    }
}

TEST(BmpCodec, FifteenBitWithoutAlphaBitsIsWrittenInThe1555Layout) {
    Raster image(4, 2, PixelFormat::pf15bit);
    // Word values run from 0x1234 to 0x1242 as i goes from 0 to 14, so no pixel sets bit 15 and
    // detection reports the X1555 variant.
    for (std::size_t i = 0; i < image.ByteCount(); i += 2)
        StoreWord(image.Bits() + i, std::uint16_t(0x1234 + i));
    EXPECT_EQ(DetectBitmapFormat(image), TBitmapFormat::bf16bitX1555);
    const std::vector<std::uint8_t> file = EncodeBMP(image);
    // Offset 28 is the info header's bit count: 14 bytes of file header plus 14 bytes into the
    // info header.
    EXPECT_EQ(LoadWord(file.data() + 28), 16);
    EXPECT_EQ(file[58] | file[59] << 8, 0x03E0); // green mask
    EXPECT_EQ(Bytes(ReadBMPFromMemory(file).image), Bytes(image));
    // Setting bit 15 in a single pixel (row 1, byte offset 6, the fourth pixel) is enough for
    // detection to switch to A1555.
    StoreWord(image.ScanLine(1) + 6, 0x8000);
    EXPECT_EQ(DetectBitmapFormat(image), TBitmapFormat::bf16bitA1555);
}

TEST(BmpCodec, VersionFourHeaderByteForByte) {
    Raster one(1, 1, PixelFormat::pf16bit);
    StoreWord(one.Bits(), 0xBEEF);
    const std::vector<std::uint8_t> f = EncodeBMP(one);
    // One 565 pixel gives 126 bytes: a 14-byte file header, a 108-byte version four info header
    // (its size stored at offset 14), pixel data at offset 122, and 2 pixel bytes padded to a
    // 4-byte row. Offset 30 holds compression 3, offset 34 the 4-byte image size, offsets 54 to 66
    // the red, green, blue and alpha masks, and offset 70 the field after them.
    ASSERT_EQ(f.size(), 126u);
    auto u32 = [&](std::size_t o) {
        return std::uint32_t(f[o] | f[o + 1] << 8 | f[o + 2] << 16 | std::uint32_t(f[o + 3]) << 24);
    };
    EXPECT_EQ(f[0], 'B');
    EXPECT_EQ(f[1], 'M');
    EXPECT_EQ(u32(2), 126u);
    EXPECT_EQ(u32(10), 122u);
    EXPECT_EQ(u32(14), 108u);
    EXPECT_EQ(u32(30), 3u);
    EXPECT_EQ(u32(34), 4u);
    EXPECT_EQ(u32(54), 0xF800u);
    EXPECT_EQ(u32(58), 0x07E0u);
    EXPECT_EQ(u32(62), 0x001Fu);
    EXPECT_EQ(u32(66), 0u);
    EXPECT_EQ(u32(70), 0u);
    EXPECT_EQ(LoadWord(f.data() + 122), 0xBEEF);
    EXPECT_EQ(LoadWord(f.data() + 124), 0); // padding

    // For 32 bits the writer sets an alpha mask and a nonzero value at offset 70 that is pinned
    // exactly; two 4-byte pixels need no padding, hence 122 + 8 bytes.
    const std::vector<std::uint8_t> g = EncodeBMP(Raster(2, 1, PixelFormat::pf32bit));
    auto v = [&](std::size_t o) {
        return std::uint32_t(g[o] | g[o + 1] << 8 | g[o + 2] << 16 | std::uint32_t(g[o + 3]) << 24);
    };
    EXPECT_EQ(v(54), 0x00FF0000u);
    EXPECT_EQ(v(66), 0xFF000000u);
    EXPECT_EQ(v(70), 0x73524742u);
    EXPECT_EQ(v(2), 122u + 8u);
}

TEST(BmpCodec, SixteenBitVariants) {
    struct Case {
        const char* what;
        std::uint32_t compression, infoSize;
        std::vector<std::uint32_t> masks;
        std::uint16_t word;
        TBitmapFormat format;
        PixelFormat pf;
        std::vector<std::uint8_t> pixel; // the decoded pixel's bytes
    };
    // BI_RGB 16-bit data is read as 1555 with its bytes unchanged. The 4444 cases expand to blue,
    // green, red, alpha bytes, with each nibble doubled. Word 0xF84C under masks 0x0F00, 0x00F0,
    // 0x000F has red 8, green 4 and blue 0xC, giving 204, 68, 136, and alpha is 255 with or
    // without an alpha mask. Word 0x1E3C under the RGBA masks gives 51, 238, 17 and alpha 0xC as
    // 204.
    const Case cases[] = {
        {"BI_RGB", 0, 40, {}, 0xFFFF, TBitmapFormat::bf16bitA1555, PixelFormat::pf15bit, {0xFF, 0xFF}},
        {"565",
         3,
         40,
         {0xF800, 0x07E0, 0x001F},
         0x1234,
         TBitmapFormat::bf16bit565,
         PixelFormat::pf16bit,
         {0x34, 0x12}},
        {"1555 v4",
         3,
         108,
         {0x7C00, 0x03E0, 0x001F, 0x8000},
         0x8421,
         TBitmapFormat::bf16bitA1555,
         PixelFormat::pf15bit,
         {0x21, 0x84}},
        {"ARGB4444 no alpha mask",
         3,
         52,
         {0x0F00, 0x00F0, 0x000F},
         0xF84C,
         TBitmapFormat::bf16bitX444,
         PixelFormat::pf32bit,
         {204, 68, 136, 255}},
        {"ARGB4444 v5",
         3,
         124,
         {0x0F00, 0x00F0, 0x000F, 0xF000},
         0xF84C,
         TBitmapFormat::bf16bitA444,
         PixelFormat::pf32bit,
         {204, 68, 136, 255}},
        {"RGBA4444 by masks",
         3,
         56,
         {0xF000, 0x0F00, 0x00F0, 0x000F},
         0x1E3C,
         TBitmapFormat::bf16bitA444,
         PixelFormat::pf32bit,
         {51, 238, 17, 204}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The single 16-bit pixel is followed by 2 zero bytes, so the one row fills its 4 bytes.
        BmpSpec s{1,
                  1,
                  16,
                  c.compression,
                  c.infoSize,
                  c.masks,
                  {},
                  0,
                  {std::uint8_t(c.word), std::uint8_t(c.word >> 8), 0, 0}};
        const BmpImage read = ReadBMPFromMemory(BuildBmp(s));
        const Raster& r = read.image;
        EXPECT_EQ(read.encoding, c.format);
        EXPECT_EQ(r.pixelFormat(), c.pf);
        EXPECT_EQ(Bytes(r), c.pixel);
    }
}

TEST(BmpCodec, ThirtyTwoBitMasks) {
    const std::vector<std::uint8_t> px = {0x11, 0x22, 0x33, 0x44};
    BmpSpec s{1, 1, 32, 3, 40, {0xFF000000, 0x00FF0000, 0x0000FF00}, {}, 0, px};
    // Bytes 11 22 33 44 form the little-endian value 0x44332211. With red in the top byte, green
    // next and blue below, the pixel becomes blue 0x22, green 0x33, red 0x44 and a zero fourth
    // byte.
    EXPECT_EQ(Bytes(ReadBMPFromMemory(BuildBmp(s)).image), (std::vector<std::uint8_t>{0x22, 0x33, 0x44, 0}));
    s.masks = {0x00FF0000, 0x0000FF00, 0x000000FF};
    // The standard masks leave the stored bytes exactly as they are.
    EXPECT_EQ(Bytes(ReadBMPFromMemory(BuildBmp(s)).image), px);
    // Any other layout by its masks: 10-bit channels, a 2-bit alpha.
    s.infoSize = 56;
    s.masks = {0x000003FF, 0x000FFC00, 0x3FF00000, 0xC0000000};
    // The expected bytes match moving each channel to 8 bits by shifting: red 0x3FF >> 2 = 255,
    // green 0x200 >> 2 = 128, blue 1 >> 2 = 0 and alpha 2 << 6 = 128, giving 0, 128, 255, 128 in
    // blue, green, red, alpha order.
    const std::uint32_t v = 0x3FFu | (0x200u << 10) | (0x001u << 20) | (2u << 30);
    s.pixels = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
    const BmpImage read = ReadBMPFromMemory(BuildBmp(s));
    EXPECT_EQ(Bytes(read.image), (std::vector<std::uint8_t>{0, 128, 255, 128}));
    // A layout recognised only from arbitrary masks is still reported as bf32bit.
    EXPECT_EQ(read.encoding, TBitmapFormat::bf32bit);
}

TEST(BmpCodec, RowsPaddingAndTopDown) {
    // 24-bit, 2 wide: 6 pixel bytes and 2 padding bytes a row; rows bottom-up.
    const std::vector<std::uint8_t> rows = {1, 2, 3, 4, 5, 6, 0xEE, 0xEE, 7, 8, 9, 10, 11, 12, 0xEE, 0xEE};
    BmpSpec s{2, 2, 24, 0, 40, {}, {}, 0, rows};
    // Bottom-up storage puts the first stored row at the bottom, so the raster starts with 7 to
    // 12, and neither row's two 0xEE padding bytes is copied.
    Raster r = ReadBMPFromMemory(BuildBmp(s)).image;
    EXPECT_EQ(Bytes(r), (std::vector<std::uint8_t>{7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}));
    s.height = -2; // stored top-down: read the right way up
    r = ReadBMPFromMemory(BuildBmp(s)).image;
    EXPECT_EQ(Bytes(r), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    // 64 x 48 is read; only the width must be a power of two.
    s = BmpSpec{64, 48, 24, 0, 40, {}, {}, 0, std::vector<std::uint8_t>(64 * 3 * 48)};
    EXPECT_EQ(ReadBMPFromMemory(BuildBmp(s)).image.Height(), 48);
}

TEST(BmpCodec, EightBitColourTableAndRle) {
    // Colour table entries are stored as blue, green, red and a spare byte, so entry 1 (40, 50,
    // 60) reads as RGB 60, 50, 40. The index row 0, 1, 1, 0 fills the 4-byte row exactly.
    BmpSpec s{4, 1, 8, 0, 40, {}, {10, 20, 30, 0, 40, 50, 60, 0}, 2, {0, 1, 1, 0}};
    Raster r = ReadBMPFromMemory(BuildBmp(s)).image;
    EXPECT_EQ(r.Pixel(1, 0), RGBToColor(60, 50, 40));
    EXPECT_EQ(r.Palette()[2], (RGBTriple{0, 0, 0})); // entries past the table are black
    // RLE8: a run of three 1s, a literal of three bytes (those past the row's
    // end are dropped) padded to a word, end of bitmap.
    s.compression = 1;
    s.pixels = {3, 1, 0, 3, 0, 1, 0, 0, 0, 1};
    r = ReadBMPFromMemory(BuildBmp(s)).image;
    // The run puts 1 at x = 0 to 2 and the literal's first byte, 0, lands at x = 3. One pad byte
    // after the three literal bytes keeps the stream word-aligned before 0, 1 ends the bitmap.
    EXPECT_EQ(Bytes(r), (std::vector<std::uint8_t>{1, 1, 1, 0}));
}

// RLE8 over three rows, stored bottom-up: a literal of three bytes padded to
// a word then a run, a run cut short by the end of its line (the rest of the
// row stays index 0), a literal of four bytes without padding; each row ends
// with an end of line, the last with the end of the bitmap.
TEST(BmpCodec, RleRowsPaddingAndEndsOfLine) {
    // Sixteen zeroed colour entries with a count of 16, so only the indices matter.
    BmpSpec s{4, 3, 8, 1, 40, {}, std::vector<std::uint8_t>(4 * 16, 0), 16, {}};
    s.pixels = {0, 3, 5, 6, 7, 0, 1, 8, 0, 0, // bottom row: 5 6 7, pad, one 8, end of line
                2, 9, 0, 0,                   // middle row: two 9s, end of line
                0, 4, 1, 2, 3, 4, 0, 0,       // top row: 1 2 3 4, end of line
                0, 1};                        // end of bitmap
    const Raster r = ReadBMPFromMemory(BuildBmp(s)).image;
    ASSERT_EQ(r.Width(), 4);
    ASSERT_EQ(r.Height(), 3);
    // The buffer lists the top row first, so the stream's bottom row (5 6 7 8) comes last and the
    // middle row keeps index 0 after its two 9s.
    EXPECT_EQ(Bytes(r), (std::vector<std::uint8_t>{1, 2, 3, 4, 9, 9, 0, 0, 5, 6, 7, 8}));
}

TEST(BmpCodec, RefusalsAndUnsupportedEncodings) {
    EXPECT_EQ(ErrorOf([] {
                  // The 64 height is a power of two, so the message comes from the width of 48.
                  ReadBMPFromMemory(BuildBmp({48, 64, 24, 0, 40, {}, {}, 0, {}}));
              }),
              "Bitmap size is not a power of 2!");
    EXPECT_EQ(ErrorOf([] {
                  ReadBMPFromMemory(BuildBmp({4, 1, 24, 0, 12, {}, {}, 0, {}}));
              }),
              "Unsupported BITMAPINFOHEADER");
    EXPECT_EQ(ErrorOf([] {
                  // A 4 x 4 24-bit image needs 4 rows of 12 bytes, 48 in all; 47 bytes must fail
                  // with the read error.
                  ReadBMPFromMemory(BuildBmp({4, 4, 24, 0, 40, {}, {}, 0, Pattern(47)}));
              }),
              "Read beyond end of file");
    EXPECT_EQ(ErrorOf([] {
                  // A height of 0x7FFFFFFF against 48 bytes of data must give the same read error.
                  ReadBMPFromMemory(BuildBmp({4, 0x7FFFFFFF, 24, 0, 40, {}, {}, 0, Pattern(48)}));
              }),
              "Read beyond end of file");
    std::vector<std::uint8_t> cut = BuildBmp({4, 1, 24, 0, 40, {}, {}, 0, Pattern(12)});
    // Cutting the file at 30 bytes ends it inside the info header; only the exception type is
    // required.
    cut.resize(30);
    EXPECT_THROW(ReadBMPFromMemory(cut), EInOutError);

    struct Unsupported {
        const char* what;
        BmpSpec spec;
    };
    // Well-formed files in encodings the reader does not decode must not throw; they return an
    // empty image, exactly one notice and bfCustom.
    const Unsupported cases[] = {
        {"4-bit", {4, 1, 4, 0, 40, {}, {}, 0, Pattern(4)}},
        {"16-bit unknown masks", {2, 1, 16, 3, 40, {0x1, 0x1234, 0x2}, {}, 0, Pattern(4)}},
        {"32-bit non-contiguous mask", {1, 1, 32, 3, 40, {0xF0F0, 0x0F0F0000, 0x1}, {}, 0, Pattern(4)}},
    };
    for (const Unsupported& c : cases) {
        SCOPED_TRACE(c.what);
        NoticeRecorder notices;
        const BmpImage r = ReadBMPFromMemory(BuildBmp(c.spec), nullptr, notices.notifier());
        EXPECT_TRUE(r.image.Empty());
        EXPECT_EQ(notices.texts(), std::vector<std::string>{"bitmap format not supported"});
        EXPECT_EQ(r.encoding, TBitmapFormat::bfCustom);
    }
    // A path that cannot be opened throws EFOpenError, a different type from the EInOutError for
    // short data.
    EXPECT_THROW(ReadBMP("/nonexistent/x.bmp"), EFOpenError);
}

TEST(BmpCodec, NamesAndStride) {
    EXPECT_EQ(BitmapFormatName(0), "bf8bit");
    EXPECT_EQ(BitmapFormatName(5), "bf16bit565");
    // Index 8 names bfCustom; for 9, past the table, the second argument comes back unchanged.
    EXPECT_EQ(BitmapFormatName(8), "bfCustom");
    EXPECT_EQ(BitmapFormatName(9, "kept"), "kept");
    // Rows are padded to whole 4-byte units: 24 bits x 2 = 6 bytes gives 8, 16 x 1 = 2 gives 4, 8
    // x 5 = 5 gives 8, and 32 x 3 = 12 stays 12.
    EXPECT_EQ(BMPRowStride(24, 2), 8);
    EXPECT_EQ(BMPRowStride(16, 1), 4);
    EXPECT_EQ(BMPRowStride(8, 5), 8);
    EXPECT_EQ(BMPRowStride(32, 3), 12);
}

} // namespace
} // namespace veldo
