// Extracting whole containers: the size an extraction would have, read from
// the MATs' headers; distinct output names; each entry from its own offset;
// "~1" in folders; names with control characters.
#include "containers/ContainerIndex.h"
#include "containers/Extraction.h"
#include "formats/Bmp.h"
#include "formats/Mat.h"
#include "formats/TextureScript.h"
#include "model/Errors.h"
#include "model/FileIO.h"
#include "model/Util.h"
#include "support/ContainerBuilder.h"
#include "support/ErrorOf.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace veldo {
namespace {

namespace fs = std::filesystem;
using test::ErrorOf;
using test::MatBuilder;
using test::Pattern;

// Count and total size of the files in a folder.
struct Written {
    std::uint64_t files = 0, bytes = 0;
};

// except names one file to skip, such as the container itself.
Written WrittenIn(const fs::path& folder, const std::string& except = "") {
    Written w;
    for (const auto& e : fs::directory_iterator(folder)) {
        if (e.path().filename() == except) continue;
        ++w.files;
        w.bytes += e.file_size();
    }
    return w;
}

// Textures of every kind the reader knows, each with what makes its BMPs
// differ: cells of several sizes, mips, more levels than are kept, a cell with
// more mips than cell 0, widened alpha formats, 24-bit rows that need padding.
std::vector<std::pair<const char*, std::vector<std::uint8_t>>> Textures() {
    std::vector<std::pair<const char*, std::vector<std::uint8_t>>> t;
    // Each cell is given as {width, height, levels}. Its pixel bytes are a pattern of the length
    // LevelBytes gives, seeded with w + h so that cells differ.
    auto add = [&](const char* name, TFormat format, int bpp, std::vector<std::array<int, 3>> cells,
                   int transparent = 0, bool palette = false) {
        MatBuilder b(format);
        for (const auto& [w, h, levels] : cells)
            b.cell(
                {w, h, transparent, levels, Pattern(test::LevelBytes(w, h, levels, bpp), unsigned(w + h))});
        // A palette after the cells. The INDEXCMP texture gets one because the refusal test shows
        // it is rejected without one.
        if (palette) b.trailer = test::PaletteBytes(test::RampPalette());
        t.emplace_back(name, b.Build());
    };
    add("index.mat", TFormat::INDEX, 1, {{8, 8, 4}, {8, 8, 4}, {8, 8, 4}});
    add("indext.mat", TFormat::INDEXT, 1, {{16, 2, 2}}, 1);
    add("cmp.mat", TFormat::INDEXCMP, 1, {{4, 4, 3}}, 0, true);
    add("rgb565.mat", TFormat::RGB565, 2, {{2, 8, 2}, {4, 8, 3}});
    add("argb1555.mat", TFormat::ARGB1555, 2, {{4, 2, 1}}, 1);
    add("rgba5551.mat", TFormat::RGBA5551, 2, {{4, 4, 2}});
    add("rgba4444.mat", TFormat::RGBA4444, 2, {{8, 4, 3}});
    add("rgb888.mat", TFormat::RGB888, 3, {{2, 3, 1}, {1, 5, 1}});
    add("rgba8888.mat", TFormat::RGBA8888, 4, {{4, 4, 1}});
    add("levels.mat", TFormat::RGB565, 2, {{64, 64, 7}, {64, 64, 7}});
    add("empty.mat", TFormat::RGB565, 2, {});
    // A COLOR8 texture here carries only colour records and no cells. Setting 256 in the same
    // field is refused below.
    MatBuilder solid(TFormat::COLOR8);
    for (int n : {1, 31, 255})
        solid.colors.push_back(TColorHeader{0, n, {}});
    t.emplace_back("solid.mat", solid.Build());
    MatBuilder v10(TFormat::INDEX);
    // Version 10 is still read. Version 20 is refused in the next test.
    v10.header.ver = 10;
    v10.cell({4, 4, 0, 1, Pattern(16)});
    t.emplace_back("v10.mat", v10.Build());
    return t;
}

TEST(ExtractionSize, HeadersAloneGiveWhatSaveMTSWrites) {
    for (const auto& [name, bytes] : Textures()) {
        SCOPED_TRACE(name);
        test::TempDir dir;
        MemorySource source(bytes);
        const std::string stem = PathChangeExt(name, "");
        // The plan reads only headers from memory, given the stem's length for the script lines.
        // The texture is then saved for real and compared with the plan.
        const ExtractionSize planned = MatExtractionSize(source, 0, stem.size());
        TMAT mat(TFormat::BMP);
        SaveMTS(mat.LoadFromMemory(bytes, 0), dir.file(name));
        const Written written = WrittenIn(dir.path());
        EXPECT_EQ(planned.files, written.files);
        // The BMPs exactly; the script is estimated from its longest lines.
        EXPECT_GE(planned.bytes, written.bytes);
        // The script estimate may exceed the real script by up to 512 bytes plus 160 per written
        // file.
        EXPECT_LE(planned.bytes, written.bytes + 512 + 160 * written.files);
    }
}

TEST(ExtractionSize, RefusesWhatTheReaderRefuses) {
    // Each case starts from a valid 4x4 single-level RGB565 texture, 32 pixel bytes at 2 per
    // pixel, and changes one thing.
    auto with = [](auto edit) {
        MatBuilder b(TFormat::RGB565);
        b.cell({4, 4, 0, 1, Pattern(32)});
        edit(b);
        return b.Build();
    };
    MatBuilder many(TFormat::INDEX);
    for (int i = 0; i < 17; ++i)
        many.cell({2, 1, 0, 1, {1, 2}});
    MatBuilder noPalette(TFormat::INDEXCMP);
    noPalette.cell({2, 1, 0, 1, {1, 2}});
    MatBuilder fewerMips(TFormat::RGB565);
    fewerMips.cell({4, 4, 0, 2, Pattern(40)}).cell({4, 4, 0, 1, Pattern(32)});
    MatBuilder badColour(TFormat::COLOR8);
    badColour.colors.push_back(TColorHeader{0, 256, {}});
    const std::vector<std::vector<std::uint8_t>> cases = {
        with([](MatBuilder& b) {
            b.header.tag = {'M', 'A', 'T', 'X'};
        }),
        with([](MatBuilder& b) { b.header.ver = 20; }),
        with([](MatBuilder& b) { b.cells[0].SizeX = 8001; }),
        with([](MatBuilder& b) { b.cells[0].SizeY = -4; }),
        with([](MatBuilder& b) {
            b.cells[0] = {48, 1, 0, 1, Pattern(96)};
        }),
        with([](MatBuilder& b) {
            b.cells[0] = {1, 4, 0, 2, Pattern(12)};
        }),
        with([](MatBuilder& b) { b.cells[0].SizeY = 0x7FFFFFFF; }),
        with([](MatBuilder& b) { b.cells[0].pixels.resize(31); }),
        with([](MatBuilder& b) { b.cells[0].NumMipMaps = 2; }),
        with([](MatBuilder& b) { b.autoCounts = false, b.header.record_count = -1, b.header.cel_count = 1; }),
        with([](MatBuilder& b) {
            b.autoCounts = false, b.header.record_count = 1, b.header.cel_count = 50000000;
        }),
        with([](MatBuilder& b) { b.header.ColorMode = 0; }),
        many.Build(),
        noPalette.Build(),
        fewerMips.Build(),
        badColour.Build(),
        {'M', 'A', 'T', ' ', 50, 0},
    };
    // Every case must be refused both by the plan and by loading plus SaveMTS.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        MemorySource source(cases[i]);
        const std::string planError = ErrorOf([&] { MatExtractionSize(source, 0, 1); });
        EXPECT_NE(planError, "(no error)");
        test::TempDir dir;
        EXPECT_NE(
            ErrorOf([&] { SaveMTS(TMAT(TFormat::BMP).LoadFromMemory(cases[i], 0), dir.file("x.mat")); }),
            "(no error)");
    }
    // A cell declaring two billion levels is stepped over in a few steps.
    MatBuilder deep(TFormat::RGB565);
    // Only four levels' bytes follow the huge level count. The plan counts 1 script plus 4 images,
    // so only four levels are counted.
    deep.cell({8, 8, 0, 0x7FFFFFFF, Pattern(test::LevelBytes(8, 8, 4, 2))});
    const std::vector<std::uint8_t> deepBytes = deep.Build();
    MemorySource source(deepBytes);
    EXPECT_EQ(MatExtractionSize(source, 0, 1).files, 1u + 4u);
}

// Mutated headers: the plan refuses exactly the textures the reader and
// SaveMTS refuse, and for the others counts exactly the BMPs SaveMTS writes.
TEST(ExtractionSize, AgreesWithTheReaderOnMutatedHeaders) {
    int accepted = 0, refused = 0;
    for (const auto& [name, original] : Textures()) {
        // Only the leading bytes, up to this bound or the file's end, are mutated.
        const std::size_t headerEnd = std::min<std::size_t>(original.size(), 76 + 3 * 40 + 24);
        for (std::size_t at = 0; at < headerEnd; ++at) {
            // Each byte is tried at zero, small values, both sides of the sign bit, and all ones.
            for (std::uint8_t value : {0x00, 0x01, 0x02, 0x7F, 0x80, 0xFF}) {
                std::vector<std::uint8_t> bytes = original;
                bytes[at] = value;
                SCOPED_TRACE(std::string(name) + " byte " + std::to_string(at) + " = " +
                             std::to_string(value));
                std::optional<ExtractionSize> planned;
                try {
                    MemorySource source(bytes);
                    // A throw leaves planned empty, which marks a refusal.
                    planned = MatExtractionSize(source, 0, 4);
                } catch (const Exception&) {
                }
                std::optional<Written> expected;
                try {
                    TMAT mat(TFormat::BMP);
                    const TBMPARRAY array = mat.LoadFromMemory(bytes, 0);
                    // This check makes the expectation refuse a cell with fewer mips than cell 0,
                    // as SaveMTS does.
                    RequireMipsOfCellZero(array);
                    // One file for the script. Each cell then adds its own image plus one per mip.
                    Written w{1, 0};
                    for (int c = 0; c < array.GetCellCount(); ++c) {
                        w.bytes += EncodeBMP(array.CellImage(c)).size();
                        for (int m = 0; m < array.CellMipCount(c); ++m)
                            w.bytes += EncodeBMP(array.MipImage(c, m)).size();
                        w.files += 1 + std::uint64_t(array.CellMipCount(c));
                    }
                    expected = w;
                } catch (const Exception&) {
                }
                // Both must refuse or both must accept. A one-sided result stops the loop at that
                // byte.
                ASSERT_EQ(planned.has_value(), expected.has_value());
                if (!planned) {
                    ++refused;
                    continue;
                }
                ++accepted;
                EXPECT_EQ(planned->files, expected->files);
                EXPECT_GE(planned->bytes,
                          expected->bytes + 40); // the script holds at least its four fixed lines
                EXPECT_LE(planned->bytes, expected->bytes + 2048 + 160 * planned->files);
            }
        }
    }
    // Both outcomes must be common enough that both paths were exercised.
    EXPECT_GT(accepted, 1000);
    EXPECT_GT(refused, 1000);
}

TEST(PlanExtraction, CountsEveryEntryFromItsOwnOffsetAndNothingForRefusedOrUnreadableOnes) {
    test::TempDir dir;
    MatBuilder big(TFormat::INDEX);
    // 8x8 with four levels needs 64 + 16 + 4 + 1 = 85 bytes.
    for (int c = 0; c < 16; ++c)
        big.cell({8, 8, 0, 4, Pattern(85)});
    MatBuilder small(TFormat::INDEX);
    small.cell({8, 8, 0, 1, Pattern(64)});
    const std::string gob = dir.write("g/x.gob", test::BuildGob({{"one\\x.mat", big.Build()},
                                                                 {"two\\x.mat", small.Build()},
                                                                 {"bad\t.mat", big.Build()},
                                                                 {"junk.mat", {1, 2, 3}},
                                                                 {"dflt.cmp", test::TintedCmp(0)}}));
    TFileOffsets mats, cmps;
    ReadGOBFileOffsets(gob, ".MAT", mats);
    ReadGOBFileOffsets(gob, ".CMP", cmps);
    const ExtractionSize plan = PlanExtraction(gob, mats);
    // big counts 1 script plus 16 cells × (the cell + 3 mips), small counts 1 script plus 1 image.
    // The tab-named entry and the 3-byte junk entry add nothing.
    EXPECT_EQ(plan.files, (1u + 16u * 4u) + (1u + 1u));

    ExtractionNames used;
    // Exporting just the two entries the plan counted must write exactly the planned number of
    // files.
    for (std::size_t i : {0u, 1u})
        ExportMatToMTS(gob, mats[i], cmps, gob, used);
    // Both entries are named x.mat in one folder, so the shared ExtractionNames gives the second a
    // distinct name.
    const Written written = WrittenIn(dir.path() / "g", "x.gob");
    EXPECT_EQ(written.files, plan.files);
    EXPECT_GE(plan.bytes, written.bytes);

    // A BAF's list does not hold its path: the caller names the container.
    const std::string baf = dir.write(
        "b/y.baf", test::BuildBaf({{"a.mat", big.Build()}, {"b.mat", small.Build()}}, test::RampPalette()));
    TFileOffsets bafMats;
    ReadBAFFileOffsets(baf, ".MAT", bafMats);
    // The same textures in a BAF give the same count, with the path passed in because the list
    // lacks it.
    EXPECT_EQ(PlanExtraction(baf, bafMats).files, plan.files);
    EXPECT_EQ(PlanExtraction("", TFileOffsets{}), ExtractionSize{});

    // Loose MATs, as the desktop program's batch converts them.
    const std::vector<std::string> loose = {dir.write("m/a.mat", big.Build()),
                                            dir.write("m/b.mat", small.Build()),
                                            dir.write("m/c\x01.mat", big.Build()), dir.file("m/missing.mat")};
    // The loose file with a control character in its name, and the missing one, count nothing,
    // just as in the container.
    EXPECT_EQ(PlanLooseExtraction(loose).files, plan.files);
}

TEST(ExtractionNames, CollisionsOfScriptOrBmpNamesGetTheFirstFreeSuffix) {
    ExtractionNames used;
    // Take reserves both the script name and the BMP name prefix in a folder, folding case. On a
    // clash it adds the first suffix from _2 up that frees both names.
    const std::pair<const char*, const char*> cases[] = {
        {"/d/a.b.mat", "/d/a.b.mat"}, // script a.b.veldos, BMPs ab_*
        {"/d/ab.mat", "/d/ab_2.mat"}, // BMPs ab_* are a.b's
        {"/d/AB.MAT", "/d/AB_3.MAT"}, // ab_2 too, whatever the case
        {"/d/ab_2.mat", "/d/ab_2_2.mat"},
        {"/d/a.b.MAT", "/d/a.b_4.MAT"}, // a.b.veldos is taken, and so are the BMPs of ab_2 and ab_3
        {"/e/ab.mat", "/e/ab.mat"},     // another folder is another place
        {"/d/x.mat", "/d/x.mat"},
        {"/d/X.mat", "/d/X_2.mat"},
        // Case outside ASCII folds as the file systems that ignore case fold it.
        {"/d/ü.mat", "/d/ü.mat"},
        {"/d/Ü.mat", "/d/Ü_2.mat"},
        {"/d/É.mat", "/d/É.mat"},
        {"/d/é.mat", "/d/é_2.mat"},
        {"/d/ω.mat", "/d/ω.mat"},
        {"/d/Ω.mat", "/d/Ω_2.mat"},
        {"/d/Д.mat", "/d/Д.mat"},
        {"/d/д.mat", "/d/д_2.mat"},
        {"/d/ÜBER.MAT", "/d/ÜBER.MAT"},
        {"/d/über.mat", "/d/über_2.mat"},
        {"/d/ẞ.mat", "/d/ẞ.mat"},
        {"/d/ß.mat", "/d/ß_2.mat"},
        {"/d/ss.mat", "/d/ss.mat"}, // simple folding: ß is not "ss"
        {"/d/ü\xFF.mat", "/d/ü\xFF.mat"},
        {"/d/Ü\xFF.mat", "/d/Ü\xFF_2.mat"}, // folded though the name is not all UTF-8
        {"/d/\xFE.mat", "/d/\xFE.mat"},
        {"/d/\xDE.mat", "/d/\xDE.mat"}, // a lone byte, not U+00DE
    };
    for (const auto& [wanted, given] : cases)
        EXPECT_EQ(used.Take(wanted), given) << wanted;
}

TEST(SafeFileName, NamesWindowsReservesGetASafeFormOthersStay) {
    // A reserved device name gains "_" after the part before its first dot. <, >, ?, ", * and |
    // each become "_". A name counts as reserved only if that part matches in full, so "nul?"
    // becomes "nul_" and no longer needs one.
    const std::pair<const char*, const char*> cases[] = {
        {"con.mat", "con_.mat"},
        {"CON.MAT", "CON_.MAT"},
        {"Nul.mat", "Nul_.mat"},
        {"aux.mat", "aux_.mat"},
        {"prn.mat", "prn_.mat"},
        {"com1.mat", "com1_.mat"},
        {"COM9.mat", "COM9_.mat"},
        {"com0.mat", "com0_.mat"},
        {"lpt1.mat", "lpt1_.mat"},
        {"LPT\u00B9.mat", "LPT\u00B9_.mat"}, // superscript one
        {"com\u00B3.mat", "com\u00B3_.mat"},
        {"CONIN$.mat", "CONIN$_.mat"},
        {"conout$.mat", "conout$_.mat"},
        {"con", "con_"},
        {"con.x.mat", "con_.x.mat"},
        {"con  .mat", "con_  .mat"}, // spaces before the dot do not help
        {"a<b>c.mat", "a_b_c.mat"},
        {"q?\"*|.mat", "q____.mat"},
        {"nul?.mat", "nul_.mat"},
        // Not reserved:
        {"console.mat", "console.mat"},
        {"com.mat", "com.mat"},
        {"com10.mat", "com10.mat"},
        {"lpt\u00B4.mat", "lpt\u00B4.mat"},
        {"xcon.mat", "xcon.mat"},
        {" con.mat", " con.mat"},
        {"con_.mat", "con_.mat"},
        {"wall.mat", "wall.mat"},
        {"\u00FC.mat", "\u00FC.mat"},
    };
    for (const auto& [name, safe] : cases)
        EXPECT_EQ(SafeFileName(name), safe) << name;
}

TEST(ExportMatToMTS, NamesWindowsReservesAreSavedUnderTheirSafeFormAndTheRunGoesOn) {
    test::TempDir dir;
    std::vector<test::ContainerFile> entries;
    const char* names[] = {"con.mat",    "sub\\NUL.mat", "com1.mat",   "aux.mat",  "prn.mat", "lpt1.mat",
                           "CONIN$.mat", "a<b|c.mat",    "q?\"*|.mat", "con_.mat", "wall.mat"};
    int tint = 1;
    for (const char* name : names)
        entries.push_back({name, test::IndexedMat(std::uint8_t(tint++))});
    entries.push_back({"dflt.cmp", test::TintedCmp(0)});
    const std::string gob = dir.write("r/r.gob", test::BuildGob(entries));
    TFileOffsets mats, cmps;
    ReadGOBFileOffsets(gob, ".MAT", mats);
    ReadGOBFileOffsets(gob, ".CMP", cmps);
    // Each of the 11 MATs is one 4x4 single-level cell, so each gives one script and one BMP.
    EXPECT_EQ(PlanExtraction(gob, mats).files, 11u * 2);
    std::vector<std::string> lines;
    {
        // One extraction object carries the shared name bookkeeping across every entry of the
        // container.
        ContainerExtraction extraction(gob, cmps, gob);
        for (const TFileOffset& entry : mats)
            lines.push_back(extraction.Export(entry));
    }
    // Renamed outputs are reported with "as". con_.mat clashes with con.mat's safe form and gets
    // _2.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Saved MTS and bmp(s): con.mat as con_.mat cmp: dflt.cmp",
                         "Saved MTS and bmp(s): sub\\NUL.mat as NUL_.mat cmp: dflt.cmp",
                         "Saved MTS and bmp(s): com1.mat as com1_.mat cmp: dflt.cmp",
                         "Saved MTS and bmp(s): aux.mat as aux_.mat cmp: dflt.cmp",
                         "Saved MTS and bmp(s): prn.mat as prn_.mat cmp: dflt.cmp",
                         "Saved MTS and bmp(s): lpt1.mat as lpt1_.mat cmp: dflt.cmp",
                         "Saved MTS and bmp(s): CONIN$.mat as CONIN$_.mat cmp: dflt.cmp",
                         "Saved MTS and bmp(s): a<b|c.mat as a_b_c.mat cmp: dflt.cmp",
                         "Saved MTS and bmp(s): q?\"*|.mat as q____.mat cmp: dflt.cmp",
                         "Saved MTS and bmp(s): con_.mat as con__2.mat cmp: dflt.cmp",
                         "Saved MTS and bmp(s): wall.mat cmp: dflt.cmp",
                     }));
    const std::pair<const char*, int> scripts[] = {
        {"con_", 1},    {"NUL_", 2},  {"com1_", 3}, {"aux_", 4},    {"prn_", 5},  {"lpt1_", 6},
        {"CONIN$_", 7}, {"a_b_c", 8}, {"q____", 9}, {"con__2", 10}, {"wall", 11},
    };
    for (const auto& [stem, index] : scripts) {
        // Each script's tint index shows which entry it was read from.
        EXPECT_EQ(test::TintedIndexOfScript(dir.file("r/" + std::string(stem) + ".veldos")), index) << stem;
        EXPECT_TRUE(fs::exists(dir.file("r/" + std::string(stem) + "_Cell0.bmp"))) << stem;
    }
    // The container plus 11 scripts and 11 BMPs.
    EXPECT_EQ(WrittenIn(dir.path() / "r").files, 1u + 11 * 2);

    // Extracted by name alone, too.
    ExportMatToMTS(gob, "aux.mat", mats, cmps, true, gob);
    EXPECT_FALSE(fs::exists(dir.file("r/aux.veldos")));
    EXPECT_EQ(WrittenIn(dir.path() / "r").files, 1u + 11 * 2);
}

TEST(ExportMatToMTS, EachEntryOfAWholeExtractionIsReadFromItsOwnOffsetUnderItsOwnName) {
    test::TempDir dir;
    const std::string gob = dir.write("l/l.gob", test::BuildGob({{"one\\x.mat", test::IndexedMat(1)},
                                                                 {"two\\x.mat", test::IndexedMat(2)},
                                                                 {"x~1.mat", test::IndexedMat(3)},
                                                                 {"x_1.mat", test::IndexedMat(4)},
                                                                 {"dflt.cmp", test::TintedCmp(0)}}));
    TFileOffsets mats, cmps;
    ReadGOBFileOffsets(gob, ".MAT", mats);
    ReadGOBFileOffsets(gob, ".CMP", cmps);
    ExtractionNames used;
    std::vector<std::string> lines;
    for (const TFileOffset& entry : mats)
        lines.push_back(ExportMatToMTS(gob, entry, cmps, gob, used));
    // one\\x.mat keeps x and two\\x.mat clashes, so it becomes x_2. x~1.mat is saved as x_1 with
    // no "as", and x_1.mat then clashes with it and becomes x_1_2.
    EXPECT_EQ(lines, (std::vector<std::string>{"Saved MTS and bmp(s): x.mat cmp: dflt.cmp",
                                               "Saved MTS and bmp(s): two\\x.mat as x_2.mat cmp: dflt.cmp",
                                               "Saved MTS and bmp(s): x~1.mat cmp: dflt.cmp",
                                               "Saved MTS and bmp(s): x_1.mat as x_1_2.mat cmp: dflt.cmp"}));
    EXPECT_EQ(test::TintedIndexOfScript(dir.file("l/x.veldos")), 1);
    EXPECT_EQ(test::TintedIndexOfScript(dir.file("l/x_2.veldos")), 2);
    EXPECT_EQ(test::TintedIndexOfScript(dir.file("l/x_1.veldos")), 3);
    EXPECT_EQ(test::TintedIndexOfScript(dir.file("l/x_1_2.veldos")), 4);

    // A loose MAT batch shares the names the same way.
    const std::string a = dir.write("loose/a.b.mat", test::IndexedMat(5));
    const std::string b = dir.write("loose/ab.mat", test::IndexedMat(6));
    ExtractionNames batch;
    // a.b.mat claims the BMP prefix ab, so ab.mat in the same folder must take _2.
    EXPECT_EQ(ExportLooseMatToMTS(a, cmps, gob, batch), "Saved MTS and bmp(s): a.b.mat cmp: dflt.cmp");
    EXPECT_EQ(ExportLooseMatToMTS(b, cmps, gob, batch),
              "Saved MTS and bmp(s): ab.mat as ab_2.mat cmp: dflt.cmp");
    EXPECT_EQ(test::TintedIndexOfScript(dir.file("loose/ab_2.veldos")), 6);
}

TEST(ExportMatToMTS, ByNameTheEntryWithThatStoredNameIsRead) {
    test::TempDir dir;
    const std::string gob = dir.write("l/l.gob", test::BuildGob({{"one\\x.mat", test::IndexedMat(1)},
                                                                 {"two\\x.mat", test::IndexedMat(2)},
                                                                 {"dflt.cmp", test::TintedCmp(0)}}));
    TFileOffsets mats, cmps;
    ReadGOBFileOffsets(gob, ".MAT", mats);
    ReadGOBFileOffsets(gob, ".CMP", cmps);
    // An exact stored-name match picks the second entry, over the first with the same file-name
    // part.
    ExportMatToMTS(gob, "two\\x.mat", mats, cmps, true, gob);
    EXPECT_EQ(test::TintedIndexOfScript(dir.file("l/x.veldos")), 2);
    // A name that is no entry's is still looked up by its file-name part.
    ExportMatToMTS(gob, "other\\x.mat", mats, cmps, true, gob);
    // This overwrites x.veldos with entry one's data, the first whose file-name part matches.
    EXPECT_EQ(test::TintedIndexOfScript(dir.file("l/x.veldos")), 1);
}

TEST(ExportMatToMTS, TildeOneInTheContainersFolderStays) {
    test::TempDir dir;
    const std::string gob = dir.write(
        "G~1/l.gob", test::BuildGob({{"a~1.mat", test::IndexedMat(1)}, {"dflt.cmp", test::TintedCmp(0)}}));
    TFileOffsets mats, cmps;
    ReadGOBFileOffsets(gob, ".MAT", mats);
    ReadGOBFileOffsets(gob, ".CMP", cmps);
    ExportMatToMTS(gob, "a~1.mat", mats, cmps, true, gob);
    // Only the entry's own name has ~1 replaced. The folder keeps its tilde.
    EXPECT_TRUE(fs::exists(dir.file("G~1/a_1.veldos")));
    EXPECT_FALSE(fs::exists(dir.file("G_1")));
    // A loose MAT in such a folder too.
    const std::string loose = dir.write("H~1/b~1.mat", test::IndexedMat(2));
    ExportMatToMTS("", loose, {}, cmps, false, gob);
    EXPECT_TRUE(fs::exists(dir.file("H~1/b_1.veldos")));
    EXPECT_FALSE(fs::exists(dir.file("H_1")));
}

TEST(ExportMatToMTS, NamesWithControlCharactersAreRefusedEscaped) {
    test::TempDir dir;
    // A stored name holding a tab and a newline.
    const std::string forged = "x.mat\t1\nforged.mat";
    const std::string gob = dir.write(
        "c/c.gob", test::BuildGob({{forged, test::IndexedMat(1)}, {"dflt.cmp", test::TintedCmp(0)}}));
    TFileOffsets mats, cmps;
    ReadGOBFileOffsets(gob, ".MAT", mats);
    ReadGOBFileOffsets(gob, ".CMP", cmps);
    const std::string message = "The container entry \"x.mat\\t1\\nforged.mat\" has a control character in "
                                "its name: it is not extracted";
    // The refusal escapes the control characters, and is empty for an acceptable name.
    EXPECT_EQ(ExtractionRefusal(forged), message);
    EXPECT_EQ(ExtractionRefusal("sub\\ok.mat"), "");
    EXPECT_EQ(ErrorOf([&] { ExportMatToMTS(gob, forged, mats, cmps, true, gob); }), message);
    ExtractionNames used;
    // Exporting by entry gives the same refusal as exporting by name.
    EXPECT_EQ(ErrorOf([&] { ExportMatToMTS(gob, mats[0], cmps, gob, used); }), message);
    const std::string loose = dir.write("c/l\x1b[0m.mat", test::IndexedMat(2));
    EXPECT_EQ(ErrorOf([&] { ExportLooseMatToMTS(loose, cmps, gob, used); }),
              "The file name \"l\\x1b[0m.mat\" has a control character: it is not extracted");
    EXPECT_EQ(WrittenIn(dir.path() / "c").files, 2u); // the container and the loose MAT only
}

} // namespace
} // namespace veldo
