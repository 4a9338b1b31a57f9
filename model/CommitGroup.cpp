/*
 * Collects AtomicFileSets that share a folder into one commit and runs each item's done callback
 * after that commit. Each item records how many sets came before it. This lets a failed commit
 * still run done for the items it covered and failed for the set it stopped at, and then rethrow.
 */
#include "model/CommitGroup.h"

#include <utility>

namespace veldo {

CommitGroup::CommitGroup(std::size_t maxItems, std::size_t maxFiles)
    : maxItems_(maxItems), maxFiles_(maxFiles), files_(std::make_unique<AtomicFileSet>()) {}

CommitGroup::~CommitGroup() = default;

void CommitGroup::Add(AtomicFileSet& files, std::function<void()> done, std::function<void()> failed) {
    // A set from a different folder first commits the current group.
    if (!files_->SharesFolderWith(files)) Commit();
    files_->Absorb(std::move(files));
    items_.push_back({sets_++, true, std::move(done), std::move(failed)});
    if (Full()) Commit();
}

void CommitGroup::Add(std::function<void()> done) {
    // Here set is the number of sets added so far, so this item counts as done once all of those
    // sets are committed.
    items_.push_back({sets_, false, std::move(done), {}});
}

void CommitGroup::Fail(std::exception_ptr error, const std::function<void()>& tell,
                       const std::function<void()>& failed) {
    Commit();
    if (tell) tell();
    try {
        std::rethrow_exception(std::move(error));
    } catch (...) {
        if (failed) failed();
        throw;
    }
}

bool CommitGroup::Full() const {
    return items_.size() >= maxItems_ || files_->Files() >= maxFiles_;
}

void CommitGroup::Commit() {
    // The group is taken apart first: whatever the commit does, it is empty
    // afterwards.
    std::unique_ptr<AtomicFileSet> files = std::exchange(files_, std::make_unique<AtomicFileSet>());
    const std::vector<Item> items = std::exchange(items_, {});
    sets_ = 0;
    try {
        files->Commit();
    } catch (...) {
        const std::size_t committed = files->CommittedSets(), failed = files->FailedSet();
        for (const Item& item : items) {
            // Items are stored in the order added, so set never decreases. For example, with 2
            // sets committed, sets 0 and 1 run done, as does a fileless item added after set 1.
            if (item.hasFiles ? item.set >= committed : item.set > committed) break;
            if (item.done) item.done();
        }
        for (const Item& item : items)
            if (item.hasFiles && item.set == failed && item.failed) item.failed();
        throw;
    }
    for (const Item& item : items)
        if (item.done) item.done();
}

} // namespace veldo
