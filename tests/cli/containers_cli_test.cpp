// veldo-cli list and extract on hostile containers: names that collide once
// written, "~1" in folder names, containers that would write far more than
// they hold, names with control characters, and a texture that cannot be read.
#include "formats/TextureScript.h"
#include "model/CellArray.h"
#include "model/Util.h"
#include "support/CliRun.h"
#include "support/ContainerBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sys/wait.h>

namespace veldo {
namespace {

namespace fs = std::filesystem;

using test::Cli;
using test::CliRun;

std::string Quoted(const std::string& path) {
    return "'" + path + "'";
}

// Every file in the folder (not its subfolders), by name.
std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(CliExtract, NamesThatCollideOnceWrittenGetDistinctNames) {
    test::TempDir dir;
    // Each texture's pixels hold its own index, so a texture written over
    // another, or read from another's offset, shows.
    const std::string gob = dir.write("lvl/level.gob", test::BuildGob({{"a.b.mat", test::IndexedMat(1)},
                                                                       {"ab.mat", test::IndexedMat(2)},
                                                                       {"AB.mat", test::IndexedMat(3)},
                                                                       {"q~1.mat", test::IndexedMat(4)},
                                                                       {"q_1.mat", test::IndexedMat(5)},
                                                                       {"one\\x.mat", test::IndexedMat(6)},
                                                                       {"two\\x.mat", test::IndexedMat(7)},
                                                                       {"dflt.cmp", test::TintedCmp(0)}}));
    const CliRun r = Cli("extract " + Quoted(gob));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "7 File(s) selected to convert\n"
                     "Saved MTS and bmp(s): a.b.mat cmp: dflt.cmp\n"
                     "Saved MTS and bmp(s): ab.mat as ab_2.mat cmp: dflt.cmp\n"
                     "Saved MTS and bmp(s): AB.mat as AB_3.mat cmp: dflt.cmp\n"
                     "Saved MTS and bmp(s): q~1.mat cmp: dflt.cmp\n"
                     "Saved MTS and bmp(s): q_1.mat as q_1_2.mat cmp: dflt.cmp\n"
                     "Saved MTS and bmp(s): x.mat cmp: dflt.cmp\n"
                     "Saved MTS and bmp(s): two\\x.mat as x_2.mat cmp: dflt.cmp\n"
                     "-Done-\n");
    // Seven scripts, each showing its own texture.
    const std::map<std::string, int> expected = {{"a.b.veldos", 1}, {"ab_2.veldos", 2},  {"AB_3.veldos", 3},
                                                 {"q_1.veldos", 4}, {"q_1_2.veldos", 5}, {"x.veldos", 6},
                                                 {"x_2.veldos", 7}};
    std::map<std::string, int> found;
    for (const std::string& name : FilesIn(dir.path() / "lvl"))
        if (PathExtension(name) == ".veldos")
            found[name] = test::TintedIndexOfScript(dir.file("lvl/" + name));
    EXPECT_EQ(found, expected);
    // No two outputs differ only in case: they would be one file on Windows.
    std::map<std::string, std::string> folded;
    for (const std::string& name : FilesIn(dir.path() / "lvl")) {
        std::string lower = name;
        for (char& c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_TRUE(folded.emplace(lower, name).second) << name << " and " << folded[lower];
    }
}

TEST(CliExtract, TildeOneInAFolderNameStaysAsItIs) {
    test::TempDir dir;
    const std::string gob =
        dir.write("G~1/level.gob",
                  test::BuildGob({{"a~1.mat", test::IndexedMat(1)}, {"dflt.cmp", test::TintedCmp(0)}}));
    const CliRun r = Cli("extract " + Quoted(gob));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir.file("G~1/a_1.veldos")));
    EXPECT_TRUE(fs::exists(dir.file("G~1/a_1_Cell0.bmp")));
    EXPECT_FALSE(fs::exists(dir.file("G_1")));
}

// A MAT of 16 cells of 8 x 8 with three mips each: 65 files from 1.8 KB.
std::vector<std::uint8_t> ManyCellMat() {
    test::MatBuilder m(TFormat::INDEX);
    for (int c = 0; c < 16; ++c)
        m.cell({8, 8, 0, 4, std::vector<std::uint8_t>(64 + 16 + 4 + 1, std::uint8_t(c))});
    return m.Build();
}

TEST(CliExtract, RefusesAContainerThatWouldWriteTooMuch) {
    test::TempDir dir;
    // 160 textures of 65 files each: 10,400 files, more than the default 10,000.
    std::vector<test::ContainerFile> files;
    // (Names built with append: GCC 12 warns falsely on "t" + std::to_string(i).)
    for (int i = 0; i < 160; ++i)
        files.push_back({std::string("t").append(std::to_string(i)).append(".mat"), ManyCellMat()});
    files.push_back({"dflt.cmp", test::TintedCmp(0)});
    const std::string gob = dir.write("big/x.gob", test::BuildGob(files));
    CliRun r = Cli("extract " + Quoted(gob));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("10400 files"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--max-files"), std::string::npos) << r.err;
    EXPECT_EQ(FilesIn(dir.path() / "big"), std::vector<std::string>{"x.gob"}); // nothing written

    // Three textures of one cell with three mips: three scripts and twelve
    // BMPs (1142 + 1094 + 1086 + 1082 bytes each).
    test::MatBuilder m(TFormat::INDEX);
    m.cell({8, 8, 0, 4, std::vector<std::uint8_t>(85, 1)});
    const std::string small = dir.write("small/s.gob", test::BuildGob({{"a.mat", m.Build()},
                                                                       {"b.mat", m.Build()},
                                                                       {"c.mat", m.Build()},
                                                                       {"dflt.cmp", test::TintedCmp(0)}}));
    r = Cli("extract " + Quoted(small) + " --max-files 14");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("15 files"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--max-files"), std::string::npos) << r.err;
    EXPECT_EQ(FilesIn(dir.path() / "small").size(), 1u);
    r = Cli("extract " + Quoted(small) + " --max-bytes 13000");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("--max-bytes"), std::string::npos) << r.err;
    EXPECT_EQ(FilesIn(dir.path() / "small").size(), 1u);
    r = Cli("extract " + Quoted(small) + " --max-files 15 --max-bytes 20KiB");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FilesIn(dir.path() / "small").size(), 16u);

    r = Cli("extract --help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("--max-files"), std::string::npos);
    EXPECT_NE(r.out.find("--max-bytes"), std::string::npos);
}

TEST(CliContainers, NamesWithControlCharactersAreEscapedAndNotExtracted) {
    test::TempDir dir;
    const std::string forged = "x.mat\t1\nforged.mat";
    const std::string esc = "\x1b[2J\x1b]0;pwned\x07.mat";
    const std::string gob = dir.write("c/c.gob", test::BuildGob({{forged, test::IndexedMat(1)},
                                                                 {esc, test::IndexedMat(2)},
                                                                 {"good.mat", test::IndexedMat(3)},
                                                                 {"dflt.cmp", test::TintedCmp(0)}}));
    const std::size_t data = 16 + 4 * 136;
    const std::size_t mat = test::IndexedMat(0).size();
    CliRun r = Cli("list " + Quoted(gob));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "x.mat\\t1\\nforged.mat\t" + std::to_string(data) +
                         "\n\\x1b[2J\\x1b]0;pwned\\x07.mat\t" + std::to_string(data + mat) + "\ngood.mat\t" +
                         std::to_string(data + 2 * mat) + "\n");

    // The two are refused by their escaped names; the good one is extracted,
    // and the run reports that it did not extract everything.
    r = Cli("extract " + Quoted(gob));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "3 File(s) selected to convert\nSaved MTS and bmp(s): good.mat cmp: dflt.cmp\n-Done-\n");
    EXPECT_NE(r.err.find("\"x.mat\\t1\\nforged.mat\""), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\"\\x1b[2J\\x1b]0;pwned\\x07.mat\""), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
    EXPECT_NE(r.err.find("2 of 3 textures were not extracted"), std::string::npos) << r.err;
    for (const std::string& name : FilesIn(dir.path() / "c"))
        EXPECT_FALSE(HasControlChar(name)) << EscapeControlChars(name);
    EXPECT_EQ(FilesIn(dir.path() / "c"),
              (std::vector<std::string>{"c.gob", "good.veldos", "good_Cell0.bmp"}));
}

// Files already beside the container: one the user may write is replaced
// whole keeping its mode; a write-protected one, or a folder under a name the
// run wants, stops the run at that texture, whose files are all taken back,
// leaving the old file as it was and no temporary file.
TEST(CliExtract, ExistingFilesAreReplacedWholeOrTheRunStops) {
    const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    for (const bool folderInTheWay : {false, true}) {
        SCOPED_TRACE(folderInTheWay ? "a folder in the way" : "a write-protected file");
        test::TempDir dir;
        const std::string gob = dir.write("s/s.gob", test::BuildGob({{"first.mat", test::IndexedMat(1)},
                                                                     {"mid.mat", test::IndexedMat(2)},
                                                                     {"last.mat", test::IndexedMat(3)},
                                                                     {"dflt.cmp", test::TintedCmp(0)}}));
        const std::string replaced = dir.write("s/mid_Cell0.bmp", "old");
        fs::permissions(replaced, mode);
        std::string refused = dir.file("s/last.veldos");
        if (folderInTheWay) {
            fs::create_directory(refused);
        } else {
            dir.write("s/last.veldos", "old");
            fs::permissions(refused, fs::perms::owner_read);
        }
        const CliRun r = Cli("extract " + Quoted(gob));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "3 File(s) selected to convert\n"
                         "Saved MTS and bmp(s): first.mat cmp: dflt.cmp\n"
                         "Saved MTS and bmp(s): mid.mat cmp: dflt.cmp\n");
        EXPECT_NE(r.err.find("last.mat: Cannot create file \"" + refused + "\". " +
                             (folderInTheWay ? "Is a directory" : "It is write-protected")),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(FilesIn(dir.path() / "s"),
                  (std::vector<std::string>{"first.veldos", "first_Cell0.bmp", "last.veldos", "mid.veldos",
                                            "mid_Cell0.bmp", "s.gob"}));
        if (!folderInTheWay) {
            EXPECT_EQ(test::ReadFile(refused), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
        }
        const std::vector<std::uint8_t> bmp = test::ReadFile(replaced);
        ASSERT_GE(bmp.size(), 2u);
        EXPECT_EQ(std::string(bmp.begin(), bmp.begin() + 2), "BM");
        EXPECT_EQ(fs::status(replaced).permissions() & fs::perms::mask, mode);
    }
}

// A texture that cannot be read stops the run, as in the desktop program:
// what was extracted before it stays, the message names the entry, and the
// log gets no "-Done-".
TEST(CliExtract, AnUnreadableTextureStopsTheRunAndIsNamed) {
    test::TempDir dir;
    std::vector<std::uint8_t> bad = test::IndexedMat(2);
    bad[0] = 'X';
    const std::string gob = dir.write("s/s.gob", test::BuildGob({{"first.mat", test::IndexedMat(1)},
                                                                 {"sub\\bad\x01.mat", bad},
                                                                 {"broken.mat", bad},
                                                                 {"last.mat", test::IndexedMat(3)},
                                                                 {"dflt.cmp", test::TintedCmp(0)}}));
    const CliRun r = Cli("extract " + Quoted(gob));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "4 File(s) selected to convert\nSaved MTS and bmp(s): first.mat cmp: dflt.cmp\n");
    EXPECT_NE(r.err.find("veldo-cli extract: broken.mat: Not a valid MAT file!\n"), std::string::npos)
        << r.err;
    EXPECT_TRUE(fs::exists(dir.file("s/first.veldos")));
    EXPECT_FALSE(fs::exists(dir.file("s/last.veldos")));
}

} // namespace
} // namespace veldo
