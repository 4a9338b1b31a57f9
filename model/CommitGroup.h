// Many items of a batch (its textures) put in place a group at a time.
#pragma once

#include "model/AtomicWrite.h"
#include "model/WorkerPool.h"

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace veldo {

// Textures a group holds at most before it is committed.
inline constexpr std::size_t kGroupItems = 64;

// The items of a batch, each with its set of staged files, committed in
// input order a group at a time: every item's set absorbed into one set (see
// AtomicFileSet::Absorb), so that a group costs one lock, one journal and
// one look at each target instead of one each per item. An item's report
// (its log line, its notices) waits for its files to be in place: it is made
// at the group's commit, in input order, so the log is the same whatever
// the groups were.
//
// A process ended part way through a group's commit leaves the whole group
// old or new (each item's set by itself would only be old or new). The
// commit of a group whose item cannot be put in place reports the items
// before it and throws that item's error: a target refused is found before
// anything changes, and the items before it are committed without it; a
// failure once files were named (an I/O error) leaves the whole group old,
// and only the items without files before the first set are reported then.
//
// A group is committed by its owner: when the next item is not ready yet
// (RunInOrder's idle), when it is Full, before an item's error is told, and
// at the end. Destroyed uncommitted, it writes nothing.
class CommitGroup {
public:
    // Up to maxItems items and maxFiles staged files (each holds a descriptor
    // until the commit) in one group.
    explicit CommitGroup(std::size_t maxItems = kGroupItems,
                         std::size_t maxFiles = GroupFilesWithinOpenFileLimit());
    ~CommitGroup();
    CommitGroup(const CommitGroup&) = delete;
    CommitGroup& operator=(const CommitGroup&) = delete;

    // An item: its files (taken from files, which is left empty), its report
    // once they are in place, and, should they fail, how its error is told
    // (called in the handler of the error: it throws it, or another naming
    // the item). An item whose files go to another folder than the group's
    // first (whose journal and lock the group takes) commits the group first;
    // a group that is full with it is committed.
    void Add(AtomicFileSet& files, std::function<void()> done, std::function<void()> failed = {});
    // An item without files: its report waits for the items before it.
    void Add(std::function<void()> done);
    // An item that failed before its files were staged: the group is
    // committed, then tell() says what the item has to say (its notices),
    // then its error is told through failed, as Add's are.
    [[noreturn]] void Fail(std::exception_ptr error, const std::function<void()>& tell = {},
                           const std::function<void()>& failed = {});
    // Whether the group has reached its limits.
    bool Full() const;
    // Puts every item's files in place, as one set, and makes their reports
    // in order; on a failure, see above. The group is empty afterwards.
    void Commit();

private:
    struct Item {
        std::size_t set; // the index of its set (for an item without files: of the next set)
        bool hasFiles;
        std::function<void()> done, failed;
    };
    std::size_t maxItems_, maxFiles_;
    std::unique_ptr<AtomicFileSet> files_;
    std::vector<Item> items_;
    std::size_t sets_ = 0; // the sets absorbed into files_
};

} // namespace veldo
