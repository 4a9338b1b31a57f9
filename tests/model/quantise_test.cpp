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

// Floyd-Steinberg over two rows of grey 64, mapped to black (0) and white
// (1). Row 0 runs left to right and stays black, each pixel passing its
// error on: 7/16 to the next pixel, 3/16, 5/16 and 1/16 to the pixels below
// behind, below and below ahead. Its errors are 64, 92, 104.25 and 109.61,
// which leave row 1 with 37.25, 52.30, 58.88 and 40.77 (the first and last
// sums: 64 * 5/16 + 92 * 3/16, and 104.25 * 1/16 + 109.61 * 5/16). Row 1 runs
// right to left: 104.77 is black; 122.88 + 45.84 = 168.72 is white; 116.30 -
// 37.76 = 78.54 is black; 101.25 + 34.36 = 135.61 is white. The same spreading
// packs colours into fields: one bit a channel is the same black or white.
TEST(Quantise, FloydSteinbergSpreadsTheErrorOverTheNextRow) {
    Raster grey(4, 2, PixelFormat::pf32bit);
    for (std::size_t i = 0; i < grey.ByteCount(); ++i)
        grey.Bits()[i] = i % 4 == 3 ? 255 : 64;
    TCMPPal blackWhite{};
    blackWhite[1] = {255, 255, 255};
    QuantiseOptions options;
    options.dither = DitherKind::FloydSteinberg;
    ExcludePaletteRange(options.allowed, "2-255");
    const Indices wanted = {0, 0, 0, 0, 1, 0, 1, 0};
    EXPECT_EQ(IndicesOf(QuantiseToPalette(grey, blackWhite, options)), wanted);

    const Raster fields = QuantiseToFields(grey, 1, 1, 1, 0, DitherKind::FloydSteinberg);
    for (std::size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(fields.Bits()[4 * i], wanted[i]);
        EXPECT_EQ(fields.Bits()[4 * i + 1], wanted[i]);
        EXPECT_EQ(fields.Bits()[4 * i + 2], wanted[i]);
    }
}

// The sRGB curve's values to the last bit of a float (worked with 50-digit
// decimals): the curve is computed without the C library's pow, whose last
// place differs between Linux, Windows and the browser.
TEST(Quantise, SrgbCurveToTheLastBit) {
    EXPECT_EQ(SrgbToLinear(0), 0.0f);
    EXPECT_EQ(SrgbToLinear(10), 0.0030352699104696512f); // the linear part
    EXPECT_EQ(SrgbToLinear(11), 0.0033465358428657055f);
    EXPECT_EQ(SrgbToLinear(100), 0.12743768095970154f);
    EXPECT_EQ(SrgbToLinear(188), 0.5028864741325378f);
    EXPECT_EQ(SrgbToLinear(254), 0.9911020994186401f);
    EXPECT_EQ(SrgbToLinear(255), 1.0f);
    // And back: 0.5 is sRGB 187.516, 0.21405 is 127.5024, 0.21404 is 127.4997.
    EXPECT_EQ(LinearToSrgb(0.5f), 188);
    EXPECT_EQ(LinearToSrgb(0.21405f), 128);
    EXPECT_EQ(LinearToSrgb(0.21404f), 127);
    EXPECT_EQ(LinearToSrgb(1.0f), 255);
    EXPECT_EQ(LinearToSrgb(0.001f), 3); // the linear part: 12.92 * 0.001 * 255 = 3.29
}

// OkLab of sRGB colours as published with OkLab itself (Ottosson, "A
// perceptual color space for image processing", 2020), here scaled by 255.
TEST(Quantise, OkLabOfKnownColours) {
    struct Case {
        const char* what;
        float r, g, b;
        double L, a, bb;
    };
    const Case cases[] = {
        {"white", 255, 255, 255, 1.000000, 0.000000, 0.000000},
        {"black", 0, 0, 0, 0.000000, 0.000000, 0.000000},
        {"red", 255, 0, 0, 0.627955, 0.224863, 0.125846},
        {"green", 0, 255, 0, 0.866440, -0.233888, 0.179498},
        {"blue", 0, 0, 255, 0.452014, -0.032457, -0.311528},
        {"cyan", 0, 255, 255, 0.905399, -0.149444, -0.039398},
        {"magenta", 255, 0, 255, 0.701674, 0.274566, -0.169156},
        {"yellow", 255, 255, 0, 0.967983, -0.071369, 0.198570},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::array<float, 3> lab = OkLab(c.r, c.g, c.b);
        EXPECT_NEAR(lab[0], 255 * c.L, 0.05);
        EXPECT_NEAR(lab[1], 255 * c.a, 0.05);
        EXPECT_NEAR(lab[2], 255 * c.bb, 0.05);
    }
}

// Colours whose nearest of two palette entries differs between RGB and OkLab
// distance (OkLab distances from the published values above; grey 128 is
// OkLab (0.599871, 0, 0)). Red is 255 from black and 360.6 from white in RGB,
// but 0.679 from black and 0.453 from white in OkLab; yellow is 220.5 from
// grey and 255 from white, but 0.424 and 0.213; cyan is 255 from green and
// 220.5 from grey, but 0.238 and 0.342.
TEST(Quantise, RgbAndOkLabDistancesChooseDifferently) {
    struct Case {
        const char* what;
        RGBTriple pixel, one, two;
        int rgb, oklab; // the entry chosen: 1 or 2
    };
    const Case cases[] = {
        {"red between black and white", {255, 0, 0}, {0, 0, 0}, {255, 255, 255}, 1, 2},
        {"yellow between grey and white", {255, 255, 0}, {128, 128, 128}, {255, 255, 255}, 1, 2},
        {"cyan between green and grey", {0, 255, 255}, {0, 255, 0}, {128, 128, 128}, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Raster pixel(1, 1, PixelFormat::pf32bit);
        pixel.Bits()[0] = c.pixel.b, pixel.Bits()[1] = c.pixel.g, pixel.Bits()[2] = c.pixel.r;
        pixel.Bits()[3] = 255;
        TCMPPal palette{};
        palette[1] = c.one, palette[2] = c.two;
        QuantiseOptions options;
        ExcludePaletteRange(options.allowed, "0");
        ExcludePaletteRange(options.allowed, "3-255");
        EXPECT_EQ(IndicesOf(QuantiseToPalette(pixel, palette, options)), Indices{c.rgb});
        options.metric = ColourMetric::OkLab;
        EXPECT_EQ(IndicesOf(QuantiseToPalette(pixel, palette, options)), Indices{c.oklab});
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

// Colours of a linear-light mip are weighted by alpha: clear texels add
// nothing to a block's colour, only to its alpha. Blocks of 2 x 2: one opaque
// red and three clear white texels give red at a quarter of full alpha (63.75
// rounds to 64); black and white give linear 0.5, sRGB 187.5 -> 188; a block
// with no alpha at all keeps the plain mean of its colours.
TEST(Quantise, LinearLightMipsWeighColoursByAlpha) {
    Raster picture(6, 2, PixelFormat::pf32bit);
    const auto set = [&](int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
        std::uint8_t* p = picture.ScanLine(y) + 4 * x;
        p[0] = b, p[1] = g, p[2] = r, p[3] = a;
    };
    set(0, 0, 255, 0, 0, 255), set(1, 0, 255, 255, 255, 0);
    set(0, 1, 255, 255, 255, 0), set(1, 1, 255, 255, 255, 0);
    set(2, 0, 0, 0, 0, 255), set(3, 0, 255, 255, 255, 255);
    set(2, 1, 255, 255, 255, 255), set(3, 1, 0, 0, 0, 255);
    set(4, 0, 0, 0, 255, 0), set(5, 0, 0, 0, 255, 0);
    set(4, 1, 0, 0, 255, 0), set(5, 1, 0, 0, 255, 0);
    const Raster mip = LinearLightMip(picture, 1);
    ASSERT_EQ(mip.Width(), 3);
    ASSERT_EQ(mip.Height(), 1);
    // Blue, green, red, alpha of each pixel.
    EXPECT_EQ(Indices(mip.Bits(), mip.Bits() + 12),
              (Indices{0, 0, 255, 64, 188, 188, 188, 255, 255, 0, 0, 0}));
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
