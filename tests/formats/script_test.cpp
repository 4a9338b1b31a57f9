#include "formats/Bmp.h"
#include "formats/Mat.h"
#include "formats/TextureScript.h"
#include "model/Errors.h"
#include "model/Notice.h"
#include "support/ErrorOf.h"
#include "support/MatBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace veldo {
namespace {

using test::ErrorOf;
using test::TempDir;

Raster Filled(int w, int h, PixelFormat pf, unsigned seed) {
    Raster r(w, h, pf);
    const auto p = test::Pattern(r.ByteCount(), seed);
    std::copy(p.begin(), p.end(), r.Bits());
    return r;
}

TBMPARRAY Wall(int cells, int mips, PixelFormat pf = PixelFormat::pf16bit) {
    TBMPARRAY a;
    a.fmt("16-bit RGB565");
    for (int c = 0; c < cells; ++c) {
        a.AddCellFromBMP(Filled(64, 64, pf, unsigned(c + 1)));
        for (int m = 1; m <= mips; ++m)
            a.AddSubMipMapFromBMP(Filled(64 >> m, 64 >> m, pf, unsigned(c * 10 + m)));
    }
    return a;
}

std::string Text(const std::string& path) {
    const auto b = test::ReadFile(path);
    return std::string(b.begin(), b.end());
}

TEST(TextureScript, WritesTheScriptAndOneBmpPerCellAndMip) {
    TempDir dir;
    SaveMTS(Wall(2, 2), dir.file("wall.mat"));
    EXPECT_EQ(Text(dir.file("wall.veldos")),
              "VELDO\r\nFILENAME: wall.mat\r\nFORMAT: 16-bit RGB565\r\nTEXTURES: 2\r\n"
              "wall_Cell0.bmp|wall_Cell0_Mip0.bmp|wall_Cell0_Mip1.bmp\r\n"
              "wall_Cell1.bmp|wall_Cell1_Mip0.bmp|wall_Cell1_Mip1.bmp\r\n");
    for (const char* name :
         {"wall_Cell0.bmp", "wall_Cell1.bmp", "wall_Cell0_Mip1.bmp", "wall_Cell1_Mip0.bmp"})
        EXPECT_TRUE(std::filesystem::exists(dir.file(name))) << name;
    const BmpImage mip = ReadBMP(dir.file("wall_Cell1_Mip1.bmp"));
    EXPECT_EQ(mip.image.Width(), 16);
    EXPECT_EQ(mip.encoding, TBitmapFormat::bf16bit565);
}

TEST(TextureScript, NamesFromTheSavePath) {
    TempDir dir;
    TBMPARRAY a = Wall(1, 0);
    a.isTransparent = true;
    SaveMTS(a, dir.file("WALL.MAT"));
    EXPECT_EQ(Text(dir.file("WALL.veldos")), "VELDO\r\nFILENAME: WALL.mat\r\nFORMAT: 16-bit "
                                             "RGB565\r\nTRANSPARENT: 1\r\nTEXTURES: 1\r\nWALL_Cell0.bmp\r\n");
    SaveMTS(Wall(1, 0), dir.file("my.wall.mat"));
    EXPECT_NE(Text(dir.file("my.wall.veldos")).find("FILENAME: my.wall.mat\r\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(dir.file("mywall_Cell0.bmp")));

    EXPECT_EQ(ErrorOf([&] { SaveMTS(Wall(1, 0), dir.file("wall.bmp")); }), "Save MTS wrong file type");
    EXPECT_FALSE(std::filesystem::exists(dir.file("wall_Cell0.bmp")));
}

TEST(TextureScript, ReadsBackWhatItWrote) {
    TempDir dir;
    TBMPARRAY a = Wall(3, 2, PixelFormat::pf15bit);
    a.fmt("16-bit ARGB1555");
    a.isTransparent = true;
    SaveMTS(a, dir.file("glass.mat"));
    TBMPARRAY b;
    OpenMTS(b, dir.file("glass.veldos"));
    EXPECT_EQ(b.name, "glass.mat");
    EXPECT_EQ(b.fmt(), "16-bit ARGB1555");
    EXPECT_TRUE(b.isTransparent);
    ASSERT_EQ(b.GetCellCount(), 3);
    for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(b.CellMipCount(c), 2);
        for (int level = 0; level < 3; ++level) {
            const Raster x = a.GetBMP(c, level), y = b.GetBMP(c, level);
            ASSERT_EQ(y.pixelFormat(), PixelFormat::pf15bit);
            EXPECT_TRUE(std::equal(x.Bits(), x.Bits() + x.ByteCount(), y.Bits()));
        }
    }

    // An empty texture: "TEXTURES: 0" and nothing else.
    TBMPARRAY empty;
    empty.fmt("24-bit RGB");
    SaveMTS(empty, dir.file("empty.mat"));
    EXPECT_NE(Text(dir.file("empty.veldos")).find("TEXTURES: 0\r\n"), std::string::npos);
    TBMPARRAY e;
    OpenMTS(e, dir.file("empty.veldos"));
    EXPECT_EQ(e.GetCellCount(), 0);
}

TEST(TextureScript, KeyLines) {
    TempDir dir;
    WriteBMP(Filled(8, 8, PixelFormat::pf24bit, 1), dir.file("a.bmp"));
    struct Case {
        const char* what;
        std::string script;
        std::string format, name;
        bool transparent;
        int cells;
    };
    const Case cases[] = {
        {"no VELDO line, LF only", "FORMAT: 24-bit RGB\nTEXTURES: 1\na.bmp\n", "24-bit RGB", "", false, 1},
        {"no blank after the colon", "FORMAT:24-bit RGB\r\n", "24-bit RGB", "", false, 0},
        {"blanks around the value", "FORMAT:    24-bit RGB   \r\nFILENAME:  x.mat \r\n", "24-bit RGB",
         "x.mat", false, 0},
        {"key in lower case", "format: 24-bit RGB\r\n", "", "", false, 0},
        {"blank before the key", " FORMAT: 24-bit RGB\r\n", "", "", false, 0},
        {"later values replace", "FORMAT: a\r\nFORMAT: b\r\n", "b", "", false, 0},
        {"value ends at the second colon", "FILENAME: c:\\x.mat\r\n", "", "c", false, 0},
        {"TRANSPARENT 0 does not clear", "TRANSPARENT: 1\r\nTRANSPARENT: 0\r\n", "", "", true, 0},
        {"TRANSPARENT must be exactly 1", "TRANSPARENT: yes\r\n", "", "", false, 0},
        {"TEXTURES 0 reads no cell line", "TEXTURES: 0\r\na.bmp\r\n", "", "", false, 0},
        {"later TEXTURES blocks add cells", "TEXTURES: 1\r\na.bmp\r\nVELDO\r\nTEXTURES: 1\r\na.bmp\r\n", "",
         "", false, 2},
        {"cell lines are read whatever they hold", "TEXTURES: 1\r\na.bmp|||\r\n", "", "", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TBMPARRAY a;
        OpenMTS(a, dir.write("s.veldos", c.script));
        EXPECT_EQ(a.fmt(), c.format);
        EXPECT_EQ(a.name, c.name);
        EXPECT_EQ(a.isTransparent, c.transparent);
        EXPECT_EQ(a.GetCellCount(), c.cells);
    }
}

TEST(TextureScript, ReadErrorsAndMissingFiles) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "sub");
    WriteBMP(Filled(8, 8, PixelFormat::pf24bit, 1), dir.file("sub/c.bmp"));
    WriteBMP(Filled(4, 4, PixelFormat::pf24bit, 2), dir.file("sub/m0.bmp"));
    WriteBMP(Filled(2, 2, PixelFormat::pf24bit, 3), dir.file("sub/m1.bmp"));

    TBMPARRAY a;
    try {
        OpenMTS(a, dir.write("s.veldos", "TEXTURES: 1 \r\n"));
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "' 1 ' is not a valid integer value");
        EXPECT_STREQ(e.ClassName(), "EConvertError");
    }

    {
        NoticeRecorder notices;
        TBMPARRAY b;
        OpenMTS(b,
                dir.write("s.veldos",
                          "TEXTURES: 3\r\nwall_Cell1.bmp|x.bmp\r\nsub\\c.bmp|sub\\m0.bmp|sub\\gone.bmp"),
                nullptr, notices.notifier());
        EXPECT_EQ(notices.texts(),
                  (std::vector<std::string>{"wall_Cell1.bmp no longer exists", " no longer exists"}));
        ASSERT_EQ(b.GetCellCount(), 1); // read from the subfolder
        EXPECT_EQ(b.CellMipCount(0), 1);
    }

    TBMPARRAY c;
    EXPECT_EQ(ErrorOf([&] {
                  OpenMTS(c,
                          dir.write("s.veldos", "TEXTURES: 1\r\nsub\\c.bmp|sub\\gone.bmp|sub\\m1.bmp\r\n"));
              }),
              "mip map is the wrong size!");
    TBMPARRAY d;
    EXPECT_THROW(OpenMTS(d, dir.file("missing.veldos")), EFOpenError);
}

#ifndef _WIN32
// A listed name is opened first and looked up only when that fails: what it
// names must still be passed over exactly when it is no regular file (a
// folder, a FIFO, nothing), for a cell and for a mip, in build as in reading.
TEST(TextureScript, NamesThatAreNoRegularFileArePassedOver) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "folder");
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    WriteBMP(Filled(8, 8, PixelFormat::pf24bit, 1), dir.file("c.bmp"));
    WriteBMP(Filled(4, 4, PixelFormat::pf24bit, 2), dir.file("m0.bmp"));
    const std::string script =
        dir.write("s.veldos", "FILENAME: s.mat\r\nFORMAT: 24-bit RGB\r\nTEXTURES: 4\r\n"
                              "folder\r\nfifo|m0.bmp\r\nc.bmp|fifo|m0.bmp|folder\r\ngone\r\n");
    const std::vector<std::string> expected{"folder no longer exists", "fifo no longer exists",
                                            "gone no longer exists"};
    {
        NoticeRecorder notices;
        TBMPARRAY a;
        OpenMTS(a, script, nullptr, notices.notifier());
        EXPECT_EQ(notices.texts(), expected);
        ASSERT_EQ(a.GetCellCount(), 1);
        EXPECT_EQ(a.CellMipCount(0), 1); // m0.bmp; the FIFO and the folder passed over
    }
    NoticeRecorder notices;
    EXPECT_EQ(ErrorOf([&] { BuildMatFromScript(script, dir.file("s.mat"), nullptr, notices.notifier()); }),
              "Cannot build " + script + ": it lists 4 cells, 1 could be read");
    EXPECT_EQ(notices.texts(), expected);
}
#endif

// A PNG name that gives no file is passed over as a missing BMP is, also in a
// build that reads no PNG files (it is missing, not unreadable).
TEST(TextureScript, MissingPngPicturesArePassedOver) {
    TempDir dir;
    WriteBMP(Filled(8, 8, PixelFormat::pf24bit, 1), dir.file("c.bmp"));
    WriteBMP(Filled(4, 4, PixelFormat::pf24bit, 2), dir.file("m0.bmp"));
    struct Case {
        const char* lines;
        std::vector<std::string> notices;
        std::string buildError;
    };
    for (const Case& c :
         {Case{"TEXTURES: 2\r\ngone.png\r\nc.bmp|m0.bmp\r\n",
               {"gone.png no longer exists"},
               ": it lists 2 cells, 1 could be read"},
          Case{"TEXTURES: 1\r\nc.bmp|m0.bmp|gone.png\r\n", {}, ": cell 0 lists 2 mips, 1 could be read"}}) {
        SCOPED_TRACE(c.lines);
        const std::string script =
            dir.write("s.veldos", std::string("FILENAME: s.mat\r\nFORMAT: 24-bit RGB\r\n") + c.lines);
        NoticeRecorder notices;
        TBMPARRAY a;
        OpenMTS(a, script, nullptr, notices.notifier());
        EXPECT_EQ(notices.texts(), c.notices);
        ASSERT_EQ(a.GetCellCount(), 1);
        EXPECT_EQ(a.CellMipCount(0), 1);
        EXPECT_EQ(ErrorOf([&] { BuildMatFromScript(script, dir.file("s.mat")); }),
                  "Cannot build " + script + c.buildError);
    }
}

TEST(TextureScript, RefusesCellsWithFewerMipsBeforeWritingAnything) {
    TempDir dir;
    TBMPARRAY a = Wall(1, 1);
    a.AddCellFromBMP(Filled(64, 64, PixelFormat::pf16bit, 9));
    EXPECT_EQ(ErrorOf([&] { SaveMTS(a, dir.file("w.mat")); }),
              "Cannot save cell 1: it has 0 mips, cell 0 has 1");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// build writes each picture as it is read; the file must be the one the
// whole-array writer makes of the same script, whatever the format asks of
// the writer: solid colours and key index of new 8-bit textures, a palette
// after the cells, pixels converted level by level, a colour MAT's records
// only, cells with more mips than cell 0, records kept from a game texture
// (more records than cells).
TEST(TextureScript, BuildWritesWhatTheWholeArrayWriterWrites) {
    TempDir dir;
    auto texture = [](const char* format, PixelFormat pf, int cells, std::vector<int> mips) {
        TBMPARRAY a;
        a.fmt(format);
        for (int c = 0; c < cells; ++c) {
            Raster cell = Filled(32, 16, pf, unsigned(c + 1));
            if (pf == PixelFormat::pf8bit) cell.SetPalette(test::RampPalette());
            a.AddCellFromBMP(cell);
            for (int m = 1; m <= mips[std::size_t(c)]; ++m) {
                Raster mip = Filled(32 >> m, 16 >> m, pf, unsigned(c * 10 + m));
                if (pf == PixelFormat::pf8bit) mip.SetPalette(test::RampPalette());
                a.AddSubMipMapFromBMP(mip);
            }
        }
        return a;
    };
    test::MatBuilder game(TFormat::INDEXT);
    game.textures = {test::GameTextureRecord(166, 0), test::GameTextureRecord(54, 0)};
    game.cell({4, 2, 1, 1, test::Pattern(8), 0, 5});
    const std::vector<std::uint8_t> gameBytes = game.Build();

    struct Case {
        const char* what;
        TBMPARRAY array;
        ImageFileKind images = ImageFileKind::Bmp;
    };
    std::vector<Case> cases;
    cases.push_back({"new 8-bit texture", texture("8-bit INDEXED", PixelFormat::pf8bit, 3, {2, 2, 2})});
    cases.push_back(
        {"key index and palette", texture("8-bit INDEXED trans int CMP", PixelFormat::pf8bit, 2, {1, 1})});
    cases.back().array.isTransparent = true;
    cases.back().array.keyIndex = 5;
    cases.push_back({"32-bit pixels narrowed", texture("16-bit RGBA4444", PixelFormat::pf32bit, 2, {3, 3})});
    cases.push_back({"555 pictures widened", texture("16-bit RGB565", PixelFormat::pf15bit, 2, {1, 1})});
    cases.push_back({"as stored, every cell and mip",
                     texture("32-bit RGBA", PixelFormat::pf32bit, 16, std::vector<int>(16, 3))});
    cases.push_back({"more mips than cell 0", texture("24-bit RGB", PixelFormat::pf24bit, 2, {1, 3})});
    cases.push_back({"colour MAT", texture("8-bit COLOR", PixelFormat::pf8bit, 3, {1, 1, 1})});
    cases.push_back(
        {"PNG pictures", texture("32-bit RGBA", PixelFormat::pf32bit, 2, {2, 2}), ImageFileKind::Png});
    TMAT reader;
    cases.push_back({"records of a game texture", reader.LoadFromMemory(gameBytes, 0)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
#ifdef VELDO_WITHOUT_PNG
        if (c.images == ImageFileKind::Png) continue; // this build reads no PNG files
#endif
        SaveMTS(c.array, dir.file("t.mat"), c.images);
        TBMPARRAY whole;
        OpenMTS(whole, dir.file("t.veldos"));
        const std::vector<std::uint8_t> expected = TMAT::CreateFromBMPArray(whole).MatBytes();
        EXPECT_EQ(BuildMatFromScript(dir.file("t.veldos"), dir.file("built.mat")), dir.file("built.mat"));
        EXPECT_EQ(test::ReadFile(dir.file("built.mat")), expected);
    }
    EXPECT_EQ(test::ReadFile(dir.file("built.mat")), gameBytes);
}

// Both writers against MATs written out here field by field: a new 8-bit
// transparent texture (each record the solid colour of its own cell, each
// cell header the key index) and 16-bit pixels with a mip, stored as they
// are, little-endian.
TEST(TextureScript, BothWritersWriteTheseBytes) {
    TempDir dir;
    struct Case {
        const char* what;
        TBMPARRAY array;
        std::vector<std::uint8_t> expected;
    };
    std::vector<Case> cases;

    // Cell 0 is entry 3 of the ramp palette throughout; cell 1's mean colour,
    // (5.25, 249.75, 2.25), is nearest entry 5 (5, 250, 2).
    TBMPARRAY indexed;
    indexed.fmt("8-bit trans INDEXED");
    indexed.isTransparent = true;
    indexed.keyIndex = 7;
    for (const std::vector<std::uint8_t>& pixels : {std::vector<std::uint8_t>{3, 3, 3, 3}, {5, 5, 5, 6}}) {
        Raster cell(2, 2, PixelFormat::pf8bit);
        std::copy(pixels.begin(), pixels.end(), cell.Bits());
        cell.SetPalette(test::RampPalette());
        indexed.AddCellFromBMP(cell);
    }
    test::MatBuilder indexedMat(TFormat::INDEXT);
    indexedMat.textures = std::vector<TTextureHeader>(2);
    (*indexedMat.textures)[0].transparent_color = 3;
    (*indexedMat.textures)[1].transparent_color = 5;
    (*indexedMat.textures)[1].cel_idx = 1;
    indexedMat.cell({2, 2, 1, 1, {3, 3, 3, 3}, 0, 7});
    indexedMat.cell({2, 2, 1, 1, {5, 5, 5, 6}, 0, 7});
    cases.push_back({"new 8-bit transparent texture", indexed, indexedMat.Build()});

    TBMPARRAY packed;
    packed.fmt("16-bit RGB565");
    Raster cell(2, 2, PixelFormat::pf16bit);
    const std::uint16_t words[] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    std::memcpy(cell.Bits(), words, sizeof words);
    packed.AddCellFromBMP(cell);
    Raster mip(1, 1, PixelFormat::pf16bit);
    const std::uint16_t mipWord = 0x1234;
    std::memcpy(mip.Bits(), &mipWord, sizeof mipWord);
    packed.AddSubMipMapFromBMP(mip);
    test::MatBuilder packedMat(TFormat::RGB565);
    packedMat.cell({2, 2, 0, 2, {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF, 0x34, 0x12}});
    cases.push_back({"16-bit pixels and a mip", packed, packedMat.Build()});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TMAT::CreateFromBMPArray(c.array).MatBytes(), c.expected);
        SaveMTS(c.array, dir.file("t.mat"));
        EXPECT_EQ(BuildMatFromScript(dir.file("t.veldos"), dir.file("built.mat")), dir.file("built.mat"));
        EXPECT_EQ(test::ReadFile(dir.file("built.mat")), c.expected);
    }
}

} // namespace
} // namespace veldo
