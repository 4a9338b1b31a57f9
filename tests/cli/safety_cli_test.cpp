// veldo-cli extract, convert and replace where one writer meets another or a
// container lacks what extraction used to need: writers of one folder through
// a pipe, a GOB without its level colour map, and a replacement entry too
// large for a container or for memory.
#include "formats/Bmp.h"
#include "model/Util.h"
#include "support/CliRun.h"
#include "support/ContainerBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace veldo {
namespace {

namespace fs = std::filesystem;

using test::Cli;
using test::CliRun;

std::string Q(const std::string& path) {
    return "'" + path + "'";
}

// Runs a shell command line; its exit status, -1 when it did not exit.
int Shell(const std::string& line) {
    const int st = std::system(line.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// An extraction whose log fills the pipe it writes to, read only after
// another Veldo writer of the same folder is done: the extraction must not
// keep that writer out while it waits for its log to be read. `timeout`
// only guards against a hang (124); the run takes a second or two.
TEST(CliWriters, AnExtractionWaitingOnAFullPipeDoesNotKeepOtherWritersOut) {
    test::TempDir dir;
    std::vector<test::ContainerFile> files;
    // 600 log lines of about 150 bytes: more than a pipe holds.
    for (int i = 0; i < 600; ++i)
        files.push_back(
            {std::string(100, 'n') + std::to_string(i) + ".mat", test::IndexedMat(std::uint8_t(i))});
    files.push_back({"dflt.cmp", test::TintedCmp(0)});
    const std::string gob = dir.write("lvl/big.gob", test::BuildGob(files));
    const std::string picture = dir.file("pic.bmp");
    WriteBMP(Raster(4, 4, PixelFormat::pf24bit), picture);
    const std::string cli = Q(VELDO_CLI);
    const int status = Shell("timeout 300 sh -c \"" + cli + " extract " + Q(gob) + " | { read l; " + cli +
                             " convert " + Q(picture) + " " + Q(dir.file("lvl/mine.mat")) +
                             " --format RGB565 >/dev/null && cat >/dev/null; }\"");
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(fs::exists(dir.file("lvl/mine.mat")));
    EXPECT_TRUE(fs::exists(dir.file("lvl/" + std::string(100, 'n') + "599.veldos")));
}

// A GOB packed from a folder of MATs has no level colour map: its 8-bit
// textures are extracted in the built-in one (said once, and on their log
// lines), others as ever; --cmp gives every 8-bit texture one colour map.
TEST(CliExtract, AContainerWithoutItsColourMapUsesTheBuiltInOneOrTheOneGiven) {
    test::TempDir dir;
    test::MatBuilder rgb(TFormat::RGB565);
    rgb.cell({4, 4, 0, 1, std::vector<std::uint8_t>(32, 0xFF)});
    const std::string gob = dir.write("p/packed.gob", test::BuildGob({{"mat\\a.mat", test::IndexedMat(7)},
                                                                      {"mat\\b.mat", test::IndexedMat(9)},
                                                                      {"mat\\c.mat", rgb.Build()}}));
    const CliRun r = Cli("extract " + Q(gob));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "3 File(s) selected to convert\n"
                     "Saved MTS and bmp(s): a.mat cmp: built-in (dflt.cmp not found)\n"
                     "Saved MTS and bmp(s): b.mat cmp: built-in (dflt.cmp not found)\n"
                     "Saved MTS and bmp(s): c.mat cmp: none needed\n"
                     "-Done-\n");
    EXPECT_EQ(r.err, "veldo-cli: warning: dflt.cmp is not in " + gob +
                         ": 8-bit textures of its level are extracted in the built-in colour map (give one "
                         "with --cmp)\n");
    // The built-in colour map's entry 7 is not the tinted one's.
    EXPECT_EQ(test::TintedIndexOfScript(dir.file("p/a.veldos")), -1);

    const std::string cmp = dir.write("own.cmp", test::TintedCmp(0));
    const CliRun given = Cli("extract " + Q(gob) + " --cmp " + Q(cmp));
    EXPECT_EQ(given.status, 0) << given.err;
    EXPECT_EQ(given.out, "3 File(s) selected to convert\n"
                         "Saved MTS and bmp(s): a.mat cmp: own.cmp\n"
                         "Saved MTS and bmp(s): b.mat cmp: own.cmp\n"
                         "Saved MTS and bmp(s): c.mat cmp: own.cmp\n"
                         "-Done-\n");
    EXPECT_EQ(given.err, "");
    EXPECT_EQ(test::TintedIndexOfScript(dir.file("p/a.veldos")), 7);
    EXPECT_EQ(test::TintedIndexOfScript(dir.file("p/b.veldos")), 9);

    // --cmp even where the container has a colour map of its own.
    const std::string withCmp = dir.write(
        "q/level.gob", test::BuildGob({{"a.mat", test::IndexedMat(5)}, {"dflt.cmp", test::TintedCmp(80)}}));
    EXPECT_EQ(Cli("extract " + Q(withCmp) + " --cmp " + Q(cmp)).status, 0);
    EXPECT_EQ(test::TintedIndexOfScript(dir.file("q/a.veldos")), 5);

    const CliRun both = Cli("extract " + Q(gob) + " --cmp " + Q(cmp) + " --cmp-container " + Q(withCmp));
    EXPECT_EQ(both.status, 2);
    EXPECT_NE(both.err.find("give --cmp or --cmp-container, not both"), std::string::npos) << both.err;
    const CliRun missing = Cli("extract " + Q(gob) + " --cmp " + Q(dir.file("none.cmp")));
    EXPECT_EQ(missing.status, 2);
}

// replace knows the result's size from the directory and the new entry's
// size before it reads any data, and copies the data through a small buffer:
// a 2.3 GB file is refused at once, naming the container that would have
// been written, and a 100 MB one is added by a process allowed 64 MB of
// address space.
TEST(CliReplace, SizesAreCheckedFirstAndTheBytesStreamed) {
    test::TempDir dir;
    const std::string gob = dir.write("res.gob", test::BuildGob({{"a.mat", {1, 2, 3}}}));
    const auto before = test::ReadFile(gob);
    const std::string huge = dir.file("huge.bin"), big = dir.file("big.bin");
    ASSERT_EQ(truncate(dir.write("huge.bin", "").c_str(), off_t(2300) << 20), 0);
    ASSERT_EQ(truncate(dir.write("big.bin", "x").c_str(), off_t(100) << 20), 0);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // AddressSanitizer and ThreadSanitizer reserve terabytes of address space
    // for their shadow memory: the bound is checked by the plain builds.
    const std::string limited = Q(VELDO_CLI);
#else
    const std::string limited = "ulimit -v 65536; " + Q(VELDO_CLI);
#endif

    const std::string out = dir.file("out.gob");
    const int refused = Shell(limited + " replace " + Q(gob) + " big.mat " + Q(huge) + " --out " + Q(out) +
                              " 2>" + Q(dir.file("err.txt")));
    EXPECT_EQ(refused, 1);
    const auto err = test::ReadFile(dir.file("err.txt"));
    EXPECT_EQ(std::string(err.begin(), err.end()), "veldo-cli replace: Cannot write " + out +
                                                       ": a GOB container holds at most 2147483647 bytes\n");
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(test::ReadFile(gob), before);

    EXPECT_EQ(Shell(limited + " replace " + Q(gob) + " big.mat " + Q(big) + " >/dev/null"), 0);
    EXPECT_EQ(Cli("list " + Q(gob) + " --ext .mat").out, "a.mat\t288\nbig.mat\t291\n");
    EXPECT_EQ(fs::file_size(gob), 16u + 2 * 136 + 3 + (std::uint64_t(100) << 20));
    std::FILE* f = std::fopen(gob.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 291, SEEK_SET);
    EXPECT_EQ(std::fgetc(f), 'x');
    std::fseek(f, 292, SEEK_SET);
    EXPECT_EQ(std::fgetc(f), 0);
    std::fclose(f);
}

} // namespace
} // namespace veldo
