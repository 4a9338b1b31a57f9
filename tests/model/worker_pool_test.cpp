// The ordered worker pool on its own: commits in input order whatever order
// the workers finish in, the first failure in input order ends the run with
// nothing committed past it, a bounded number of items alive, cancelling.
#include "model/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

namespace veldo {
namespace {

// A prepared item that counts how many of its kind are alive.
struct Token {
    explicit Token(std::atomic<int>& alive) : alive_(alive) { alive_.fetch_add(1); }
    ~Token() { alive_.fetch_sub(1); }
    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;
    std::atomic<int>& alive_;
};

struct Prepared {
    std::size_t index;
    std::unique_ptr<Token> token;
};

// Lets a test hold item 0 back until item 1 has been prepared, so that the
// workers finish out of input order every time.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    void Open() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    void Wait() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return open; });
    }
};

TEST(WorkerPool, CommitsInInputOrderWhateverOrderWorkersFinish) {
    struct Case {
        unsigned jobs;
        std::size_t count;
    };
    for (const Case c :
         {Case{1, 0}, Case{1, 5}, Case{2, 1}, Case{2, 2}, Case{4, 7}, Case{4, 100}, Case{8, 3}}) {
        SCOPED_TRACE("jobs " + std::to_string(c.jobs) + ", count " + std::to_string(c.count));
        std::atomic<int> alive{0};
        Gate gate;
        std::vector<std::size_t> committed;
        // A worker's number is its own while it prepares (the calling thread,
        // which prepares too, included): state kept per number is never shared.
        std::vector<std::atomic<bool>> inUse(c.jobs);
        RunInOrder(
            c.count, c.jobs,
            [&](std::size_t i, unsigned worker) {
                EXPECT_LT(worker, c.jobs);
                if (worker >= c.jobs) return Prepared{i * 10, std::make_unique<Token>(alive)};
                EXPECT_FALSE(inUse[worker].exchange(true)) << "worker " << worker << " twice at once";
                if (c.jobs > 1 && c.count > 1) {
                    if (i == 0) gate.Wait(); // item 1 finishes first
                    if (i == 1) gate.Open();
                }
                inUse[worker] = false;
                return Prepared{i * 10, std::make_unique<Token>(alive)};
            },
            [&](std::size_t i, Prepared p) {
                EXPECT_EQ(p.index, i * 10);
                committed.push_back(i);
            });
        std::vector<std::size_t> expected(c.count);
        for (std::size_t i = 0; i < c.count; ++i)
            expected[i] = i;
        EXPECT_EQ(committed, expected);
        EXPECT_EQ(alive.load(), 0);
    }
}

TEST(WorkerPool, OneJobRunsOnTheCallingThreadPrepareThenCommit) {
    std::vector<std::string> steps;
    const std::thread::id self = std::this_thread::get_id();
    RunInOrder(
        3, 1,
        [&](std::size_t i, unsigned) {
            EXPECT_EQ(std::this_thread::get_id(), self);
            steps.push_back("p" + std::to_string(i));
            return i;
        },
        [&](std::size_t i, std::size_t) { steps.push_back("c" + std::to_string(i)); });
    EXPECT_EQ(steps, (std::vector<std::string>{"p0", "c0", "p1", "c1", "p2", "c2"}));
}

TEST(WorkerPool, FirstFailureInInputOrderStopsTheRunWithNothingCommittedPastIt) {
    struct Case {
        const char* name;
        unsigned jobs;
        std::size_t failPrepareAt, failCommitAt; // 99: never
        std::size_t committedCount;
        const char* message;
    };
    const Case cases[] = {
        {"prepare fails, one job", 1, 5, 99, 5, "prepare 5"},
        {"prepare fails, four jobs", 4, 5, 99, 5, "prepare 5"},
        {"commit fails, four jobs", 4, 99, 3, 3, "commit 3"},
        {"a later prepare fails before an earlier commit", 4, 6, 2, 2, "commit 2"},
        {"first item fails", 4, 0, 99, 0, "prepare 0"},
        {"last item fails", 3, 39, 99, 39, "prepare 39"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> alive{0};
        std::vector<std::size_t> committed;
        std::string error;
        try {
            RunInOrder(
                40, c.jobs,
                [&](std::size_t i, unsigned) {
                    if (i == c.failPrepareAt) throw std::runtime_error("prepare " + std::to_string(i));
                    return Prepared{i, std::make_unique<Token>(alive)};
                },
                [&](std::size_t i, Prepared p) {
                    if (i == c.failCommitAt) throw std::runtime_error("commit " + std::to_string(i));
                    committed.push_back(p.index);
                });
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.message);
        std::vector<std::size_t> expected(c.committedCount);
        for (std::size_t i = 0; i < c.committedCount; ++i)
            expected[i] = i;
        EXPECT_EQ(committed, expected);
        // What was prepared past the failure was dropped, not kept.
        EXPECT_EQ(alive.load(), 0);
    }
}

// idle() is where a caller commits what it gathered: every item given to
// commit is followed by an idle() before the run ends, however it ends, and
// an error idle() throws then (an earlier item's) takes the place of the
// later one that was leaving the run.
TEST(WorkerPool, IdleFollowsTheLastCommitAndItsErrorComesFirst) {
    struct Case {
        const char* name;
        unsigned jobs;
        std::size_t failPrepareAt; // 99: never
        bool idleFails;
        const char* message;
    };
    const Case cases[] = {
        {"a whole run, one job", 1, 99, false, ""},
        {"a whole run, four jobs", 4, 99, false, ""},
        {"prepare fails, one job", 1, 5, false, "prepare 5"},
        {"prepare fails, four jobs", 4, 5, false, "prepare 5"},
        {"idle fails before the failed prepare is told, one job", 1, 5, true, "idle"},
        {"idle fails before the failed prepare is told, four jobs", 4, 5, true, "idle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::size_t> gathered, flushed;
        std::string error;
        try {
            RunInOrder(
                20, c.jobs,
                [&](std::size_t i, unsigned) {
                    if (i == c.failPrepareAt) throw std::runtime_error("prepare " + std::to_string(i));
                    return i;
                },
                [&](std::size_t, std::size_t i) { gathered.push_back(i); }, nullptr,
                [&] {
                    if (c.idleFails && !gathered.empty()) throw std::runtime_error("idle");
                    flushed.insert(flushed.end(), gathered.begin(), gathered.end());
                    gathered.clear();
                });
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.message);
        const std::size_t count = c.failPrepareAt == 99 ? 20 : c.failPrepareAt;
        std::vector<std::size_t> expected(count);
        for (std::size_t i = 0; i < count; ++i)
            expected[i] = i;
        if (c.idleFails) {
            EXPECT_FALSE(gathered.empty()); // left as they were when idle failed
            flushed.insert(flushed.end(), gathered.begin(), gathered.end());
        } else {
            EXPECT_TRUE(gathered.empty());
        }
        EXPECT_EQ(flushed, expected);
    }
}

TEST(WorkerPool, HoldsAtMostAFewItemsPerWorker) {
    constexpr unsigned kJobs = 4;
    constexpr std::size_t kCount = 200;
    constexpr int kMostAlive = int(kJobs * kAheadPerWorker) + 1; // the window and the one in hand
    std::atomic<int> alive{0}, mostAlive{0};
    std::mutex mutex;
    std::condition_variable preparedMore;
    std::size_t prepared = 0;
    RunInOrder(
        kCount, kJobs,
        [&](std::size_t i, unsigned) {
            Prepared p{i, std::make_unique<Token>(alive)};
            int seen = mostAlive.load();
            while (alive.load() > seen && !mostAlive.compare_exchange_weak(seen, alive.load())) {
            }
            std::lock_guard lock(mutex);
            ++prepared;
            preparedMore.notify_all();
            return p;
        },
        [&](std::size_t i, Prepared) {
            // The committer waits until the workers have filled at least
            // half the window past it (a worker that found the window full
            // starts again once half of it is free), so that a pool without
            // a bound would run far ahead.
            std::unique_lock lock(mutex);
            const std::size_t reachable = std::min(kCount, i + 1 + kJobs * kAheadPerWorker / 2);
            preparedMore.wait(lock, [&] { return prepared >= reachable; });
            EXPECT_LE(alive.load(), kMostAlive);
        });
    EXPECT_LE(mostAlive.load(), kMostAlive);
    EXPECT_EQ(alive.load(), 0);
}

#if !defined(_WIN32)
// Under a hard limit of open files, the pool gets as many workers as the
// files their share of the window holds leave room for, of the 8 asked for.
// Worked by hand: beside 64 files kept open, a group takes a quarter of the
// rest (at most 256); the reserve is 64, the group and the item being
// committed; each worker needs 4 items' files and its input.
TEST(WorkerPool, WorkersFitTheOpenFileLimit) {
    struct Case {
        rlim_t limit;
        std::size_t filesPerItem; // 65: a script and 64 pictures
        int expected;
    };
    for (const Case c : {
             Case{1024, 65, 2}, // group 240, reserve 369, 261 a worker: 655 / 261
             Case{600, 65, 1},  // group 134, reserve 263: 337 / 261
             Case{4096, 65, 8}, // group 256, reserve 385: 14, more than asked
             Case{256, 1, 8},   // group 48, reserve 113, 5 a worker: 28
             Case{100, 1, 5},   // group 9, reserve 74: 26 / 5
         }) {
        SCOPED_TRACE("limit " + std::to_string(c.limit) + ", files " + std::to_string(c.filesPerItem));
        // In a child process: a hard limit cannot be raised again.
        const auto jobsUnderTheLimit = [&c] {
            rlimit lowered{};
            lowered.rlim_cur = lowered.rlim_max = c.limit;
            if (::setrlimit(RLIMIT_NOFILE, &lowered) != 0) std::_Exit(100);
            std::_Exit(int(JobsWithinOpenFileLimit(8, c.filesPerItem)));
        };
        EXPECT_EXIT(jobsUnderTheLimit(), ::testing::ExitedWithCode(c.expected), "");
    }
}
#endif

TEST(WorkerPool, CancellingStopsBeforeTheNextCommit) {
    for (const unsigned jobs : {1u, 3u}) {
        SCOPED_TRACE(jobs);
        std::atomic<bool> cancel{false};
        std::atomic<int> alive{0};
        std::vector<std::size_t> committed;
        RunInOrder(
            50, jobs,
            [&](std::size_t i, unsigned) {
                return Prepared{i, std::make_unique<Token>(alive)};
            },
            [&](std::size_t i, Prepared) {
                committed.push_back(i);
                if (i == 3) cancel = true;
            },
            &cancel);
        EXPECT_EQ(committed, (std::vector<std::size_t>{0, 1, 2, 3}));
        EXPECT_EQ(alive.load(), 0);
    }
}

} // namespace
} // namespace veldo
