// Inputs and conditions that used to lose a user's files or misreport:
// names that hold control characters, exports that fail part way or race,
// builds from incomplete scripts, write-protected targets, special files,
// decompression bombs and signals in the middle of a write.
#include "formats/Bmp.h"
#include "formats/Mat.h"
#include "formats/TextureScript.h"
#include "model/Errors.h"
#include "model/FileIO.h"
#include "model/Notice.h"
#include "support/BmpBuilder.h"
#include "support/ErrorOf.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <future>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace veldo {
namespace {

namespace fs = std::filesystem;
using test::ErrorOf;
using test::ReadFile;

// A texture of `cells` size x size 32-bit cells with one mip each, every
// pixel of cell c set to seed + c.
TBMPARRAY Texture(std::uint8_t seed, int cells = 3, int size = 16) {
    TBMPARRAY a;
    a.fmt("32-bit RGBA");
    for (int c = 0; c < cells; ++c) {
        Raster cell(size, size, PixelFormat::pf32bit), mip(size / 2, size / 2, PixelFormat::pf32bit);
        std::fill(cell.Bits(), cell.Bits() + cell.ByteCount(), std::uint8_t(seed + c));
        std::fill(mip.Bits(), mip.Bits() + mip.ByteCount(), std::uint8_t(seed + c));
        a.AddCellFromBMP(cell);
        a.AddSubMipMapFromBMP(mip);
    }
    return a;
}

// Every file of a folder with its bytes, temporaries included.
std::map<std::string, std::vector<std::uint8_t>> Snapshot(const fs::path& folder) {
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.is_regular_file()) files[e.path().filename().string()] = ReadFile(e.path().string());
    return files;
}

TEST(LostData, NamesWithControlCharactersAreRefusedNotCut) {
    test::TempDir dir;
    SaveMTS(Texture(1, 1), dir.file("s.mat"));
    const auto before = Snapshot(dir.path());
    struct Case {
        const char* what;
        std::string script;
    };
    const Case cases[] = {
        {"NUL in FILENAME",
         std::string("VELDO\r\nFILENAME: s.veldos\0.mat\r\nFORMAT: 32-bit RGBA\r\nTEXTURES: 1\r\n"
                     "s_Cell0.bmp\r\n",
                     76)},
        {"NUL naming a cell BMP",
         std::string("VELDO\r\nFILENAME: s_Cell0.bmp\0.mat\r\nFORMAT: 32-bit RGBA\r\n"
                     "TEXTURES: 1\r\ns_Cell0.bmp\r\n",
                     79)},
        {"ESC in a cell name",
         "VELDO\r\nFILENAME: t.mat\r\nFORMAT: 32-bit RGBA\r\nTEXTURES: 1\r\ns_Cell0\x1b.bmp\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string script = dir.write("s.veldos", c.script);
        const std::string error = ErrorOf([&] { BuildMatFromScript(script); });
        EXPECT_NE(error.find("control character"), std::string::npos) << error;
        auto after = Snapshot(dir.path());
        after.erase("s.veldos");
        auto expected = before;
        expected.erase("s.veldos");
        EXPECT_EQ(after, expected); // nothing written, nothing replaced
    }
    // Names the script reader could not read back are not written.
    for (const char* name : {"a\nb.mat", "a:b.mat", "tab\there.mat"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(SaveMTS(Texture(1, 1), dir.file(name)), Exception);
    }
}

TEST(LostData, AFailedExportLeavesTheOldSetWhole) {
    test::TempDir dir;
    SaveMTS(Texture(10), dir.file("w.mat"));
    const auto before = Snapshot(dir.path());
    // A folder where the new texture's last mip goes: the ninth file fails.
    TBMPARRAY bigger = Texture(50, 4);
    fs::create_directory(dir.path() / "w_Cell3_Mip0.bmp");
    EXPECT_THROW(SaveMTS(bigger, dir.file("w.mat")), Exception);
    EXPECT_EQ(Snapshot(dir.path()), before);
    fs::remove(dir.path() / "w_Cell3_Mip0.bmp");

    // The same when the disk fills up part way.
    {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit limit = old;
        limit.rlim_cur = 2000; // the mips fit, the cells do not
        setrlimit(RLIMIT_FSIZE, &limit);
        EXPECT_THROW(SaveMTS(Texture(90, 3, 32), dir.file("w.mat")), EInOutError);
        setrlimit(RLIMIT_FSIZE, &old);
    }
    EXPECT_EQ(Snapshot(dir.path()), before);
}

TEST(LostData, TwoExportsToOneNameLeaveOneWholeSet) {
    test::TempDir dir;
    const TBMPARRAY a = Texture(10), b = Texture(100);
    auto exportMany = [&](const TBMPARRAY& t) {
        for (int i = 0; i < 30; ++i)
            SaveMTS(t, dir.file("w.mat"));
    };
    std::thread first(exportMany, std::cref(a)), second(exportMany, std::cref(b));
    first.join();
    second.join();
    // Every BMP of the set comes from the same texture.
    TBMPARRAY back;
    OpenMTS(back, dir.file("w.veldos"));
    ASSERT_EQ(back.GetCellCount(), 3);
    const std::uint8_t seed = back.CellImage(0).Bits()[0];
    ASSERT_TRUE(seed == 10 || seed == 100);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(back.CellImage(c).Bits()[0], seed + c);
        EXPECT_EQ(back.MipImage(c, 0).Bits()[0], seed + c);
    }
    for (const auto& [name, bytes] : Snapshot(dir.path()))
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

TEST(LostData, IncompleteScriptsBuildNothing) {
    test::TempDir dir;
    SaveMTS(Texture(7, 2), dir.file("w.mat"));
    const std::string good = BuildMatFromScript(dir.file("w.veldos"));
    const auto mat = ReadFile(good);
    const std::string text = "VELDO\r\nFILENAME: w.mat\r\nFORMAT: 32-bit RGBA\r\nTEXTURES: 2\r\n";
    struct Case {
        const char* what;
        std::string script;
        const char* error;
    };
    const Case cases[] = {
        {"no cell file", text + "gone0.bmp\r\ngone1.bmp\r\n", "none of the cells it lists could be read"},
        {"one cell file missing", text + "w_Cell0.bmp|w_Cell0_Mip0.bmp\r\ngone.bmp\r\n",
         "it lists 2 cells, 1 could be read"},
        {"a mip missing", text + "w_Cell0.bmp|w_Cell0_Mip0.bmp\r\nw_Cell1.bmp|gone.bmp\r\n",
         "cell 1 lists 1 mips, 0 could be read"},
        {"empty lines for cells",
         "VELDO\r\nFILENAME: w.mat\r\nFORMAT: 32-bit RGBA\r\nTEXTURES: 16\r\n" + std::string(16, '\n'),
         "none of the cells"},
        {"more cells than a texture holds",
         "VELDO\r\nFILENAME: w.mat\r\nFORMAT: 32-bit RGBA\r\nTEXTURES: 100000\r\n" +
             std::string(100000, '\n'),
         "lists 100000 cells; a texture holds at most 16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NoticeRecorder notices;
        dir.write("bad.veldos", c.script);
        const std::string error =
            ErrorOf([&] { BuildMatFromScript(dir.file("bad.veldos"), {}, nullptr, notices.notifier()); });
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(ReadFile(good), mat);
    }
}

// build writes each picture into the temporary MAT as it reads it: a
// failure after some cells were written still leaves the folder as it was,
// and a picture that cannot be read is named before one the format refuses.
TEST(LostData, ABuildFailingPartWayLeavesNothing) {
    test::TempDir dir;
    SaveMTS(Texture(7, 3, 64), dir.file("w.mat"));
    dir.write("w.mat", "old");
    WriteBMP(Raster(64, 64, PixelFormat::pf24bit), dir.file("rgb.bmp"));
    WriteBMP(Raster(16, 16, PixelFormat::pf32bit), dir.file("small.bmp"));
    const auto bytes = ReadFile(dir.file("w_Cell2_Mip0.bmp"));
    ASSERT_FALSE(bytes.empty());
    dir.write("cut.bmp", std::string(bytes.begin(), bytes.end() - 1)); // its last byte cut off
    const auto before = Snapshot(dir.path());
    const std::string head = "VELDO\r\nFILENAME: w.mat\r\nFORMAT: 32-bit RGBA\r\nTEXTURES: 3\r\n";
    const std::string cells01 = "w_Cell0.bmp|w_Cell0_Mip0.bmp\r\nw_Cell1.bmp|w_Cell1_Mip0.bmp\r\n";
    struct Case {
        const char* what;
        std::string script;
        const char* error;
    };
    const Case cases[] = {
        {"the last mip cut short", head + cells01 + "w_Cell2.bmp|cut.bmp\r\n", "Read beyond end of file"},
        {"the last cell of another pixel format", head + cells01 + "rgb.bmp\r\n",
         "Bitmaps are not the same pixel format!"},
        {"a cell the format cannot store, then a mip of the wrong size",
         "VELDO\r\nFILENAME: w.mat\r\nFORMAT: 24-bit RGB\r\nTEXTURES: 2\r\n"
         "w_Cell0.bmp|w_Cell0_Mip0.bmp\r\nw_Cell1.bmp|small.bmp\r\n",
         "mip map is the wrong size!"},
        {"a cell the format cannot store",
         "VELDO\r\nFILENAME: w.mat\r\nFORMAT: 24-bit RGB\r\nTEXTURES: 2\r\n" + cells01,
         "Cannot save cell 0: a 32-bit image does not fit the format \"24-bit RGB\""},
        {"fewer mips than cell 0 after the cells were written", head + cells01 + "w_Cell2.bmp\r\n",
         "Cannot save cell 2: it has 0 mips, cell 0 has 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("bad.veldos", c.script);
        const std::string error = ErrorOf([&] { BuildMatFromScript(dir.file("bad.veldos")); });
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        fs::remove(dir.file("bad.veldos"));
        EXPECT_EQ(Snapshot(dir.path()), before);
    }

    // The disk fills up after the first cells were written.
    dir.write("w.veldos", head + cells01 + "w_Cell2.bmp|w_Cell2_Mip0.bmp\r\n");
    const auto withScript = Snapshot(dir.path());
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limit = old;
    limit.rlim_cur = 30000; // the first cell of 16 KB and its mip, not the second
    setrlimit(RLIMIT_FSIZE, &limit);
    const std::string error = ErrorOf([&] { BuildMatFromScript(dir.file("w.veldos")); });
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_NE(error.find("Cannot write file"), std::string::npos) << error;
    EXPECT_EQ(Snapshot(dir.path()), withScript);
}

// New files of a set are written unnamed where the system allows and named
// at commit; a replaced file goes through a temporary name. Either way nothing
// shows before the commit, a dropped set leaves nothing, and a commit that
// fails part way takes back the names it gave.
TEST(LostData, AFileSetShowsNothingUntilItsCommit) {
    test::TempDir dir;
    const std::string old = dir.write("c.bmp", "old");
    fs::permissions(old, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const auto before = Snapshot(dir.path());
    {
        AtomicFileSet set;
        set.Add(dir.file("a.bmp"), std::string("aa"));
        set.Add(dir.file("b.veldos"), std::string("bb"));
        set.Add(old, std::string("cc"));
    }
    EXPECT_EQ(Snapshot(dir.path()), before);

    AtomicFileSet set;
    set.Add(dir.file("a.bmp"), std::string("aa"));
    set.Add(dir.file("b.veldos"), std::string("bb"));
    set.Add(old, std::string("cc"));
    EXPECT_FALSE(fs::exists(dir.file("a.bmp")));
    EXPECT_EQ(ReadFile(old), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    set.Commit();
    auto after = Snapshot(dir.path());
    EXPECT_EQ(after.size(), 3u);
    EXPECT_EQ(after["a.bmp"], (std::vector<std::uint8_t>{'a', 'a'}));
    EXPECT_EQ(after["b.veldos"], (std::vector<std::uint8_t>{'b', 'b'}));
    EXPECT_EQ(after["c.bmp"], (std::vector<std::uint8_t>{'c', 'c'}));
    EXPECT_EQ(fs::status(old).permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // The last name cannot be given (longer than a file name may be): the
    // commit fails there and the names it gave before are taken back.
    fs::remove(dir.file("a.bmp"));
    fs::remove(dir.file("b.veldos"));
    const auto kept = Snapshot(dir.path());
    AtomicFileSet failing;
    failing.Add(dir.file("a.bmp"), std::string("aa"));
    failing.Add(dir.file("b.veldos"), std::string("bb"));
    failing.Add(dir.file(std::string(300, 'd') + ".bmp"), std::string("dd"));
    EXPECT_THROW(failing.Commit(), EInOutError);
    EXPECT_EQ(Snapshot(dir.path()), kept);
}

// Sets written through one open folder (as an extraction writes its
// textures) behave as sets alone: a new name is given, an old file is
// replaced keeping its mode, a write-protected one or a folder in the way is
// refused at the commit, which takes back the names it gave and leaves no
// temporary file. A file of another folder still goes by its path.
TEST(LostData, SetsThroughAnOpenFolderKeepEveryRuleOfASet) {
    test::TempDir dir;
    fs::create_directory(dir.path() / "other");
    const fs::perms kept = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    struct Case {
        const char* name;
        bool shared;       // through a FileSetFolder of the set's folder
        const char* other; // a file of another folder in the set, or none
    };
    for (const Case& c : {Case{"alone", false, nullptr}, Case{"shared", true, nullptr},
                          Case{"shared, a file elsewhere", true, "other/e.bmp"},
                          Case{"alone, a file elsewhere", false, "other/e.bmp"}}) {
        SCOPED_TRACE(c.name);
        for (const auto& e : fs::directory_iterator(dir.path()))
            if (e.is_regular_file()) fs::remove(e.path());
        fs::remove_all(dir.path() / "other"), fs::create_directory(dir.path() / "other");
        const std::string old = dir.write("c.bmp", "old");
        fs::permissions(old, kept);
        FileSetFolder folder(dir.file("any"));
        auto fill = [&](AtomicFileSet& set, const std::string& text) {
            set.Add(dir.file("a.bmp"), text);
            if (c.other) set.Add(dir.file(c.other), text);
            set.Add(old, text);
            set.Add(dir.file("b.veldos"), text);
        };
        {
            AtomicFileSet set(c.shared ? &folder : nullptr);
            fill(set, "new");
            set.Commit();
        }
        auto after = Snapshot(dir.path());
        ASSERT_EQ(after.size(), 3u);
        for (const char* name : {"a.bmp", "b.veldos", "c.bmp"})
            EXPECT_EQ(after[name], (std::vector<std::uint8_t>{'n', 'e', 'w'})) << name;
        EXPECT_EQ(fs::status(old).permissions() & fs::perms::mask, kept);
        if (c.other) {
            EXPECT_EQ(ReadFile(dir.file(c.other)), (std::vector<std::uint8_t>{'n', 'e', 'w'}));
        }

        // Refused at the commit: every file as it was, nothing left over.
        fs::remove(dir.file("a.bmp"));
        if (c.other) fs::remove(dir.file(c.other));
        const auto before = Snapshot(dir.path());
        fs::permissions(old, fs::perms::owner_read | fs::perms::group_read);
        {
            AtomicFileSet set(c.shared ? &folder : nullptr);
            fill(set, "bad");
            EXPECT_NE(ErrorOf([&] { set.Commit(); }).find("c.bmp\". It is write-protected"),
                      std::string::npos);
        }
        EXPECT_EQ(Snapshot(dir.path()), before);
        if (c.other) {
            EXPECT_TRUE(fs::is_empty(dir.path() / "other"));
        }
        fs::permissions(old, kept);
        fs::remove(dir.file("b.veldos"));
        fs::create_directory(dir.path() / "b.veldos");
        {
            AtomicFileSet set(c.shared ? &folder : nullptr);
            fill(set, "bad");
            EXPECT_THROW(set.Commit(), EFCreateError);
        }
        fs::remove(dir.path() / "b.veldos");
        auto without = before;
        without.erase("b.veldos");
        EXPECT_EQ(Snapshot(dir.path()), without);
    }
}

TEST(LostData, ScriptsReadAsUsersSaveThem) {
    test::TempDir dir;
    SaveMTS(Texture(7, 1), dir.file("w.mat"));
    const std::string plain =
        "VELDO\r\nFILENAME: w.mat\r\nFORMAT: 32-bit RGBA\r\nTEXTURES: 1\r\nw_Cell0.bmp|w_Cell0_Mip0.bmp \r\n";
    auto utf16 = [&](bool le) {
        std::string out = le ? "\xFF\xFE" : "\xFE\xFF";
        for (char ch : plain) {
            out += le ? ch : '\0';
            out += le ? '\0' : ch;
        }
        return out;
    };
    for (const std::string& script : {plain, utf16(true), utf16(false), "\xEF\xBB\xBF" + plain}) {
        TBMPARRAY back;
        dir.write("u.veldos", script);
        const MtsListing listing = OpenMTS(back, dir.file("u.veldos"));
        EXPECT_EQ(back.name, "w.mat");
        ASSERT_EQ(back.GetCellCount(), 1);
        EXPECT_EQ(back.CellMipCount(0), 1); // the blank after the mip's name is not part of it
        EXPECT_NO_THROW(RequireWholeTexture(back, listing, "u.veldos"));
    }
    dir.write("odd.veldos", std::string("\xFF\xFE\x41", 3));
    TBMPARRAY back;
    EXPECT_THROW(OpenMTS(back, dir.file("odd.veldos")), EConvertError);
}

TEST(LostData, WriteProtectedTargetsAreRefusedAndModesKept) {
    test::TempDir dir;
    const std::vector<std::uint8_t> bytes{1, 2, 3};
    const std::string locked = dir.write("locked.mat", "old");
    fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_THROW(WriteFileAtomic(locked, bytes), EFCreateError);
    EXPECT_EQ(ReadFile(locked), (std::vector<std::uint8_t>{'o', 'l', 'd'}));

    const std::string shared = dir.write("shared.mat", "old");
    fs::permissions(shared, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    WriteFileAtomic(shared, bytes);
    EXPECT_EQ(ReadFile(shared), bytes);
    EXPECT_EQ(fs::status(shared).permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(LostData, SpecialFilesAreRefusedWithoutWaiting) {
    test::TempDir dir;
    const std::string fifo = dir.file("pipe.mat");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // No writer ever opens the FIFO: a blocking open would never return.
    auto opened = std::async(std::launch::async, [&] { return ErrorOf([&] { FileSource f(fifo); }); });
    ASSERT_EQ(opened.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_NE(opened.get().find("Not a regular file"), std::string::npos);
}

TEST(LostData, TexturesAreConvertedOrRefusedNeverMangled) {
    // A 565 texture's BMP saved again as plain 16-bit 555 keeps its colours.
    Raster bmp555(1, 1, PixelFormat::pf15bit);
    bmp555.Bits()[0] = 0xF7, bmp555.Bits()[1] = 0x5E; // 0x5EF7 is 0xBDF7 in 565
    TBMPARRAY a;
    a.fmt("16-bit RGB565");
    a.AddCellFromBMP(bmp555);
    const std::vector<std::uint8_t> mat = TMAT::CreateFromBMPArray(a).MatBytes();
    EXPECT_EQ(mat[mat.size() - 2], 0xF7);
    EXPECT_EQ(mat[mat.size() - 1], 0xBD);

    // A 565 image under a format with alpha has no alpha to give: refused.
    Raster bmp565(1, 1, PixelFormat::pf16bit);
    for (const char* format : {"16-bit ARGB1555", "16-bit RGBA4444"}) {
        TBMPARRAY b;
        b.fmt(format);
        b.AddCellFromBMP(bmp565);
        EXPECT_NE(ErrorOf([&] { TMAT::CreateFromBMPArray(b); }).find("does not fit the format"),
                  std::string::npos);
    }

    // A cell wider than the reader accepts is not written.
    TBMPARRAY wide;
    wide.fmt("8-bit INDEXED");
    wide.AddCellFromBMP(Raster(8192, 1, PixelFormat::pf8bit));
    EXPECT_NE(ErrorOf([&] { TMAT::CreateFromBMPArray(wide); }).find("8192 pixels wide"), std::string::npos);

    // A mip after a later cell would be counted into that cell.
    TMAT m(TFormat::RGBA8888);
    m.AddCellFromBMP(Raster(4, 4, PixelFormat::pf32bit));
    m.AddCellFromBMP(Raster(4, 4, PixelFormat::pf32bit));
    EXPECT_THROW(m.AddSubMipMapFromBMP(0, Raster(2, 2, PixelFormat::pf32bit)), Exception);
}

TEST(LostData, EveryCellKeepsItsOwnMips) {
    test::TempDir dir;
    TBMPARRAY a;
    a.fmt("32-bit RGBA");
    a.AddCellFromBMP(Raster(16, 16, PixelFormat::pf32bit));
    a.AddCellFromBMP(Raster(16, 16, PixelFormat::pf32bit));
    a.AddSubMipMapFromBMP(Raster(8, 8, PixelFormat::pf32bit));
    a.AddSubMipMapFromBMP(Raster(4, 4, PixelFormat::pf32bit));
    SaveMTS(a, dir.file("m.mat"));
    TBMPARRAY back;
    OpenMTS(back, dir.file("m.veldos"));
    EXPECT_EQ(back.CellMipCount(0), 0);
    EXPECT_EQ(back.CellMipCount(1), 2);
    TMAT reader;
    const TBMPARRAY read = reader.LoadFromMemory(TMAT::CreateFromBMPArray(a).MatBytes(), 0);
    EXPECT_EQ(read.CellMipCount(1), 2);
}

TEST(LostData, DecompressionBombsStopAtTheBudget) {
    test::TempDir dir;
    // 4096 x 4096 pixels of RLE8 in a few kilobytes: each row 16 runs of 255
    // and one of 16, then end of line.
    std::vector<std::uint8_t> rle;
    for (int y = 0; y < 4096; ++y) {
        for (int k = 0; k < 16; ++k)
            rle.insert(rle.end(), {255, 1});
        rle.insert(rle.end(), {16, 1, 0, 0});
    }
    std::vector<std::uint8_t> table(1024, 0);
    dir.write("bomb.bmp", test::BuildBmp({4096, 4096, 8, 1, 40, {}, table, 256, rle}));
    std::string script = "VELDO\r\nFILENAME: b.mat\r\nFORMAT: 8-bit INDEXED\r\nTEXTURES: 16\r\n";
    for (int i = 0; i < 16; ++i)
        script += "bomb.bmp\r\n";
    dir.write("b.veldos", script);
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const std::string error = ErrorOf([&] { BuildMatFromScript(dir.file("b.veldos")); });
    EXPECT_NE(error.find("pixels per texture"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(dir.file("b.mat")));
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss, before.ru_maxrss + 200 * 1024); // kB: the budget's 128 MB, not 268 MB

    // A user can raise the budget for one read.
    limits::PixelBudget small{1000, 1000};
    EXPECT_NE(ErrorOf([&] { ReadBMP(dir.file("bomb.bmp"), &small); }).find("pixels per image"),
              std::string::npos);
}

TEST(LostData, AHugeRecordListIsReportedBriefly) {
    TMAT mat(TFormat::RGBA8888);
    mat.matFormatHeader.record_count = 250000;
    mat.matTextureHeaderA.resize(250000);
    const std::vector<std::string> lines = mat.HeadersToJSON();
    EXPECT_LT(lines.size(), 20000u);
    EXPECT_EQ(lines[lines.size() - 2], "249000 more records not listed");
}

TEST(LostData, NoTemporaryOutlivesASignal) {
    test::TempDir dir;
    const pid_t child = fork();
    if (child == 0) {
        RemoveTemporariesOnSignals();
        AtomicFileSet set;
        set.Add(dir.file("x.bmp"), std::string(1000, 'x'));
        raise(SIGTERM);
        _exit(0); // not reached
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

} // namespace
} // namespace veldo
