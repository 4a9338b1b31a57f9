// PNG files: every kind read, what Veldo writes read back, files written by
// ImageMagick, bad files refused, and scripts naming PNGs.
#include "formats/ImageConvert.h"
#include "formats/Mat.h"
#include "formats/Png.h"
#include "formats/TextureScript.h"
#include "model/FileIO.h"
#include "model/Quantise.h"
#include "support/ErrorOf.h"
#include "support/MatBuilder.h"
#include "support/PngBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace veldo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The 8-bit value a sample of the file stands for.
std::uint8_t Scale(std::uint16_t v, int depth) {
    // 16-bit samples are rounded to the nearest value: 0x01FF (511) gives (511 * 255 + 32767) /
    // 65535 = 2. Lower depths scale by integer division, so 2-bit 1 gives 85 and 4-bit 7 gives
    // 119.
    if (depth == 16) return std::uint8_t((std::uint32_t(v) * 255u + 32767u) / 65535u);
    return std::uint8_t(v * 255u / ((1u << depth) - 1u));
}

// What a spec's pixels should read as: R, G, B, A per pixel.
Bytes ExpectedRGBA(const test::PngSpec& s) {
    // Samples are taken ch at a time for each pixel, in the file's order.
    const int ch = test::PngChannels(s.colourType);
    Bytes out;
    for (std::size_t i = 0; i < std::size_t(s.width) * s.height; ++i) {
        const std::uint16_t* p = &s.samples[i * std::size_t(ch)];
        std::uint8_t r, g, b, a = 255;
        switch (s.colourType) {
        // For indexed pixels, the colour comes from three palette bytes. Alpha comes from
        // paletteAlpha only for the indices it covers; all others are opaque.
        case 3:
            r = s.palette[3 * p[0]], g = s.palette[3 * p[0] + 1], b = s.palette[3 * p[0] + 2];
            if (p[0] < s.paletteAlpha.size()) a = s.paletteAlpha[p[0]];
            break;
        case 0:
        case 4:
            r = g = b = Scale(p[0], s.bitDepth);
            if (s.colourType == 4) a = Scale(p[1], s.bitDepth);
            // The tRNS key is compared with the raw sample, before scaling.
            if (s.trnsColour && p[0] == s.trnsGrey) a = 0;
            break;
        // Colour types 2 and 6.
        default:
            r = Scale(p[0], s.bitDepth), g = Scale(p[1], s.bitDepth), b = Scale(p[2], s.bitDepth);
            if (s.colourType == 6) a = Scale(p[3], s.bitDepth);
            if (s.trnsColour && p[0] == s.trnsRed && p[1] == s.trnsGreen && p[2] == s.trnsBlue) a = 0;
        }
        out.insert(out.end(), {r, g, b, a});
    }
    return out;
}

Bytes RGBAOf(const Raster& bgra) {
    Bytes out;
    // Swaps each four-byte B, G, R, A pixel to R, G, B, A, so a raster compares directly with
    // ExpectedRGBA.
    for (std::size_t i = 0; i < bgra.ByteCount(); i += 4) {
        const std::uint8_t* p = bgra.Bits() + i;
        out.insert(out.end(), {p[2], p[1], p[0], p[3]});
    }
    return out;
}

test::PngSpec Spec(std::uint8_t colourType, std::uint8_t depth, bool interlaced, unsigned seed) {
    test::PngSpec s;
    s.width = 11; // odd, and not a whole number of bytes at 1, 2 and 4 bits
    s.height = 9;
    s.colourType = colourType;
    s.bitDepth = depth;
    s.interlaced = interlaced;
    const std::size_t n = std::size_t(s.width) * s.height * std::size_t(test::PngChannels(colourType));
    // Two patterns give each sample 16 bits, the high byte from seed and the low byte from seed +
    // 7, before it is cut down to the depth.
    const Bytes hi = test::Pattern(n, seed), lo = test::Pattern(n, seed + 7);
    const unsigned top = depth == 16 ? 65535u : (1u << depth) - 1u;
    // An indexed spec has 2^depth entries, at most 200: 2 at 1 bit, 16 at 4 bits and 200 at 8
    // bits.
    const unsigned entries = colourType == 3 ? std::min(top + 1, 200u) : 0;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned v = unsigned(hi[i]) << 8 | lo[i];
        // Indexed samples are reduced modulo the entry count and others are masked to the depth,
        // so at 2 bits 0x1234 becomes 0.
        s.samples.push_back(std::uint16_t(colourType == 3 ? v % entries : v & top));
    }
    if (colourType == 3) {
        s.palette = test::Pattern(entries * 3, seed + 1);
        s.paletteAlpha = {0, 128, 255, 7}; // fewer entries than the palette: the rest opaque
        // Keeps at most 4 alpha entries and always one fewer than the palette, so a 1-bit file
        // keeps only the first entry, 0.
        s.paletteAlpha.resize(std::min<std::size_t>(4, entries - 1));
    }
    return s;
}

TEST(Png, EveryKindReadsAsItsPixels) {
    struct Case {
        const char* what;
        std::uint8_t colourType, depth;
        bool interlaced, trnsColour;
        PixelFormat wanted;
    };
    // Grey and RGB without alpha read as 24-bit. With an alpha channel or a tRNS key they read as
    // 32-bit. Indexed files keep their indices as 8-bit.
    const Case cases[] = {
        {"grey 1", 0, 1, false, false, PixelFormat::pf24bit},
        {"grey 2 interlaced", 0, 2, true, false, PixelFormat::pf24bit},
        {"grey 4", 0, 4, false, false, PixelFormat::pf24bit},
        {"grey 8 with tRNS", 0, 8, false, true, PixelFormat::pf32bit},
        {"grey 16", 0, 16, false, false, PixelFormat::pf24bit},
        {"grey+alpha 8", 4, 8, false, false, PixelFormat::pf32bit},
        {"grey+alpha 16 interlaced", 4, 16, true, false, PixelFormat::pf32bit},
        {"RGB 8", 2, 8, false, false, PixelFormat::pf24bit},
        {"RGB 8 interlaced", 2, 8, true, false, PixelFormat::pf24bit},
        {"RGB 8 with tRNS", 2, 8, false, true, PixelFormat::pf32bit},
        {"RGB 16", 2, 16, false, false, PixelFormat::pf24bit},
        {"RGBA 8", 6, 8, false, false, PixelFormat::pf32bit},
        {"RGBA 16 interlaced", 6, 16, true, false, PixelFormat::pf32bit},
        {"indexed 1", 3, 1, false, false, PixelFormat::pf8bit},
        {"indexed 2 interlaced", 3, 2, true, false, PixelFormat::pf8bit},
        {"indexed 4", 3, 4, false, false, PixelFormat::pf8bit},
        {"indexed 8", 3, 8, false, false, PixelFormat::pf8bit},
        {"indexed 8 interlaced", 3, 8, true, false, PixelFormat::pf8bit},
    };
    // Each case gets its own seed.
    unsigned seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::PngSpec s = Spec(c.colourType, c.depth, c.interlaced, seed++);
        if (c.trnsColour) {
            s.trnsColour = true;
            // The key is the first pixel's own colour, so at least pixel 0 must read as
            // transparent. trnsGrey and trnsRed both take sample 0, so this one line serves both
            // grey and RGB.
            s.trnsGrey = s.trnsRed = s.samples[0];
            if (c.colourType == 2) s.trnsGreen = s.samples[1], s.trnsBlue = s.samples[2];
        }
        const PngImage png = ReadPNGFromMemory(test::BuildPng(s));
        ASSERT_EQ(png.image.pixelFormat(), c.wanted);
        EXPECT_EQ(png.interlaced, c.interlaced);
        EXPECT_EQ(png.image.Width(), 11);
        EXPECT_EQ(png.image.Height(), 9);
        if (c.colourType == 3) {
            // An indexed raster holds one byte per pixel, so its bytes line up with the samples.
            for (std::size_t i = 0; i < s.samples.size(); ++i) // the file's own indices
                ASSERT_EQ(png.image.Bits()[i], s.samples[i]) << "pixel " << i;
        }
        EXPECT_EQ(RGBAOf(ExpandToBGRA(png.image, &png.paletteAlpha, true)), ExpectedRGBA(s));
    }
}

// 16-bit samples are rounded, not cut: 0x01FF is 1.99 in 8 bits.
TEST(Png, SixteenBitSamplesRound) {
    test::PngSpec s;
    s.width = 3;
    s.colourType = 0;
    s.bitDepth = 16;
    // Three grey pixels at 16 bits: 511, 128 and 65407 round to 2, 0 and 255.
    s.samples = {0x01FF, 0x0080, 0xFF7F};
    const PngImage png = ReadPNGFromMemory(test::BuildPng(s));
    const std::uint8_t* p = png.image.Bits();
    // Grey reads as 24-bit, so the pixels' first bytes are at 0, 3 and 6.
    EXPECT_EQ((Bytes{p[0], p[3], p[6]}), (Bytes{2, 0, 255}));
}

// What Veldo writes reads back as the same pixels: indices and palette of
// 8-bit images, 16-bit fields, 24- and 32-bit colours.
TEST(Png, WhatWeWriteReadsBack) {
    struct Case {
        PixelFormat pf;
        std::uint8_t colourType;
    };
    // Each pixel format is paired with the PNG colour type it must be written as: 8-bit as
    // indexed, 16-bit and 24-bit as RGB, and the 15-bit and 32-bit formats as RGBA.
    for (const Case c :
         {Case{PixelFormat::pf8bit, 3}, Case{PixelFormat::pf16bit, 2}, Case{PixelFormat::pf15bit, 6},
          Case{PixelFormat::pf24bit, 2}, Case{PixelFormat::pf32bit, 6}}) {
        SCOPED_TRACE(int(c.pf));
        Raster image(16, 4, c.pf);
        const Bytes p = test::Pattern(image.ByteCount(), 5);
        std::copy(p.begin(), p.end(), image.Bits());
        image.SetPalette(test::RampPalette());
        PngWriteOptions options;
        // The key is index 9, which must show in the alpha entries written for the 8-bit image.
        options.transparentKey = true;
        options.keyIndex = 9;
        const PngImage back = ReadPNGFromMemory(EncodePNG(image, options));
        EXPECT_EQ(back.colourType, c.colourType);
        if (c.pf == PixelFormat::pf8bit) {
            EXPECT_EQ(Bytes(back.image.Bits(), back.image.Bits() + back.image.ByteCount()), p);
            EXPECT_EQ(back.image.Palette(), test::RampPalette());
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ(back.paletteAlpha[std::size_t(i)], i == 9 ? 0 : 255) << i;
        } else {
            // The other formats are compared after both sides are expanded to 32 bits.
            EXPECT_EQ(RGBAOf(ExpandToBGRA(back.image, nullptr, true)),
                      RGBAOf(ExpandToBGRA(image, nullptr, true)));
        }
    }
}

// ImageMagick's PNGs (its own encoder: other chunk layouts, filters and
// interlacing) read as ImageMagick reads them.
TEST(PngWithImageMagick, ItsFilesReadAsItReadsThem) {
    std::string convert;
    // Uses the first of the three commands the shell can find; if none is found the test fails
    // rather than being skipped.
    for (const char* c : {"convert-im6.q16", "magick", "convert"})
        if (std::system((std::string("command -v ") + c + " >/dev/null 2>&1").c_str()) == 0) {
            convert = c;
            break;
        }
    ASSERT_FALSE(convert.empty()) << "ImageMagick is not installed (scripts/setup-deps.sh installs it)";
    test::TempDir dir;
    // Every case starts from a 13 x 7 gradient, an odd size in both directions.
    const std::string source = " -size 13x7 gradient:'#ff2000-#0040ff' ";
    const std::pair<const char*, std::string> cases[] = {
        {"png24", source + "png24:"},
        {"png24 interlaced", source + "-interlace PNG png24:"},
        {"png48", source + "-depth 16 png48:"},
        {"png64 with alpha", source + "-alpha set -channel A -fx 'i/w' +channel -depth 16 png64:"},
        {"png32 interlaced", source + "-alpha set -channel A -fx 'j/h' +channel -interlace PNG png32:"},
        {"png8", source + "-colors 16 png8:"},
        {"grey 4-bit", source + "-colorspace Gray -depth 4 -type Grayscale png:"},
    };
    for (const auto& [what, args] : cases) {
        SCOPED_TRACE(what);
        const std::string png = dir.file("x.png"), raw = dir.file("x.rgba");
        ASSERT_EQ(std::system((convert + args + "'" + png + "' 2>/dev/null").c_str()), 0);
        // ImageMagick's samples at 16 bits, reduced as Veldo reduces them.
        ASSERT_EQ(
            std::system(
                (convert + " '" + png + "' -depth 16 -endian MSB 'RGBA:" + raw + "' 2>/dev/null").c_str()),
            0);
        const Bytes wide = test::ReadFile(raw);
        Bytes wanted;
        // The raw dump holds big-endian 16-bit samples, reduced to 8 bits with the same rounding
        // as Scale.
        for (std::size_t i = 0; i + 1 < wide.size(); i += 2)
            wanted.push_back(Scale(std::uint16_t(wide[i] << 8 | wide[i + 1]), 16));
        const PngImage image = ReadPNG(png);
        EXPECT_EQ(RGBAOf(ExpandToBGRA(image.image, &image.paletteAlpha, true)), wanted);
    }
}

// The CRC-32 used by PNG chunks, computed bit by bit. 0u - (c & 1u) is all ones when the low bit
// is set and zero otherwise, so the polynomial is applied only in that case.
std::uint32_t Crc32(const std::uint8_t* p, std::size_t n) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// A valid file whose IHDR claims another size (with a right checksum).
Bytes WithSize(Bytes png, std::uint32_t width, std::uint32_t height) {
    // PNG stores numbers big-endian. IHDR's width is at 16 and its height at 20, after the 8-byte
    // signature and the chunk's length and type.
    for (int i = 0; i < 4; ++i) {
        png[16 + std::size_t(i)] = std::uint8_t(width >> (24 - 8 * i));
        png[20 + std::size_t(i)] = std::uint8_t(height >> (24 - 8 * i));
    }
    // The checksum covers the chunk type and its 13 data bytes, 17 bytes from offset 12, and is
    // stored right after them at 29.
    const std::uint32_t crc = Crc32(png.data() + 12, 17);
    for (int i = 0; i < 4; ++i)
        png[29 + std::size_t(i)] = std::uint8_t(crc >> (24 - 8 * i));
    return png;
}

TEST(Png, BadFilesGiveClearErrors) {
    const Bytes good = test::BuildPng(Spec(2, 8, false, 3));
    Bytes badCrc = good;
    // Flips a bit of the stored height without fixing the checksum.
    badCrc[20] ^= 1;
    limits::PixelBudget small;
    // 50 pixels, below the 11 x 9 = 99 pixels of the good file.
    small.perImage = small.perTexture = 50;
    struct Case {
        const char* what;
        Bytes bytes;
        limits::PixelBudget* budget;
        const char* message;
    };
    const Case cases[] = {
        {"empty", {}, nullptr, "Not a PNG file (no PNG signature)"},
        {"a BMP", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0}, nullptr, "Not a PNG file (no PNG signature)"},
        {"signature only", Bytes(good.begin(), good.begin() + 8), nullptr, "Bad PNG file: "},
        {"header checksum wrong", badCrc, nullptr, "Bad PNG file: "},
        {"cut in the image data", Bytes(good.begin(), good.end() - 20), nullptr, "Bad PNG image data: "},
        {"huge size, little data", WithSize(good, 8000, 8000), nullptr,
         "PNG image data too short for an image of 8000 x 8000 pixels"},
        {"above the pixel budget", good, &small,
         "Image of 11 x 9 pixels exceeds the limit of 50 pixels per image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string error = test::ErrorOf([&] { ReadPNGFromMemory(c.bytes, c.budget); });
        // Only the start of the message is compared, so "Bad PNG file: " accepts any detail after
        // it.
        EXPECT_EQ(error.substr(0, std::strlen(c.message)), c.message) << error;
    }
}

// A texture saved as a script with PNGs builds the same MAT as the one saved
// with BMPs, for every format (and the MAT it was read from).
TEST(PngScripts, BuildTheSameMatAsBmpScripts) {
    test::TempDir dir;
    for (TFormat f :
         {TFormat::INDEX, TFormat::INDEXT, TFormat::INDEXCMP, TFormat::INDEXTCMP, TFormat::RGB565,
          TFormat::ARGB1555, TFormat::RGBA5551, TFormat::RGBA4444, TFormat::RGB888, TFormat::RGBA8888}) {
        SCOPED_TRACE(FormatName(f));
        test::MatBuilder b(f);
        // Bytes per pixel from the header's bits: 1 for the 8-bit formats, and 2, 3 or 4 for the
        // others.
        const int bpp = b.header.bits / 8;
        const int transparent = f == TFormat::INDEXT || f == TFormat::INDEXTCMP || f == TFormat::ARGB1555;
        // Two 8 x 4 cells with three levels each, whose pixels come from different seeds.
        b.cell({8, 4, transparent, 3, test::Pattern(test::LevelBytes(8, 4, 3, bpp), 11)});
        b.cell({8, 4, transparent, 3, test::Pattern(test::LevelBytes(8, 4, 3, bpp), 12)});
        // Only the formats with their own palette get a trailer.
        if (f == TFormat::INDEXCMP || f == TFormat::INDEXTCMP)
            b.trailer = test::PaletteBytes(test::RampPalette());
        const std::string original = dir.write("orig.mat", b.Build());
        TMAT mat(TFormat::BMP);
        mat.SetCMP(test::RampPalette());
        // The MAT is read with the ramp palette set, the same palette the own-palette formats
        // carry in their trailer.
        const TBMPARRAY array = mat.LoadFromFile(original, 0);

        std::filesystem::create_directories(dir.file("bmp"));
        std::filesystem::create_directories(dir.file("png"));
        // The same array is saved twice into separate folders, once as BMP images and once as PNG
        // images, so the two scripts share no image files.
        SaveMTS(array, dir.file("bmp/t.mat"));
        SaveMTS(array, dir.file("png/t.mat"), ImageFileKind::Png);
        EXPECT_NE(test::ReadFile(dir.file("png/t.veldos")).size(), 0u);
        ASSERT_TRUE(FileExists(dir.file("png/t_Cell1_Mip1.png")));
        const std::string fromBmp = BuildMatFromScript(dir.file("bmp/t.veldos"));
        const std::string fromPng = BuildMatFromScript(dir.file("png/t.veldos"));
        // The PNG script, the BMP script and the original MAT must all give identical bytes.
        EXPECT_EQ(test::ReadFile(fromPng), test::ReadFile(fromBmp));
        EXPECT_EQ(test::ReadFile(fromPng), test::ReadFile(original));
    }
}

// A true-colour PNG named in the script of a 16-bit texture is rounded into
// its fields; an 8-bit texture wants indexed PNGs.
TEST(PngScripts, TrueColourCellsFitTheFormat) {
    test::PngSpec s;
    s.width = 2;
    // Two RGB pixels: 255, 4, 5 and 0, 130, 255.
    s.samples = {255, 4, 5, 0, 130, 255};
    const PngImage png = ReadPNGFromMemory(test::BuildPng(s));
    const Raster r565 = FitPngToFormat(png, TFormat::RGB565);
    ASSERT_EQ(r565.pixelFormat(), PixelFormat::pf16bit);
    EXPECT_EQ(r565.Bits()[0] | r565.Bits()[1] << 8, 31 << 11 | 1 << 5 | 1); // 255, 4 -> 1 of 63, 5 -> 1 of 31
    // In the second pixel, 130 is 32.1 of 63 and rounds to 32, and 255 gives 31.
    EXPECT_EQ(r565.Bits()[2] | r565.Bits()[3] << 8, 0 << 11 | 32 << 5 | 31);
    // 8-bit formats take only indexed PNGs, and this file is true colour.
    EXPECT_EQ(test::ErrorOf([&] { FitPngToFormat(png, TFormat::INDEX); }),
              "An 8-bit texture needs indexed PNGs (veldo-cli convert maps pictures to a palette)");
}

} // namespace
} // namespace veldo
