// Runs the built veldo-cli as a user would and checks its output and status.
#include "support/CliRun.h"
#include "support/MatBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>

namespace veldo {
namespace {

using test::Cli;
using test::CliRun;

TEST(CliInfo, PrintsTheHeaderReportLineByLine) {
    test::TempDir dir;
    test::MatBuilder b(TFormat::RGB565);
    b.cell({2, 2, 0, 1, test::Pattern(8)});
    const std::string path = dir.write("w.mat", b.Build());
    const CliRun r = Cli("info '" + path + "'");
    EXPECT_EQ(r.status, 0);
    // The first 24 characters are the HEADER title line (7), the "MAT " line (5), "ver: 50" (8)
    // and "mat_" (4), so this checks both the opening lines and the line breaks between them.
    EXPECT_EQ(r.out.substr(0, 24), "HEADER\nMAT \nver: 50\nmat_");
    // A blank line divides the header block from the mip-map block, whose SizeX must show the
    // 2-pixel width of the one cell built above.
    EXPECT_NE(r.out.find("\n\nMIP MAP HEADER\nSizeX: 2\n"), std::string::npos);
    EXPECT_EQ(r.out.substr(r.out.size() - 2), "\n\n"); // the final empty line
}

TEST(CliInfo, ErrorsAndUsage) {
    test::TempDir dir;
    // The file starts with "MATX" rather than the "MAT " the report shows, and 100 zero bytes
    // follow, so the read is rejected on its first bytes rather than for being too short.
    const std::string bad = dir.write("bad.mat", std::string("MATX") + std::string(100, '\0'));
    CliRun r = Cli("info '" + bad + "'", true);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "veldo-cli info: Not a valid MAT file!\n");
    // Status 2 is kept for usage errors: a subcommand with no file, and an unknown subcommand;
    // help at either level exits 0.
    EXPECT_EQ(Cli("info", true).status, 2);
    EXPECT_EQ(Cli("frobnicate", true).status, 2);
    EXPECT_EQ(Cli("--help").status, 0);
    EXPECT_EQ(Cli("info --help").status, 0);
}

// --max-pixels bounds what the commands that read a MAT's pixels decode.
// wall8.mat has two cells of 64 x 64 with three mips each: 4096 pixels in its
// largest image, 2 x (4096 + 1024 + 256 + 64) = 10880 in all.
TEST(CliUsage, MaxPixelsBoundsTheMatsPixels) {
    test::TempDir dir;
    const std::string wall = dir.write("w.mat", test::ReadFile(std::string(VELDO_SAMPLES) + "/wall8.mat"));
    // Resave cases share this suffix so each run writes r.mat and none overwrites the sample copy.
    const std::string out = " '" + wall + "' --out '" + dir.file("r.mat") + "'";
    struct Case {
        std::string args;
        int status;
        std::string output;
    };
    // Order matters for the first case: 4095 is below both the 4096-pixel image and the 10880
    // total, yet the per-image message is reported. At 10879, resave and export both fail on the
    // total, and only the exact total of 10880 lets resave through.
    const Case cases[] = {
        {"--max-pixels 4095 export '" + wall + "'", 1,
         "veldo-cli export: Image of 64 x 64 pixels exceeds the limit of 4095 pixels per image\n"},
        {"--max-pixels 10879 resave" + out, 1,
         "veldo-cli resave: The images exceed the limit of 10879 pixels per texture\n"},
        {"--max-pixels 10879 export '" + wall + "'", 1,
         "veldo-cli export: The images exceed the limit of 10879 pixels per texture\n"},
        {"--max-pixels 10880 resave" + out, 0, "Saved MAT: " + dir.file("r.mat") + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // Each case is a separate process, so a limit given to one run cannot carry over to the
        // next.
        const CliRun r = Cli(c.args, true);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.output);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("w.veldos"))); // the export wrote nothing
}

// Only the subcommands a command line names are set up: the program's help
// must still list them all, however help is asked for and whatever names
// follow "--" (which name no subcommand there).
TEST(CliUsage, ProgramHelpListsEverySubcommand) {
    // The forms cover long help, short help with extra letters, help with a value, and a global
    // option before help; each puts a subcommand name after "--".
    for (const char* args : {"--help", "-hx -- info", "--help=1 -- replace", "--max-pixels 5 -hh -- build"}) {
        SCOPED_TRACE(args);
        const CliRun r = Cli(args);
        EXPECT_EQ(r.status, 0);
        // rfind with a start position of 0 matches only at the start, so this checks that the
        // output begins with the program title.
        EXPECT_EQ(r.out.rfind("Veldo: MAT textures", 0), 0u);
        for (const char* name : {"info", "export", "build", "list", "extract", "palette", "resave", "convert",
                                 "pack", "replace"})
            EXPECT_NE(r.out.find(std::string("\n  ") + name + " "), std::string::npos) << name;
    }
}

// The whole header report of every sample, against the reports kept in
// tests/data/golden (checked by hand against the MAT format table).
TEST(CliInfo, ReadsEverySample) {
    for (const char* name : {"wall8", "floor16", "glass1555", "sky24", "fade4444", "glow32", "flags5551",
                             "solid", "own_palette"}) {
        SCOPED_TRACE(name);
        const CliRun r = Cli(std::string("info '") + VELDO_SAMPLES + "/" + name + ".mat'");
        EXPECT_EQ(r.status, 0);
        const std::vector<std::uint8_t> golden =
            test::ReadFile(std::string(VELDO_TEST_DATA) + "/golden/" + name + ".txt");
        // The whole output is compared byte for byte, so any change in spacing, field order or
        // line endings breaks every sample at once.
        EXPECT_EQ(r.out, std::string(golden.begin(), golden.end()));
    }
}

} // namespace
} // namespace veldo

namespace veldo {
namespace {

// A MAT exported to a script with BMPs and built back is the same file.
TEST(CliConvert, ExportThenBuildGivesTheSameFile) {
    test::TempDir dir;
    for (const char* name : {"wall8.mat", "floor16.mat", "glass1555.mat", "sky24.mat", "fade4444.mat",
                             "glow32.mat", "flags5551.mat", "own_palette.mat"}) {
        SCOPED_TRACE(name);
        const std::string src = std::string(VELDO_SAMPLES) + "/" + name;
        const std::string copy = dir.write(name, test::ReadFile(src));
        CliRun r = Cli("export '" + copy + "'");
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.out, std::string("Saved MTS and bmp(s): ") + name + "\n");
        // The copy is removed before the build so the byte comparison below reads a file the build
        // wrote, not the one exported from.
        std::filesystem::remove(copy);
        const std::string script =
            dir.file(std::string(name).replace(std::string(name).size() - 4, 4, ".veldos"));
        r = Cli("build '" + script + "'");
        ASSERT_EQ(r.status, 0);
        // The build writes the MAT into the temporary folder beside its script, under the name the
        // script recorded.
        EXPECT_EQ(r.out, "Saved MAT: " + dir.file(name) + "\n");
        EXPECT_EQ(test::ReadFile(copy), test::ReadFile(src));
    }
}

TEST(CliConvert, ResaveAndExportBuildGiveAGameTextureBackByteForByte) {
    test::TempDir dir;
    test::MatBuilder b(TFormat::INDEXT);
    b.textures = {test::GameTextureRecord(166, 0), test::GameTextureRecord(54, 0)};
    b.cell({4, 2, 1, 1, test::Pattern(8), 0, 5});
    const std::vector<std::uint8_t> bytes = b.Build();
    const std::string game = dir.write("game.mat", bytes);
    CliRun r = Cli("resave '" + game + "' --out '" + dir.file("again.mat") + "'");
    EXPECT_EQ(r.status, 0);
    // Resaving under another name must give back the very bytes read, including both texture
    // records and the cell's extra fields.
    EXPECT_EQ(test::ReadFile(dir.file("again.mat")), bytes);
    ASSERT_EQ(Cli("export '" + game + "' --out '" + dir.file("x.mat") + "'").status, 0);
    // Export with --out x.mat names its script x.veldos, so the script takes its base name from
    // --out, not from the source.
    ASSERT_EQ(Cli("build '" + dir.file("x.veldos") + "' --out '" + dir.file("built.mat") + "'").status, 0);
    EXPECT_EQ(test::ReadFile(dir.file("built.mat")), bytes);
}

TEST(CliConvert, BuildKeepsTheMatInTheScriptsFolderAndChecksItsType) {
    test::TempDir dir;
    const std::string copy = dir.write("w.mat", test::ReadFile(std::string(VELDO_SAMPLES) + "/floor16.mat"));
    ASSERT_EQ(Cli("export '" + copy + "' --out '" + dir.file("x.mat") + "'").status, 0);
    // An empty or missing script leaves the path empty, so the assertion below stops the test
    // before the hand-written scripts run.
    const std::string script = test::ReadFile(dir.file("x.veldos")).empty() ? "" : dir.file("x.veldos");
    ASSERT_FALSE(script.empty());

    // A FILENAME with folders is reduced to its file name.
    std::string text =
        "VELDO\r\nFILENAME: ..\\..\\evil.mat\r\nFORMAT: 16-bit RGB565\r\nTEXTURES: 1\r\nx_Cell0.bmp\r\n";
    dir.write("evil.veldos", text);
    CliRun r = Cli("build '" + dir.file("evil.veldos") + "'");
    EXPECT_EQ(r.status, 0);
    // The "..\\..\\" prefix is dropped, so evil.mat lands in the script's own folder and nothing
    // is written two levels up.
    EXPECT_TRUE(std::filesystem::exists(dir.file("evil.mat")));

    dir.write("bad.veldos", "FILENAME: wall.bmp\r\nFORMAT: 16-bit RGB565\r\n");
    r = Cli("build '" + dir.file("bad.veldos") + "'", true);
    EXPECT_EQ(r.status, 1);
    // The name is resolved against the script's folder before its type is checked, and the ".bmp"
    // name makes the build fail with status 1.
    EXPECT_EQ(r.out, "veldo-cli build: Save MAT wrong file type " + dir.file("wall.bmp") + "\n");

    // A script whose cell files are gone builds nothing: the MAT it names is
    // not replaced by one without cells.
    dir.write("g.mat", "old");
    // FILENAME comes after the cell list here, so the build must read the whole script before it
    // knows where it would write.
    dir.write("gone.veldos", "FORMAT: 16-bit RGB565\r\nTEXTURES: 1\r\nnothere.bmp\r\nFILENAME: g.mat\r\n");
    r = Cli("build '" + dir.file("gone.veldos") + "'", true);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("veldo-cli: warning: nothere.bmp no longer exists\n"), std::string::npos);
    // The old three bytes are still in place, so a failed build does not replace the MAT.
    EXPECT_EQ(test::ReadFile(dir.file("g.mat")), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
}

} // namespace
} // namespace veldo

#include "support/ContainerBuilder.h"

namespace veldo {
namespace {

TEST(CliContainers, ListExtractAndPalette) {
    test::TempDir dir;
    const std::vector<std::uint8_t> wall = test::ReadFile(std::string(VELDO_SAMPLES) + "/wall8.mat");
    const std::vector<std::uint8_t> cmp = test::ReadFile(std::string(VELDO_SAMPLES) + "/default.cmp");
    // Two MATs and two CMPs alternate, one MAT under a folder and one with a "..\\..\\" prefix.
    const std::string gob = dir.write("lvl.gob", test::BuildGob({{"mat\\01wall.mat", wall},
                                                                 {"01narsh.cmp", cmp},
                                                                 {"..\\..\\16up.mat", wall},
                                                                 {"16fall.cmp", cmp}}));
    CliRun r = Cli("list '" + gob + "'");
    EXPECT_EQ(r.status, 0);
    // The four entries' data follows a 16-byte lead and four 136-byte entries, so the first entry
    // starts at 560 and each later one follows the data before it.
    const std::size_t data = 16 + 4 * 136;
    EXPECT_EQ(r.out, "mat\\01wall.mat\t" + std::to_string(data) + "\n..\\..\\16up.mat\t" +
                         std::to_string(data + wall.size() + cmp.size()) + "\n");
    // Without --ext only the .mat entries are listed; --ext .cmp lists the other two, with offsets
    // that skip the MATs before each.
    EXPECT_EQ(Cli("list '" + gob + "' --ext .cmp").out,
              "01narsh.cmp\t" + std::to_string(data + wall.size()) + "\n16fall.cmp\t" +
                  std::to_string(data + 2 * wall.size() + cmp.size()) + "\n");

    r = Cli("extract '" + gob + "'");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "2 File(s) selected to convert\nSaved MTS and bmp(s): 01wall.mat cmp: 01narsh.cmp\n"
                     "Saved MTS and bmp(s): 16up.mat cmp: 16fall.cmp\n-Done-\n");
    // Folder parts of entry names are dropped on extraction: "mat\\01wall.mat" gives 01wall files
    // and "..\\..\\16up.mat" writes 16up.veldos into the temporary folder, not above it.
    // Cell1_Mip2 is the last image of wall8's two cells of three mips each.
    EXPECT_TRUE(std::filesystem::exists(dir.file("01wall_Cell1_Mip2.bmp")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("16up.veldos")));

    r = Cli("palette '" + std::string(VELDO_SAMPLES) + "/default.cmp' --out '" + dir.file("p.act") +
            "' --light 0");
    EXPECT_EQ(r.status, 0);
    const auto act = test::ReadFile(dir.file("p.act"));
    // 768 bytes is 256 colours of three bytes each.
    ASSERT_EQ(act.size(), 768u);
    // Entry 31 sits at byte 93, and its third byte is checked; entry 255 sits at byte 765, and its
    // first byte is checked.
    EXPECT_EQ(act[3 * 31 + 2], 255);
    EXPECT_EQ(act[3 * 255], 0);
    EXPECT_EQ(
        Cli("palette '" + std::string(VELDO_SAMPLES) + "/default.cmp' --out '" + dir.file("p.gpl") + "'")
            .status,
        0);
    // Status 2 although x.cmp does not exist, so these arguments are rejected before any file is
    // opened.
    EXPECT_EQ(Cli("palette x.cmp --out p.bmp --light 64", true).status, 2);

    r = Cli("list '" + dir.file("none.gob") + "'", true);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "veldo-cli list: container file not found\n");
}

TEST(CliHostile, RepeatedNoticesSpecialFilesAndFileSizeLimits) {
    test::TempDir dir;
    // 16 missing cells: one warning line with its count.
    dir.write("flood.veldos", "VELDO\r\nFILENAME: f.mat\r\nFORMAT: 8-bit INDEXED\r\nTEXTURES: 16\r\n" +
                                  std::string(16, '\n'));
    CliRun r = Cli("build '" + dir.file("flood.veldos") + "'", true);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("veldo-cli: warning:  no longer exists (16 times)\n"), std::string::npos) << r.out;
    EXPECT_LT(r.out.size(), 400u);

    // A FIFO with no writer is refused at once instead of blocking.
    const std::string fifo = dir.file("pipe.mat");
    // Opening a FIFO for reading waits until a writer appears, so a read that did not check the
    // file type first would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& args :
         {"info '" + fifo + "'", "palette '" + fifo + "' --out '" + dir.file("p.pal") + "'"}) {
        r = Cli("--max-pixels 1000 " + args, true);
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_NE(r.out.find("Not a regular file"), std::string::npos) << r.out;
    }

    // Past the file-size limit the build fails with a message and leaves no temporary.
    const std::string copy = dir.write("w.mat", test::ReadFile(std::string(VELDO_SAMPLES) + "/wall8.mat"));
    ASSERT_EQ(Cli("export '" + copy + "'").status, 0);
    std::filesystem::remove(copy);
    // ulimit -f caps the size of files the shell and the program it starts may write, so the
    // build's output file runs past the cap.
    const std::string cmd =
        "ulimit -f 4; '" + std::string(VELDO_CLI) + "' build '" + dir.file("w.veldos") + "' 2>&1";
    // popen runs the command through a shell, so the ulimit applies only to this build; 2>&1
    // collects its error messages with its output.
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    for (int ch; (ch = std::fgetc(p)) != EOF;)
        out += char(ch);
    const int st = pclose(p);
    // WIFEXITED fails if the process was ended by a signal, so the program must exit on its own
    // with status 1.
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 1) << out;
    EXPECT_NE(out.find("Cannot write file"), std::string::npos) << out;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find(".veldo-"), std::string::npos);
}

TEST(CliHostile, TildeOneRenamesTheFileNameOnly) {
    test::TempDir dir;
    std::filesystem::create_directories(dir.path() / "PROGRA~1");
    // PROGRA_1 exists beforehand so any file written there by renaming the folder's "~1" would
    // show.
    std::filesystem::create_directories(dir.path() / "PROGRA_1");
    const std::string copy =
        dir.write("PROGRA~1/w~1.mat", test::ReadFile(std::string(VELDO_SAMPLES) + "/wall8.mat"));
    ASSERT_EQ(Cli("export '" + copy + "'").status, 0);
    const CliRun r = Cli("build '" + dir.file("PROGRA~1/w~1.veldos") + "'");
    EXPECT_EQ(r.status, 0);
    // Only the file name's "~1" becomes "_1"; the folder PROGRA~1 keeps its name.
    EXPECT_EQ(r.out, "Saved MAT: " + dir.file("PROGRA~1/w_1.mat") + "\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "PROGRA_1"));
}

} // namespace
} // namespace veldo
