// A set of files (a texture's script and pictures) replaced by a process that
// ends part way: killed at each change its commit makes, then settled by a
// recovery or by the next commit into the folder; or ended by SIGINT or
// SIGTERM, which wait for the commit. Every time the folder holds the whole
// old set or the whole new one, and no hidden file stays.
#include "formats/TextureScript.h"
#include "model/CommitGroup.h"
#include "model/Errors.h"
#include "model/FileIO.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace veldo {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::vector<std::uint8_t>>;

// Two cells of 16 x 16 with one mip each, every pixel of cell c seed + c.
TBMPARRAY Texture(std::uint8_t seed) {
    TBMPARRAY a;
    a.fmt("32-bit RGBA");
    for (int c = 0; c < 2; ++c) {
        Raster cell(16, 16, PixelFormat::pf32bit), mip(8, 8, PixelFormat::pf32bit);
        std::fill(cell.Bits(), cell.Bits() + cell.ByteCount(), std::uint8_t(seed + c));
        std::fill(mip.Bits(), mip.Bits() + mip.ByteCount(), std::uint8_t(seed + c));
        a.AddCellFromBMP(cell);
        a.AddSubMipMapFromBMP(mip);
    }
    return a;
}

// Every file of a folder with its bytes, hidden ones included.
Files Snapshot(const fs::path& folder) {
    Files files;
    for (const auto& e : fs::directory_iterator(folder))
        files[e.path().filename().string()] = test::ReadFile(e.path().string());
    return files;
}

int g_endAt = 0;
int g_endWith = SIGKILL;

void EndAtStep(int step) {
    if (step == g_endAt) raise(g_endWith);
}

// Runs write in a child process that ends itself with signal at the
// commit's step `step`; whether it was ended (false: it finished first).
template <class Write> bool EndedAtStep(int step, int signal, bool handlers, Write&& write) {
    const pid_t child = fork();
    if (child == 0) {
        if (handlers) RemoveTemporariesOnSignals();
        g_endAt = step;
        g_endWith = signal;
        SetCommitStepHook(EndAtStep);
        write();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status)) {
        EXPECT_EQ(WEXITSTATUS(status), 0);
        return false;
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal);
    return true;
}

// Kills after each step of a commit in turn.
struct Tally {
    int steps = 0;          // the steps of the whole commit (the last one killed at)
    int olds = 0, news = 0; // the folders found old and new after a kill
};

// For step 1, 2, ... until the commit finishes: a fresh folder prepared by
// before, write run in a child killed after that step, the folder settled by
// settle(dir, step) and compared with the old and the new set (anything
// else fails the test).
template <class Before, class Write, class Settle>
Tally KillAtEachStep(const Files& oldSet, const Files& newSet, Before&& before, Write&& write,
                     Settle&& settle) {
    Tally tally;
    for (int step = 1;; ++step) {
        SCOPED_TRACE("killed at step " + std::to_string(step));
        test::TempDir dir;
        before(dir);
        if (!EndedAtStep(step, SIGKILL, false, [&] { write(dir); })) break;
        tally.steps = step;
        settle(dir, step);
        const Files after = Snapshot(dir.path());
        if (after == oldSet)
            ++tally.olds;
        else if (after == newSet)
            ++tally.news;
        else
            ADD_FAILURE() << "a mixed set of " << after.size() << " files";
    }
    return tally;
}

// The old set replaced by the new (or, first, the new set into an empty
// folder), killed after each step in turn: settled either by a recovery or
// by another file's commit into the folder, it is the old or the new set.
TEST(InterruptedSet, AKillAtAnyStepLeavesTheOldOrTheNewSet) {
    for (const bool overOld : {true, false}) {
        SCOPED_TRACE(overOld ? "over an earlier set" : "into an empty folder");
        test::TempDir reference;
        if (overOld) SaveMTS(Texture(10), reference.file("w.mat"));
        const Files oldSet = Snapshot(reference.path());
        SaveMTS(Texture(60), reference.file("w.mat"));
        const Files newSet = Snapshot(reference.path());
        ASSERT_EQ(newSet.size(), 5u); // the script, two cells, two mips

        const Tally tally = KillAtEachStep(
            oldSet, newSet,
            [&](const test::TempDir& dir) {
                if (overOld) SaveMTS(Texture(10), dir.file("w.mat"));
            },
            [](const test::TempDir& dir) { SaveMTS(Texture(60), dir.file("w.mat")); },
            [](const test::TempDir& dir, int step) {
                if (step % 2) {
                    RecoverInterruptedSet(dir.path().string());
                } else {
                    WriteFileAtomic(dir.file("other.txt"), std::string("o"));
                    fs::remove(dir.file("other.txt"));
                }
            });
        // Journal, five names, state, renames (and old files removed), journal
        // removed; into an empty folder each new file is linked straight to
        // its target, with nothing to rename.
        EXPECT_EQ(tally.steps, overOld ? 23 : 8);
        EXPECT_EQ(tally.olds, 6); // up to the journal's state byte
        EXPECT_EQ(tally.news, tally.steps - 6);
    }
}

// Textures a, b and c committed as one group, each written as SaveMTS
// writes it (two cells of one mip each) from Texture(seed + its place).
void SaveGroup(const test::TempDir& dir, std::uint8_t seed) {
    CommitGroup group;
    for (const char* name : {"a", "b", "c"}) {
        const TBMPARRAY texture = Texture(seed++);
        MtsWriter writer(texture, {1, 1}, dir.file(std::string(name) + ".mat"));
        for (int c = 0; c < 2; ++c) {
            writer.Level(c, 0, texture.CellImage(c));
            writer.Level(c, 1, texture.MipImage(c, 0));
        }
        group.Add(writer.Finish(), {});
    }
    group.Commit();
}

std::vector<std::string> Names(const Files& files) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files)
        names.push_back(name);
    return names;
}

// A group of three textures (into an empty folder, or with b over an earlier
// set of its own, so that new files linked straight to their targets and
// files that replace others share the group) killed after each step in turn
// and recovered: the folder holds the old files or the whole group new,
// never one texture of the group without the others.
TEST(InterruptedSet, AKillAtAnyStepLeavesTheWholeGroupOldOrNew) {
    const std::vector<std::string> newNames = {
        "a.veldos", "a_Cell0.bmp", "a_Cell0_Mip0.bmp", "a_Cell1.bmp", "a_Cell1_Mip0.bmp",
        "b.veldos", "b_Cell0.bmp", "b_Cell0_Mip0.bmp", "b_Cell1.bmp", "b_Cell1_Mip0.bmp",
        "c.veldos", "c_Cell0.bmp", "c_Cell0_Mip0.bmp", "c_Cell1.bmp", "c_Cell1_Mip0.bmp"};
    for (const bool overOld : {false, true}) {
        SCOPED_TRACE(overOld ? "b over an earlier set" : "into an empty folder");
        test::TempDir reference;
        if (overOld) SaveMTS(Texture(10), reference.file("b.mat"));
        const Files oldSet = Snapshot(reference.path());
        const std::vector<std::string> oldNames = {"b.veldos", "b_Cell0.bmp", "b_Cell0_Mip0.bmp",
                                                   "b_Cell1.bmp", "b_Cell1_Mip0.bmp"};
        EXPECT_EQ(Names(oldSet), overOld ? oldNames : std::vector<std::string>());
        SaveGroup(reference, 60);
        const Files newSet = Snapshot(reference.path());
        ASSERT_EQ(Names(newSet), newNames);

        const Tally tally = KillAtEachStep(
            oldSet, newSet,
            [&](const test::TempDir& dir) {
                if (overOld) SaveMTS(Texture(10), dir.file("b.mat"));
            },
            [](const test::TempDir& dir) { SaveGroup(dir, 60); },
            [](const test::TempDir& dir, int) { RecoverInterruptedSet(dir.path().string()); });
        // The journal, fifteen names (ten of them the new files' targets
        // when b replaces a set), the state; then b's five renames over its
        // old files and their removals; the journal removed.
        EXPECT_EQ(tally.steps, overOld ? 33 : 18);
        EXPECT_EQ(tally.olds, 16); // up to the journal's state byte
        EXPECT_EQ(tally.news, tally.steps - 16);
    }
}

// A journal left by an earlier version (every new file under a temporary
// name until its rename) is still completed or undone.
TEST(InterruptedSet, AJournalOfTheEarlierVersionIsStillSettled) {
    using namespace std::string_literals;
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "cut short after its state byte" : "cut short before its state byte");
        test::TempDir dir;
        dir.write("old.txt", "old");
        dir.write(".veldo-1.tmp", "new");   // old.txt's new file
        dir.write(".veldo-2.tmp", "added"); // added.txt's
        dir.write(".veldo-set.journal",
                  "VELDO-SET 1\0R\0old.txt\0.veldo-1.tmp\0N\0added.txt\0.veldo-2.tmp\0END\0"s +
                      (named ? "C" : ""));
        RecoverInterruptedSet(dir.path().string());
        const Files expected =
            named ? Files{{"added.txt", {'a', 'd', 'd', 'e', 'd'}}, {"old.txt", {'n', 'e', 'w'}}}
                  : Files{{"old.txt", {'o', 'l', 'd'}}};
        EXPECT_EQ(Snapshot(dir.path()), expected);
    }
    // A file without a temporary name is no file of version 1.
    test::TempDir dir;
    dir.write(".veldo-set.journal", "VELDO-SET 1\0N\0added.txt\0\0END\0"s);
    EXPECT_THROW(RecoverInterruptedSet(dir.path().string()), EInOutError);
}

// SIGINT and SIGTERM during a commit end the process once the commit is
// done: the new set is whole, without any later run, and nothing else stays.
TEST(InterruptedSet, SigintAndSigtermWaitForTheCommit) {
    test::TempDir reference;
    SaveMTS(Texture(60), reference.file("w.mat"));
    const Files newSet = Snapshot(reference.path());
    for (const int signal : {SIGINT, SIGTERM}) {
        for (int step = 1; step <= 23; step += 2) {
            SCOPED_TRACE(std::to_string(signal) + " at step " + std::to_string(step));
            test::TempDir dir;
            SaveMTS(Texture(10), dir.file("w.mat"));
            EXPECT_TRUE(EndedAtStep(step, signal, true, [&] { SaveMTS(Texture(60), dir.file("w.mat")); }));
            EXPECT_EQ(Snapshot(dir.path()), newSet);
        }
    }
}

// A rename that fails part way (a name longer than the system allows, met
// after two files were replaced) puts the replaced files back at once.
TEST(InterruptedSet, ARenameThatFailsPutsTheOldFilesBack) {
    test::TempDir dir;
    dir.write("a.txt", "old a");
    dir.write("b.txt", "old b");
    const Files before = Snapshot(dir.path());
    AtomicFileSet set;
    set.Add(dir.file("a.txt"), std::string("new"));
    set.Add(dir.file("b.txt"), std::string("new"));
    set.Add(dir.file(std::string(300, 'c') + ".txt"), std::string("new"));
    EXPECT_THROW(set.Commit(), EInOutError);
    EXPECT_EQ(Snapshot(dir.path()), before);
}

// A journal the next run cannot act on is not guessed at: the write stops,
// naming it, and nothing changes.
TEST(InterruptedSet, AJournalThatCannotBeReadStopsTheWrite) {
    test::TempDir dir;
    dir.write(".veldo-set.journal", "something else");
    const std::string target = dir.file("a.txt");
    try {
        WriteFileAtomic(target, std::string("a"));
        ADD_FAILURE() << "written";
    } catch (const EInOutError& e) {
        EXPECT_NE(std::string(e.what()).find(".veldo-set.journal lists its files"), std::string::npos)
            << e.what();
    }
    EXPECT_FALSE(fs::exists(target));
}

// Sets written through one open folder (a whole extraction) lock it for each
// commit alone: another process writes between two of them, and a writer
// that has to wait says so and for what.
TEST(InterruptedSet, AFolderIsLockedForEachCommitAloneAndAWaitIsTold) {
    test::TempDir dir;
    FileSetFolder folder(dir.file("any"));
    {
        AtomicFileSet set(&folder);
        set.Add(dir.file("first.bmp"), std::string("1"));
        set.Commit();
    }
    // Between two sets of the run another process writes at once (alarm:
    // a writer kept out would wait for ever).
    const pid_t between = fork();
    if (between == 0) {
        alarm(60);
        WriteFileAtomic(dir.file("other.bmp"), std::string("2"));
        _exit(0);
    }
    int status = 0;
    waitpid(between, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    {
        AtomicFileSet set(&folder);
        set.Add(dir.file("second.bmp"), std::string("3"));
        set.Commit();
    }
    EXPECT_EQ(test::ReadFile(dir.file("other.bmp")), (std::vector<std::uint8_t>{'2'}));

    // A writer held up by the folder's lock tells so on stderr, then writes
    // once the lock is let go.
    const int held = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    const pid_t waiting = fork();
    if (waiting == 0) {
        alarm(60);   // a writer that never says it waits ends the read below
        close(held); // the lock stays with the parent's descriptor
        dup2(err[1], 2);
        close(err[0]);
        WriteFileAtomic(dir.file("late.bmp"), std::string("4"));
        _exit(0);
    }
    close(err[1]);
    std::string told;
    char c;
    while (read(err[0], &c, 1) == 1 && c != '\n')
        told += c;
    EXPECT_EQ(told, "Waiting for another Veldo program to finish writing into the folder \"" +
                        dir.path().string() +
                        "\" (it may be suspended, or waiting for its output to be read)");
    EXPECT_FALSE(fs::exists(dir.file("late.bmp")));
    flock(held, LOCK_UN);
    close(held);
    waitpid(waiting, &status, 0);
    close(err[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(test::ReadFile(dir.file("late.bmp")), (std::vector<std::uint8_t>{'4'}));
}

} // namespace
} // namespace veldo
