// Sets of files committed a group at a time: one commit for the group, the
// items' reports in input order once their files are in place, and a set
// whose target is refused committing the sets before it and nothing after.
#include "model/CommitGroup.h"
#include "model/Errors.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace veldo {
namespace {

namespace fs = std::filesystem;

std::map<std::string, std::string> Contents(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(folder)) {
        std::string& file = files[e.path().filename().string()];
        if (e.is_directory()) {
            file = "<folder>";
            continue;
        }
        const std::vector<std::uint8_t> bytes = test::ReadFile(e.path().string());
        file.assign(bytes.begin(), bytes.end());
    }
    return files;
}

// Items 0..4 of two files each (<i>.a and <i>.b, holding "new <i>"), with
// items without files between them; item `refused`'s second target is a
// folder (-1: none). Returns what was reported, in order, and the error.
struct Outcome {
    std::vector<std::string> reports;
    std::string error;
};
Outcome CommitItems(const test::TempDir& dir, int refused, std::size_t maxItems = kGroupItems) {
    Outcome run;
    if (refused >= 0) fs::create_directory(dir.file(std::to_string(refused) + ".b"));
    CommitGroup group(maxItems);
    try {
        for (int i = 0; i < 5; ++i) {
            AtomicFileSet files;
            const std::string n = std::to_string(i);
            const auto failed = [&run, n] {
                run.reports.push_back("failed " + n);
                throw std::runtime_error("item " + n);
            };
            // Where the system has no unnamed files (Windows), a folder in a
            // target's way is refused as the file is staged, as a worker
            // would find it; elsewhere it is found at the commit.
            try {
                files.Add(dir.file(n + ".a"), "new " + n);
                files.Add(dir.file(n + ".b"), "new " + n);
            } catch (const Exception&) {
                group.Fail(std::current_exception(), {}, failed);
            }
            group.Add(
                files, [&run, n] { run.reports.push_back("done " + n); }, failed);
            group.Add([&run, n] { run.reports.push_back("after " + n); });
        }
        group.Commit();
    } catch (const std::exception& e) {
        run.error = e.what();
    }
    return run;
}

TEST(CommitGroup, ReportsInOrderOnceTheFilesAreInPlace) {
    for (const std::size_t maxItems : {std::size_t(64), std::size_t(3)}) {
        SCOPED_TRACE("groups of " + std::to_string(maxItems));
        test::TempDir dir;
        dir.write("1.a", "old 1");
        const Outcome run = CommitItems(dir, -1, maxItems);
        EXPECT_EQ(run.error, "");
        EXPECT_EQ(run.reports,
                  (std::vector<std::string>{"done 0", "after 0", "done 1", "after 1", "done 2", "after 2",
                                            "done 3", "after 3", "done 4", "after 4"}));
        EXPECT_EQ(Contents(dir.path()), (std::map<std::string, std::string>{{"0.a", "new 0"},
                                                                            {"0.b", "new 0"},
                                                                            {"1.a", "new 1"},
                                                                            {"1.b", "new 1"},
                                                                            {"2.a", "new 2"},
                                                                            {"2.b", "new 2"},
                                                                            {"3.a", "new 3"},
                                                                            {"3.b", "new 3"},
                                                                            {"4.a", "new 4"},
                                                                            {"4.b", "new 4"}}));
    }
}

// Item 2's second target is a folder: items 0 and 1 are in place and
// reported, with what came between them; item 2 tells its error; nothing of
// items 2 to 4 is written, and no journal or temporary file stays.
TEST(CommitGroup, ARefusedTargetCommitsTheItemsBeforeItAndNothingAfter) {
    for (const std::size_t maxItems : {std::size_t(64), std::size_t(2)}) {
        SCOPED_TRACE("groups of " + std::to_string(maxItems));
        test::TempDir dir;
        dir.write("0.a", "old 0");
        const Outcome run = CommitItems(dir, 2, maxItems);
        EXPECT_EQ(run.error, "item 2");
        EXPECT_EQ(run.reports,
                  (std::vector<std::string>{"done 0", "after 0", "done 1", "after 1", "failed 2"}));
        EXPECT_EQ(Contents(dir.path()), (std::map<std::string, std::string>{{"0.a", "new 0"},
                                                                            {"0.b", "new 0"},
                                                                            {"1.a", "new 1"},
                                                                            {"1.b", "new 1"},
                                                                            {"2.b", "<folder>"}}));
    }
}

// The same on the sets themselves: the failed set and the sets in place.
TEST(CommitGroup, AnAbsorbedSetSaysWhichSetFailed) {
#ifdef _WIN32
    GTEST_SKIP() << "without unnamed files a folder in a target's way is refused as the file is added";
#endif
    test::TempDir dir;
    fs::create_directory(dir.file("y"));
    AtomicFileSet group;
    for (const char* name : {"v", "w", "x", "y", "z"}) {
        AtomicFileSet set;
        set.Add(dir.file(name), std::string(name));
        group.Absorb(std::move(set));
    }
    EXPECT_EQ(group.Sets(), 5u);
    EXPECT_EQ(group.Files(), 5u);
    EXPECT_THROW(group.Commit(), EFCreateError);
    EXPECT_EQ(group.FailedSet(), 3u);
    EXPECT_EQ(group.CommittedSets(), 3u);
    EXPECT_EQ(Contents(dir.path()),
              (std::map<std::string, std::string>{{"v", "v"}, {"w", "w"}, {"x", "x"}, {"y", "<folder>"}}));
}

} // namespace
} // namespace veldo
