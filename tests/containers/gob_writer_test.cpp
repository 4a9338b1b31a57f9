// Packing folders into GOB containers and replacing entries: what is written
// lists and extracts through the container reader exactly as it went in, and
// the third-party sample containers survive being unpacked and packed again.
#include "containers/ContainerIndex.h"
#include "containers/GobWriter.h"
#include "model/Errors.h"
#include "model/FileIO.h"
#include "support/ContainerBuilder.h"
#include "support/ErrorOf.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace veldo {
namespace {

namespace fs = std::filesystem;
using test::ErrorOf;
using Bytes = std::vector<std::uint8_t>;

const std::string kReal = std::string(VELDO_TEST_DATA) + "/realdata/";

// Every entry of a container as its reader lists it (the ".TXT" etc. lists of
// every extension together, in directory order), with its data.
std::vector<std::pair<std::string, Bytes>> Contents(const std::string& path) {
    const Bytes bytes = test::ReadFile(path);
    std::vector<std::pair<std::string, Bytes>> out;
    for (const GobEntry& e : ReadGobEntries(bytes, path))
        out.emplace_back(e.name, Bytes(bytes.begin() + e.offset, bytes.begin() + e.offset + e.length));
    return out;
}

// Writes a file under a UTF-8 path (wide characters on Windows).
void WriteUtf8(const std::string& path, const Bytes& data) {
    const fs::path native = PathFromUtf8(path);
    fs::create_directories(native.parent_path());
    std::ofstream(native, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// The offsets the container index gives for names of one extension.
std::map<std::string, std::int32_t> IndexOffsets(const std::string& path, const char* ext) {
    TFileOffsets list;
    ReadGOBFileOffsets(path, ext, list);
    std::map<std::string, std::int32_t> m;
    for (const auto& e : list)
        m.emplace(std::string(e.filename()), e.offset);
    return m;
}

TEST(GobPack, FolderTreeListsAndExtractsAsItWentIn) {
    test::TempDir dir;
    const std::map<std::string, Bytes> files = {
        {"mat/wall.mat", {'M', 'A', 'T', ' ', 1, 2}},
        {"mat/sub/Floor.MAT", {9, 8, 7}},
        {"misc/cmp/dflt.cmp", {'C', 'M', 'P', ' '}},
        {"a.mat", {}},
        {"Z.txt", {0, 0, 0}},
        {"\xc3\xa9t\xc3\xa9.mat", {42}}, // a non-ASCII (UTF-8) name
    };
    for (const auto& [name, data] : files)
        WriteUtf8(dir.file("in") + "/" + name, data);
    const std::string gob = dir.file("out.gob");
    WriteGob(gob, CollectGobSources(dir.file("in")));

    const auto contents = Contents(gob);
    // Names with '\', in byte order (upper case before lower, as bytes sort).
    std::vector<std::string> names;
    for (const auto& [name, data] : contents)
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"Z.txt", "a.mat", "mat\\sub\\Floor.MAT", "mat\\wall.mat",
                                               "misc\\cmp\\dflt.cmp", "\xc3\xa9t\xc3\xa9.mat"}));
    for (const auto& [name, data] : contents) {
        std::string path = name;
        std::replace(path.begin(), path.end(), '\\', '/');
        EXPECT_EQ(data, files.at(path)) << name;
    }
    // The index finds every MAT at the offset of its data.
    const Bytes bytes = test::ReadFile(gob);
    const auto mats = IndexOffsets(gob, ".MAT");
    EXPECT_EQ(mats.size(), 4u);
    for (const GobEntry& e : ReadGobEntries(bytes, gob))
        if (mats.count(e.name)) {
            EXPECT_EQ(mats.at(e.name), std::int32_t(e.offset)) << e.name;
        }
    // Header as the game's containers have it; data right after the directory.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 12),
              (Bytes{'G', 'O', 'B', ' ', 0x14, 0, 0, 0, 0x0C, 0, 0, 0}));
    EXPECT_EQ(ReadGobEntries(bytes, gob).front().offset, 16u + 6 * 136);
}

TEST(GobPack, SameFolderGivesTheSameContainer) {
    test::TempDir dir;
    for (const char* name : {"b/x.mat", "a.mat", "c.mat", "b/a.mat"})
        dir.write(std::string("in/") + name, std::string(name));
    WriteGob(dir.file("one.gob"), CollectGobSources(dir.file("in")));
    WriteGob(dir.file("two.gob"), CollectGobSources(dir.file("in")));
    EXPECT_EQ(test::ReadFile(dir.file("one.gob")), test::ReadFile(dir.file("two.gob")));
}

// Each sample container unpacked to a folder and packed again: the same
// names with the same bytes, in byte order of the names (the order of all
// but one sample); an empty one stays empty.
TEST(GobPack, RealContainersSurviveUnpackAndPack) {
    for (const char* sample : {"gob_empty.gob", "gob_onefile.gob", "gob_threefiles.gob", "gob_structured.gob",
                               "gob_sample-vfs_resource_res.gob", "gob_sample-vfs_episode_test1.gob"}) {
        SCOPED_TRACE(sample);
        test::TempDir dir;
        auto original = Contents(kReal + sample);
        fs::create_directories(dir.path() / "in");
        for (const auto& [name, data] : original) {
            std::string path = name;
            std::replace(path.begin(), path.end(), '\\', '/');
            dir.write("in/" + path, data);
        }
        WriteGob(dir.file("again.gob"), CollectGobSources(dir.file("in")));
        std::sort(original.begin(), original.end());
        EXPECT_EQ(Contents(dir.file("again.gob")), original);
        EXPECT_EQ(test::ReadFile(dir.file("again.gob")).size(), test::ReadFile(kReal + sample).size());
    }
}

TEST(GobPack, RefusesNamesTheFieldCannotHoldAndWritesNothing) {
    const struct {
        std::string name;
        const char* error;
    } cases[] = {
        {std::string(127, 'n'), nullptr},
        {std::string(128, 'n'), "is 128 bytes long; a GOB name field holds at most 127"},
        {std::string(60, 'd') + "/" + std::string(70, 'f'), "is 131 bytes long"},
        {"tab\there.mat", "holds a control character"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
#ifdef _WIN32
        // Windows file names cannot hold control characters: no such file to pack.
        if (c.name.find('\t') != std::string::npos) continue;
#endif
        test::TempDir dir;
        dir.write("in/ok.mat", std::string("ok"));
        dir.write("in/" + c.name, std::string("data"));
        const std::string gob = dir.write("out.gob", std::string("old container"));
        const std::string error = ErrorOf([&] { WriteGob(gob, CollectGobSources(dir.file("in"))); });
        if (!c.error) {
            EXPECT_EQ(error, "(no error)");
            continue;
        }
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(test::ReadFile(gob),
                  (Bytes{'o', 'l', 'd', ' ', 'c', 'o', 'n', 't', 'a', 'i', 'n', 'e', 'r'}));
    }
}

TEST(GobPack, OutputInsideTheFolderIsNotPackedIntoItself) {
    test::TempDir dir;
    dir.write("in/a.mat", std::string("a"));
    const std::string gob = dir.write("in/out.gob", std::string("an older container"));
    WriteGob(gob, CollectGobSources(dir.file("in"), gob));
    ASSERT_EQ(Contents(gob).size(), 1u);
    EXPECT_EQ(Contents(gob)[0].first, "a.mat");
}

// A stored name is a path below the container's root: pack and replace
// refuse names that start at a root or a drive or climb out of their folder.
TEST(GobStoredNames, PathsThatClimbOutOrStartAtARootAreRefused) {
    const struct {
        const char* name;
        const char* error; // null: accepted
    } cases[] = {
        {"..\\..\\x.mat", "has a \"..\" part"},
        {"../../../etc/cron.d/x", "has a \"..\" part"},
        {"mat\\..\\..\\x.mat", "has a \"..\" part"},
        {"..", "has a \"..\" part"},
        {".\\x.mat", "has a \".\" part"},
        {"\\x.mat", "is an absolute path"},
        {"/etc/x", "is an absolute path"},
        {"\\\\server\\share\\x.mat", "is an absolute path"},
        {"C:\\x.mat", "is an absolute path"},
        {"z:x.mat", "is an absolute path"},
        {"mat\\\\x.mat", "has an empty part"},
        {"mat\\", "has an empty part"},
        {"..x.mat", nullptr},
        {"a..b\\x...mat", nullptr},
        {"mat/x.mat", nullptr},
        {"1:x.mat", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const Bytes original = test::BuildGob({{"a.mat", {1}}});
        const std::string gob = dir.write("res.gob", original);
        const std::string file = dir.write("new.mat", std::string("new"));
        const std::string error = ErrorOf([&] { ReplaceInGob(gob, c.name, file); });
        if (!c.error) {
            EXPECT_EQ(error, "(no error)");
            continue;
        }
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_NE(ErrorOf([&] { CheckGobStoredName(c.name); }).find(c.error), std::string::npos);
        EXPECT_EQ(test::ReadFile(gob), original);
    }
}

#ifndef _WIN32
// Where '\\' is no separator, a file "back\\slash.mat" and a file
// "slash.mat" in a folder "back" would both be stored as back\\slash.mat.
TEST(GobPack, TwoFilesThatGiveOneStoredNameAreRefused) {
    test::TempDir dir;
    dir.write("in/back\\slash.mat", std::string("one"));
    dir.write("in/back/slash.mat", std::string("two"));
    dir.write("in/ok.mat", std::string("ok"));
    const std::string gob = dir.write("out.gob", std::string("old"));
    EXPECT_EQ(ErrorOf([&] { WriteGob(gob, CollectGobSources(dir.file("in"))); }),
              "Cannot pack both \"" + dir.file("in/back/slash.mat") + "\" and \"" +
                  dir.file("in/back\\slash.mat") +
                  "\": they would both be stored as back\\slash.mat. Nothing was written");
    EXPECT_EQ(test::ReadFile(gob), (Bytes{'o', 'l', 'd'}));
}

// Links to files inside the folder are packed with their target's bytes;
// links that lead outside it, or nowhere, stop the pack; links to folders
// are not followed.
TEST(GobPack, LinksArePackedOnlyWhenTheyLeadToAFileInsideTheFolder) {
    test::TempDir dir;
    dir.write("in/a.mat", std::string("a"));
    dir.write("in/sub/b.mat", std::string("b"));
    dir.write("secret.txt", std::string("secret"));
    fs::create_symlink("a.mat", dir.path() / "in/link.mat");
    fs::create_symlink("../../in/a.mat", dir.path() / "in/sub/back.mat"); // out and in again
    fs::create_symlink("sub", dir.path() / "in/folderlink");
    fs::create_symlink(dir.path(), dir.path() / "in/up"); // a folder outside: not followed either
    WriteGob(dir.file("out.gob"), CollectGobSources(dir.file("in")));
    EXPECT_EQ(Contents(dir.file("out.gob")),
              (std::vector<std::pair<std::string, Bytes>>{
                  {"a.mat", {'a'}}, {"link.mat", {'a'}}, {"sub\\b.mat", {'b'}}, {"sub\\back.mat", {'a'}}}));

    const struct {
        const char* link;
        std::string target;
        std::string error;
    } refused[] = {
        {"in/out.mat", "../secret.txt",
         "\": it is a link to " + dir.file("secret.txt") +
             ", outside the folder packed. Nothing was written"},
        {"in/sub/abs.mat", dir.file("secret.txt"),
         "\": it is a link to " + dir.file("secret.txt") +
             ", outside the folder packed. Nothing was written"},
        {"in/gone.mat", "missing.mat", "\": it is a link to nothing. Nothing was written"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.link);
        fs::create_symlink(c.target, dir.path() / c.link);
        const std::string gob = dir.write("refused.gob", std::string("old"));
        EXPECT_EQ(ErrorOf([&] { WriteGob(gob, CollectGobSources(dir.file("in"))); }),
                  "Cannot pack \"" + dir.file(c.link) + c.error);
        EXPECT_EQ(test::ReadFile(gob), (Bytes{'o', 'l', 'd'}));
        fs::remove(dir.path() / c.link);
    }
}
#endif

TEST(GobReplace, ReplacesOrAddsAndCopiesEveryOtherEntryByteForByte) {
    test::TempDir dir;
    const Bytes original =
        test::BuildGob({{"mat\\a.mat", {1, 2, 3}}, {"mat\\b.mat", {4, 5}}, {"c.cmp", {6}}});
    const struct {
        const char* stored;
        bool replaced;
        std::vector<std::string> names;
    } cases[] = {
        {"mat\\b.mat", true, {"mat\\a.mat", "mat\\b.mat", "c.cmp"}},
        {"mat/b.mat", true, {"mat\\a.mat", "mat\\b.mat", "c.cmp"}},
        {"b.mat", false, {"mat\\a.mat", "mat\\b.mat", "c.cmp", "b.mat"}},
        {"MAT\\B.MAT", false, {"mat\\a.mat", "mat\\b.mat", "c.cmp", "MAT\\B.MAT"}},
    };
    const Bytes replacement = {'n', 'e', 'w', ' ', 'd', 'a', 't', 'a'};
    const std::string file = dir.write("new.mat", replacement);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const std::string gob = dir.write("res.gob", original);
        EXPECT_EQ(ReplaceInGob(gob, c.stored, file), c.replaced);
        const auto before = Contents(dir.write("orig.gob", original));
        const auto after = Contents(gob);
        ASSERT_EQ(after.size(), c.names.size());
        for (std::size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(after[i].first, c.names[i]);
            const bool isNew =
                after[i].first == std::string(c.stored) || (c.replaced && after[i].first == "mat\\b.mat");
            EXPECT_EQ(after[i].second, isNew ? replacement : before[i].second) << after[i].first;
        }
        // Name fields of the kept entries keep the bytes after their NUL.
        const Bytes bytes = test::ReadFile(gob);
        EXPECT_TRUE(
            std::equal(original.begin() + 16 + 8, original.begin() + 16 + 136, bytes.begin() + 16 + 8));
        EXPECT_EQ(IndexOffsets(gob, ".MAT").size(), c.names.size() - 1);
    }
}

TEST(GobReplace, RealContainerEntryReplacedOthersIdentical) {
    test::TempDir dir;
    const std::string gob = dir.write("three.gob", test::ReadFile(kReal + "gob_threefiles.gob"));
    const std::string file = dir.write("second.txt", std::string("a longer second file"));
    EXPECT_TRUE(ReplaceInGob(gob, "second.txt", file));
    const auto before = Contents(kReal + "gob_threefiles.gob");
    const auto after = Contents(gob);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1].second, test::ReadFile(file));
    EXPECT_EQ(after[2], before[2]);
}

TEST(GobReplace, HostileOrWrongContainersAreRefusedAndLeftAsTheyWere) {
    Bytes outside = test::BuildGob({{"a.mat", {1, 2, 3}}});
    outside[16 + 4] = 200; // length past the end of the file
    Bytes hugeCount = test::BuildGob({{"a.mat", {1}}});
    hugeCount[12] = 0xFF, hugeCount[13] = 0xFF, hugeCount[14] = 0xFF, hugeCount[15] = 0x0F;
    const struct {
        const char* what;
        Bytes bytes;
        const char* stored;
        const char* error;
    } cases[] = {
        {"range outside", outside, "a.mat", "lies outside the container"},
        {"count past end", hugeCount, "a.mat", "Read beyond end of file"},
        {"not a GOB", Bytes{'N', 'o', 't', ' ', 'a', ' ', 'G', 'O', 'B', '!', 0, 0, 0, 0, 0, 0}, "a.mat",
         "is not a GOB 2.0 file"},
        {"short", Bytes{'G', 'O', 'B'}, "a.mat", "Read beyond end of file"},
        {"empty name", test::BuildGob({}), "", "A GOB entry needs a name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const std::string gob = dir.write("res.gob", c.bytes);
        const std::string file = dir.write("new.mat", std::string("new"));
        const std::string error = ErrorOf([&] { ReplaceInGob(gob, c.stored, file); });
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(test::ReadFile(gob), c.bytes);
    }
    test::TempDir dir;
    const std::string gob = dir.write("res.gob", test::BuildGob({}));
    const std::string file = dir.write("new.mat", std::string("new"));
    EXPECT_NE(ErrorOf([&] { ReplaceInGob(gob, std::string(128, 'x'), file); }).find("128 bytes long"),
              std::string::npos);
}

} // namespace
} // namespace veldo
