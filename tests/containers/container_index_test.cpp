/*
 * Checks reading container directories into TFileOffsets lists filtered by extension, looking
 * names up in such lists, and exporting single MATs as a texture script plus BMPs. GOB and GOO
 * directories are read by ReadGOBFileOffsets, and BAF files are scanned by ReadBAFFileOffsets.
 * Each export colours its BMPs through the level's colour map, or through the BAF's own palette.
 * Containers are built in a temporary folder with the test builders or taken from real sample
 * files. Exports are judged by the files and pixel colours left next to the container.
 */
#include "colormap/ColorMap.h"
#include "containers/ContainerIndex.h"
#include "containers/Extraction.h"
#include "formats/Bmp.h"
#include "formats/Mat.h"
#include "formats/TextureScript.h"
#include "model/Errors.h"
#include "model/Notice.h"
#include "support/ContainerBuilder.h"
#include "support/ErrorOf.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace veldo {
namespace {

using test::ContainerFile;
using test::ErrorOf;
using Names = std::vector<std::string>;

const std::string kReal = std::string(VELDO_TEST_DATA) + "/realdata/";

// Collects only the names, in list order, so a test can compare a whole directory at once.
Names NamesOf(const TFileOffsets& o) {
    Names n;
    for (const auto& e : o)
        n.emplace_back(e.filename());
    return n;
}

TEST(GobDirectory, KeepsEntriesOfOneTypeInOrder) {
    test::TempDir dir;
    const std::string gob = dir.write("res.gob", test::BuildGob({{"mat\\a.mat", {1, 2, 3}},
                                                                 {"cmp\\b.cmp", {4}},
                                                                 {"c.MAT", {5, 6}},
                                                                 {"d.mat.txt", {}},
                                                                 {"e.x\\mat", {}}}));
    TFileOffsets mats;
    // The extension filter matches the end of the name whatever its case: "c.MAT" is kept, while
    // "d.mat.txt" and "e.x\\mat" are not.
    ReadGOBFileOffsets(gob, ".MAT", mats);
    EXPECT_EQ(NamesOf(mats), (Names{"mat\\a.mat", "c.MAT"}));
    EXPECT_EQ(mats.container, gob);
    // Entry data starts after a 16-byte header and five 136-byte entries. c.MAT follows a.mat's 3
    // bytes and b.cmp's 1 byte, so it starts 4 bytes later.
    EXPECT_EQ(mats[0].offset, 16 + 5 * 136);
    EXPECT_EQ(mats[1].offset, 16 + 5 * 136 + 4);
    TFileOffsets all;
    ReadGOBFileOffsets(gob, ".CMP", all);
    EXPECT_EQ(NamesOf(all), (Names{"cmp\\b.cmp"}));

    // A GOO is read the same way when it carries the GOB magic.
    const std::string goo = dir.write("x.goo", test::BuildGob({{"a.mat", {}}}));
    TFileOffsets fromGoo;
    ReadGOBFileOffsets(goo, ".MAT", fromGoo);
    EXPECT_EQ(fromGoo.size(), 1u);
}

TEST(GobDirectory, RealContainersWithJunkAfterTheirNames) {
    struct Case {
        const char* file;
        const char* ext;
        Names names;
    };
    const Case cases[] = {
        {"gob_empty.gob", ".TXT", {}},
        {"gob_onefile.gob", ".TXT", {"test.txt"}},
        {"gob_threefiles.gob", ".TXT", {"first.txt", "second.txt", "third.txt"}},
        {"gob_structured.gob", ".TXT", {"dir\\test.txt"}},
        {"gob_sample-vfs_episode_test1.gob", ".JK", {"episode.jk"}},
        {"gob_sample-vfs_resource_res.gob", ".TXT", {"asset.txt", "overridden.txt", "modded.txt"}},
    };
    for (const Case& c : cases) {
        TFileOffsets o;
        // These sample files hold junk after each name's NUL, and only the bytes before the NUL
        // make the name.
        ReadGOBFileOffsets(kReal + c.file, c.ext, o);
        EXPECT_EQ(NamesOf(o), c.names) << c.file;
    }
    TFileOffsets three;
    ReadGOBFileOffsets(kReal + "gob_threefiles.gob", ".TXT", three);
    EXPECT_EQ(three[0].offset, 424);
    EXPECT_EQ(three[2].offset, 426);
}

TEST(GobDirectory, NamesOfEveryLengthEndAtTheirNul) {
    // Names ending on every byte of an 8-byte word, up to one that fills its
    // 128-byte field with no NUL; junk follows each NUL, and bytes of 0x80 and
    // above are name bytes like any other.
    Names names;
    // The lengths sit around 8-byte word boundaries and at the end of the 128-byte field. Length
    // 128 leaves no room for a NUL.
    for (std::size_t length : {4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 16, 17, 24, 119, 120, 121, 127, 128})
        names.push_back(std::string(length - 4, 'n') + ".mat");
    names.push_back("\x80\xff\xe9.mat");
    names.push_back("\x01\x01\x01\x01\x01\x01\x01.mat");
    std::vector<ContainerFile> files;
    for (const std::string& name : names)
        files.push_back({name, {}});
    test::TempDir dir;
    TFileOffsets mats;
    ReadGOBFileOffsets(dir.write("names.gob", test::BuildGob(files)), ".MAT", mats);
    EXPECT_EQ(NamesOf(mats), names);
}

TEST(GobDirectory, FailuresAndNotices) {
    test::TempDir dir;
    const std::string junk = kReal + "gob_corrupt_junk.gob";
    TFileOffsets o;
    // The whole magic must match, so a NUL in its last byte is refused as well.
    EXPECT_EQ(ErrorOf([&] { ReadGOBFileOffsets(junk, ".MAT", o); }), junk + " is not a GOB 2.0 file");
    const std::string nul = dir.write("nul.gob", test::BuildGob({}, std::nullopt, "GOB\0"));
    EXPECT_EQ(ErrorOf([&] { ReadGOBFileOffsets(nul, ".MAT", o); }), nul + " is not a GOB 2.0 file");
    // A negative entry count is refused before any entry is read.
    const std::string negative = dir.write("neg.gob", test::BuildGob({}, std::int32_t(-5)));
    EXPECT_EQ(ErrorOf([&] { ReadGOBFileOffsets(negative, ".MAT", o); }),
              negative + " has an invalid directory entry count");
    // The largest count passes the count check, but the directory runs past the end of the file.
    // The list is left empty.
    const std::string huge = dir.write("huge.gob", test::BuildGob({{"a.mat", {}}}, 0x7FFFFFFF));
    EXPECT_EQ(ErrorOf([&] { ReadGOBFileOffsets(huge, ".MAT", o); }), "Read beyond end of file");
    EXPECT_TRUE(o.empty());

    NoticeRecorder notices;
    // With a notifier, a missing file becomes a notice rather than an error and leaves the list
    // empty. Listing that empty list then adds a second notice.
    ReadGOBFileOffsets(dir.file("missing.gob"), ".MAT", o, notices.notifier());
    EXPECT_TRUE(FileOffsetsToList(o, notices.notifier()).empty());
    EXPECT_EQ(notices.texts(), (Names{"container file not found", "No Files found in container array"}));
}

TEST(BafScan, FindsAlignedTagsAndChecksTheCount) {
    test::TempDir dir;
    test::MatBuilder m(TFormat::INDEX);
    m.cell({2, 1, 0, 1, {1, 2}});
    const std::vector<std::uint8_t> mat = m.Build();
    const std::string baf =
        dir.write("a.baf", test::BuildBaf({{"one.mat", mat}, {"two.mat", mat}}, test::RampPalette()));
    TFileOffsets o;
    ReadBAFFileOffsets(baf, ".MAT", o);
    ASSERT_EQ(NamesOf(o), (Names{"one.mat", "two.mat"}));
    const auto bytes = test::ReadFile(baf);
    // A BAF list records no container path.
    EXPECT_EQ(o.container, "");
    for (const auto& e : o) {
        EXPECT_EQ(std::string(bytes.begin() + e.offset, bytes.begin() + e.offset + 4), "MAT ");
        // Tags are looked for only on a 4-byte grid counted from the end of the 1104-byte header.
        EXPECT_EQ((e.offset - 1104) % 4, 0);
    }

    // A tag off the 4-byte grid is not seen; counting it fails the read.
    std::vector<std::uint8_t> shifted = test::BuildBaf({{"one.mat", mat}}, test::RampPalette(), 2);
    shifted.insert(shifted.end(), 2, 0); // the next item's tag lands at 4k + 2
    std::vector<std::uint8_t> name(32, 0);
    std::copy_n("two.mat", 7, name.begin());
    shifted.insert(shifted.end(), name.begin(), name.end());
    shifted.insert(shifted.end(), mat.begin(), mat.end());
    // The second item's tag lies off the grid, so only one item is found and the count check
    // fails.
    EXPECT_EQ(ErrorOf([&] { ReadBAFFileOffsets(dir.write("b.baf", shifted), ".MAT", o); }),
              "didnt read correct number of files");

    // One byte short of the header.
    const std::string tiny = dir.write("t.baf", std::vector<std::uint8_t>(1103, 0));
    EXPECT_EQ(ErrorOf([&] { ReadBAFFileOffsets(tiny, ".MAT", o); }),
              tiny + " is not a BAF file: it is shorter than its 1104-byte header");
}

TEST(FileOffsets, LookUpByFileNamePart) {
    const TFileOffsets o = {"c",
                            {{"x.mat", 10}, {"other\\x.mat", 20}, {"y.mat", 30}, {"", 40}, {"z.mat", 50}}};
    // Lookup compares the file-name part. Both x.mat and other\\x.mat match "mat\\x.mat", and the
    // first in the list, at 10, is returned. Case counts, so X.MAT is not found.
    EXPECT_EQ(GetFileOffset(o, "mat\\x.mat"), 10);
    EXPECT_EQ(GetFileOffset(o, "y.mat"), 30);
    EXPECT_EQ(ErrorOf([&] { GetFileOffset(o, "X.MAT"); }), "File offset for X.MAT not found");
    EXPECT_EQ(ErrorOf([&] { GetFileOffset({}, "dflt.cmp"); }), "File offset for dflt.cmp not found");
    // Listing stops at the entry with an empty name, so z.mat is never reached.
    EXPECT_EQ(FileOffsetsToList(o),
              (Names{"x.mat", "other\\x.mat", "y.mat"})); // stops at the first empty name
}

// A 4x4 single-level indexed texture with every pixel set to index.
std::vector<std::uint8_t> IndexedMat(std::uint8_t index) {
    test::MatBuilder m(TFormat::INDEX);
    m.cell({4, 4, 0, 1, std::vector<std::uint8_t>(16, index)});
    return m.Build();
}

TEST(ExportMatToMTS, EachTextureWithItsLevelsColourMapNextToTheContainer) {
    test::TempDir dir;
    const std::string res = dir.write(
        "cfg/res2.gob",
        test::BuildGob({{"misc\\01narsh.cmp", test::TintedCmp(1)}, {"16fall.cmp", test::TintedCmp(16)}}));
    const std::string level = dir.write("lvl/level.gob", test::BuildGob({{"mat\\01wall.mat", IndexedMat(5)},
                                                                         {"mat\\16floor.mat", IndexedMat(6)},
                                                                         {"a~1.mat", IndexedMat(7)}}));
    TFileOffsets mats, cmps;
    ReadGOBFileOffsets(level, ".MAT", mats);
    ReadGOBFileOffsets(res, ".CMP", cmps);
    // The "01" prefix in a res2 container selects 01narsh.cmp. The script and BMPs are written
    // beside the level container, not beside res2.gob.
    EXPECT_EQ(ExportMatToMTS(level, "mat\\01wall.mat", mats, cmps, true, res),
              "Saved MTS and bmp(s): 01wall.mat cmp: 01narsh.cmp");
    EXPECT_EQ(ExportMatToMTS(level, "mat\\16floor.mat", mats, cmps, true, res),
              "Saved MTS and bmp(s): 16floor.mat cmp: 16fall.cmp");
    // The pixel's colour comes through the tinted map that the prefix chose, so it shows which map
    // was used.
    EXPECT_EQ(ReadBMP(dir.file("lvl/01wall_Cell0.bmp")).image.Pixel(0, 0), RGBToColor(5, 1, 250));
    EXPECT_EQ(ReadBMP(dir.file("lvl/16floor_Cell0.bmp")).image.Pixel(0, 0), RGBToColor(6, 16, 249));
    EXPECT_TRUE(std::filesystem::exists(dir.file("lvl/16floor.veldos")));

    // "~1" becomes "_1"; a level with no colour map in the configured container fails.
    EXPECT_EQ(ErrorOf([&] { ExportMatToMTS(level, "a~1.mat", mats, cmps, true, res); }),
              "File offset for dflt.cmp not found");
    TFileOffsets withDefault = cmps;
    // Adding a dflt.cmp entry that points at 16fall.cmp's data lets the export go through.
    withDefault.entries.push_back({"dflt.cmp", GetFileOffset(cmps, "16fall.cmp")});
    ExportMatToMTS(level, "a~1.mat", mats, withDefault, true, res);
    EXPECT_TRUE(std::filesystem::exists(dir.file("lvl/a_1.veldos")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("lvl/a_1_Cell0.bmp")));

    // A loose MAT is written next to itself.
    const std::string loose = dir.write("loose/16x.mat", IndexedMat(9));
    // With no container and no entry list, the path is read as a file on disk, and the output goes
    // into that file's own folder.
    EXPECT_EQ(ExportMatToMTS("", loose, {}, cmps, false, res),
              "Saved MTS and bmp(s): 16x.mat cmp: 16fall.cmp");
    EXPECT_TRUE(std::filesystem::exists(dir.file("loose/16x.veldos")));
}

TEST(ExportMatToMTS, BafTexturesUseTheirOwnPalette) {
    test::TempDir dir;
    TCMPPal pal = test::RampPalette();
    pal[3] = {11, 22, 33};
    const std::string baf = dir.write("b/x.baf", test::BuildBaf({{"tex.mat", IndexedMat(3)}}, pal));
    TFileOffsets mats;
    ReadBAFFileOffsets(baf, ".MAT", mats);
    // A BAF texture is coloured by the palette stored in the BAF, so no colour maps are passed and
    // the reported CMP name is empty.
    EXPECT_EQ(ExportMatToMTS(baf, "tex.mat", mats, {}, true, ""), "Saved MTS and bmp(s): tex.mat cmp: ");
    // Index 3 was given its own colour, so this pixel shows that the BAF palette was used.
    EXPECT_EQ(ReadBMP(dir.file("b/tex_Cell0.bmp")).image.Pixel(1, 1), RGBToColor(11, 22, 33));
}

TEST(ExportMatToMTS, StoredNamesCannotWriteOutsideTheContainersFolder) {
    test::TempDir dir;
    std::filesystem::create_directories(dir.path() / "deep/er");
    const std::string gob = dir.write("deep/er/x.goo", test::BuildGob({{"..\\..\\evil.mat", IndexedMat(1)},
                                                                       {"../../bad.mat", IndexedMat(2)},
                                                                       {"dflt.cmp", test::TintedCmp(0)},
                                                                       {"..", IndexedMat(3)}}));
    TFileOffsets mats, cmps;
    ReadGOBFileOffsets(gob, ".MAT", mats);
    ReadGOBFileOffsets(gob, ".CMP", cmps);
    // Stored names climbing out with ".." under either separator are reduced to their file-name
    // part, so the output lands in the container's own folder.
    ExportMatToMTS(gob, "..\\..\\evil.mat", mats, cmps, true, gob);
    ExportMatToMTS(gob, "../../bad.mat", mats, cmps, true, gob);
    EXPECT_TRUE(std::filesystem::exists(dir.file("deep/er/evil.veldos")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("deep/er/bad_Cell0.bmp")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("evil.veldos")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("bad.veldos")));
    // A name with no file-name part left after that reduction is refused.
    EXPECT_EQ(ErrorOf([&] { ExportMatToMTS(gob, "..", mats, cmps, true, gob); }),
              "The container entry \"..\" has no file name to extract to");
    EXPECT_EQ(ErrorOf([&] { ExportMatToMTS(gob, "sub\\", mats, cmps, true, gob); }),
              "The container entry \"sub\\\" has no file name to extract to");
}

} // namespace
} // namespace veldo
