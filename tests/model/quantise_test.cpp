// True colour to palettes and 16-bit fields, linear-light mips, PSNR.
#include "formats/ImageConvert.h"
#include "model/Quantise.h"
#include "support/ErrorOf.h"
#include "support/MatBuilder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace veldo {
namespace {

using Indices = std::vector<int>;

Raster Picture(int w, int h, unsigned seed) {
    Raster r(w, h, PixelFormat::pf32bit);
    const auto p = test::Pattern(r.ByteCount(), seed);
    std::copy(p.begin(), p.end(), r.Bits());
    for (std::size_t i = 3; i < r.ByteCount(); i += 4)
        r.Bits()[i] = 255;
    return r;
}

Indices IndicesOf(const Raster& image) {
    return Indices(image.Bits(), image.Bits() + image.ByteCount());
}

// One row from red to blue over eight pixels, mapped to black, red, blue and
// white: dithering carries each pixel's error on and changes pixel 3 and 4.
TEST(Quantise, RedToBlueRampWithoutAndWithDithering) {
    Raster ramp(8, 1, PixelFormat::pf32bit);
    for (int x = 0; x < 8; ++x) {
        std::uint8_t* p = ramp.ScanLine(0) + 4 * x;
        p[2] = std::uint8_t(255 - x * 255 / 7), p[1] = 0, p[0] = std::uint8_t(x * 255 / 7), p[3] = 255;
    }
    TCMPPal palette{};
    palette[1] = {255, 0, 0}, palette[2] = {0, 0, 255}, palette[3] = {255, 255, 255};
    QuantiseOptions options;
    ExcludePaletteRange(options.allowed, "4-255");
    const std::pair<DitherKind, Indices> cases[] = {
        {DitherKind::None, {1, 1, 1, 1, 2, 2, 2, 2}},
        {DitherKind::FloydSteinberg, {1, 1, 1, 2, 1, 2, 2, 2}},
    };
    for (const auto& [dither, wanted] : cases) {
        options.dither = dither;
        EXPECT_EQ(IndicesOf(QuantiseToPalette(ramp, palette, options)), wanted) << int(dither);
    }
}

// Excluded entries are never chosen, whatever the dithering and metric, even
// where they are the exact colour; and a transparent format keeps index 0
// for clear pixels only.
TEST(Quantise, ExcludedEntriesAndIndexZero) {
    const TCMPPal palette = test::RampPalette();
    Raster picture = Picture(32, 16, 4);
    // Exact colours of excluded entries among the pixels.
    for (int x = 0; x < 4; ++x) {
        const RGBTriple c = palette[std::size_t(x * 3)];
        std::uint8_t* p = picture.ScanLine(0) + 4 * x;
        p[0] = c.b, p[1] = c.g, p[2] = c.r;
    }
    for (DitherKind dither : {DitherKind::None, DitherKind::FloydSteinberg, DitherKind::Ordered})
        for (ColourMetric metric : {ColourMetric::RGB, ColourMetric::OkLab}) {
            SCOPED_TRACE(testing::Message() << int(dither) << " " << int(metric));
            QuantiseOptions options;
            options.dither = dither;
            options.metric = metric;
            ExcludePaletteRange(options.allowed, "0-15");
            ExcludePaletteRange(options.allowed, "200-255");
            ExcludePaletteRange(options.allowed, "100");
            for (int i : IndicesOf(QuantiseToPalette(picture, palette, options)))
                ASSERT_TRUE(i >= 16 && i < 200 && i != 100) << i;
        }

    Raster clear = Picture(4, 1, 5);
    std::uint8_t* p = clear.Bits();
    p[3] = 127;                         // clear
    p[4] = p[5] = p[6] = 0, p[7] = 128; // black, opaque: not index 0 although that is black
    TCMPPal black{};                    // entries 0 and 1 are black
    black[2] = {255, 255, 255};
    QuantiseOptions options;
    options.transparentToZero = true;
    const Indices got = IndicesOf(QuantiseToPalette(clear, black, options));
    EXPECT_EQ(got[0], 0);
    EXPECT_EQ(got[1], 1);
    EXPECT_NE(got[2], 0);
    EXPECT_NE(got[3], 0);

    QuantiseOptions none;
    ExcludePaletteRange(none.allowed, "0-255");
    EXPECT_EQ(test::ErrorOf([&] { QuantiseToPalette(clear, black, none); }),
              "Every palette entry is excluded: no colour is left to map to");
    for (const char* bad : {"", "5-", "-5", "3-2", "256", "1-300", "a-b"})
        EXPECT_NE(test::ErrorOf([&] { ExcludePaletteRange(none.allowed, bad); }), "(no error)") << bad;
}

// Mips of a 1-pixel black and white checkerboard keep its brightness: a box
// filter on sRGB values would give grey 128, 57% too dark.
TEST(Quantise, LinearLightMipsKeepTheCheckerboardsLuminance) {
    Raster board(16, 16, PixelFormat::pf32bit);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            std::uint8_t* p = board.ScanLine(y) + 4 * x;
            p[0] = p[1] = p[2] = (x + y) % 2 ? 255 : 0;
            p[3] = 255;
        }
    const double full = MeanLinearLuminance(board);
    ASSERT_NEAR(full, 0.5, 1e-9);
    TCMPPal greys;
    for (int i = 0; i < 256; ++i)
        greys[std::size_t(i)] = {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)};
    for (TFormat format : {TFormat::RGB888, TFormat::INDEX, TFormat::RGB565, TFormat::RGBA4444}) {
        SCOPED_TRACE(FormatName(format));
        ConvertOptions options;
        options.format = format;
        options.palette = greys;
        options.mips = 3;
        const ConvertedCell cell = ConvertCell(board, options);
        ASSERT_EQ(cell.mips.size(), 3u);
        EXPECT_TRUE(std::isinf(cell.psnr)); // black and white fit every format exactly
        for (std::size_t m = 0; m < 3; ++m) {
            const double mean = MeanLinearLuminance(GameView(cell.mips[m], format));
            EXPECT_NEAR(mean / full, 1.0, 0.01) << "mip " << m << " of size " << cell.mips[m].Width();
        }
    }
}

// Fields are rounded to the nearest step; PSNR measures the mean error.
TEST(Quantise, FieldsRoundAndPsnrMeasures) {
    Raster grey(4, 1, PixelFormat::pf32bit);
    const std::uint8_t values[4] = {4, 5, 131, 255};
    for (int x = 0; x < 4; ++x) {
        std::uint8_t* p = grey.Bits() + 4 * x;
        p[0] = p[1] = p[2] = values[x], p[3] = values[x];
    }
    const Raster fields = QuantiseToFields(grey, 5, 6, 5, 4, DitherKind::None);
    // Blue (5 bits), green (6 bits), alpha (4 bits) of each pixel.
    EXPECT_EQ((Indices{fields.Bits()[0], fields.Bits()[4], fields.Bits()[8], fields.Bits()[12]}),
              (Indices{0, 1, 16, 31}));
    EXPECT_EQ((Indices{fields.Bits()[1], fields.Bits()[5], fields.Bits()[9], fields.Bits()[13]}),
              (Indices{1, 1, 32, 63}));
    EXPECT_EQ((Indices{fields.Bits()[3], fields.Bits()[7], fields.Bits()[11], fields.Bits()[15]}),
              (Indices{0, 0, 8, 15}));

    const Raster a = Picture(8, 8, 6);
    Raster b = a;
    EXPECT_TRUE(std::isinf(PSNR(a, b)));
    for (std::size_t i = 0; i < b.ByteCount(); i += 4)
        b.Bits()[i] = std::uint8_t(a.Bits()[i] ^ 1); // blue off by one: mean squared error 1/3
    EXPECT_NEAR(PSNR(a, b), 10 * std::log10(255.0 * 255.0 * 3), 1e-9);
}

} // namespace
} // namespace veldo
