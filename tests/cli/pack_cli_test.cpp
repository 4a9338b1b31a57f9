// veldo-cli pack and replace as a user runs them: what they print, their exit
// status, and that what they write is what list and extract read back.
#include "support/CliRun.h"
#include "support/ContainerBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace veldo {
namespace {

using test::Cli;

std::string Q(const std::string& path) {
    return "'" + path + "'";
}

TEST(PackCli, PackThenListAndExtractGiveTheSameTextures) {
    test::TempDir dir;
    const std::string samples = VELDO_SAMPLES;
    for (const char* name : {"wall8.mat", "floor16.mat", "glow32.mat"})
        std::filesystem::copy_file(samples + "/" + name, dir.file(std::string("in/mat/") + name).c_str(),
                                   (std::filesystem::create_directories(dir.path() / "in/mat"),
                                    std::filesystem::copy_options::none));
    std::filesystem::copy_file(
        samples + "/default.cmp", dir.file("in/misc/dflt.cmp"),
        (std::filesystem::create_directories(dir.path() / "in/misc"), std::filesystem::copy_options::none));
    const std::string gob = dir.file("out/level.gob");
    std::filesystem::create_directories(dir.path() / "out");

    const auto pack = Cli("pack " + Q(dir.file("in")) + " " + Q(gob));
    ASSERT_EQ(pack.status, 0) << pack.err;
    EXPECT_EQ(pack.out, "Packed 4 files into " + gob + "\n");
    const std::size_t dataStart = 16 + 4 * 136;
    const auto list = Cli("list " + Q(gob));
    ASSERT_EQ(list.status, 0) << list.err;
    const auto floor = test::ReadFile(samples + "/floor16.mat").size();
    const auto glow = test::ReadFile(samples + "/glow32.mat").size();
    EXPECT_EQ(list.out, "mat\\floor16.mat\t" + std::to_string(dataStart) + "\nmat\\glow32.mat\t" +
                            std::to_string(dataStart + floor) + "\nmat\\wall8.mat\t" +
                            std::to_string(dataStart + floor + glow) + "\n");

    // Extraction of the packed textures writes what exporting the loose files writes.
    const auto extract = Cli("extract " + Q(gob));
    ASSERT_EQ(extract.status, 0) << extract.err << extract.out;
    for (const char* name : {"wall8", "floor16", "glow32"}) {
        std::filesystem::create_directories(dir.path() / "loose");
        const auto exp = Cli("export " + Q(samples + "/" + name + ".mat") + " --out " +
                             Q(dir.file(std::string("loose/") + name + ".mat")));
        ASSERT_EQ(exp.status, 0) << exp.err;
        EXPECT_EQ(test::ReadFile(dir.file(std::string("out/") + name + ".veldos")),
                  test::ReadFile(dir.file(std::string("loose/") + name + ".veldos")))
            << name;
    }
}

TEST(PackCli, ReplaceAddsThenReplacesAndRefusesWhatItCannotWrite) {
    test::TempDir dir;
    const std::string gob =
        dir.write("res.gob", test::BuildGob({{"mat\\a.mat", {1, 2, 3}}, {"cmp\\b.cmp", {4, 5}}}));
    const std::string file = dir.write("new.mat", std::string("MAT new"));
    const struct {
        std::string args;
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        {"replace " + Q(gob) + " 'mat\\c.mat' " + Q(file), 0, "Added mat\\c.mat in " + gob + "\n", ""},
        {"replace " + Q(gob) + " 'mat\\a.mat' " + Q(file), 0, "Replaced mat\\a.mat in " + gob + "\n", ""},
        {"replace " + Q(gob) + " " + std::string(128, 'x') + " " + Q(file), 1, "",
         "veldo-cli replace: The name " + std::string(128, 'x') +
             " is 128 bytes long; a GOB name field holds at most 127\n"},
        {"replace " + Q(gob) + " a.mat " + Q(dir.file("missing.mat")), 1, "", "missing.mat"},
        {"replace " + Q(gob) + " a.mat " + Q(file) + " --out " + Q(dir.file("x.zip")), 1, "",
         "is not a GOB or GOO container name"},
        {"replace " + Q(gob) + " a.mat", 2, "", "FILE is required"},
        {"pack " + Q(dir.file("nowhere")) + " " + Q(dir.file("p.gob")), 1, "", "Not a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const auto before = test::ReadFile(gob);
        const auto run = Cli(c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.out, c.out);
        if (c.status == 0) {
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
            EXPECT_EQ(test::ReadFile(gob), before);
        }
    }
    const auto list = Cli("list " + Q(gob));
    EXPECT_EQ(list.out, "mat\\a.mat\t424\nmat\\c.mat\t433\n");
}

} // namespace
} // namespace veldo
