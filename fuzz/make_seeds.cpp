// Writes the seed corpora of the fuzz targets from the project's own test
// fixtures: make_fuzz_seeds OUTDIR (one folder per target).
#include "formats/Bmp.h"
#include "formats/Mat.h"
#include "model/FileIO.h"
#include "support/BmpBuilder.h"
#include "support/ContainerBuilder.h"
#include "support/MatBuilder.h"
#include "support/PngBuilder.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string_view>

using namespace veldo;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes Mat(TFormat format, int transparent, int levels, int cells = 1) {
    test::MatBuilder b(format);
    // Bytes per pixel come from the header's bit count, at least 1, so a format under 8 bits still
    // gets a pixel size of one byte.
    const int bpp = std::max(1, b.header.bits / 8);
    for (int c = 0; c < cells; ++c)
        b.cell({8, 4, transparent, levels, test::Pattern(test::LevelBytes(8, 4, levels, bpp), unsigned(c))});
    // Only the two compressed index formats get a palette trailer after the cells.
    if (format == TFormat::INDEXCMP || format == TFormat::INDEXTCMP)
        b.trailer = test::PaletteBytes(test::RampPalette());
    return b.Build();
}

Bytes Bmp(PixelFormat pf, int w, int h) {
    Raster r(w, h, pf);
    const Bytes p = test::Pattern(r.ByteCount());
    // The pattern covers exactly ByteCount() bytes, so the copy fills the raster and never runs
    // past it.
    std::copy(p.begin(), p.end(), r.Bits());
    return EncodeBMP(r);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds OUTDIR\n");
        return 2;
    }
    const std::filesystem::path out(argv[1]);
    int n = 0;
    // n counts every file written, across all targets, so no two seeds share a name.
    auto seed = [&](const char* target, const Bytes& bytes) {
        std::filesystem::create_directories(out / target);
        WriteFileAtomic((out / target / ("seed" + std::to_string(n++))).string(), bytes);
        // Every MAT also seeds the script round trip and, after a size
        // byte, the thumbnailer.
        if (std::string_view(target) == "mat") {
            std::filesystem::create_directories(out / "roundtrip");
            WriteFileAtomic((out / "roundtrip" / ("seed" + std::to_string(n++))).string(), bytes);
            std::filesystem::create_directories(out / "thumbnail");
            // The thumbnail fuzzer takes 1 + byte % 64 as the side, so a running count of 5 here
            // asks for a 6-pixel thumbnail.
            Bytes sized{std::uint8_t(n % 64)};
            sized.insert(sized.end(), bytes.begin(), bytes.end());
            WriteFileAtomic((out / "thumbnail" / ("seed" + std::to_string(n++))).string(), sized);
        }
    };

    for (TFormat f :
         {TFormat::INDEX, TFormat::INDEXT, TFormat::INDEXCMP, TFormat::INDEXTCMP, TFormat::RGB565,
          TFormat::ARGB1555, TFormat::RGBA5551, TFormat::RGBA4444, TFormat::RGB888, TFormat::RGBA8888}) {
        // t is 1 only for INDEXT, INDEXTCMP and ARGB1555, and is passed as the transparent
        // argument.
        const int t = f == TFormat::INDEXT || f == TFormat::INDEXTCMP || f == TFormat::ARGB1555;
        // Each format gives a one-cell MAT and a two-cell MAT; each call writes three files, for
        // mat, roundtrip and thumbnail.
        seed("mat", Mat(f, t, 1));
        seed("mat", Mat(f, t, 3, 2));
    }
    test::MatBuilder colour(TFormat::COLOR8);
    colour.colors = {TColorHeader{0, 3, {}}, TColorHeader{0, 250, {}}};
    seed("mat", colour.Build());
    // The same kind of MAT with four extra bytes in front of it.
    Bytes at = {4, 0, 0, 0};
    const Bytes inner = Mat(TFormat::INDEXCMP, 0, 2);
    at.insert(at.end(), inner.begin(), inner.end());
    seed("mat", at);

    // PNGs of every colour type, some interlaced, some 16-bit, with tRNS.
    for (const auto& [type, depth] : {std::pair<int, int>{0, 1},
                                      {0, 8},
                                      {0, 16},
                                      {2, 8},
                                      {2, 16},
                                      {3, 2},
                                      {3, 8},
                                      {4, 8},
                                      {6, 8},
                                      {6, 16}}) {
        for (bool interlaced : {false, true}) {
            test::PngSpec s;
            s.width = 7, s.height = 5;
            s.colourType = std::uint8_t(type), s.bitDepth = std::uint8_t(depth), s.interlaced = interlaced;
            // The largest sample at the depth: 1 for depth 1, 3 for depth 2, 255 for 8, 65535 for
            // 16.
            const unsigned top = depth == 16 ? 65535u : (1u << depth) - 1u;
            const Bytes p =
                test::Pattern(std::size_t(7 * 5 * test::PngChannels(s.colourType)), unsigned(type));
            for (std::uint8_t v : p)
                s.samples.push_back(std::uint16_t((v * 257u) & top) % (type == 3 ? 4u : top + 1u));
            if (type == 3) s.palette = test::Pattern(12, 3), s.paletteAlpha = {0, 200};
            // Only 8-bit truecolour gets a tRNS colour, taken from the first sample so at least
            // one pixel matches it.
            if (type == 2 && depth == 8) s.trnsColour = true, s.trnsRed = s.samples[0];
            seed("png", test::BuildPng(s));
        }
    }

    for (PixelFormat pf : {PixelFormat::pf8bit, PixelFormat::pf15bit, PixelFormat::pf16bit,
                           PixelFormat::pf24bit, PixelFormat::pf32bit})
        seed("bmp", Bmp(pf, 4, 3));
    seed("bmp",
         test::BuildBmp({4, 1, 16, 3, 124, {0x0F00, 0x00F0, 0x000F, 0xF000}, {}, 0, test::Pattern(8)}));
    seed("bmp", test::BuildBmp({4, 1, 16, 3, 56, {0xF000, 0x0F00, 0x00F0, 0x000F}, {}, 0, test::Pattern(8)}));
    seed(
        "bmp",
        test::BuildBmp(
            {2, -2, 32, 3, 108, {0x000003FF, 0x000FFC00, 0x3FF00000, 0xC0000000}, {}, 0, test::Pattern(16)}));
    seed("bmp",
         test::BuildBmp(
             {4, 2, 8, 1, 40, {}, {1, 2, 3, 0, 4, 5, 6, 0}, 2, {3, 1, 0, 3, 0, 1, 0, 0, 0, 0, 2, 1, 0, 1}}));

    // Build-then-read: format, pixel format, size and counts, then pixels.
    for (std::uint8_t f = 0; f < 11; ++f)
        for (std::uint8_t pf = 0; pf < 5; ++pf) {
            Bytes b = {f, pf, 0x12, 0x05};
            const Bytes px = test::Pattern(64);
            b.insert(b.end(), px.begin(), px.end());
            seed("build", b);
        }

    Bytes cmp = {0};
    const Bytes body = test::Pattern(64 + 768 + 16384);
    cmp.insert(cmp.end(), body.begin(), body.end());
    // copy_n writes the four characters without a terminator, over bytes 1 to 4, after the leading
    // byte.
    std::copy_n("CMP ", 4, cmp.begin() + 1);
    seed("cmp", cmp);
    // 800 bytes ends inside the 768-byte block that starts after the first 65 bytes.
    seed("cmp", Bytes(cmp.begin(), cmp.begin() + 800));

    seed("gob",
         test::BuildGob({{"mat\\a.mat", {1, 2}}, {"b.cmp", {3}}, {"c.MAT", {}}, {"..\\..\\x.mat", {}}}));
    seed("gob", test::BuildGob({}));

    test::MatBuilder small(TFormat::INDEX);
    small.cell({2, 1, 0, 1, {1, 2}});
    seed("baf",
         test::BuildBaf({{"one.mat", small.Build()}, {"two.mat", small.Build()}}, test::RampPalette()));

    const std::string script =
        "VELDO\r\nFILENAME: w.mat\r\nFORMAT: 24-bit RGB\r\nTRANSPARENT: 1\r\nTEXTURES: 2\r\n"
        "c.bmp|m.bmp\r\nsub\\s.bmp|x.bmp\r\n";
    Bytes s(script.begin(), script.end());
    seed("script", s);
    // The second script seed has two 0xFF bytes and a 4x4 24-bit BMP after the text.
    s.insert(s.end(), {0xFF, 0xFF});
    const Bytes x = Bmp(PixelFormat::pf24bit, 4, 4);
    s.insert(s.end(), x.begin(), x.end());
    seed("script", s);
    // The count includes the roundtrip and thumbnail copies, so it exceeds the number of seed
    // calls.
    std::printf("%d seeds in %s\n", n, argv[1]);
    return 0;
}
