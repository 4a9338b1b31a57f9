// veldo-thumbnailer run as a file manager runs it: the command line of the
// installed .thumbnailer file, on every sample and on hostile files.
#include "formats/Png.h"
#include "support/ContainerBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sys/wait.h>

namespace veldo {
namespace {

namespace fs = std::filesystem;

// Single quotes make each path one shell word in the commands passed to std::system.
std::string Q(const std::string& text) {
    std::string quoted = "'";
    quoted.append(text);
    quoted.push_back('\'');
    return quoted;
}

// The Exec line of packaging/veldo.thumbnailer with %s, %i and %o filled in.
std::string ThumbnailerCommand(const std::string& size, const std::string& in, const std::string& out) {
    // The .thumbnailer file is read from the source tree, so the test runs the command line
    // written there.
    std::ifstream file(std::string(VELDO_SOURCE) + "/packaging/veldo.thumbnailer");
    std::string line, exec;
    // If several lines start with Exec=, the last one is used.
    while (std::getline(file, line))
        if (line.rfind("Exec=", 0) == 0) exec = line.substr(5);
    EXPECT_EQ(exec.rfind("veldo-thumbnailer ", 0), 0u) << exec;
    // The program name is swapped for the quoted path of the built binary.
    exec.replace(0, std::string("veldo-thumbnailer").size(), Q(VELDO_THUMBNAILER));
    // Every %s, %i and %o is filled in, with the input and output paths quoted.
    exec = std::regex_replace(exec, std::regex("%s"), size);
    exec = std::regex_replace(exec, std::regex("%i"), Q(in));
    exec = std::regex_replace(exec, std::regex("%o"), Q(out));
    // Stderr is dropped so only the exit status is checked.
    return exec + " 2>/dev/null";
}

int RunStatus(const std::string& command) {
    const int st = std::system(command.c_str());
    // Returns -1 when the process ended by a signal or otherwise did not exit normally.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

TEST(Thumbnailer, EverySampleTexturePicturedOthersShowNothing) {
    test::TempDir dir;
    int textures = 0;
    for (const auto& entry : fs::directory_iterator(VELDO_SAMPLES)) {
        const std::string in = entry.path().string();
        SCOPED_TRACE(in);
        const std::string out = dir.file(entry.path().filename().string() + ".png");
        const int status = RunStatus(ThumbnailerCommand("128", in, out));
        // Anything in the samples folder that is not a .mat must give status 3 and no picture.
        if (entry.path().extension() != ".mat") {
            EXPECT_EQ(status, 3);
            EXPECT_FALSE(fs::exists(out));
            continue;
        }
        ++textures;
        ASSERT_EQ(status, 0);
        const PngImage png = ReadPNG(out);
        EXPECT_GE(png.image.Width(), 1);
        EXPECT_LE(png.image.Width(), 128);
        EXPECT_LE(png.image.Height(), 128);
        // Each thumbnail fits in 128×128 and carries an alpha channel.
        EXPECT_TRUE(png.hasAlpha);
    }
    // At least eight of the samples are .mat textures, so the loop cannot pass by finding none.
    EXPECT_GE(textures, 8);
}

TEST(Thumbnailer, HostileOrWrongInputGivesClearStatusAndWritesNothing) {
    test::TempDir dir;
    // A file already at the output path must survive each failing run untouched.
    const std::string existing = dir.write("old.png", std::string("keep me"));
    const struct {
        const char* what;
        std::string args;
        int status;
    } cases[] = {
        // The content decides: the "MAT " tag, not the name.
        {"junk named .mat", "-s 64 " + Q(dir.write("junk.mat", std::string("Not a real MAT file"))), 3},
        {"MATLAB file",
         "-s 64 " + Q(dir.write("data.mat", std::string("MATLAB 5.0 MAT-file, Platform: GLNXA64"))), 3},
        {"shorter than the tag", "-s 64 " + Q(dir.write("tiny.mat", std::string("MA"))), 3},
        {"MAT tag, nothing more", "-s 64 " + Q(dir.write("cut.mat", std::string("MAT "))), 1},
        {"missing file", "-s 64 " + Q(dir.file("missing.mat")), 1},
        {"a folder", "-s 64 " + Q((fs::create_directories(dir.path() / "d.mat"), dir.file("d.mat"))), 1},
        {"a container", "-s 64 " + Q(dir.write("level.gob", test::BuildGob({{"a.mat", {1}}}))), 3},
        {"size zero", "-s 0 " + Q(std::string(VELDO_SAMPLES) + "/wall8.mat"), 2},
        {"no size", Q(std::string(VELDO_SAMPLES) + "/wall8.mat"), 2},
    };
    // Status 3 is for input that is no MAT by its content, 1 for a file that cannot be opened or
    // decoded, and 2 for a bad or missing size.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RunStatus(Q(VELDO_THUMBNAILER) + " " + c.args + " " + Q(existing) + " 2>/dev/null"),
                  c.status);
        EXPECT_EQ(test::ReadFile(existing), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
    }
}

TEST(Thumbnailer, TextureUnderAnyNamePictured) {
    test::TempDir dir;
    // Names without .mat, with other extensions or in capitals still give a thumbnail.
    for (const char* name : {"wall", "wall.bin", "wall.gob", "WALL.MAT"}) {
        SCOPED_TRACE(name);
        fs::copy_file(std::string(VELDO_SAMPLES) + "/wall8.mat", dir.file(name));
        const std::string out = dir.file(std::string(name) + ".png");
        ASSERT_EQ(RunStatus(ThumbnailerCommand("32", dir.file(name), out)), 0);
        // Asked for 32, the thumbnail is exactly 32 wide.
        EXPECT_EQ(ReadPNG(out).image.Width(), 32);
    }
}

} // namespace
} // namespace veldo
