// The BMP files Veldo writes, read by ImageMagick: the same pixels.
#include "formats/Bmp.h"
#include "model/ColorEncodings.h"
#include "support/MatBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace veldo {
namespace {

// ImageMagick's converter under its Debian name, or "convert" when that one
// is ImageMagick's.
std::string Converter() {
    // Each candidate name is probed through the shell's command -v, and the first one found is
    // used, so the Debian name wins over magick when both exist.
    for (const char* c : {"convert-im6.q16", "magick"})
        if (std::system((std::string("command -v ") + c + " >/dev/null 2>&1").c_str()) == 0) return c;
    // A bare convert is accepted only when its version text names ImageMagick, since other
    // programs can be installed under that name.
    if (std::system("convert -version 2>/dev/null | grep -q ImageMagick") == 0) return "convert";
    return {};
}

// ImageMagick's reading of a BMP as 8-bit R, G, B, A per pixel, rows from the top.
std::vector<std::uint8_t> MagickRGBA(const std::string& bmp, const std::string& raw) {
    // The RGBA: prefix makes ImageMagick write headerless 8-bit R, G, B, A bytes, so the file
    // holds width × height × 4 bytes; single quotes keep paths with spaces whole.
    const std::string cmd = Converter() + " '" + bmp + "' -depth 8 'RGBA:" + raw + "' 2>/dev/null";
    // A failed conversion gives an empty vector, which the size assertion in the test then
    // reports.
    if (std::system(cmd.c_str()) != 0) return {};
    return test::ReadFile(raw);
}

TEST(BmpWithImageMagick, EveryEncodingWeWriteReadsTheSame) {
    const std::string convert = Converter();
    ASSERT_FALSE(convert.empty()) << "ImageMagick is not installed (scripts/setup-deps.sh installs it)";
    test::TempDir dir;
    struct Case {
        const char* what;
        PixelFormat pf;
        int width;
    };
    const Case cases[] = {{"8-bit", PixelFormat::pf8bit, 4},
                          {"24-bit", PixelFormat::pf24bit, 2},
                          {"565", PixelFormat::pf16bit, 8},
                          {"1555", PixelFormat::pf15bit, 8},
                          {"32-bit", PixelFormat::pf32bit, 4}};
    // The seed rises per case, so each encoding is filled with a different byte pattern.
    unsigned seed = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Raster image(c.width, 3, c.pf);
        const auto p = test::Pattern(image.ByteCount(), seed++);
        std::copy(p.begin(), p.end(), image.Bits());
        // 8-bit pixels are palette indices, so the image needs a palette before ImageMagick can
        // give them colours.
        if (c.pf == PixelFormat::pf8bit) image.SetPalette(test::RampPalette());
        if (c.pf == PixelFormat::pf15bit) image.Bits()[1] |= 0x80; // at least one alpha bit
        WriteBMP(image, dir.file("x.bmp"));
        const std::vector<std::uint8_t> rgba = MagickRGBA(dir.file("x.bmp"), dir.file("x.rgba"));
        // For example, the 8-bit case is 4 wide and 3 high, so 4 × 3 × 4 = 48 bytes.
        ASSERT_EQ(rgba.size(), std::size_t(c.width) * 3 * 4);

        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < c.width; ++x) {
                // ImageMagick's rows run from the top, and the same y indexes ScanLine, so both
                // sides are read as top-down rows.
                const std::uint8_t* m = &rgba[std::size_t((y * c.width + x) * 4)];
                const std::uint8_t* s = image.ScanLine(y);
                SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
                switch (c.pf) {
                case PixelFormat::pf8bit: {
                    const RGBTriple e = image.Palette()[s[x]];
                    EXPECT_EQ((std::vector<int>{m[0], m[1], m[2]}), (std::vector<int>{e.r, e.g, e.b}));
                    break;
                }
                case PixelFormat::pf24bit:
                    // The source stores each pixel as B, G, R, so its bytes are reversed to match
                    // ImageMagick's R, G, B.
                    EXPECT_EQ((std::vector<int>{m[0], m[1], m[2]}),
                              (std::vector<int>{s[3 * x + 2], s[3 * x + 1], s[3 * x]}));
                    break;
                case PixelFormat::pf16bit: {
                    // ImageMagick scales 5- and 6-bit fields its own way; their top bits agree.
                    const std::uint16_t w = LoadWord(s + 2 * x);
                    // For example, w = 0xF81F gives fields 31, 0, 31, and ImageMagick's 255, 0,
                    // 255 shifted right by 3, 2 and 3 gives the same 31, 0, 31.
                    EXPECT_EQ((std::vector<int>{m[0] >> 3, m[1] >> 2, m[2] >> 3}),
                              (std::vector<int>{w >> 11, (w >> 5) & 63, w & 31}));
                    break;
                }
                case PixelFormat::pf15bit: {
                    // ImageMagick 6 widens the 1-bit alpha to 128: only zero or not counts.
                    const std::uint16_t w = LoadWord(s + 2 * x);
                    // The layout is alpha in bit 15, red in bits 10–14, green in bits 5–9 and blue
                    // in bits 0–4.
                    EXPECT_EQ((std::vector<int>{m[0] >> 3, m[1] >> 3, m[2] >> 3, m[3] != 0}),
                              (std::vector<int>{(w >> 10) & 31, (w >> 5) & 31, w & 31, w >> 15}));
                    break;
                }
                case PixelFormat::pf32bit:
                    // The alpha byte 3 is compared exactly, beside the reversed colour bytes.
                    EXPECT_EQ((std::vector<int>{m[0], m[1], m[2], m[3]}),
                              (std::vector<int>{s[4 * x + 2], s[4 * x + 1], s[4 * x], s[4 * x + 3]}));
                    break;
                default:
                    break;
                }
            }
    }
}

} // namespace
} // namespace veldo
