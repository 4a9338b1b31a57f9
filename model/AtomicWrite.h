// Writing files whole or not at all: one file, or a set of files committed
// together through a journal, with their temporary files removed when a
// signal ends the process.
#pragma once

#include "model/Notice.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace veldo {

// The folder that many sets are written into one after another (the files of
// a whole extraction): opened once instead of once per set. Each commit into
// it locks it against other Veldo writers for that commit alone, so that
// another writer never waits for a whole run (nor for a run that is suspended
// or waits for its output to be read between two commits). Named by a file in
// it (the folder part of fileInFolder, up to its last '/'); sets given it
// write their files of that folder through it.
class FileSetFolder {
public:
    explicit FileSetFolder(const std::string& fileInFolder);
    ~FileSetFolder();
    FileSetFolder(const FileSetFolder&) = delete;
    FileSetFolder& operator=(const FileSetFolder&) = delete;

private:
    friend class AtomicFileSet;
    friend void RecoverInterruptedSet(const std::string& folder);
    // The folder's descriptor, opened at the first call; -1 when it cannot be
    // opened (errno set). Sets on several threads may stage files through one
    // folder at once: the opening is guarded.
    int Open();
    // Whether path names a file directly in this folder.
    bool Holds(const std::string& path) const;
    // Takes the lock between processes, waiting (with a notice after a
    // second) while another holds it; Unlock lets it go.
    void Lock();
    void Unlock();

    std::string prefix_; // the folder part of its files' paths, '/' included; empty for "."
    std::mutex opening_;
    int fd_ = -1;
    bool locked_ = false;
};

// Files written as one set, all or nothing: each goes to a temporary file
// beside its target as it is added (on Linux an unnamed one, O_TMPFILE);
// Commit gives each its target's name (a link when the name is free, else a
// rename over the old file), and should one fail, puts back the files they
// replaced and removes the names given. A set destroyed before Commit removes
// its temporaries and changes nothing.
// Commits of sets into one folder are serialised between processes, so two
// writers of the same names leave one whole set, never a mix.
//
// A commit of several files is journalled (see RecoverInterruptedSet): a
// process killed part way leaves its set to be completed (when every new file
// had been named) or undone by the next commit into that folder; SIGINT,
// SIGTERM and SIGHUP wait until the commit under way is done.
//
// A target that exists must be a regular file the user may write: a
// write-protected file is refused (an unnamed file finds its target taken
// at Commit, and is refused there), and a replaced file keeps its mode.
class AtomicFileSet {
public:
    AtomicFileSet() = default;
    // A set whose files in folder are written through it (folder, when not
    // null, outlives the set).
    explicit AtomicFileSet(FileSetFolder* folder) : shared_(folder) {}
    ~AtomicFileSet();
    AtomicFileSet(const AtomicFileSet&) = delete;
    AtomicFileSet& operator=(const AtomicFileSet&) = delete;

    void Add(const std::string& path, const std::vector<std::span<const std::uint8_t>>& pieces);
    void Add(const std::string& path, std::span<const std::uint8_t> bytes);
    void Add(const std::string& path, const std::string& text);
    // A file whose bytes `write` puts into the open temporary file, for data
    // too large to hold in memory at once; it returns false (errno set) or
    // throws when writing failed. A bufferSize above BUFSIZ gives the stream a
    // buffer of that size.
    void AddWritten(const std::string& path, const std::function<bool(std::FILE*)>& write,
                    std::size_t bufferSize = 0);
    void Commit();

    // A group of sets committed as one: takes other's files (other is left
    // empty) as a further set of this one. The group is committed with one
    // lock, one journal and one look at each target, and a process ended
    // part way leaves the whole group old or new: a stronger guarantee than
    // each set's own. Sets that are absorbed should go to the folder of the
    // group's first file (see SharesFolderWith): the journal and the lock are
    // that folder's. Should a set's target be refused, which is found before
    // anything changes, the sets before it are committed in the group's
    // stead and Commit throws that set's error; a failure once files were
    // named leaves the whole group old. Either way FailedSet() says which set
    // failed and CommittedSets() how many sets (from the first) are in place.
    void Absorb(AtomicFileSet&& other);
    // The sets this one is made of (1 for a set that absorbed none).
    std::size_t Sets() const;
    // Whether the two sets' first files (those whose folders hold their
    // journals and are locked) are in one folder; true when either is empty.
    bool SharesFolderWith(const AtomicFileSet& other) const;
    // The files staged and not yet committed.
    std::size_t Files() const { return staged_.size(); }
    std::size_t FailedSet() const { return failedSet_; }
    std::size_t CommittedSets() const { return committedSets_; }

private:
    struct Staged {
        std::string target;
        std::string temp; // empty for an unnamed file
        int slot;
        int fd = -1; // an unnamed file's descriptor, kept until it is named
    };
    // The open folder of path (the shared one when it holds path, else the
    // set's own), or null for a file in yet another folder; throws when path
    // has no folder to write into.
    FileSetFolder* FolderOf(const std::string& path);
    // A new unnamed file for path, staged: its descriptor, or -1 where the
    // system has none (a named temporary file is used then).
    int StageUnnamed(const std::string& path);
    // A named temporary file for path, staged and open.
    std::FILE* StageNamed(const std::string& path);
    // Stages path and writes its bytes: the pieces, or what write puts there.
    void Stage(const std::string& path, const std::vector<std::span<const std::uint8_t>>* pieces,
               const std::function<bool(std::FILE*)>* write, std::size_t bufferSize);
    // Commit of a set of one file: one link or rename, nothing to journal.
    void CommitOne();
    // Commit of the first count files through the journal in folder;
    // changed says whether a failure came after the first change.
    void CommitJournaled(const std::filesystem::path& folder, std::size_t count, bool& changed);
    struct Journal; // its steps
    // Where a target is named: relative to the set's open folder when it has one.
    std::pair<int, const char*> Where(const std::string& target) const;
    // Gives an unnamed file a temporary name beside its target; 0, or errno.
    int NameUnnamed(Staged& s);
    std::vector<Staged> staged_;
    FileSetFolder* shared_ = nullptr;
    std::unique_ptr<FileSetFolder> own_; // the folder of the first file, when not shared_'s
    // Folders of absorbed sets, open while their files are staged here.
    std::vector<std::unique_ptr<FileSetFolder>> absorbed_;
    std::vector<FileSetFolder*> absorbedShared_;
    std::vector<std::size_t> setStarts_; // where each absorbed set's files begin; empty: one set
    std::size_t failedFile_ = 0, failedSet_ = 0, committedSets_ = 0;
};

// For AtomicFileSet::AddWritten's writers. Writes the pieces, in order, at
// the end of what was written; false (errno set) when writing failed. Pieces
// go to the system straight from the caller's memory, in gathered writes.
bool WritePieces(std::FILE* f, const std::vector<std::span<const std::uint8_t>>& pieces);
// Writes bytes over those at offset (which must have been written already),
// leaving further writes to go at the end; false (errno set) when it failed.
bool WriteBytesAt(std::FILE* f, std::uint64_t offset, std::span<const std::uint8_t> bytes);

// Writes a file so that an existing one is either replaced whole or left as it
// was: the bytes go to a temporary file in the same folder, which is renamed
// over the target only once everything has been written and flushed.
void WriteFileAtomic(const std::string& path, std::span<const std::uint8_t> bytes);
// The same, the file's bytes given as consecutive pieces.
void WriteFileAtomic(const std::string& path, const std::vector<std::span<const std::uint8_t>>& pieces);
void WriteFileAtomic(const std::string& path, const std::string& text);

// Completes or undoes, in the folder given, the set of files whose commit a
// process ended part way (killed between two of its renames), as the next
// commit into that folder does before it writes: completed when every new
// file had been named, else the old files are left as they were; either way
// no temporary file stays. The set is found by its journal, .veldo-set.journal
// in the folder of the set's first file. Throws EInOutError, keeping the
// journal, when a file cannot be put in place.
void RecoverInterruptedSet(const std::string& folder);

// For tests: called with 1, 2, ... after each change a commit of several files
// makes to the file system (its journal written, each new file named, the
// journal's state written, each rename, each old file and the journal
// removed), so that a test can end the process there. Null for none.
using CommitStepHook = void (*)(int step);
void SetCommitStepHook(CommitStepHook hook);

// Where a writer that waits for another's lock on a folder says so (default:
// stderr).
void SetFolderWaitNotifier(Notifier notifier);

// For programs: ignore SIGXFSZ (a write past the file-size limit then fails
// with a message instead of killing the process) and, on SIGINT, SIGTERM and
// SIGHUP, remove the temporary files of writes under way before ending.
void RemoveTemporariesOnSignals();

} // namespace veldo
