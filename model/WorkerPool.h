// Many files at once: an ordered pipeline of worker threads.
//
// A batch (a container's textures, a folder of MATs, scripts or pictures)
// is worked in two steps per item: prepare(i), which reads, decodes, encodes
// and stages the item's files where nobody sees them yet, runs on a small
// pool of workers; commit(i, prepared), which puts the item's files in place
// and prints its log line, runs on the calling thread, one item after
// another, strictly in input order. The calling thread counts as one of the
// workers: while the item it is to commit next is not ready, it prepares a
// later one itself instead of waiting. So a run with several workers writes the
// same files and the same log, in the same order, as a run with one, and each
// item's files are still committed as one set.
//
// Memory stays bounded: a worker takes item i only while i is fewer than
// kAheadPerWorker x workers items past the one being committed, so the pool
// holds at most that many prepared items (plus the one in hand per worker),
// never the whole batch.
//
// The first failure in input order ends the run: an exception from
// prepare(i) or commit(i) is rethrown on the calling thread once every item
// before i has been committed, and nothing at or past i is committed. Items
// the workers had already started past it are finished (a decode is not
// interrupted) and then dropped: their prepared values are destroyed
// uncommitted, which for staged files means removed unseen. Workers take no
// new item past a failed prepare.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace veldo {

// Items a worker may prepare ahead of the commit.
inline constexpr std::size_t kAheadPerWorker = 4;

// The machine's cores (at least 1): the default worker count.
inline unsigned DefaultJobs() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores ? cores : 1;
}

// The worker count for a batch whose prepared items each hold up to
// filesPerItem files open until they are committed (staged files keep their
// descriptors): requested, or fewer when the process may not open that many
// files for the items the pool holds at once. Where the system allows, the
// process's limit of open files is first raised to its maximum.
unsigned JobsWithinOpenFileLimit(unsigned requested, std::size_t filesPerItem);

// Staged files a group of items committed together (see CommitGroup) holds
// open at most: kGroupFiles, or fewer when the process may open few files
// (the pool's workers are counted with the group's share set aside).
inline constexpr std::size_t kGroupFiles = 256;
std::size_t GroupFilesWithinOpenFileLimit();

// Runs prepare(i, worker) for i in [0, count) on up to `jobs` workers
// (worker is the worker's number, below jobs, for state a worker keeps of its
// own, such as an open file) and commit(i, std::move(prepared)) on the
// calling thread in order of i, as described above. With jobs 1 (or a single
// item) everything runs on the calling thread, prepare(i) then commit(i).
// When *cancel becomes true, no further item is started or committed and the
// function returns normally (the caller tells a cancelled run by the flag).
//
// idle() is called on the calling thread whenever the commit would wait for
// the next item (its prepare is not done yet and the calling thread may not
// start another: the pool holds as many as it may), before an error leaves the
// run, when a cancel ends it, and at its end: a caller that gathers items
// and puts them in place a group at a time (see CommitGroup) commits its
// group there. An error idle() throws while another leaves the run takes its
// place: it belongs to an earlier item.
template <class Prepare, class Commit, class Idle>
void RunInOrder(std::size_t count, unsigned jobs, Prepare&& prepare, Commit&& commit,
                const std::atomic<bool>* cancel, Idle&& idle) {
    using T = std::decay_t<std::invoke_result_t<Prepare&, std::size_t, unsigned>>;
    const auto cancelled = [cancel] { return cancel && cancel->load(std::memory_order_relaxed); };
    // Runs the items one after another on the calling thread.
    const auto inTurn = [&] {
        try {
            for (std::size_t i = 0; i < count && !cancelled(); ++i)
                commit(i, prepare(i, 0u));
        } catch (...) {
            idle();
            throw;
        }
        idle();
    };
    if (jobs <= 1 || count <= 1) {
        inTurn();
        return;
    }
    jobs = unsigned(std::min<std::size_t>(jobs, count));
    const std::size_t window = std::size_t(jobs) * kAheadPerWorker;

    struct Slot {
        std::optional<T> value;
        std::exception_ptr error;
        bool ready = false;
    };
    std::mutex mutex;
    std::condition_variable workReady, resultReady;
    std::vector<Slot> ring(window); // item i in slot i % window
    std::size_t next = 0;           // the next item to hand out
    std::size_t taken = 0;          // items the committer has taken from the ring
    std::size_t failedAt = count;   // the first item whose prepare failed
    std::size_t awaited = count;    // the item the committer sleeps on, if it does
    bool stop = false;
    // Every hand-over through a sleep costs a wake-up on each side, as much
    // as preparing a small texture: so a worker that found the ring full
    // sleeps until half of it is free again (or what is left of the batch
    // is), not until one slot is, and only the item the committer sleeps on
    // wakes it.
    const std::size_t refill = std::max<std::size_t>(1, window / 2);
    const auto roomToWake = [&] { return taken + window - next >= std::min(refill, count - next); };

    // Whether an item may be started now (called with the mutex held).
    const auto mayStart = [&] { return !stop && next < failedAt && next < taken + window && !cancelled(); };
    // Starts the next item and prepares it into its slot; the mutex is held
    // on entry and on return, but not during the prepare.
    const auto prepareNext = [&](std::unique_lock<std::mutex>& lock, unsigned worker) {
        const std::size_t i = next++;
        lock.unlock();
        std::optional<T> value;
        std::exception_ptr error;
        try {
            value.emplace(prepare(i, worker));
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        if (error) failedAt = std::min(failedAt, i);
        Slot& slot = ring[i % window];
        slot.value = std::move(value);
        slot.error = std::move(error);
        slot.ready = true;
        if (i == awaited) resultReady.notify_all();
    };

    const auto work = [&](unsigned worker) {
        std::unique_lock lock(mutex);
        for (;;) {
            if (next >= taken + window)
                workReady.wait(lock, [&] { return stop || next >= failedAt || cancelled() || roomToWake(); });
            if (!mayStart()) {
                resultReady.notify_all(); // a cancelled committer may wait for an item never started
                return;
            }
            prepareNext(lock, worker);
        }
    };

    // The calling thread is one of the `jobs`: it commits, and while the next
    // item to commit is not ready it prepares one itself (as the last worker)
    // rather than wait. So -j 2 is two threads, not three on two cores.
    std::vector<std::thread> workers;
    struct Join {
        std::vector<std::thread>& workers;
        std::mutex& mutex;
        std::condition_variable& workReady;
        bool& stop;
        ~Join() {
            {
                std::lock_guard lock(mutex);
                stop = true;
            }
            workReady.notify_all();
            for (std::thread& t : workers)
                t.join();
        }
    } join{workers, mutex, workReady, stop};
    // Workers end (each after the item in hand) however the run ends; what
    // they prepared and nobody committed is destroyed with the ring, here.
    for (unsigned w = 0; w + 1 < jobs; ++w) {
        try {
            workers.emplace_back(work, w);
        } catch (const std::system_error&) {
            break; // no more threads to be had: the ones started do the work
        }
    }
    if (workers.empty()) {
        inTurn();
        return;
    }
    const unsigned self = jobs - 1;

    // Commits the items in order; false when a cancel ended the run.
    const auto inOrder = [&] {
        for (std::size_t i = 0; i < count; ++i) {
            std::optional<T> value;
            std::exception_ptr error;
            bool wake = false;
            {
                std::unique_lock lock(mutex);
                Slot& slot = ring[i % window];
                // A cancelled run may leave item i never started.
                const auto ready = [&] { return slot.ready || (cancelled() && next <= i); };
                bool idled = false;
                while (!ready()) {
                    if (mayStart()) {
                        prepareNext(lock, self);
                    } else if (!idled) {
                        idled = true;
                        lock.unlock();
                        idle();
                        lock.lock();
                    } else {
                        awaited = i;
                        resultReady.wait(lock);
                        awaited = count;
                    }
                }
                if (!slot.ready) return;
                value = std::move(slot.value);
                error = std::move(slot.error);
                slot = Slot{};
                taken = i + 1;
                wake = roomToWake();
            }
            if (wake) workReady.notify_all();
            if (error) std::rethrow_exception(error);
            if (cancelled()) return;
            commit(i, std::move(*value));
        }
    };
    try {
        inOrder();
    } catch (...) {
        idle();
        throw;
    }
    idle();
}

template <class Prepare, class Commit>
void RunInOrder(std::size_t count, unsigned jobs, Prepare&& prepare, Commit&& commit,
                const std::atomic<bool>* cancel = nullptr) {
    RunInOrder(count, jobs, std::forward<Prepare>(prepare), std::forward<Commit>(commit), cancel, [] {});
}

} // namespace veldo
