#include "model/FoldCase.h"
#include "model/Util.h"

#include <gtest/gtest.h>

namespace veldo {
namespace {

TEST(IsPowerOfTwo, AcceptsExactlyTwoToTheZeroThroughFourteen) {
    for (long long v : {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384})
        EXPECT_TRUE(IsPowerOfTwo(v)) << v;
    for (long long v : {0LL,     -1LL,    -2LL,    -16384LL,  3LL,       5LL,         6LL,     7LL,
                        12LL,    24LL,    100LL,   1000LL,    4095LL,    4097LL,      16383LL, 16385LL,
                        24576LL, 32768LL, 65536LL, 1LL << 30, 1LL << 40, 0x7FFFFFFFLL})
        EXPECT_FALSE(IsPowerOfTwo(v)) << v;
}

TEST(CanMakeMips, NeedsEightByEightAndNot32Bit) {
    EXPECT_TRUE(CanMakeMips(Raster(8, 8, PixelFormat::pf8bit)));
    EXPECT_TRUE(CanMakeMips(Raster(64, 8, PixelFormat::pf24bit)));
    EXPECT_FALSE(CanMakeMips(Raster(8, 4, PixelFormat::pf8bit)));
    EXPECT_FALSE(CanMakeMips(Raster(4, 8, PixelFormat::pf16bit)));
    EXPECT_FALSE(CanMakeMips(Raster(64, 64, PixelFormat::pf32bit)));
}

TEST(PremultiplyAlpha, ScalesColourByAlphaTruncating) {
    Raster img(3, 1, PixelFormat::pf32bit);
    const std::uint8_t px[] = {200, 100, 50, 128, 10, 20, 30, 255, 99, 98, 97, 0};
    std::copy(std::begin(px), std::end(px), img.Bits());
    PremultiplyAlpha(img);
    const std::uint8_t want[] = {100, 50, 25, 128, 10, 20, 30, 255, 0, 0, 0, 0};
    EXPECT_TRUE(std::equal(std::begin(want), std::end(want), img.Bits()));
}

TEST(FillCheckerboard, TilesFrontInTopLeftAndBottomRightSquares) {
    Raster target(1, 1, PixelFormat::pf8bit);
    FillCheckerboard(target, 10, 9, 4, 0x808080, 0xC0C0C0);
    ASSERT_EQ(target.Width(), 9);
    ASSERT_EQ(target.Height(), 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 9; ++x) {
            const bool front = ((x / 4) % 2) == ((y / 4) % 2);
            ASSERT_EQ(target.Pixel(x, y), front ? 0xC0C0C0u : 0x808080u) << x << "," << y;
        }
}

TEST(StretchDrawing, AlphaBlendAndTransparentKeyStretchToTarget) {
    Raster src(1, 1, PixelFormat::pf32bit);
    const std::uint8_t px[] = {100, 0, 0, 128}; // premultiplied blue over grey
    std::copy(std::begin(px), std::end(px), src.Bits());
    Raster target(2, 2, PixelFormat::pf24bit);
    target.FillColor(0x808080);
    StretchAlphaBlend(target, src);
    const std::uint8_t k = 128 * 127 / 255; // grey seen through the remaining 127/255
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(target.Pixel(x, y), RGBToColor(k, k, std::uint8_t(100 + k)));

    Raster keyed(2, 1, PixelFormat::pf24bit);
    keyed.ScanLine(0)[2] = 255; // left pixel red, right pixel black (the key)
    Raster t2(4, 2, PixelFormat::pf24bit);
    t2.FillColor(0x00FF00);
    StretchTransparent(t2, keyed, 0);
    EXPECT_EQ(t2.Pixel(0, 0), 0x0000FFu);
    EXPECT_EQ(t2.Pixel(1, 1), 0x0000FFu);
    EXPECT_EQ(t2.Pixel(2, 0), 0x00FF00u);
    EXPECT_EQ(t2.Pixel(3, 1), 0x00FF00u);
}

struct PathCase {
    const char* path;
    const char* fileName;
    const char* ext;
    const char* changed;
};

TEST(Paths, FileNameAndChangeExt) {
    const PathCase cases[] = {
        {"C:\\tex\\wall.mat", "wall.mat", ".bmp", "C:\\tex\\wall.bmp"},
        {"a.gob>mat\\wall.mat", "wall.mat", ".bmp", "a.gob>mat\\wall.bmp"},
        {"a.gob>mat", "mat", ".bmp", "a.gob>mat.bmp"},
        {"/home/u/tex/my.wall.mat", "my.wall.mat", ".veldos", "/home/u/tex/my.wall.veldos"},
        {"noext", "noext", ".mat", "noext.mat"},
        {"dir.d/noext", "noext", ".mat", "dir.d/noext.mat"},
        {"wall.mat", "wall.mat", "", "wall"},
        {"x:y.mat", "y.mat", ".bmp", "x:y.bmp"},
        {"", "", ".mat", ".mat"},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(PathFileName(c.path), c.fileName) << c.path;
        EXPECT_EQ(PathChangeExt(c.path, c.ext), c.changed) << c.path;
    }
}

// Containers are told apart by the extension of the file-name part alone.
TEST(Paths, ContainerKindByExtension) {
    const struct {
        const char* path;
        ContainerKind kind;
    } cases[] = {
        {"JK1.GOB", ContainerKind::Gob},    {"/games/jk/Res2.gob", ContainerKind::Gob},
        {"mots.GoO", ContainerKind::Goo},   {"C:\\levels\\sith.baf", ContainerKind::Baf},
        {"a.gob.mat", ContainerKind::None}, {"levels.gob/wall.mat", ContainerKind::None},
        {"gob", ContainerKind::None},       {"", ContainerKind::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KindOf(c.path), c.kind) << c.path;
    EXPECT_TRUE(HasGobDirectory(ContainerKind::Goo));
    EXPECT_FALSE(HasGobDirectory(ContainerKind::Baf));
}

TEST(FoldCase, SimpleFoldingOfEachScriptAndBytesThatAreNoUtf8KeptAsTheyAre) {
    const std::pair<const char*, const char*> cases[] = {
        {"WALL_Cell0.BMP", "wall_cell0.bmp"},
        {"Ü.mat", "ü.mat"}, // Latin-1: U+00DC
        {"ÀÉÎÕÞ", "àéîõþ"}, // U+00C0..U+00DE
        {"×÷ÿ", "×÷ÿ"},     // not letters, or lower case already
        {"Ÿ", "ÿ"},         // U+0178 -> U+00FF
        {"µ", "μ"},         // micro sign -> Greek mu
        {"ĀŁŒŽſ", "āłœžs"}, // Latin Extended-A, long s -> s
        {"ƁǄǅǱȺ", "ɓǆǆǳⱥ"}, // Latin Extended-B: title-case digraphs fold too
        {"ΩΣςΆ", "ωσσά"},   // Greek, final sigma
        {"ДЖЁЯѠ", "джёяѡ"}, // Cyrillic
        {"ԱՖ", "աֆ"},       // Armenian
        {"ႠᲐ", "ⴀა"},   // Georgian: Asomtavruli, Mtavruli
        {"ẞ", "ß"},         // capital sharp s (simple folding: one code point)
        {"K", "k"},         // Kelvin sign (3 bytes) -> k (1 byte)
        {"ＡＺ", "ａｚ"},   // fullwidth
        {"𐐀", "𐐨"},         // Deseret, four bytes
        {"ßİı", "ßİı"},     // no simple folding
        {"漢字", "漢字"},
        {"A\xFF"
         "B",
         "a\xFF"
         "b"},            // not UTF-8
        {"\xC3", "\xC3"}, // cut short
        {"\xC3"
         "A",
         "\xC3"
         "a"},                                    // lead byte without its continuation
        {"\xC1\x81", "\xC1\x81"},                 // overlong 'A'
        {"\xE0\x83\x9C", "\xE0\x83\x9C"},         // overlong U+00DC
        {"\xED\xA0\x80", "\xED\xA0\x80"},         // a surrogate
        {"\xF4\x90\x80\x80", "\xF4\x90\x80\x80"}, // beyond U+10FFFF
    };
    for (const auto& [text, folded] : cases)
        EXPECT_EQ(FoldCaseUtf8(text), folded) << text;
    // Every case of a folding run: the ends of Latin-1's, and both halves of
    // Latin Extended-A's alternating pairs.
    EXPECT_EQ(FoldCodePoint(U'\u00C0'), U'\u00E0');
    EXPECT_EQ(FoldCodePoint(U'\u00D7'), U'\u00D7');
    EXPECT_EQ(FoldCodePoint(U'\u00DE'), U'\u00FE');
    EXPECT_EQ(FoldCodePoint(U'\u012E'), U'\u012F');
    EXPECT_EQ(FoldCodePoint(U'\u012F'), U'\u012F');
    EXPECT_EQ(FoldCodePoint(U'\u0130'), U'\u0130');
    EXPECT_EQ(FoldCodePoint(0x1E921), char32_t(0x1E943)); // the last run's end (Adlam)
    EXPECT_EQ(FoldCodePoint(0x1E922), char32_t(0x1E922));
    EXPECT_EQ(FoldCodePoint(0x10FFFF), char32_t(0x10FFFF));
}

} // namespace
} // namespace veldo
