// veldo-cli pack and replace as a user runs them: what they print, their exit
// status, and that what they write is what list and extract read back.
#include "support/CliRun.h"
#include "support/ContainerBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace veldo {
namespace {

using test::Cli;

// Single quotes keep a path with spaces or backslashes as one argument on the command line the
// tests build.
std::string Q(const std::string& path) {
    return "'" + path + "'";
}

// Packs a folder holding mat/ and misc/ subfolders, then checks the printed count, the offsets
// list reports, and that extracting the container gives the same scripts as exporting the loose
// files.
TEST(PackCli, PackThenListAndExtractGiveTheSameTextures) {
    test::TempDir dir;
    const std::string samples = VELDO_SAMPLES;
    // The third argument is a comma expression: create_directories runs first, and
    // copy_options::none is what copy_file receives, so the target folder exists before each copy.
    for (const char* name : {"wall8.mat", "floor16.mat", "glow32.mat"})
        std::filesystem::copy_file(samples + "/" + name, dir.file(std::string("in/mat/") + name).c_str(),
                                   (std::filesystem::create_directories(dir.path() / "in/mat"),
                                    std::filesystem::copy_options::none));
    // The colour map is a fourth file, so pack reports 4, while list shows only the three MATs by
    // default.
    std::filesystem::copy_file(
        samples + "/default.cmp", dir.file("in/misc/dflt.cmp"),
        (std::filesystem::create_directories(dir.path() / "in/misc"), std::filesystem::copy_options::none));
    const std::string gob = dir.file("out/level.gob");
    std::filesystem::create_directories(dir.path() / "out");

    const auto pack = Cli("pack " + Q(dir.file("in")) + " " + Q(gob));
    ASSERT_EQ(pack.status, 0) << pack.err;
    EXPECT_EQ(pack.out, "Packed 4 files into " + gob + "\n");
    // Data begins after a 16-byte start and 136 bytes per directory entry: 16 + 4 × 136 = 560 for
    // four files.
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
    // Extraction writes its .veldos scripts beside the container in out/, where the comparison
    // below reads them.
    ASSERT_EQ(extract.status, 0) << extract.err << extract.out;
    for (const char* name : {"wall8", "floor16", "glow32"}) {
        std::filesystem::create_directories(dir.path() / "loose");
        // Each loose sample is exported with --out in loose/, so its script lands there under the
        // same stem for comparison.
        const auto exp = Cli("export " + Q(samples + "/" + name + ".mat") + " --out " +
                             Q(dir.file(std::string("loose/") + name + ".mat")));
        ASSERT_EQ(exp.status, 0) << exp.err;
        EXPECT_EQ(test::ReadFile(dir.file(std::string("out/") + name + ".veldos")),
                  test::ReadFile(dir.file(std::string("loose/") + name + ".veldos")))
            << name;
    }
}

// The cases run in order on one container. The first adds mat\c.mat and the second replaces
// mat\a.mat. Every later case must fail and leave the file byte for byte as it was.
TEST(PackCli, ReplaceAddsThenReplacesAndRefusesWhatItCannotWrite) {
    test::TempDir dir;
    const std::string gob =
        dir.write("res.gob", test::BuildGob({{"mat\\a.mat", {1, 2, 3}}, {"cmp\\b.cmp", {4, 5}}}));
    const std::string file = dir.write("new.mat", std::string("MAT new"));
    // For a failing case, err is a piece that must appear in the message; for a success, the
    // message must be empty.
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
        {"replace " + Q(gob) + " '../../../etc/cron.d/x' " + Q(file), 1, "",
         "veldo-cli replace: The name ..\\..\\..\\etc\\cron.d\\x has a \"..\" part; an entry is named by its "
         "path below the container's root\n"},
        {"replace " + Q(gob) + " 'C:\\x.mat' " + Q(file), 1, "", "is an absolute path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        // A snapshot is taken before each run so a refused replace can be shown to have written
        // nothing.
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
    // Only .mat entries are listed. Directory order stays a, b, c, and a now holds the 7 bytes of
    // "MAT new". With 16 + 3 × 136 = 424 and b's 2 bytes, c starts at 424 + 7 + 2 = 433.
    EXPECT_EQ(list.out, "mat\\a.mat\t424\nmat\\c.mat\t433\n");
}

// The folder walk's every step is checked: here the deeper folders cannot be
// opened for want of file descriptors, which once packed the files above
// them and said nothing of the rest.
TEST(PackCli, AFolderTheWalkCannotReadStopsPackAndWritesNothing) {
    test::TempDir dir;
    std::string folder = "in";
    // Builds in/f.mat, in/d/f.mat, in/d/d/f.mat and so on, six folders deep, each with a one-byte
    // file.
    for (int depth = 0; depth < 6; ++depth, folder += "/d")
        dir.write(folder + "/f.mat", std::string("f"));
    const std::string gob = dir.file("out.gob");
    const std::string err = dir.file("err.txt");
    // The shell sends stdout away and stderr to err.txt, caps open descriptors at 7, then execs
    // the program so the cap applies to it.
    const std::string cmd = "exec >/dev/null 2>" + Q(err) + "; ulimit -n 7; exec '" + std::string(VELDO_CLI) +
                            "' pack " + Q(dir.file("in")) + " " + Q(gob);
    const int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    const auto bytes = test::ReadFile(err);
    const std::string message(bytes.begin(), bytes.end());
    // The message names a folder under in/d, whichever one first hit the cap, and says nothing was
    // written; the container must not exist.
    EXPECT_TRUE(message.starts_with("veldo-cli pack: Cannot pack \"" + dir.file("in/d")) &&
                message.ends_with(": Too many open files. Nothing was written\n"))
        << message;
    EXPECT_FALSE(std::filesystem::exists(gob));
}

TEST(PackCli, HelpStatesTheNamingRules) {
    // Newlines become spaces so a rule phrase wrapped across help lines is still found.
    const auto help = [](const std::string& command) {
        std::string text = Cli(command + " --help").out;
        std::replace(text.begin(), text.end(), '\n', ' ');
        return text;
    };
    const std::string pack = help("pack");
    for (const char* rule : {"links to folders are not followed", "a link leads outside DIR or nowhere",
                             "two files would get one name", "ending in a dot or a space"})
        EXPECT_NE(pack.find(rule), std::string::npos) << rule;
    EXPECT_NE(help("replace").find("or has an empty, \".\" or \"..\" part, is refused"), std::string::npos);
}

} // namespace
} // namespace veldo
