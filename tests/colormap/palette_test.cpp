/*
 * Checks exporting a colour map as JASC PAL, raw ACT and GIMP GPL, and the table that picks a
 * level's colour map from a texture name and its container. Lines reads exported text back as
 * lines and also checks the line endings, and that nothing follows the last line. That matters
 * when an export replaces a longer file.
 */
#include "colormap/ColorMap.h"
#include "colormap/LevelColorMaps.h"
#include "support/MatBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sstream>

namespace veldo {
namespace {

// The lines of a text file whose lines all end in `end`: CR LF for JASC PAL
// (that format's own), LF for GIMP's GPL (a CR would stay in the names).
std::vector<std::string> Lines(const std::string& path, const std::string& end = "\r\n") {
    const auto bytes = test::ReadFile(path);
    const std::string text(bytes.begin(), bytes.end());
    // The file must end with a line end, so the split loop leaves no partial line behind.
    EXPECT_EQ(text.substr(text.size() - end.size()), end);
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Each pass takes the text up to the next line end and moves start past it. Start reaches the
    // text's size only if nothing follows the last line end.
    for (std::size_t p; (p = text.find(end, start)) != std::string::npos; start = p + end.size())
        lines.push_back(text.substr(start, p - start));
    EXPECT_EQ(start, text.size()) << path << " has text after its last line end";
    if (end == "\n") {
        EXPECT_EQ(text.find('\r'), std::string::npos) << path << " holds a CR";
    }
    return lines;
}

TEST(PaletteExport, DefaultColourMapInAllThreeFormats) {
    test::TempDir dir;
    const TCMP cmp;
    cmp.savepal(dir.file("a.pal"));
    cmp.saveact(dir.file("a.act"));
    cmp.savegpl(dir.file("b.gpl"));

    const auto pal = Lines(dir.file("a.pal"));
    // Three header lines plus 256 colour lines.
    ASSERT_EQ(pal.size(), 259u);
    EXPECT_EQ(std::vector<std::string>(pal.begin(), pal.begin() + 5),
              (std::vector<std::string>{"JASC-PAL", "0100", "256", "0 0 0", "0 255 0"}));
    EXPECT_EQ(pal.back(), "255 255 255");

    const auto act = test::ReadFile(dir.file("a.act"));
    // ACT is 256 RGB triples of raw bytes with no header.
    ASSERT_EQ(act.size(), 768u);
    EXPECT_EQ(std::vector<std::uint8_t>(act.begin(), act.begin() + 6),
              (std::vector<std::uint8_t>{0, 0, 0, 0, 255, 0}));

    const auto gpl = Lines(dir.file("b.gpl"), "\n");
    ASSERT_EQ(gpl.size(), 260u);
    EXPECT_EQ(
        std::vector<std::string>(gpl.begin(), gpl.begin() + 5),
        (std::vector<std::string>{"GIMP Palette", "Name: [b.gpl]", "Columns: 16", "#", "0 0 0 Index 0"}));
    EXPECT_EQ(gpl[4 + 31], "0 0 255 Index 31");
    EXPECT_EQ(gpl.back(), "255 255 255 Index 255");
}

TEST(PaletteExport, LitPaletteAndShorterReplacement) {
    test::TempDir dir;
    TCMP cmp;
    cmp.LightLevelRemap(0);
    // A 20000-byte file already at the path must be cut to the new, shorter palette. Lines would
    // flag any leftover bytes.
    const std::string path = dir.write("x.pal", std::string(20000, 'z'));
    cmp.savepal(path);
    const auto pal = Lines(path);
    ASSERT_EQ(pal.size(), 259u);
    EXPECT_EQ(pal[3 + 1], "0 255 0");  // index 1 keeps its colour
    EXPECT_EQ(pal[3 + 31], "0 0 255"); // index 31 too
    for (int i = 32; i < 256; ++i)
        EXPECT_EQ(pal[std::size_t(3 + i)], "0 0 0") << i;
    cmp.saveact(dir.file("x.act"));
    const auto act = test::ReadFile(dir.file("x.act"));
    // Each colour is 3 bytes, so byte 600 is entry 200's red and byte 4 is entry 1's green.
    EXPECT_EQ(act[3 * 200], 0);
    EXPECT_EQ(act[3 * 1 + 1], 255);
}

TEST(LevelColourMaps, TableColumnsAndLookups) {
    // Every two-character prefix: the GOB column names 22, the GOO column 26.
    const std::string chars = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // Counts, for each container kind, the two-character prefixes that select a named map rather
    // than dflt.cmp.
    int gob = 0, goo = 0;
    for (char a : chars)
        for (char b : chars) {
            const std::string name = std::string{a, b} + "wall.mat";
            gob += GetLevelCMPName(name, "res2.gob") != "dflt.cmp";
            goo += GetLevelCMPName(name, "jkmres.goo") != "dflt.cmp";
        }
    EXPECT_EQ(gob, 22);
    EXPECT_EQ(goo, 26);

    struct Case {
        const char* mat;
        const char* container;
        const char* cmp;
    };
    // Container names match whatever their case or folder. The prefix is read from the name after
    // its last backslash and is case-sensitive, so "M4" misses where "m4" hits. A one-character or
    // empty name, a BAF or no container at all gives dflt.cmp.
    const Case cases[] = {
        {"16abc.mat", "C:\\game\\Res2.gob", "16fall.cmp"},
        {"16abc.mat", "x.GOO", "41escort.cmp"},
        {"04abc.mat", "x.goo", "dflt.cmp"},
        {"mat\\12x.mat", "x.gob", "12escape.cmp"},
        {"12x.mat", "x.gob", "12escape.cmp"},
        {"m4wall.mat", "x.gob", "m4escape.cmp"},
        {"M4wall.mat", "x.gob", "dflt.cmp"},
        {"61a.mat", "x.gob", "dflt.cmp"},
        {"61a.mat", "x.goo", "m4escape.cmp"},
        {"16abc.mat", "x.baf", "dflt.cmp"},
        {"16abc.mat", "", "dflt.cmp"},
        {"1.mat", "x.gob", "dflt.cmp"},
        {"", "x.gob", "dflt.cmp"},
        {"a.gob>mat\\20wall.mat", "x.gob", "20val.cmp"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetLevelCMPName(c.mat, c.container), c.cmp) << c.mat << " in " << c.container;
}

} // namespace
} // namespace veldo
