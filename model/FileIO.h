// Byte sources for the readers of untrusted files, and the safe writer.
//
// A ByteSource knows its size and position; every read checks the remaining
// length first and throws EInOutError("Read beyond end of file") rather than
// reading past the end. Readers check each size and count that a header
// announces against Remaining() before allocating anything for it.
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

class ByteSource {
public:
    virtual ~ByteSource() = default;

    std::uint64_t Size() const { return size_; }
    std::uint64_t Position() const { return pos_; }
    std::uint64_t Remaining() const { return pos_ <= size_ ? size_ - pos_ : 0; }

    // Moves anywhere; a position past the end fails at the next read.
    void Seek(std::uint64_t pos);
    // A start position handed in by a caller; a negative one fails like a read
    // past the end.
    void SeekTo(std::int64_t pos);
    void Skip(std::uint64_t count);
    void Read(void* dest, std::size_t count);
    // Reads count consecutive rows of rowBytes each, row i to first + i * step
    // (a negative step fills an image from its bottom row up).
    void ReadRows(std::uint8_t* first, std::ptrdiff_t step, std::size_t count, std::size_t rowBytes);

    std::uint8_t ReadU8();
    std::uint16_t ReadU16();
    std::int32_t ReadI32();
    std::uint32_t ReadU32();

    // Throws the short-file error unless count bytes remain.
    void Require(std::uint64_t count) const;

protected:
    virtual void ReadAt(std::uint64_t pos, void* dest, std::size_t count) = 0;
    // The rows of ReadRows, known to lie within the source.
    virtual void ReadRowsAt(std::uint64_t pos, std::uint8_t* first, std::ptrdiff_t step, std::size_t count,
                            std::size_t rowBytes);
    std::uint64_t size_ = 0;
    std::uint64_t pos_ = 0;
};

// A file opened for reading; throws EFOpenError when it cannot be opened or is
// not a regular file (a FIFO or device would block or never end: it is refused
// before anything waits on it).
class FileSource final : public ByteSource {
public:
    explicit FileSource(const std::string& path);
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

private:
    void ReadAt(std::uint64_t pos, void* dest, std::size_t count) override;
    void ReadRowsAt(std::uint64_t pos, std::uint8_t* first, std::ptrdiff_t step, std::size_t count,
                    std::size_t rowBytes) override;
    // Reads count bytes at pos straight from the file.
    void ReadFile(std::uint64_t pos, void* dest, std::size_t count);

    // Small reads are served from a buffer that starts small after every
    // jump (a header read between stepped-over pixels costs a few KB, not a
    // whole buffer) and doubles while reading goes on where it left off or
    // less than the next refill further on.
    // Reads as large as the buffer go straight into the caller's memory.
    static constexpr std::size_t kMinBuffer = std::size_t(4) << 10;
    static constexpr std::size_t kMaxBuffer = std::size_t(256) << 10;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t bufferCapacity_ = 0;
    std::uint64_t bufferPos_ = 0; // file position of buffer_[0]
    std::size_t bufferBytes_ = 0; // valid bytes in buffer_
    std::size_t nextRefill_ = kMinBuffer;
#ifdef _WIN32
    std::FILE* file_ = nullptr;
#else
    int fd_ = -1;
#endif
    std::string path_;
};

// Bytes already in memory (tests, fuzzing, whole-file scans).
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes);

private:
    void ReadAt(std::uint64_t pos, void* dest, std::size_t count) override;
    std::span<const std::uint8_t> bytes_;
};

// Reads a whole file; throws EFOpenError or EInOutError.
std::vector<std::uint8_t> ReadWholeFile(const std::string& path);

bool FileExists(const std::string& path);

// Paths are UTF-8 text inside Veldo; these convert to and from the system's
// own path type (wide characters on Windows).
std::filesystem::path PathFromUtf8(const std::string& path);
std::string Utf8FromPath(const std::filesystem::path& path);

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
    // Commit of several files through the journal in folder.
    void CommitJournaled(const std::filesystem::path& folder);
    // Where a target is named: relative to the set's open folder when it has one.
    std::pair<int, const char*> Where(const std::string& target) const;
    // Gives an unnamed file a temporary name beside its target; 0, or errno.
    int NameUnnamed(Staged& s);
    std::vector<Staged> staged_;
    FileSetFolder* shared_ = nullptr;
    std::unique_ptr<FileSetFolder> own_; // the folder of the first file, when not shared_'s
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
