/*
 * Exercises the texture script three ways. SaveMTS writes a .veldos script and one picture per
 * cell and mip. OpenMTS parses a script back into a TBMPARRAY. BuildMatFromScript streams a
 * script's pictures straight into a MAT file. Small helpers make seeded rasters and multi-cell
 * arrays, read files back as raw text and swap one key line in a script. The tests pin the exact
 * line syntax, the notices and errors for missing or non-regular files, the 16-cell limit, and
 * that the streaming build matches TMAT::CreateFromBMPArray byte for byte for the same script.
 */
#include "formats/Bmp.h"
#include "formats/Mat.h"
#include "formats/TextureScript.h"
#include "formats/Thumbnail.h"
#include "model/Errors.h"
#include "model/Notice.h"
#include "support/ErrorOf.h"
#include "support/MatBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace veldo {
namespace {

using test::ErrorOf;
using test::TempDir;

// Makes a w by h raster whose bytes come from test::Pattern(seed); callers pass distinct seeds per
// cell and mip so a byte comparison after a round trip tells levels apart.
Raster Filled(int w, int h, PixelFormat pf, unsigned seed) {
    Raster r(w, h, pf);
    const auto p = test::Pattern(r.ByteCount(), seed);
    // Pattern is asked for exactly ByteCount bytes, so the copy fills the raster's whole buffer
    // and no more.
    std::copy(p.begin(), p.end(), r.Bits());
    return r;
}

// Builds cells of 64x64 with mips halving per level, so mips = 2 adds 32x32 and 16x16. Seeds are
// c+1 for cells and c*10+m for mips. The format name is always set to 16-bit RGB565 whatever pf
// is, so callers using another pixel format set fmt again.
TBMPARRAY Wall(int cells, int mips, PixelFormat pf = PixelFormat::pf16bit) {
    TBMPARRAY a;
    a.fmt("16-bit RGB565");
    for (int c = 0; c < cells; ++c) {
        a.AddCellFromBMP(Filled(64, 64, pf, unsigned(c + 1)));
        // m starts at 1 because level 0 is the cell itself; GetBMP(c, level) later reads the cell
        // as level 0 and these as levels 1 to mips.
        for (int m = 1; m <= mips; ++m)
            a.AddSubMipMapFromBMP(Filled(64 >> m, 64 >> m, pf, unsigned(c * 10 + m)));
    }
    return a;
}

// Reads the file byte for byte into a string so CR LF line ends are compared literally, not
// translated.
std::string Text(const std::string& path) {
    const auto b = test::ReadFile(path);
    return std::string(b.begin(), b.end());
}

// With 2 cells and 2 mips each, the expected script is a header block, then one line per cell
// naming the cell picture and then each mip, joined by |. Mip names count from Mip0 for the first
// sub-level, one lower than the GetBMP level.
TEST(TextureScript, WritesTheScriptAndOneBmpPerCellAndMip) {
    TempDir dir;
    SaveMTS(Wall(2, 2), dir.file("wall.mat"));
    EXPECT_EQ(Text(dir.file("wall.veldos")),
              "VELDO\r\nFILENAME: wall.mat\r\nFORMAT: 16-bit RGB565\r\nTEXTURES: 2\r\n"
              "wall_Cell0.bmp|wall_Cell0_Mip0.bmp|wall_Cell0_Mip1.bmp\r\n"
              "wall_Cell1.bmp|wall_Cell1_Mip0.bmp|wall_Cell1_Mip1.bmp\r\n");
    // A sample of the written pictures, mixing cells and both mip levels.
    for (const char* name :
         {"wall_Cell0.bmp", "wall_Cell1.bmp", "wall_Cell0_Mip1.bmp", "wall_Cell1_Mip0.bmp"})
        EXPECT_TRUE(std::filesystem::exists(dir.file(name))) << name;
    // Cell1_Mip1 is the second mip, 64 >> 2 = 16 wide, and the test expects it stored in 565
    // encoding for this 16-bit format.
    const BmpImage mip = ReadBMP(dir.file("wall_Cell1_Mip1.bmp"));
    EXPECT_EQ(mip.image.Width(), 16);
    EXPECT_EQ(mip.encoding, TBitmapFormat::bf16bit565);
}

// The script's name and the picture prefix come from the save path. WALL.MAT keeps the upper-case
// stem but FILENAME gets a lower-case .mat. For my.wall.mat, FILENAME and the script name keep the
// dot, while the picture prefix drops it (mywall_Cell0.bmp).
TEST(TextureScript, NamesFromTheSavePath) {
    TempDir dir;
    TBMPARRAY a = Wall(1, 0);
    // Setting isTransparent makes a TRANSPARENT: 1 line appear between FORMAT and TEXTURES.
    a.isTransparent = true;
    SaveMTS(a, dir.file("WALL.MAT"));
    EXPECT_EQ(Text(dir.file("WALL.veldos")), "VELDO\r\nFILENAME: WALL.mat\r\nFORMAT: 16-bit "
                                             "RGB565\r\nTRANSPARENT: 1\r\nTEXTURES: 1\r\nWALL_Cell0.bmp\r\n");
    SaveMTS(Wall(1, 0), dir.file("my.wall.mat"));
    EXPECT_NE(Text(dir.file("my.wall.veldos")).find("FILENAME: my.wall.mat\r\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(dir.file("mywall_Cell0.bmp")));

    // A save path not ending in .mat is refused, and the test expects no wall_Cell0.bmp left
    // behind by that call.
    EXPECT_EQ(ErrorOf([&] { SaveMTS(Wall(1, 0), dir.file("wall.bmp")); }), "Save MTS wrong file type");
    EXPECT_FALSE(std::filesystem::exists(dir.file("wall_Cell0.bmp")));
}

// Uses 555 pixels under an ARGB1555 name so read-back pictures must come back as pf15bit. Every
// level of all three cells (the cell and its 2 mips) is compared byte for byte with what was
// saved.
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
    // ASSERT stops the test here so the loops below never index cells or mips that were not read.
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
    // The empty array still names a format; both save and open must cope with zero cells.
    empty.fmt("24-bit RGB");
    SaveMTS(empty, dir.file("empty.mat"));
    EXPECT_NE(Text(dir.file("empty.veldos")).find("TEXTURES: 0\r\n"), std::string::npos);
    TBMPARRAY e;
    OpenMTS(e, dir.file("empty.veldos"));
    EXPECT_EQ(e.GetCellCount(), 0);
}

// Each case writes a raw script and checks the four fields parsed from it. A missing VELDO line
// and LF-only line ends are accepted. Keys are case sensitive and must start the line. A value is
// trimmed of blanks and stops at the next colon. A later key overwrites an earlier one, and
// TRANSPARENT sets only on exactly 1 and is never cleared. Each TEXTURES n takes the next n lines
// as cells, added to any cells read before.
TEST(TextureScript, KeyLines) {
    TempDir dir;
    // a.bmp exists so the cell lines that name it can be read.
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
        // dir.write returns the path it wrote, which is opened at once. A fresh array per case
        // keeps fields from carrying over.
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
    // Unlike FORMAT and FILENAME, the TEXTURES value is converted untrimmed, so "1 " after the
    // colon and blank gives ' 1 ' and an EConvertError quoting it with its blanks.
    try {
        OpenMTS(a, dir.write("s.veldos", "TEXTURES: 1 \r\n"));
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "' 1 ' is not a valid integer value");
        EXPECT_STREQ(e.ClassName(), "EConvertError");
    }

    {
        // TEXTURES: 3 is followed by only two lines, the last without CR LF. The first cell file
        // is missing, so that cell is dropped with one notice and its mip x.bmp is not reported.
        // The second line's backslash paths resolve under sub, and the missing mip sub\gone.bmp is
        // skipped without a notice. The absent third line gives a notice with an empty name.
        NoticeRecorder notices;
        TBMPARRAY b;
        OpenMTS(b,
                dir.write("s.veldos",
                          "TEXTURES: 3\r\nwall_Cell1.bmp|x.bmp\r\nsub\\c.bmp|sub\\m0.bmp|sub\\gone.bmp"),
                nullptr, notices.notifier());
        EXPECT_EQ(notices.texts(),
                  (std::vector<std::string>{"wall_Cell1.bmp no longer exists", " no longer exists"}));
        ASSERT_EQ(b.GetCellCount(), 1); // read from the subfolder
        // Only sub\m0.bmp is kept as a mip; the missing sub\gone.bmp adds nothing.
        EXPECT_EQ(b.CellMipCount(0), 1);
    }

    // The missing mip is skipped, so the 2x2 m1.bmp becomes the first mip of the 8x8 cell, where 8
    // >> 1 = 4 is expected, and reading fails on its size.
    TBMPARRAY c;
    EXPECT_EQ(ErrorOf([&] {
                  OpenMTS(c,
                          dir.write("s.veldos", "TEXTURES: 1\r\nsub\\c.bmp|sub\\gone.bmp|sub\\m1.bmp\r\n"));
              }),
              "mip map is the wrong size!");
    TBMPARRAY d;
    // A script that does not exist throws EFOpenError, not a notice.
    EXPECT_THROW(OpenMTS(d, dir.file("missing.veldos")), EFOpenError);
}

#ifndef _WIN32
// A listed name is opened first and looked up only when that fails: what it
// names must still be passed over exactly when it is no regular file (a
// folder, a FIFO, nothing), for a cell and for a mip, in build as in reading.
TEST(TextureScript, NamesThatAreNoRegularFileArePassedOver) {
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "folder");
    // mkfifo makes a named pipe; a plain open of it for reading would wait for a writer, so it
    // must be recognised and passed over.
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    WriteBMP(Filled(8, 8, PixelFormat::pf24bit, 1), dir.file("c.bmp"));
    WriteBMP(Filled(4, 4, PixelFormat::pf24bit, 2), dir.file("m0.bmp"));
    // There are four cell lines. The folder and the FIFO are not regular files, so both are
    // dropped with notices, and the FIFO's m0.bmp goes with it. c.bmp is read, skipping the FIFO
    // and folder mips silently and keeping m0.bmp. gone is dropped with a notice.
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
    // BuildMatFromScript gives the same notices as reading, then refuses because fewer cells were
    // read than the script lists.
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
    // A missing PNG as a cell is dropped with a notice. As a mip it is skipped silently, but the
    // build still refuses, since it also checks each cell's listed mip count against what it read.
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
        // The build error names the script path followed by the case's suffix.
        EXPECT_EQ(ErrorOf([&] { BuildMatFromScript(script, dir.file("s.mat")); }),
                  "Cannot build " + script + c.buildError);
    }
}

// Cell 0 has one mip and cell 1 none. SaveMTS must refuse before writing anything, so the
// temporary folder is still empty afterwards.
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
    // Cells are 32x16 and each mip halves both sides, so 3 mips are 16x8, 8x4 and 4x2. mips[c]
    // sets the count per cell, and 8-bit levels get the ramp palette so they carry their colours.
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
    // A game-style texture with two texture records but one cell: a 4x2 8-bit cell with one level
    // and key index 5. This gives more records than cells, which the build must keep.
    test::MatBuilder game(TFormat::INDEXT);
    game.textures = {test::GameTextureRecord(166, 0), test::GameTextureRecord(54, 0)};
    game.cell({4, 2, 1, 1, test::Pattern(8), 0, 5});
    const std::vector<std::uint8_t> gameBytes = game.Build();

    struct Case {
        const char* what;
        TBMPARRAY array;
        // Bmp unless a case asks for PNG pictures.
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
    // 16 cells, the most a texture holds, each with 3 mips.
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
        // A build without PNG support cannot read PNG pictures back, so that case is skipped
        // there.
        if (c.images == ImageFileKind::Png) continue; // this build reads no PNG files
#endif
        // Each case writes the script and pictures, opens them into a whole array, and takes the
        // whole-array writer's bytes as the expected result for the streaming build.
        SaveMTS(c.array, dir.file("t.mat"), c.images);
        TBMPARRAY whole;
        OpenMTS(whole, dir.file("t.veldos"));
        const std::vector<std::uint8_t> expected = TMAT::CreateFromBMPArray(whole).MatBytes();
        // BuildMatFromScript returns the path it wrote, here the target given.
        EXPECT_EQ(BuildMatFromScript(dir.file("t.veldos"), dir.file("built.mat")), dir.file("built.mat"));
        EXPECT_EQ(test::ReadFile(dir.file("built.mat")), expected);
    }
    // After the loop built.mat holds the last case, the game texture, which must equal the
    // original game MAT bytes exactly, records included.
    EXPECT_EQ(test::ReadFile(dir.file("built.mat")), gameBytes);
}

// The script with the line that starts with key replaced by line.
std::string WithLine(std::string script, const std::string& key, const std::string& line) {
    // Matches the first place key plus ": " occurs anywhere in the script.
    const std::size_t at = script.find(key + ": ");
    // With no such line, the new line is appended with its own CR LF.
    if (at == std::string::npos) return script + line + "\r\n";
    // Replaces up to but not including the next CR LF, so the line end stays. If none follows,
    // find gives npos and replace runs to the end of the script.
    return script.replace(at, script.find("\r\n", at) - at, line);
}

// A colour MAT's record colour is the one its cell picture shows: a cell
// repainted after export gives its new colour (the record line no longer
// says so), and the record's other words stay as they were. Both writers:
// the one that streams a script's pictures and the whole-array one.
TEST(TextureScript, ARepaintedColourCellGivesItsRecordTheNewColour) {
    TempDir dir;
    test::MatBuilder b(TFormat::COLOR8);
    // Two colour records of textype, colornum and four pad words; the first shows up in the
    // exported script as COLORRECORD: 7 16 1 2 3 4.
    b.colors = {TColorHeader{7, 16, {1, 2, 3, 4}}, TColorHeader{0, 40, {5, 6, 7, 8}}};
    TMAT reader;
    SaveMTS(reader.LoadFromMemory(b.Build(), 0), dir.file("s.mat"));
    ASSERT_NE(Text(dir.file("s.veldos")).find("COLORRECORD: 7 16 1 2 3 4\r\n"), std::string::npos);
    Raster painted = ReadBMP(dir.file("s_Cell0.bmp")).image;
    ASSERT_EQ(painted.pixelFormat(), PixelFormat::pf8bit);
    // Every byte of the 8-bit cell becomes index 200, so the cell's only colour is 200.
    std::fill(painted.Bits(), painted.Bits() + painted.ByteCount(), std::uint8_t(200));
    WriteBMP(painted, dir.file("s_Cell0.bmp"));

    TBMPARRAY whole;
    OpenMTS(whole, dir.file("s.veldos"));
    // The first entry reads back the streaming build's file through the path it returns; the
    // second is the whole-array writer's bytes for the same script.
    const std::vector<std::uint8_t> built[] = {
        test::ReadFile(BuildMatFromScript(dir.file("s.veldos"), dir.file("built.mat"))),
        TMAT::CreateFromBMPArray(whole).MatBytes()};
    for (const std::vector<std::uint8_t>& bytes : built) {
        TMAT back;
        back.LoadFromMemory(bytes, 0);
        // For both writers, record 0 must take 200 from the repainted picture while keeping
        // textype 7 and its pads. Record 1 keeps colornum 40 and its pads.
        ASSERT_EQ(back.matColorHeaderA.size(), 2u);
        EXPECT_EQ(back.matColorHeaderA[0].textype, 7);
        EXPECT_EQ(back.matColorHeaderA[0].colornum, 200);
        EXPECT_EQ(back.matColorHeaderA[0].pads, (std::array<std::int32_t, 4>{1, 2, 3, 4}));
        EXPECT_EQ(back.matColorHeaderA[1].colornum, 40);
        EXPECT_EQ(back.matColorHeaderA[1].pads, (std::array<std::int32_t, 4>{5, 6, 7, 8}));
    }
}

// Whatever build writes, Veldo reads: a record value the reader would refuse
// is refused in the script, leaving the target as it was; any other edited
// record builds a MAT that reads, reports and thumbnails.
TEST(TextureScript, RecordLinesBuildOnlyWhatReadsBack) {
    TempDir dir;
    test::MatBuilder colour(TFormat::COLOR8);
    colour.colors = {TColorHeader{0, 16, {}}};
    test::MatBuilder game(TFormat::INDEXT);
    game.textures = {test::GameTextureRecord(54, 0)};
    game.cell({4, 2, 1, 1, test::Pattern(8, 2), 0, 5});
    TMAT reader;
    SaveMTS(reader.LoadFromMemory(colour.Build(), 0), dir.file("c.mat"));
    SaveMTS(reader.LoadFromMemory(game.Build(), 0), dir.file("g.mat"));
    // The exported scripts serve as bases; each case below changes just one line of them.
    const std::string colourScript = Text(dir.file("c.veldos")), gameScript = Text(dir.file("g.veldos"));

    const std::string script = dir.file("edited.veldos");
    const std::string prefix = "The texture script " + script + " has a COLORRECORD line whose colour ";
    const struct {
        const char* colour;
        std::string error;
    } refused[] = {
        {"999", prefix + "999 is not a palette index (0 to 255)"},
        {"-1", prefix + "-1 is not a palette index (0 to 255)"},
        {"256", prefix + "256 is not a palette index (0 to 255)"},
        {"2147483647", prefix + "2147483647 is not a palette index (0 to 255)"},
        {"4294967295", prefix + "-1 is not a palette index (0 to 255)"}, // the word as stored
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.colour);
        dir.write("edited.veldos", WithLine(colourScript, "COLORRECORD",
                                            std::string("COLORRECORD: 0 ") + c.colour + " 0 0 0 0"));
        // The target is first filled with "old" so the test can see a refused build leaves it
        // untouched.
        const std::string target = dir.write("out.mat", std::string("old"));
        EXPECT_EQ(ErrorOf([&] { BuildMatFromScript(script, target); }), c.error);
        EXPECT_EQ(Text(target), "old");
    }

    const struct {
        const char* what;
        // A reference is enough here: both scripts outlive this array.
        const std::string& script;
        const char* key;
        const char* line;
    } kept[] = {
        {"colour record's other words", colourScript, "COLORRECORD", "COLORRECORD: -5 255 -1 2147483647 0 9"},
        {"version 10 header", gameScript, "MATHEADER", "MATHEADER: 10 2 0 8 0 0 0 0 0 0 0 0 0 0 0 0"},
        {"header with another mat_Type", gameScript, "MATHEADER",
         "MATHEADER: 50 0 0 8 0 0 0 0 0 0 0 0 0 0 0 0"},
        {"header fields the reader ignores", gameScript, "MATHEADER",
         "MATHEADER: 50 2 0 8 99 -1 7 7 7 7 7 7 7 0 0 0"},
        {"record naming no cell", gameScript, "TEXTURERECORD",
         "TEXTURERECORD: -1 -1 -1 -1 -1 65535 65535 -1 -1 -1 99"},
        {"key index out of range in the cell header", gameScript, "CELLHEADER",
         "CELLHEADER: 1 -2147483648 4294967295"},
    };
    for (const auto& c : kept) {
        SCOPED_TRACE(c.what);
        dir.write("edited.veldos", WithLine(c.script, c.key, c.line));
        // These edited lines are accepted. The built MAT must load, give its headers as JSON and
        // make a thumbnail, with ErrorOf reporting "(no error)" for each.
        const std::string built = BuildMatFromScript(script, dir.file("out.mat"));
        TMAT back;
        EXPECT_EQ(ErrorOf([&] { back.LoadFromFile(built, 0); }), "(no error)");
        EXPECT_EQ(ErrorOf([&] { back.HeadersToJSON(); }), "(no error)");
        EXPECT_EQ(ErrorOf([&] { MatThumbnail(built, 16); }), "(no error)");
    }
}

// A texture holds at most 16 cells: a script announcing more is refused at
// once, before a picture is read or room set aside for one, and nothing is
// written.
TEST(TextureScript, MoreThanSixteenCellsAreRefusedAtOnce) {
    TempDir dir;
    WriteBMP(Filled(8, 8, PixelFormat::pf24bit, 1), dir.file("a.bmp"));
    const std::string head = "VELDO\r\nFILENAME: s.mat\r\nFORMAT: 24-bit RGB\r\n";
    const std::string script = dir.file("s.veldos");
    const std::string prefix = "The texture script " + script + " lists ";
    const struct {
        const char* what;
        std::string body;
        std::string error;
    } cases[] = {
        {"17", "TEXTURES: 17\r\na.bmp\r\n", prefix + "17 cells; a texture holds at most 16"},
        {"a hundred million", "TEXTURES: 100000000\r\na.bmp\r\n",
         prefix + "100000000 cells; a texture holds at most 16"},
        {"the largest count", "TEXTURES: 2147483647\r\n",
         prefix + "2147483647 cells; a texture holds at most 16"},
        {"two blocks together", "TEXTURES: 9\r\n" + std::string(9, '\n') + "TEXTURES: 8\r\n",
         prefix + "17 cells; a texture holds at most 16"},
        {"16 is allowed", "TEXTURES: 16\r\na.bmp\r\n",
         "Cannot build " + script + ": it lists 16 cells, 1 could be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("s.veldos", head + c.body);
        // No target is given and notices are discarded; the test then checks no s.mat appeared
        // beside the script.
        EXPECT_EQ(ErrorOf([&] { BuildMatFromScript(script, {}, nullptr, [](const std::string&) {}); }),
                  c.error);
        EXPECT_FALSE(std::filesystem::exists(dir.file("s.mat")));
        TBMPARRAY a;
        const std::string opened = ErrorOf([&] { OpenMTS(a, script, nullptr, [](const std::string&) {}); });
        // Only count refusals are compared with OpenMTS. In the 16-cell case the build's error
        // concerns unreadable cells, not the count.
        if (c.error.starts_with(prefix)) {
            EXPECT_EQ(opened, c.error);
        }
    }
    // The writer build streams into sets aside room for each announced cell
    // before any is read: it takes no more than a texture holds either.
    TBMPARRAY texture;
    texture.fmt("24-bit RGB");
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    // The writer is built as a temporary inside the lambda: 17 cells throws, and 16 is accepted.
    EXPECT_EQ(ErrorOf([&] { TMatStreamWriter(texture, 17, f); }), "Cell count greater then 16");
    EXPECT_EQ(ErrorOf([&] { TMatStreamWriter(texture, 16, f); }), "(no error)");
    std::fclose(f);
}

// An 8-bit texture whose cell 0 is transparent exports as transparent,
// whether its palette is the colour map's or its own: the script says
// TRANSPARENT: 1 and its PNGs key the index out.
TEST(TextureScript, TransparentEightBitTexturesExportAsTransparent) {
    TempDir dir;
    // Each format pairs the cell's transparent flag with whether the exported texture should be
    // transparent; the CMP formats get their own palette as a trailer.
    const struct {
        TFormat format;
        int transparentBool;
        bool transparent;
    } cases[] = {
        {TFormat::INDEX, 0, false},
        {TFormat::INDEXT, 1, true},
        {TFormat::INDEXCMP, 0, false},
        {TFormat::INDEXTCMP, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(FormatName(c.format));
        test::MatBuilder b(c.format);
        // A 2x2 cell of indices 0 and 5 whose last field, 5, is the key index.
        b.cell({2, 2, c.transparentBool, 1, {0, 5, 5, 0}, 0, 5});
        if (c.format == TFormat::INDEXCMP || c.format == TFormat::INDEXTCMP)
            b.trailer = test::PaletteBytes(test::RampPalette());
        TMAT reader;
        const TBMPARRAY a = reader.LoadFromMemory(b.Build(), 0);
        EXPECT_EQ(a.isTransparent, c.transparent);
        SaveMTS(a, dir.file("t.mat"));
        EXPECT_EQ(Text(dir.file("t.veldos")).find("TRANSPARENT: 1\r\n") != std::string::npos, c.transparent);
#ifndef VELDO_WITHOUT_PNG
        SaveMTS(a, dir.file("p.mat"), ImageFileKind::Png);
        // tRNS is the PNG chunk that carries palette transparency, so its presence in the file
        // shows the key index was made clear.
        EXPECT_EQ(Text(dir.file("p_Cell0.png")).find("tRNS") != std::string::npos, c.transparent);
#endif
    }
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
    // Two default records, the first with transparent_color 3 and the second with 5 and cel_idx 1,
    // so each record points at its own cell with that cell's solid colour.
    indexedMat.textures = std::vector<TTextureHeader>(2);
    (*indexedMat.textures)[0].transparent_color = 3;
    (*indexedMat.textures)[1].transparent_color = 5;
    (*indexedMat.textures)[1].cel_idx = 1;
    // Both cell headers are transparent with one level and key index 7, the array's keyIndex.
    indexedMat.cell({2, 2, 1, 1, {3, 3, 3, 3}, 0, 7});
    indexedMat.cell({2, 2, 1, 1, {5, 5, 5, 6}, 0, 7});
    cases.push_back({"new 8-bit transparent texture", indexed, indexedMat.Build()});

    TBMPARRAY packed;
    packed.fmt("16-bit RGB565");
    Raster cell(2, 2, PixelFormat::pf16bit);
    // memcpy stores the words in host byte order; the expected file below spells them low byte
    // first, e.g. 0xF800 as 00 F8.
    const std::uint16_t words[] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    std::memcpy(cell.Bits(), words, sizeof words);
    packed.AddCellFromBMP(cell);
    Raster mip(1, 1, PixelFormat::pf16bit);
    const std::uint16_t mipWord = 0x1234;
    std::memcpy(mip.Bits(), &mipWord, sizeof mipWord);
    packed.AddSubMipMapFromBMP(mip);
    test::MatBuilder packedMat(TFormat::RGB565);
    // One cell header with 2 levels: 8 bytes for the 2x2 level, then 2 bytes (34 12) for the 1x1
    // mip.
    packedMat.cell({2, 2, 0, 2, {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF, 0x34, 0x12}});
    cases.push_back({"16-bit pixels and a mip", packed, packedMat.Build()});

    // The whole-array writer and the script build must both produce exactly the hand-written
    // bytes.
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
