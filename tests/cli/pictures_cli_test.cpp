// veldo-cli with PNG pictures: export --image-format png, and convert.
#include "formats/Mat.h"
#include "formats/Png.h"
#include "support/CliRun.h"
#include "support/MatBuilder.h"
#include "support/PngBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sys/wait.h>

namespace veldo {
namespace {

using test::CliRun;

// veldo-cli with its diagnostics folded into the output.
CliRun Cli(const std::string& args) {
    // With diagnostics folded in, the tests below look for error messages in r.out.
    return test::Cli(args, true);
}

// Every sample exported with PNGs and built back is the same file.
TEST(CliPng, ExportWithPngsThenBuildGivesTheSameFile) {
    // Each sample is copied into the temporary folder, exported with PNG cells, deleted, then
    // rebuilt from its script. The rebuilt MAT must match the sample byte for byte.
    test::TempDir dir;
    for (const char* name : {"wall8.mat", "floor16.mat", "glass1555.mat", "sky24.mat", "fade4444.mat",
                             "glow32.mat", "flags5551.mat", "own_palette.mat"}) {
        SCOPED_TRACE(name);
        const std::string src = std::string(VELDO_SAMPLES) + "/" + name;
        const std::string copy = dir.write(name, test::ReadFile(src));
        CliRun r = Cli("export '" + copy + "' --image-format png");
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out, std::string("Saved MTS and png(s): ") + name + "\n");
        // Removing the copy makes the comparison below show that build wrote the file anew.
        std::filesystem::remove(copy);
        // The script's name swaps the last four characters, ".mat", for ".veldos": wall8.mat gives
        // wall8.veldos.
        const std::string script =
            dir.file(std::string(name).replace(std::string(name).size() - 4, 4, ".veldos"));
        const std::string text(reinterpret_cast<const char*>(test::ReadFile(script).data()),
                               test::ReadFile(script).size());
        // The script must refer to PNG cells and to no BMP.
        EXPECT_NE(text.find("_Cell0.png"), std::string::npos);
        EXPECT_EQ(text.find(".bmp"), std::string::npos);
        r = Cli("build '" + script + "'");
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(test::ReadFile(copy), test::ReadFile(src));
    }
    // An unsupported picture format is a usage error, status 2.
    EXPECT_EQ(Cli("export '" + std::string(VELDO_SAMPLES) + "/wall8.mat' --image-format gif").status, 2);
}

// A true-colour PNG with alpha becomes a transparent 8-bit texture in a
// colour map, with mips, in one step; each cell's PSNR is printed.
TEST(CliPng, ConvertMakesATransparentEightBitTextureWithMips) {
    test::TempDir dir;
    test::PngSpec s;
    s.width = s.height = 16;
    // Colour type 6 is truecolour with alpha, four samples per pixel, which the alpha writes below
    // index by steps of 4.
    s.colourType = 6;
    const auto p = test::Pattern(16 * 16 * 4, 9);
    s.samples.assign(p.begin(), p.end());
    for (std::size_t i = 0; i < 16 * 4; i += 4) // the top row clear
        s.samples[i + 3] = 0;
    // All other rows are opaque, so exactly row 0 is transparent, which the index check below
    // relies on.
    for (std::size_t i = 16 * 4; i < s.samples.size(); i += 4)
        s.samples[i + 3] = 255;
    const std::string in = dir.write("art.png", test::BuildPng(s));
    const std::string cmp = std::string(VELDO_SAMPLES) + "/default.cmp";
    // Giving the picture twice makes two cells, and --exclude 240-255 keeps those palette indices
    // out of the result.
    const CliRun r = Cli("convert '" + in + "' '" + in + "' '" + dir.file("out.mat") +
                         "' --format INDEXT --cmp '" + cmp + "' --mips 2 --dither fs --exclude 240-255");
    ASSERT_EQ(r.status, 0) << r.out;
    // The output must be one PSNR line per cell, with two decimals, then the save line, and
    // nothing else.
    EXPECT_TRUE(std::regex_search(r.out, std::regex("^cell 0: art.png: PSNR [0-9]+\\.[0-9]{2} dB\n"
                                                    "cell 1: art.png: PSNR [0-9]+\\.[0-9]{2} dB\n"
                                                    "Saved MAT: .*out.mat\n$")))
        << r.out;

    TMAT mat(TFormat::BMP);
    const TBMPARRAY array = mat.LoadFromFile(dir.file("out.mat"), 0);
    EXPECT_EQ(array.fmt(), "8-bit trans INDEXED");
    EXPECT_EQ(array.GetCellCount(), 2);
    EXPECT_EQ(array.GetMipCount(), 2);
    const Raster& cell = array.CellImage(0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const int i = cell.ScanLine(y)[x];
            // Index 0 appears exactly on the transparent top row: clear pixels map to it and
            // opaque ones never do.
            ASSERT_EQ(i == 0, y == 0) << x << "," << y;
            // Every index falls below the excluded range 240-255.
            ASSERT_LT(i, 240);
        }

    // Usage and input errors.
    EXPECT_EQ(Cli("convert '" + in + "' '" + dir.file("o.mat") + "' --format NOPE").status, 1);
    EXPECT_EQ(Cli("convert '" + in + "' '" + dir.file("o.txt") + "' --format RGB565").status, 2);
    EXPECT_EQ(Cli("convert '" + in + "' '" + dir.file("o.mat") + "' --format RGB565 --dither lots").status,
              2);
    // The eight PNG signature bytes followed by junk: the file is taken for a PNG and fails while
    // being read.
    const std::string bad = dir.write("bad.png", std::string("\x89PNG\r\n\x1a\n", 8) + "junk");
    const CliRun b = Cli("convert '" + bad + "' '" + dir.file("o.mat") + "' --format RGB565");
    EXPECT_EQ(b.status, 1);
    EXPECT_NE(b.out.find("veldo-cli convert: Cannot read the picture " + bad + ": Bad PNG file: "),
              std::string::npos)
        << b.out;
    // A failed convert leaves no output behind.
    EXPECT_FALSE(std::filesystem::exists(dir.file("o.mat")));
}

// convert never writes over one of its inputs, however the output's path is
// spelled, and an input that is no picture is named as such.
TEST(CliPng, ConvertRefusesItsInputAsOutputAndNamesFilesThatAreNoPictures) {
    test::TempDir dir;
    test::PngSpec s;
    s.width = s.height = 4;
    s.colourType = 2;
    s.samples.assign(4 * 4 * 3, 77);
    const std::vector<std::uint8_t> png = test::BuildPng(s);
    const std::string a = dir.write("a.png", png);
    const std::string other = dir.write("b.png", png);
    std::filesystem::create_directories(dir.path() / "sub");
    // link.png points at a.png, so writing to it would overwrite the input.
    std::filesystem::create_symlink(a, dir.path() / "link.png");
    const std::string respelt = dir.file("sub/../a.png");
    const std::vector<std::uint8_t> texture = test::ReadFile(std::string(VELDO_SAMPLES) + "/wall8.mat");
    const std::string w = dir.write("w.mat", texture);
    struct Case {
        const char* what;
        std::string files; // inputs, then the output
        std::string input; // the input named
    };
    // In the last case the output w.mat is the second input spelt with sub/.., and the message
    // names that input as it was spelt.
    const Case sameFile[] = {
        {"the same name", "'" + a + "' '" + a + "'", a},
        {"another spelling", "'" + a + "' '" + respelt + "'", a},
        {"a link to the input", "'" + a + "' '" + dir.file("link.png") + "'", a},
        {"the second of two inputs, spelt otherwise",
         "'" + other + "' '" + dir.file("sub/../w.mat") + "' '" + w + "'", dir.file("sub/../w.mat")},
    };
    for (const Case& c : sameFile) {
        SCOPED_TRACE(c.what);
        const CliRun r = Cli("convert " + c.files + " --format RGB888");
        EXPECT_EQ(r.status, 2) << r.out;
        EXPECT_NE(r.out.find("is the input " + c.input + "; write to another file"), std::string::npos)
            << r.out;
        // Status 2 comes before anything is written, so both inputs keep their bytes.
        EXPECT_EQ(test::ReadFile(a), png);
        EXPECT_EQ(test::ReadFile(w), texture);
    }

    const std::string notes = dir.write("notes.txt", std::string("shopping list\n"));
    const std::string empty = dir.write("empty.bmp", std::string());
    // Plain text, a MAT texture and an empty file named .bmp each count as no picture: status 1
    // and the same message.
    for (const std::string& input : {notes, w, empty}) {
        SCOPED_TRACE(input);
        const CliRun r =
            Cli("convert '" + a + "' '" + input + "' '" + dir.file("o.mat") + "' --format RGB888");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out,
                  "veldo-cli convert: Cannot read the picture " + input + ": it is not a PNG or BMP file\n");
        EXPECT_FALSE(std::filesystem::exists(dir.file("o.mat")));
    }
    // A picture is known by its bytes, not its name.
    const std::string named = dir.write("really-a-png.bmp", png);
    const CliRun r = Cli("convert '" + named + "' '" + dir.file("o.mat") + "' --format RGB888");
    EXPECT_EQ(r.status, 0) << r.out;
}

} // namespace
} // namespace veldo
