// Thumbnails of cell 0: colours through the palette in use, transparency of
// each kind of texture, box-filtered scaling that keeps the aspect, and
// hostile files refused.
#include "colormap/ColorMap.h"
#include "formats/Mat.h"
#include "formats/Thumbnail.h"
#include "support/ContainerBuilder.h"
#include "support/ErrorOf.h"
#include "support/MatBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>

namespace veldo {
namespace {

using test::MatBuilder;
using test::MatCell;

// One thumbnail pixel as ints, so gtest can compare and print it; the defaulted == compares all
// four fields.
struct Px {
    int r, g, b, a;
    friend bool operator==(const Px&, const Px&) = default;
};

// Lets gtest print a Px in failure messages.
std::ostream& operator<<(std::ostream& os, const Px& p) {
    return os << "(" << p.r << "," << p.g << "," << p.b << "," << p.a << ")";
}

// Thumbnail rows hold 4 bytes a pixel in B, G, R, A order; At reorders them to r, g, b, a.
Px At(const Raster& image, int x, int y) {
    const std::uint8_t* p = image.ScanLine(y) + 4 * x;
    return {p[2], p[1], p[0], p[3]};
}

// Lays out 16-bit words low byte first: Words({0xF800}) gives 00 F8.
std::vector<std::uint8_t> Words(std::initializer_list<std::uint16_t> words) {
    std::vector<std::uint8_t> b;
    for (std::uint16_t w : words)
        b.push_back(std::uint8_t(w)), b.push_back(std::uint8_t(w >> 8));
    return b;
}

// Each case builds a one-cell MAT, thumbnails it at the given size and checks the size and chosen
// pixels. In 565 halved, 4x2 at size 2 becomes 2x1 with each pixel averaging a 2x2 box: two 001F
// blues and two blacks give 255/2, which rounds to 128. In 1555, two opaque reds and two clear
// pixels give alpha 128, but the colour comes only from the opaque ones, so red stays 255.
TEST(Thumbnail, ColoursTransparencyAndScalingOfEachKind) {
    const TCMPPal pal = TCMP().GetRGB();
    const Px five{pal[5].r, pal[5].g, pal[5].b, 255};
    std::vector<std::uint8_t> ownPalette = test::PaletteBytes(test::RampPalette());
    const TCMPPal ramp = test::RampPalette();
    const struct {
        const char* what;
        TFormat format;
        MatCell cell;
        std::optional<std::vector<std::uint8_t>> trailer;
        int size, width, height;
        std::vector<std::pair<std::array<int, 2>, Px>> expect;
    } cases[] = {
        {"8-bit, key index clear, not enlarged",
         TFormat::INDEXT,
         MatCell{4, 2, 1, 1, {0, 5, 5, 5, 5, 5, 5, 0}, 0, 0},
         std::nullopt,
         64,
         4,
         2,
         {{{0, 0}, {0, 0, 0, 0}}, {{1, 0}, five}, {{3, 1}, {0, 0, 0, 0}}}},
        {"8-bit, key index 5 from the cell header",
         TFormat::INDEXT,
         MatCell{2, 1, 1, 1, {0, 5}, 0, 5},
         std::nullopt,
         64,
         2,
         1,
         {{{0, 0}, {pal[0].r, pal[0].g, pal[0].b, 255}}, {{1, 0}, {0, 0, 0, 0}}}},
        {"8-bit with its own palette",
         TFormat::INDEXCMP,
         MatCell{2, 1, 0, 1, {7, 200}, 0, 0},
         ownPalette,
         64,
         2,
         1,
         {{{0, 0}, {ramp[7].r, ramp[7].g, ramp[7].b, 255}},
          {{1, 0}, {ramp[200].r, ramp[200].g, ramp[200].b, 255}}}},
        {"565 halved: 2 x 2 boxes averaged",
         TFormat::RGB565,
         MatCell{4, 2, 0, 1, Words({0xF800, 0xF800, 0x001F, 0x0000, 0xF800, 0xF800, 0x001F, 0x0000}), 0, 0},
         std::nullopt,
         2,
         2,
         1,
         {{{0, 0}, {255, 0, 0, 255}}, {{1, 0}, {0, 0, 128, 255}}}},
        {"1555: bit 15 clear is clear, and lends no colour",
         TFormat::ARGB1555,
         MatCell{2, 2, 1, 1, Words({0xFC00, 0x7FFF, 0xFC00, 0x03E0}), 0, 0},
         std::nullopt,
         1,
         1,
         1,
         {{{0, 0}, {255, 0, 0, 128}}}},
        {"32-bit alpha kept; wide cell keeps its aspect",
         TFormat::RGBA8888,
         MatCell{4, 1, 0, 1, {10, 20, 30, 128, 10, 20, 30, 128, 0, 0, 0, 0, 1, 2, 3, 255}, 0, 0},
         std::nullopt,
         2,
         2,
         1,
         {{{0, 0}, {30, 20, 10, 128}}, {{1, 0}, {3, 2, 1, 128}}}},
    };
    // The trailer is set even when empty, so each case gets exactly its own palette or none.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MatBuilder b(c.format);
        b.cell(c.cell);
        b.trailer = c.trailer;
        const std::vector<std::uint8_t> mat = b.Build();
        Raster t;
        // ASSERT keeps a failed thumbnail from being read for size and pixels.
        ASSERT_EQ(test::ErrorOf([&] { t = MatThumbnailFromMemory(mat, c.size); }), "(no error)");
        EXPECT_EQ(t.Width(), c.width);
        EXPECT_EQ(t.Height(), c.height);
        for (const auto& [xy, px] : c.expect)
            EXPECT_EQ(At(t, xy[0], xy[1]), px) << xy[0] << "," << xy[1];
    }
}

// The file's thumbnail decodes cell 0 a band of rows at a time: it must equal
// the thumbnail of the whole decoded cell, with target rows that straddle
// bands, and ignore the cells and mips after cell 0.
TEST(Thumbnail, BandsGiveTheThumbnailOfTheWholeCell) {
    // A fixed-seed linear congruential generator gives the same noise on every run, so failures
    // repeat.
    std::uint32_t seed = 7;
    const auto noise = [&](std::size_t n) {
        std::vector<std::uint8_t> bytes(n);
        for (std::uint8_t& b : bytes)
            b = std::uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
        return bytes;
    };
    const struct {
        const char* what;
        TFormat format;
        int width, height, transparent, bytesPerPixel, size;
    } cases[] = {
        {"32-bit, 8 bands, 5.12 rows a target row", TFormat::RGBA8888, 256, 512, 0, 4, 100},
        {"8-bit keyed, wide rows", TFormat::INDEXT, 1024, 64, 1, 1, 96},
        {"1555, tall", TFormat::ARGB1555, 64, 2048, 1, 2, 77},
        {"565 not scaled", TFormat::RGB565, 128, 256, 0, 2, 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Bytes of level 0; a level plus level/4 covers cell 0 and one mip, which is half each
        // side and so a quarter the bytes.
        const std::size_t level = std::size_t(c.width) * c.height * c.bytesPerPixel;
        MatBuilder b(c.format);
        // Cell 0 with one mip, then a second cell.
        b.cell(MatCell{c.width, c.height, c.transparent, 2, noise(level + level / 4), 0, 3});
        b.cell(MatCell{c.width, c.height, c.transparent, 2, noise(level + level / 4), 0, 0});
        const std::vector<std::uint8_t> mat = b.Build();
        TMAT reader(TFormat::BMP);
        // The reference decode is given DefaultCMPPal explicitly for its 8-bit case.
        reader.SetCMP(DefaultCMPPal());
        const Raster whole = CellThumbnail(reader.LoadFromMemory(mat, 0), c.size);
        const Raster banded = MatThumbnailFromMemory(mat, c.size);
        ASSERT_EQ(banded.Width(), whole.Width());
        ASSERT_EQ(banded.Height(), whole.Height());
        for (int y = 0; y < whole.Height(); ++y)
            ASSERT_EQ(std::memcmp(banded.ScanLine(y), whole.ScanLine(y), std::size_t(whole.Width()) * 4), 0)
                << "row " << y;
    }
}

TEST(Thumbnail, HostileTexturesAreRefused) {
    MatBuilder tall(TFormat::RGB565);
    // 1024x1024 565 pixels are announced but only 6 bytes follow, so reading runs past the end.
    tall.cell(MatCell{1024, 1024, 0, 1, Words({1, 2, 3}), 0, 0}); // pixels announced, not there
    MatBuilder huge(TFormat::INDEX);
    // Within the file, but past the thumbnail's pixel budget.
    huge.cell(MatCell{4096, 8192, 0, 1, std::vector<std::uint8_t>(std::size_t(4096) * 8192), 0, 0});
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        const char* error;
    } cases[] = {
        {"short", tall.Build(), "Read beyond end of file"},
        {"over budget", huge.Build(), "pixels"},
        {"not a MAT", test::BuildGob({{"a.mat", std::vector<std::uint8_t>(100)}}), "Not a valid MAT file!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string error = test::ErrorOf([&] { MatThumbnailFromMemory(c.bytes, 128); });
        // Only a substring of the error is required.
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

// Only cell 0's own level is decoded, so only it counts against the
// thumbnail's pixel budget (4096 x 4096): once, however many bands it is
// decoded in, and never the cells or mips after it.
TEST(Thumbnail, CountsOnlyThePixelsItDecodes) {
    const struct {
        const char* what;
        int cells, width, levels;
    } cases[] = {
        {"one level of exactly the budget", 1, 4096, 1},
        {"five cells of 2048 x 2048", 5, 2048, 1},
        {"a level of the budget with a mip", 1, 4096, 2},
    };
    const TCMPPal pal = DefaultCMPPal();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MatBuilder b(TFormat::INDEX);
        // Every pixel is index 9, so a correct thumbnail's corner is palette entry 9, opaque.
        const std::size_t level = std::size_t(c.width) * std::size_t(c.width);
        for (int i = 0; i < c.cells; ++i)
            b.cell(MatCell{c.width, c.width, 0, c.levels,
                           std::vector<std::uint8_t>(level + (c.levels > 1 ? level / 4 : 0), 9), 0, 0});
        const std::vector<std::uint8_t> mat = b.Build();
        Raster t;
        EXPECT_EQ(test::ErrorOf([&] { t = MatThumbnailFromMemory(mat, 64); }), "(no error)");
        // If the thumbnail failed there is nothing to measure, so the checks below are skipped and
        // the next case still runs.
        if (t.Empty()) continue; // the next case is still tried
        EXPECT_EQ(t.Width(), 64);
        EXPECT_EQ(t.Height(), 64);
        EXPECT_EQ(At(t, 63, 63), (Px{pal[9].r, pal[9].g, pal[9].b, 255}));
    }
}

TEST(Thumbnail, OfAContainerEntryInTheGivenPalette) {
    test::TempDir dir;
    MatBuilder own(TFormat::INDEXCMP);
    own.cell(MatCell{2, 1, 0, 1, {7, 7}, 0, 0});
    own.trailer = test::PaletteBytes(test::RampPalette());
    const std::string gob =
        dir.write("level.gob", test::BuildGob({{"a.mat", test::IndexedMat(9)},
                                               {"b.mat", own.Build()},
                                               {"c.mat", std::vector<std::uint8_t>(80)}}));
    TCMPPal tinted{};
    // The rest of the palette is zero, so only entries 9 and 7 can show up as these colours.
    tinted[9] = {1, 2, 3};
    tinted[7] = {4, 5, 6};
    // The offsets of the entries BuildGob wrote: after a 16-byte header and three 136-byte entries.
    const std::int64_t first = 16 + 3 * 136, second = first + std::int64_t(test::IndexedMat(9).size());
    // a.mat is plain indexed and takes the given palette, so its index 9 shows as (1, 2, 3).
    const TextureThumbnail a = MatThumbnailAt(gob, first, tinted, 96);
    EXPECT_EQ(a.format, TFormat::INDEX);
    EXPECT_EQ(a.width, 4);
    EXPECT_EQ(a.height, 4);
    EXPECT_EQ(At(a.image, 3, 3), (Px{1, 2, 3, 255}));
    const TextureThumbnail b = MatThumbnailAt(gob, second, tinted, 96); // keeps its own palette
    EXPECT_EQ(b.format, TFormat::INDEXCMP);
    const RGBTriple seven = test::RampPalette()[7];
    // b.mat keeps its own ramp palette, so index 7 shows the ramp's colour, not tinted[7] = (4, 5,
    // 6).
    EXPECT_EQ(At(b.image, 1, 0), (Px{seven.r, seven.g, seven.b, 255}));
    // Just past b.mat lies c.mat, 80 zero bytes, which is refused as not a MAT.
    EXPECT_EQ(
        test::ErrorOf([&] { MatThumbnailAt(gob, second + std::int64_t(own.Build().size()), tinted, 96); }),
        "Not a valid MAT file!");
}

} // namespace
} // namespace veldo
