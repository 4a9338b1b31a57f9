// veldo-cli index and diff over game folders and mods built here: several
// containers, one name in two of them, a loose MAT, a broken entry, and a
// changed texture of each pixel kind; the HTML report read back.
#include "formats/Png.h"
#include "support/CliRun.h"
#include "support/ContainerBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>

namespace veldo {
namespace {

using test::Cli;
using test::CliRun;
using test::MatBuilder;

// Wraps a path in single quotes so the command line keeps it as one argument and leaves its
// characters, backslashes included, as they are.
std::string Q(const std::string& path) {
    return "'" + path + "'";
}

// A one-cell texture of width x height whose stored bytes are given.
std::vector<std::uint8_t> Mat(TFormat format, int w, int h, std::vector<std::uint8_t> pixels) {
    MatBuilder m(format);
    m.cell({w, h, 0, 1, std::move(pixels)});
    return m.Build();
}

// 4 x 4 8-bit texels, all `index` but those listed as (texel, index).
std::vector<std::uint8_t> Indexed(std::uint8_t index,
                                  std::vector<std::pair<int, std::uint8_t>> changed = {}) {
    // Texels are counted row by row from 0, so texel 5 is row 1, column 1; Indexed(2, {{1, 9}, {6,
    // 9}}) holds 9 at texels 1 and 6 and 2 at the other fourteen.
    std::vector<std::uint8_t> px(16, index);
    for (auto [at, v] : changed)
        px[std::size_t(at)] = v;
    return Mat(TFormat::INDEX, 4, 4, px);
}

// A game: res1.gob with a level-16 wall (424), a floor (580) and the level's
// colour map; res2.goo holding the wall again under other case (152); a
// loose MAT below a subfolder; a text file that is no texture.
struct Game {
    test::TempDir dir;
    // The game folder lies one level below the temporary folder, and every path the tool prints
    // starts with it, so the expectations below are built from root.
    std::string root = dir.file("game");
    Game() {
        dir.write(
            "game/res1.gob",
            test::BuildGob({{"mat\\16wall.mat", Indexed(1)},
                            {"mat\\floor.mat", Mat(TFormat::RGB565, 2, 2, std::vector<std::uint8_t>(8, 7))},
                            {"misc\\cmp\\16fall.cmp", test::TintedCmp(0)}}));
        // A .goo file is read as a container too, and its upper-case name matches res1's entry
        // without regard to case, which gives each of the two an also-in column naming the other.
        dir.write("game/res2.goo", test::BuildGob({{"MAT\\16WALL.MAT", Indexed(2)}}));
        dir.write("game/loose/x.mat", Mat(TFormat::RGB888, 2, 1, {1, 2, 3, 4, 5, 6}));
        // A file that is no texture yields neither a line nor an error: the index below still ends
        // with status 0.
        dir.write("game/readme.txt", std::string("not a texture"));
    }
};

TEST(CliIndex, ListsEveryTextureOfAGameFolderWithWhereElseItsNameOccurs) {
    Game g;
    // Columns are name, container, offset, format, width x height, cells, mips, colour map and the
    // other containers holding the same name; a loose MAT has offset 0, and formats that are not
    // indexed show none needed.
    const CliRun r = Cli("index " + Q(g.root));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string d = g.root;
    // In this folder run the loose x.mat comes first, and entries within one container keep the
    // order they were built in.
    EXPECT_EQ(r.out, "x.mat\t" + d +
                         "/loose/x.mat\t0\t24-bit RGB\t2x1\t1\t0\tnone needed\n"
                         "mat\\16wall.mat\t" +
                         d + "/res1.gob\t424\t8-bit INDEXED\t4x4\t1\t0\t16fall.cmp\talso in: " + d +
                         "/res2.goo\n"
                         "mat\\floor.mat\t" +
                         d +
                         "/res1.gob\t580\t16-bit RGB565\t2x2\t1\t0\tnone needed\n"
                         "MAT\\16WALL.MAT\t" +
                         d + "/res2.goo\t152\t8-bit INDEXED\t4x4\t1\t0\t41escort.cmp\talso in: " + d +
                         "/res1.gob\n");

    // The filter is a glob without regard to case; a container named directly.
    const CliRun f = Cli("index --filter '*16wALL*' " + Q(d + "/res2.goo") + " " + Q(d + "/res1.gob"));
    ASSERT_EQ(f.status, 0) << f.err;
    EXPECT_EQ(f.out, "MAT\\16WALL.MAT\t" + d +
                         "/res2.goo\t152\t8-bit INDEXED\t4x4\t1\t0\t41escort.cmp\talso in: " + d +
                         "/res1.gob\n"
                         "mat\\16wall.mat\t" +
                         d + "/res1.gob\t424\t8-bit INDEXED\t4x4\t1\t0\t16fall.cmp\talso in: " + d +
                         "/res2.goo\n");

    // Inside the quotes the backslash reaches the tool as a plain character and ? stands for one
    // character, so both walls match in either case; JSON writes the backslash doubled and also_in
    // as an array.
    const CliRun j = Cli("index --json --filter 'mat\\16w?ll.mat' " + Q(d));
    ASSERT_EQ(j.status, 0) << j.err;
    EXPECT_EQ(j.out,
              "{\"textures\": [\n"
              "  {\"name\": \"mat\\\\16wall.mat\", \"container\": \"" +
                  d +
                  "/res1.gob\", \"offset\": 424, "
                  "\"format\": \"8-bit INDEXED\", \"width\": 4, \"height\": 4, \"cells\": 1, \"mips\": 0, "
                  "\"cmp\": \"16fall.cmp\", \"also_in\": [\"" +
                  d +
                  "/res2.goo\"]},\n"
                  "  {\"name\": \"MAT\\\\16WALL.MAT\", \"container\": \"" +
                  d +
                  "/res2.goo\", \"offset\": 152, "
                  "\"format\": \"8-bit INDEXED\", \"width\": 4, \"height\": 4, \"cells\": 1, \"mips\": 0, "
                  "\"cmp\": \"41escort.cmp\", \"also_in\": [\"" +
                  d +
                  "/res1.gob\"]}\n"
                  "]}\n");
}

// A directory longer than one read of it: every entry's headers are read
// between the reads of the directory.
TEST(CliIndex, ListsEveryEntryOfALongDirectory) {
    test::TempDir dir;
    std::vector<test::ContainerFile> files;
    for (int i = 0; i < 1000; ++i) {
        std::string name = "t";
        name += std::to_string(i);
        name += ".mat";
        files.push_back({name, Indexed(1)});
    }
    // Every name here is different, so no line has an also-in column, and each indexed entry
    // reports dflt.cmp.
    const std::string gob = dir.write("big.gob", test::BuildGob(files));
    const CliRun r = Cli("index " + Q(gob));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1000);
    // 16 + 1000 x 136 bytes of directory, then 156 bytes a texture.
    const std::string last = "t999.mat\t" + gob + "\t291860\t8-bit INDEXED\t4x4\t1\t0\tdflt.cmp\n";
    ASSERT_GE(r.out.size(), last.size());
    EXPECT_EQ(r.out.substr(r.out.size() - last.size()), last);
}

TEST(CliIndex, BrokenEntriesAreNamedAndTheRestListed) {
    test::TempDir dir;
    std::vector<std::uint8_t> cut = Indexed(3);
    cut.resize(130); // the end of the file cuts the cell header short
    const std::string gob = dir.write(
        "g.gob", test::BuildGob({{"ok.mat", Mat(TFormat::RGB888, 1, 1, {9, 9, 9})}, {"cut.mat", cut}}));
    const CliRun r = Cli("index " + Q(gob));
    // Status 1 marks the broken entry, yet the readable one is still printed, and the error names
    // entry, container and offset.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "ok.mat\t" + gob + "\t288\t24-bit RGB\t1x1\t1\t0\tnone needed\n");
    EXPECT_NE(r.err.find("cut.mat in " + gob + " at 431: "), std::string::npos) << r.err;

    // A path that does not exist also gives status 1, with the path named in the message.
    const CliRun missing = Cli("index " + Q(dir.file("nothing-here")));
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("nothing-here"), std::string::npos) << missing.err;
}

// One texel changed in a texture of each pixel kind.
TEST(CliDiff, SaysWhatChangedInEachPixelKind) {
    struct Case {
        TFormat format;
        int bpp;
    };
    for (const Case c : {Case{TFormat::INDEX, 1}, Case{TFormat::RGB565, 2}, Case{TFormat::ARGB1555, 2},
                         Case{TFormat::RGBA4444, 2}, Case{TFormat::RGB888, 3}, Case{TFormat::RGBA8888, 4}}) {
        SCOPED_TRACE(FormatName(c.format));
        test::TempDir dir;
        // Every byte starts as 0x40, with bpp bytes per texel.
        std::vector<std::uint8_t> px(std::size_t(8 * 8 * c.bpp), 0x40);
        const std::string before = dir.write("old.gob", test::BuildGob({{"t.mat", Mat(c.format, 8, 8, px)}}));
        // Flipping bits in one byte of texel 5 changes that texel alone in every format, so each
        // kind must report exactly one differing texel and status 1.
        px[std::size_t(5 * c.bpp)] ^= 0x11; // texel (5, 0)
        const std::string after = dir.write("new.gob", test::BuildGob({{"t.mat", Mat(c.format, 8, 8, px)}}));
        const CliRun r = Cli("diff " + Q(before) + " " + Q(after));
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.out, "changed\tt.mat\tcell 0 level 0: 1 texels differ\n"
                         "0 identical, 1 changed, 0 added, 0 removed\n");
    }
}

TEST(CliDiff, AddedRemovedChangedAndIdenticalWithExitStatusAsDiff) {
    test::TempDir dir;
    const std::string before = dir.write(
        "old.gob", test::BuildGob({{"a.mat", Indexed(1)},
                                   {"b.mat", Indexed(2)},
                                   {"c.mat", Mat(TFormat::RGB565, 2, 2, std::vector<std::uint8_t>(8, 1))},
                                   {"gone.mat", Indexed(4)}}));
    // A.MAT pairs with a.mat without regard to case and counts as identical; c.mat changes both
    // format and size, which is reported in place of a texel count.
    const std::string after = dir.write(
        "new.gob", test::BuildGob({{"A.MAT", Indexed(1)},
                                   {"b.mat", Indexed(2, {{0, 9}, {5, 9}, {15, 9}})},
                                   {"c.mat", Mat(TFormat::RGB888, 4, 1, std::vector<std::uint8_t>(12, 1))},
                                   {"new.mat", Indexed(5)}}));
    const CliRun r = Cli("diff " + Q(before) + " " + Q(after));
    // The exit status works as diff's does: 1 when anything differs, 0 when nothing does, 2 when
    // an input cannot be read.
    EXPECT_EQ(r.status, 1) << r.err;
    // Lines come changed, then added, then removed, each added or removed line naming its
    // container, and the summary comes last.
    EXPECT_EQ(r.out, "changed\tb.mat\tcell 0 level 0: 3 texels differ\n"
                     "changed\tc.mat\tformat 16-bit RGB565 -> 24-bit RGB; size 2x2 -> 4x1\n"
                     "added\tnew.mat\t" +
                         after +
                         "\n"
                         "removed\tgone.mat\t" +
                         before +
                         "\n"
                         "1 identical, 2 changed, 1 added, 1 removed\n");

    const CliRun same = Cli("diff " + Q(before) + " " + Q(before));
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.out, "4 identical, 0 changed, 0 added, 0 removed\n");

    const CliRun trouble = Cli("diff " + Q(before) + " " + Q(dir.file("missing.gob")));
    EXPECT_EQ(trouble.status, 2);
    EXPECT_NE(trouble.err.find("missing.gob"), std::string::npos) << trouble.err;
}

// Decodes base64 by gathering 6 bits per character in acc; once 8 or more bits are pending, the
// top 8 of them become the next byte, and the rest stay pending.
std::vector<std::uint8_t> FromBase64(const std::string& text) {
    std::vector<std::uint8_t> out;
    std::uint32_t acc = 0;
    int bits = 0;
    for (const char c : text) {
        int v = c >= 'A' && c <= 'Z'   ? c - 'A'
                : c >= 'a' && c <= 'z' ? c - 'a' + 26
                : c >= '0' && c <= '9' ? c - '0' + 52
                : c == '+'             ? 62
                : c == '/'             ? 63
                                       : -1;
        // Padding '=' and any character outside the alphabet are skipped, and the leftover bits of
        // a last partial group are dropped.
        if (v < 0) continue;
        // Bits shifted out of the top of acc do no harm: only the lowest pending bits plus 8 are
        // ever read.
        acc = acc << 6 | std::uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(std::uint8_t(acc >> bits));
        }
    }
    return out;
}

// The pixels of a PNG as "r,g,b,a" per texel, row by row.
std::vector<std::string> Texels(const std::vector<std::uint8_t>& png) {
    const PngImage image = ReadPNGFromMemory(png);
    std::vector<std::string> out;
    for (int y = 0; y < image.image.Height(); ++y)
        for (int x = 0; x < image.image.Width(); ++x) {
            // Each texel is four bytes in blue, green, red, alpha order, so the string takes p[2]
            // first and reads as r,g,b,a.
            const std::uint8_t* p = image.image.ScanLine(y) + x * 4;
            out.push_back(std::to_string(p[2]) + "," + std::to_string(p[1]) + "," + std::to_string(p[0]) +
                          "," + std::to_string(p[3]));
        }
    return out;
}

TEST(CliDiff, TheReportShowsEachChangedTextureBeforeAfterAndWhereItDiffers) {
    test::TempDir dir;
    // dflt.cmp maps index i to (i, 0, 255 - i).
    const std::string before =
        dir.write("old.gob", test::BuildGob({{"b.mat", Indexed(2)}, {"dflt.cmp", test::TintedCmp(0)}}));
    const std::string after = dir.write("new.gob", test::BuildGob({{"b.mat", Indexed(2, {{1, 9}, {6, 9}})},
                                                                   {"dflt.cmp", test::TintedCmp(0)}}));
    const std::string report = dir.file("report.html");
    const CliRun r = Cli("diff --report " + Q(report) + " " + Q(before) + " " + Q(after));
    ASSERT_EQ(r.status, 1) << r.err;
    const std::vector<std::uint8_t> bytes = test::ReadFile(report);
    const std::string html(bytes.begin(), bytes.end());

    // dflt.cmp lies in both containers but is not counted as identical, so only the one texture is
    // counted in the summary.
    EXPECT_NE(
        html.find("<table id=\"summary\"><tr><th>changed</th><th>added</th><th>removed</th><th>identical</th>"
                  "</tr><tr><td class=\"n\">1</td><td class=\"n\">0</td><td class=\"n\">0</td>"
                  "<td class=\"n\">0</td></tr></table>"),
        std::string::npos);
    // Nothing outside the page: every picture is inside it.
    EXPECT_EQ(html.find("src=\"http"), std::string::npos);
    // No stylesheet is linked in either.
    EXPECT_EQ(html.find("<link"), std::string::npos);

    // Captures the alt word (before, after or difference) and the base64 text of the embedded PNG;
    // the map keeps one picture per word, so a size of 3 shows that all three occur.
    const std::regex img(
        "<img alt=\"([a-z]+), cell 0\"[^>]*src=\"data:image/png;base64,([A-Za-z0-9+/=]+)\">");
    std::map<std::string, std::vector<std::string>> pictures;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), img); it != std::sregex_iterator(); ++it)
        pictures[(*it)[1]] = Texels(FromBase64((*it)[2]));
    ASSERT_EQ(pictures.size(), 3u);

    // Index 2 through dflt.cmp is (2, 0, 253) and index 9 is (9, 0, 246), both fully opaque.
    const std::string two = "2,0,253,255", nine = "9,0,246,255";
    std::vector<std::string> old(16, two), now(16, two);
    now[1] = now[6] = nine;
    EXPECT_EQ(pictures["before"], old);
    EXPECT_EQ(pictures["after"], now);
    // Differing texels magenta; the others the new texel's brightness
    // (29 B + 150 G + 77 R) / 256 = 29, dimmed to 32 + 29 / 4 = 39.
    std::vector<std::string> diff(16, "39,39,39,255");
    diff[1] = diff[6] = "255,0,255,255";
    EXPECT_EQ(pictures["difference"], diff);
}

} // namespace
} // namespace veldo
