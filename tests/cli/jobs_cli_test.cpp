// Many files at once: every command that takes many inputs writes the same
// files and prints the same log with -j 4 as with -j 1, including runs that
// stop part way (a texture that cannot be read, a full disk) and names that
// collide once written.
#include "model/Util.h"
#include "support/ContainerBuilder.h"
#include "support/MatBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace veldo {
namespace {

namespace fs = std::filesystem;

// Everything one run leaves: exit status, stdout and stderr with the folder's path replaced by
// {dir}, and the bytes of each regular file below the folder.
struct Outcome {
    int status = -1;
    std::string out, err;
    std::map<std::string, std::vector<std::uint8_t>> files; // every file under the folder, by relative path
};

// Runs veldo-cli in a shell (after `limits`, e.g. "ulimit -f 32;") with
// {dir} in args replaced by the folder, and takes the folder's files after.
Outcome RunCli(const std::string& dir, const std::string& limits, std::string args) {
    // Every {dir} is replaced, not only the first; 5 is the length of {dir}.
    for (std::size_t at; (at = args.find("{dir}")) != std::string::npos;)
        args.replace(at, 5, dir);
    // Standard error goes to a file beside the folder, not inside it, so it is not taken among the
    // folder's files.
    const std::string errFile = dir + "/../stderr";
    const std::string cmd =
        "sh -c \"" + limits + " exec '" + VELDO_CLI + "' " + args + "\" 2>'" + errFile + "'";
    Outcome o;
    FILE* p = popen(cmd.c_str(), "r");
    std::array<char, 4096> buf;
    // All output is read up to end of file before pclose waits for the process.
    for (std::size_t n; (n = fread(buf.data(), 1, buf.size(), p)) > 0;)
        o.out.append(buf.data(), n);
    const int st = pclose(p);
    // A run ended by a signal gets -1, which no case expects.
    o.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    const std::vector<std::uint8_t> err = test::ReadFile(errFile);
    o.err.assign(err.begin(), err.end());
    // The folder differs between runs: both logs name it {dir}.
    for (std::string* text : {&o.out, &o.err})
        for (std::size_t at; (at = text->find(dir)) != std::string::npos;)
            text->replace(at, dir.size(), "{dir}");
    // Keys are paths relative to the folder, so runs in different temporary folders compare equal.
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            o.files[fs::relative(e.path(), dir).string()] = test::ReadFile(e.path().string());
    return o;
}

std::vector<std::uint8_t> Broken() {
    std::vector<std::uint8_t> bad = test::IndexedMat(2);
    // Only the first byte is changed; the cases expect each command to refuse this file.
    bad[0] = 'X';
    return bad;
}

// An 8-bit texture of 256 x 256: its BMP (66,614 bytes) does not fit under
// a 32 KB file-size limit, which fails writes as a full disk does.
std::vector<std::uint8_t> LargeMat() {
    test::MatBuilder m(TFormat::INDEX);
    // The 256 x 256 index bytes come from Pattern; as a BMP that is 54 + 1024 + 65,536 = 66,614
    // bytes.
    m.cell({256, 256, 0, 1, test::Pattern(256 * 256, 7)});
    return m.Build();
}

// A container of n small textures t00.mat ..., with special ones at given
// places, and the colour map they take (unless left out).
std::vector<std::uint8_t> Level(int n, const std::map<int, test::ContainerFile>& special,
                                bool withCmp = true) {
    std::vector<test::ContainerFile> files;
    for (int i = 0; i < n; ++i) {
        // A special entry takes the place of the name at its index, so Level(24, {{5, ...}}) has
        // no t05.mat, and the other names keep their numbers.
        if (const auto it = special.find(i); it != special.end()) {
            files.push_back(it->second);
            continue;
        }
        char name[16];
        std::snprintf(name, sizeof name, "t%02d.mat", i);
        files.push_back({name, test::IndexedMat(std::uint8_t(i))});
    }
    // The colour map goes after every texture.
    if (withCmp) files.push_back({"dflt.cmp", test::TintedCmp(0)});
    return test::BuildGob(files);
}

struct Case {
    const char* name;
    std::function<void(const test::TempDir&)> setup; // writes the inputs under "in/"
    // Shell text run before the command, in which {dir} stands for the input folder; empty when no
    // limit is needed.
    const char* limits;
    // {dir} stands for the input folder, and " -j " with the job count is appended.
    const char* args;
    int status;                               // expected exit status
    std::vector<std::string> present, absent; // files expected after the run (under in/)
};

TEST(CliJobs, FourJobsWriteAndPrintWhatOneJobDoes) {
    // Makes a setup that writes the given bytes as in/level.gob, the one container each extract
    // case reads.
    const auto gob = [](std::vector<std::uint8_t> bytes) {
        return [bytes](const test::TempDir& d) { d.write("in/level.gob", bytes); };
    };
    // Loose MATs m00.mat ..., the one at `broken` unreadable.
    const auto mats = [](int n, int broken) {
        return [n, broken](const test::TempDir& d) {
            for (int i = 0; i < n; ++i) {
                char name[32];
                std::snprintf(name, sizeof name, "in/m%02d.mat", i);
                d.write(name, i == broken ? Broken() : test::IndexedMat(std::uint8_t(i * 3)));
            }
        };
    };
    // Scripts made by exporting the loose MATs; the one at `missing` lists a
    // cell that is not there.
    const auto scripts = [mats](int n, int missing) {
        return [n, missing, mats](const test::TempDir& d) {
            mats(n, -1)(d);
            // The export uses one job, so the scripts and pictures are the same for both job
            // counts; a failing ASSERT here ends only this setup.
            ASSERT_EQ(std::system(("'" + std::string(VELDO_CLI) + "' export -j 1 '" + d.file("in") +
                                   "'/m*.mat >/dev/null")
                                      .c_str()),
                      0);
            // The MATs are removed, so the folder holds only what build or convert take in, and
            // the MATs a build writes are new.
            for (int i = 0; i < n; ++i) {
                char name[32];
                std::snprintf(name, sizeof name, "in/m%02d.mat", i);
                fs::remove(d.file(name));
            }
            // With one picture removed, its script names a cell that is not there.
            if (missing >= 0) {
                char name[32];
                std::snprintf(name, sizeof name, "in/m%02d_Cell0.bmp", missing);
                fs::remove(d.file(name));
            }
        };
    };
    // Names that meet once written take _2, _3 in input order, so two\x.mat becomes x_2.veldos
    // after one\x.mat. A broken entry or a failed write stops extraction with status 1 and keeps
    // what came before it (t16 kept, t18 not). A name with a control character is only skipped,
    // and t19 is still written. A missing colour map alone leaves the status at 0.
    const std::vector<Case> cases = {
        {"extract: names that collide once written",
         gob(Level(24, {{3, {"a.b.mat", test::IndexedMat(101)}},
                        {7, {"ab.mat", test::IndexedMat(102)}},
                        {8, {"AB.mat", test::IndexedMat(103)}},
                        {12, {"q~1.mat", test::IndexedMat(104)}},
                        {13, {"q_1.mat", test::IndexedMat(105)}},
                        {20, {"one\\x.mat", test::IndexedMat(106)}},
                        {21, {"two\\x.mat", test::IndexedMat(107)}}})),
         "",
         "extract {dir}/level.gob",
         0,
         {"ab_2.veldos", "AB_3.veldos", "q_1_2.veldos", "x_2.veldos", "t23.veldos"},
         {}},
        {"extract: a broken texture in the middle",
         gob(Level(40, {{17, {"broken.mat", Broken()}}})),
         "",
         "extract {dir}/level.gob",
         1,
         {"t16.veldos", "t16_Cell0.bmp"},
         {"t18.veldos", "t18_Cell0.bmp", "t39.veldos"}},
        {"extract: a broken texture past the first group of textures put in place together",
         gob(Level(100, {{70, {"broken.mat", Broken()}}})),
         "",
         "extract {dir}/level.gob",
         1,
         {"t00.veldos", "t63.veldos", "t64.veldos", "t69.veldos", "t69_Cell0.bmp"},
         {"t71.veldos", "t71_Cell0.bmp", "t99.veldos"}},
        {"extract: a folder in the way of a texture's picture, found when it is put in place",
         [gob](const test::TempDir& d) {
             gob(Level(30, {}))(d);
             // A folder where t12's picture would go makes that write fail: t11 and those before
             // it are kept, t12 and those after it are not.
             fs::create_directories(d.file("in/t12_Cell0.bmp"));
         },
         "",
         "extract {dir}/level.gob",
         1,
         {"t00.veldos", "t11.veldos", "t11_Cell0.bmp"},
         {"t12.veldos", "t13.veldos", "t29.veldos"}},
        {"extract: names Windows cannot create, given safe forms that collide",
         gob(Level(16, {{2, {"con.mat", test::IndexedMat(110)}},
                        {4, {"con_.mat", test::IndexedMat(111)}},
                        {9, {"a?b.mat", test::IndexedMat(112)}},
                        {10, {"a_b.mat", test::IndexedMat(113)}}})),
         "",
         "extract {dir}/level.gob",
         0,
         {"con_.veldos", "con__2.veldos", "a_b.veldos", "a_b_2.veldos"},
         {"con.veldos"}},
        {"extract: a container without its levels' colour maps, told once each in input order",
         gob(Level(24, {{5, {"16a.mat", test::IndexedMat(120)}}, {9, {"01b.mat", test::IndexedMat(121)}}},
                   false)),
         "",
         "extract {dir}/level.gob",
         0,
         {"16a.veldos", "01b.veldos", "t23.veldos"},
         {}},
        {"extract: a name with a control character is skipped",
         gob(Level(20, {{5, {"bad\x01.mat", test::IndexedMat(9)}}})),
         "",
         "extract {dir}/level.gob",
         1,
         {"t04.veldos", "t19.veldos"},
         {}},
        {"extract: the disk fills up part way",
         gob(Level(30, {{11, {"large.mat", LargeMat()}}})),
         "ulimit -f 32;",
         "extract {dir}/level.gob",
         1,
         {"t10.veldos"},
         {"large.veldos", "large_Cell0.bmp", "t12.veldos"}},
        {"export: a folder of MATs, one broken",
         mats(16, 9),
         "",
         "export {dir}/m*.mat",
         1,
         {"m08.veldos", "m08_Cell0.bmp"},
         {"m09.veldos", "m10.veldos"}},
        {"export: PNGs",
         mats(12, -1),
         "",
         "export --image-format png {dir}/m*.mat",
         0,
         {"m00_Cell0.png", "m11.veldos"},
         {}},
        {"build: scripts, one with a missing picture",
         scripts(14, 6),
         "",
         "build {dir}/m*.veldos",
         1,
         {"m05.mat"},
         {"m06.mat", "m07.mat"}},
        {"build: scripts", scripts(14, -1), "", "build {dir}/m*.veldos", 0, {"m00.mat", "m13.mat"}, {}},
        {"resave: MATs into a folder, one broken",
         mats(12, 5),
         "mkdir -p {dir}/out &&",
         "resave {dir}/m*.mat --out-dir {dir}/out",
         1,
         {"out/m04.mat"},
         {"out/m05.mat", "out/m06.mat"}},
        {"resave: two inputs of one file name refused before anything is written",
         [mats](const test::TempDir& d) {
             mats(3, -1)(d);
             fs::create_directories(d.file("in/sub"));
             // sub/M01.mat differs from m01.mat only in case, and both would land in out/, so the
             // run is refused and out/ stays empty.
             d.write("in/sub/M01.mat", test::IndexedMat(50));
         },
         "mkdir -p {dir}/out &&",
         "resave {dir}/m00.mat {dir}/m01.mat {dir}/m02.mat {dir}/sub/M01.mat --out-dir {dir}/out",
         1,
         {},
         {"out/m00.mat", "out/m01.mat", "out/M01.mat"}},
        {"resave: an output that is another input refused before anything is written",
         [mats](const test::TempDir& d) {
             mats(3, -1)(d);
             fs::create_directories(d.file("in/sub"));
             // With --out-dir sub, m00.mat would be written over sub/m00.mat, which is itself an
             // input, so nothing is written, not even sub/m01.mat.
             d.write("in/sub/m00.mat", test::IndexedMat(50));
         },
         "",
         "resave {dir}/m00.mat {dir}/m01.mat {dir}/sub/m00.mat --out-dir {dir}/sub",
         1,
         {},
         {"sub/m01.mat"}},
        {"convert: two pictures that would make one MAT refused before anything is written",
         scripts(3, -1),
         "mkdir -p {dir}/out &&",
         "convert --format RGB565 --out-dir {dir}/out {dir}/m00_Cell0.bmp {dir}/m01_Cell0.bmp "
         "{dir}/m00_Cell0.bmp",
         1,
         {},
         {"out/m00_Cell0.mat", "out/m01_Cell0.mat"}},
        {"convert: each picture a texture, one missing",
         scripts(10, -1),
         "mkdir -p {dir}/out &&",
         "convert --format RGB565 --out-dir {dir}/out {dir}/m0[0-4]_Cell0.bmp {dir}/gone.bmp "
         "{dir}/m0[5-9]_Cell0.bmp",
         1,
         {"out/m00_Cell0.mat", "out/m04_Cell0.mat"},
         {"out/m05_Cell0.mat"}},
        {"convert: each picture a texture",
         scripts(10, -1),
         "mkdir -p {dir}/out &&",
         "convert --format INDEX --out-dir {dir}/out {dir}/m0*_Cell0.bmp",
         0,
         {"out/m09_Cell0.mat"},
         {}},
    };
    // Each case runs twice, with one job and with four, each time in a fresh temporary folder set
    // up the same way.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<int, Outcome> outcomes;
        for (const int jobs : {1, 4}) {
            test::TempDir d;
            c.setup(d);
            // {dir} in the limits means the input folder too, so mkdir makes out/ under in/.
            std::string limits = c.limits;
            for (std::size_t at; (at = limits.find("{dir}")) != std::string::npos;)
                limits.replace(at, 5, d.file("in"));
            outcomes[jobs] =
                RunCli(d.file("in"), limits, std::string(c.args) + " -j " + std::to_string(jobs));
            // No temporary file is left behind by either.
            for (const auto& [path, bytes] : outcomes[jobs].files)
                EXPECT_EQ(path.find(".veldo-"), std::string::npos) << path;
        }
        const Outcome &one = outcomes[1], &four = outcomes[4];
        // The expected status and files are checked on the one-job run; the four-job run must then
        // match it in status, in both logs and in every file's bytes, so collision suffixes and
        // stopping points cannot depend on the order in which jobs finish.
        EXPECT_EQ(one.status, c.status) << one.err;
        for (const std::string& f : c.present)
            EXPECT_TRUE(one.files.contains(f)) << f;
        for (const std::string& f : c.absent)
            EXPECT_FALSE(one.files.contains(f)) << f;
        EXPECT_EQ(four.status, one.status);
        EXPECT_EQ(four.out, one.out);
        EXPECT_EQ(four.err, one.err);
        EXPECT_EQ(four.files.size(), one.files.size());
        EXPECT_TRUE(four.files == one.files) << "the files written differ";
    }
}

} // namespace
} // namespace veldo
