// Game textures written back as they were read: their records (solid colour,
// the engine's constants, record lists that map cells out of order), cell
// header words and key index survive MAT -> MAT and MAT -> script -> MAT,
// byte for byte; new 8-bit textures get a solid colour of their own.
#include "formats/Mat.h"
#include "formats/TextureScript.h"
#include "model/Errors.h"
#include "model/FileIO.h"
#include "support/MatBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace veldo {
namespace {

using test::MatBuilder;

// A labelled MAT file, either built here or read from the samples folder.
struct Fixture {
    const char* what;
    std::vector<std::uint8_t> bytes;
};

// Hand-built MATs holding what the writer must keep: engine records, records that map cells out of
// order, key indices, an own palette, colour records and cell header pads. Later tests use the
// entry at index 1 again.
std::vector<Fixture> GameTextures() {
    std::vector<Fixture> out;
    {
        MatBuilder b(TFormat::INDEX);
        b.textures = {test::GameTextureRecord(218, 0)};
        // 4 x 4 with two levels: 16 bytes for the cell and 4 for its 2 x 2 mip.
        b.cell({4, 4, 0, 2, test::Pattern(16 + 4)});
        out.push_back({"8-bit texture with the engine's record", b.Build()});
    }
    {
        MatBuilder b(TFormat::INDEXT);
        b.textures = {test::GameTextureRecord(54, 1), test::GameTextureRecord(166, 0),
                      test::GameTextureRecord(54, 1)};
        // Each cell is 4 x 2 at one byte per pixel with no mips, so 8 bytes.
        b.cell({4, 2, 1, 1, test::Pattern(8, 2), 0, 5});
        b.cell({4, 2, 1, 1, test::Pattern(8, 3), 0, 5});
        out.push_back({"records mapping cells 1, 0, 1 and key index 5", b.Build()});
    }
    {
        MatBuilder b(TFormat::INDEXTCMP);
        b.textures = {test::GameTextureRecord(7, 0)};
        b.cell({2, 2, 1, 1, test::Pattern(4, 4), 0, 9});
        b.trailer = test::PaletteBytes(test::RampPalette());
        out.push_back({"own palette, key index 9", b.Build()});
    }
    {
        MatBuilder b(TFormat::COLOR8);
        b.colors = {TColorHeader{0, 3, {0x3F800000, 0x3F800000, 0x3F800000, 12}},
                    TColorHeader{0, 250, {1, 2, 3, 4}}};
        out.push_back({"colour MAT with its records' words", b.Build()});
    }
    {
        MatBuilder b(TFormat::RGB565);
        b.textures = {test::GameTextureRecord(0, 0)};
        b.cell({2, 2, 0, 1, test::Pattern(8, 5), 0x11, 0x22});
        out.push_back({"16-bit texture with cell header pads", b.Build()});
    }
    return out;
}

std::vector<std::uint8_t> Resave(const std::vector<std::uint8_t>& bytes) {
    TMAT reader;
    // Reads the bytes with a default TMAT and writes the resulting array again.
    return TMAT::CreateFromBMPArray(reader.LoadFromMemory(bytes, 0)).MatBytes();
}

TEST(RoundTrip, GameTexturesComeBackByteForByte) {
    test::TempDir dir;
    std::vector<Fixture> fixtures = GameTextures();
    // Every .mat file in the samples folder is checked as well.
    for (const auto& e : std::filesystem::directory_iterator(VELDO_SAMPLES))
        if (e.path().extension() == ".mat") fixtures.push_back({"sample", ReadWholeFile(e.path().string())});
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.what);
        EXPECT_EQ(Resave(f.bytes), f.bytes); // MAT -> MAT

        TMAT reader;
        // Saving the script for t.mat writes t.veldos beside it. The next line builds that script
        // into back.mat and reads the path it returns.
        SaveMTS(reader.LoadFromMemory(f.bytes, 0), dir.file("t.mat")); // MAT -> script -> MAT
        const std::string built = BuildMatFromScript(dir.file("t.veldos"), dir.file("back.mat"));
        EXPECT_EQ(ReadWholeFile(built), f.bytes);
    }
}

TEST(RoundTrip, ScriptsNameTheRecordsAndKeyIndex) {
    test::TempDir dir;
    TMAT reader;
    SaveMTS(reader.LoadFromMemory(GameTextures()[1].bytes, 0), dir.file("k.mat"));
    const std::vector<std::uint8_t> bytes = ReadWholeFile(dir.file("k.veldos"));
    const std::string text(bytes.begin(), bytes.end());
    for (const char* line :
         {"KEYINDEX: 5\r\n", "MATFORMAT: 8-bit trans INDEXED\r\n",
          "MATHEADER: 50 2 0 8 0 0 0 0 0 0 0 0 0 0 0 0\r\n",
          "TEXTURERECORD: 8 54 1065353216 1065353216 1065353216 0 16256 0 -1074297726 0 1\r\n",
          "TEXTURERECORD: 8 166 1065353216 1065353216 1065353216 0 16256 0 -1074297726 0 0\r\n",
          "CELLHEADER: 1 0 5\r\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;

    // A script whose format was changed by hand builds as a new texture.
    std::string edited = text;
    // 27 is the length of "FORMAT: 8-bit trans INDEXED"; find matches it inside the MATFORMAT
    // line.
    edited.replace(edited.find("FORMAT: 8-bit trans INDEXED"), 27, "FORMAT: 8-bit INDEXED");
    dir.write("k.veldos", edited);
    TMAT back;
    back.LoadFromMemory(ReadWholeFile(BuildMatFromScript(dir.file("k.veldos"))), 0);
    // Built as a new texture: one record per cell (two here, not the source's three), with the
    // first record's pads cleared.
    EXPECT_EQ(back.matTextureHeaderA.size(), 2u);
    EXPECT_EQ(back.matTextureHeaderA[0].pads[0], 0);

    // A header edited to store pixels another way, or cell 0 no longer
    // transparent: the texture is written as a new one that reads back.
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{"MATHEADER: 50 2 0 8", "MATHEADER: 50 2 2 32"},
          {"CELLHEADER: 1 0 5", "CELLHEADER: 0 0 5"}}) {
        // Either edit keeps the script's format, and the texture again gets new records, one per
        // cell.
        SCOPED_TRACE(to);
        std::string changed = text;
        changed.replace(changed.find(from), from.size(), to);
        dir.write("k.veldos", changed);
        TMAT reader2;
        const TBMPARRAY read =
            reader2.LoadFromMemory(ReadWholeFile(BuildMatFromScript(dir.file("k.veldos"))), 0);
        EXPECT_EQ(read.fmt(), "8-bit trans INDEXED");
        EXPECT_EQ(reader2.matTextureHeaderA.size(), 2u);
        EXPECT_EQ(reader2.matTextureHeaderA[0].pads[0], 0);
    }

    // A record with a field that is not a number makes the script fail to open, throwing
    // EConvertError.
    dir.write("bad.veldos", text + "TEXTURERECORD: 8 x\r\n");
    TBMPARRAY array;
    EXPECT_THROW(OpenMTS(array, dir.file("bad.veldos")), EConvertError);
}

TEST(RoundTrip, NewTexturesGetTheNearestSolidColour) {
    // A zeroed palette, so entry 0 and every entry not set below is black.
    TCMPPal pal{};
    pal[3] = {200, 0, 0};
    pal[4] = {200, 0, 0}; // the same red again: the first one is taken
    pal[5] = {0, 0, 200};
    pal[6] = {100, 0, 100};
    struct Case {
        const char* what;
        std::vector<std::uint8_t> pixels; // 2 x 2
        std::int32_t solid;
    };
    // The solid colour is the palette entry nearest the cell's mean colour, and the lowest index
    // wins a tie. Half 3 and half 5 average to (100, 0, 100), which is exactly entry 6.
    const Case cases[] = {
        {"red cell, two reds in the palette", {3, 3, 4, 4}, 3},
        {"blue cell", {5, 5, 5, 5}, 5},
        {"half red, half blue: purple is nearest the mean", {3, 5, 3, 5}, 6},
        {"black", {0, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Raster cell(2, 2, PixelFormat::pf8bit);
        std::copy(c.pixels.begin(), c.pixels.end(), cell.Bits());
        cell.SetPalette(pal);
        TBMPARRAY a;
        a.fmt("8-bit INDEXED");
        a.AddCellFromBMP(cell);
        const TMAT mat = TMAT::CreateFromBMPArray(a);
        ASSERT_EQ(mat.matTextureHeaderA.size(), 1u);
        EXPECT_EQ(mat.matTextureHeaderA[0].transparent_color, c.solid);
        EXPECT_EQ(mat.matTextureHeaderA[0].pads[0], 0); // other fields as before
    }

    // Each record of a texture of several cells takes its own cell's colour.
    TBMPARRAY cells;
    cells.fmt("8-bit INDEXED");
    for (std::uint8_t index : {3, 5, 6}) {
        Raster cell(2, 2, PixelFormat::pf8bit);
        std::fill_n(cell.Bits(), 4, index);
        cell.SetPalette(pal);
        cells.AddCellFromBMP(cell);
    }
    const TMAT mat = TMAT::CreateFromBMPArray(cells);
    ASSERT_EQ(mat.matTextureHeaderA.size(), 3u);
    const std::int32_t solid[] = {3, 5, 6};
    for (std::size_t i = 0; i < 3; ++i) {
        // Record i maps cell i and takes cell i's solid colour.
        EXPECT_EQ(mat.matTextureHeaderA[i].cel_idx, std::int32_t(i));
        EXPECT_EQ(mat.matTextureHeaderA[i].transparent_color, solid[i]) << i;
    }
}

TEST(RoundTrip, TheKeyIndexIsReadAndKept) {
    TMAT reader;
    const TBMPARRAY a = reader.LoadFromMemory(GameTextures()[1].bytes, 0);
    // The key index is read from the cell header.
    EXPECT_EQ(a.keyIndex, 5);
    // The transparent colour is palette entry 5.
    EXPECT_EQ(a.transparentColorValue(), RGBToColor(a.GetCMP()[5]));
    // An edited texture (a cell dropped) is written as a new one, key kept.
    TBMPARRAY one;
    one.Assign(a);
    TBMPARRAY edited;
    edited.fmt(a.fmt());
    // The key is copied by hand onto the new array.
    edited.keyIndex = a.keyIndex;
    edited.AddCellFromBMP(a.GetCell(0));
    const TMAT mat = TMAT::CreateFromBMPArray(edited);
    // The new texture's cell header keeps the key in Pad[1], and the texture has a single record
    // for its single cell.
    EXPECT_EQ(mat.matMipmapHeaderA[0].Pad[1], 5);
    EXPECT_EQ(mat.matTextureHeaderA.size(), 1u);
}

} // namespace
} // namespace veldo
