#include "model/AtomicWrite.h"

#include "model/Utf8Path.h"

#include "model/Errors.h"
#include "model/Notice.h"

#ifdef _WIN32
#include <io.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cwchar>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <system_error>
#include <thread>

namespace veldo {

namespace {

// Temporary files of writes under way, for removal when a signal ends the
// process. Fixed slots: a signal handler may neither allocate nor lock.
constexpr int kTempSlots = 64;
constexpr std::size_t kTempPathMax = 4096;
// Initialised at compile time: a table filled in by code at start-up would
// fault in its 256 KB in every run of every command.
struct TempSlot {
    std::atomic<int> state{0}; // 0 free, 1 being filled, 2 holds a path
    char path[kTempPathMax] = {};
};
constinit TempSlot g_tempSlots[kTempSlots];

int RegisterTemp(const std::string& path) {
    if (path.size() >= kTempPathMax) return -1;
    for (int i = 0; i < kTempSlots; ++i) {
        int expected = 0;
        if (g_tempSlots[i].state.compare_exchange_strong(expected, 1)) {
            std::memcpy(g_tempSlots[i].path, path.c_str(), path.size() + 1);
            g_tempSlots[i].state.store(2);
            return i;
        }
    }
    return -1; // more writes at once than slots: that one is not cleaned up on a signal
}

void UnregisterTemp(int slot) {
    if (slot >= 0) g_tempSlots[slot].state.store(0);
}

// Commits under way in this process. A commit keeps the signals that end
// the program blocked in its own thread; a signal taken in another thread
// waits for it, so that its set ends wholly old or wholly new.
std::atomic<int> g_commitsUnderWay{0};

void PauseBriefly() {
#ifdef _WIN32
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
#else
    struct timespec pause {
        0, 10 * 1000 * 1000
    };
    ::nanosleep(&pause, nullptr);
#endif
}

extern "C" void RemoveTemporariesAndEnd(int sig) {
    while (g_commitsUnderWay.load() > 0)
        PauseBriefly();
    for (TempSlot& slot : g_tempSlots)
        if (slot.state.load() == 2) {
#ifdef _WIN32
            _unlink(slot.path);
#else
            ::unlink(slot.path);
#endif
        }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

std::string CreateErrorText(const std::string& path, int err) {
    return "Cannot create file \"" + path + "\". " + std::strerror(err);
}

std::filesystem::path FsPath(const std::string& path) {
    return PathFromUtf8(path);
}

#ifndef _WIN32
// Names relative to no open folder.
constexpr int kCurrentFolder = AT_FDCWD;
#else
constexpr int kCurrentFolder = -100;
#endif

// What one look at a target found: whether a file is there, and its mode.
struct TargetState {
    bool exists = false;
    unsigned mode = 0;
};

// Refuses a target that must not be replaced (path, for the message, is
// named by name relative to the open folder dir); says whether it exists and
// the mode an existing one has.
TargetState CheckTarget(const std::string& path, int dir, const char* name) {
#ifndef _WIN32
    // One look at the target: another writer may be replacing it meanwhile,
    // and a file that vanishes is simply a new one.
    struct stat st {};
    if (::fstatat(dir, name, &st, 0) != 0) return {};
    if (S_ISDIR(st.st_mode)) throw EFCreateError(CreateErrorText(path, EISDIR));
    if (!S_ISREG(st.st_mode)) throw EFCreateError("Cannot create file \"" + path + "\". Not a regular file");
    bool writable = (st.st_mode & 0222) != 0;
    if (writable && ::faccessat(dir, name, W_OK, 0) != 0 && errno != ENOENT) writable = false;
    if (!writable) throw EFCreateError("Cannot create file \"" + path + "\". It is write-protected");
    return {true, unsigned(st.st_mode & 07777)};
#else
    (void)dir, (void)name;
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status target = fs::status(FsPath(path), ec);
    if (target.type() == fs::file_type::not_found || ec) return {};
    if (target.type() == fs::file_type::directory) throw EFCreateError(CreateErrorText(path, EISDIR));
    if (target.type() != fs::file_type::regular)
        throw EFCreateError("Cannot create file \"" + path + "\". Not a regular file");
    if ((target.permissions() & fs::perms::owner_write) == fs::perms::none)
        throw EFCreateError("Cannot create file \"" + path + "\". It is write-protected");
    return {true, 0};
#endif
}

// The mode an existing target has (0 for a new file); refuses one that must
// not be replaced.
unsigned TargetMode(const std::string& path) {
    return CheckTarget(path, kCurrentFolder, path.c_str()).mode;
}

#ifndef _WIN32
// The folder part of path, '/' included (empty for a name alone).
std::string FolderPart(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Writes the pieces, in order, at the descriptor's position; false (errno set)
// when writing failed.
bool WriteDescriptorPieces(int fd, const std::vector<std::span<const std::uint8_t>>& pieces) {
    constexpr std::size_t kBatch = 1024; // IOV_MAX on the systems this runs on
    struct iovec batch[kBatch];
    std::size_t count = 0, next = 0;
    while (next < pieces.size() || count) {
        while (count < kBatch && next < pieces.size()) {
            const std::span<const std::uint8_t> piece = pieces[next++];
            if (!piece.empty()) batch[count++] = {const_cast<std::uint8_t*>(piece.data()), piece.size()};
        }
        if (!count) break;
        ssize_t written = ::writev(fd, batch, int(count));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = EIO;
            return false;
        }
        // Drops what was written, keeping the rest of a piece written in part.
        std::size_t done = 0;
        while (done < count && std::size_t(written) >= batch[done].iov_len)
            written -= ssize_t(batch[done++].iov_len);
        std::copy(batch + done, batch + count, batch);
        count -= done;
        if (count && written > 0) {
            batch[0].iov_base = static_cast<std::uint8_t*>(batch[0].iov_base) + written;
            batch[0].iov_len -= std::size_t(written);
        }
    }
    return true;
}
#endif

} // namespace

namespace {

// A name for a temporary file in folder (not yet taken when it was made).
std::filesystem::path TempName(const std::filesystem::path& folder) {
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    return folder / (".veldo-" + std::to_string(rng() % 1000000000ULL) + ".tmp");
}

#if defined(__linux__) && defined(O_TMPFILE)
// Files of a set are written as unnamed files (O_TMPFILE) where the system
// allows, and given their names by a link at commit: one change to the
// folder per file instead of a create and a rename, and nothing to remove
// when the process ends early. Up to this many a set (each holds a
// descriptor until commit).
constexpr std::size_t kMaxUnnamed = 256;

bool CanLinkDescriptors() {
    static const bool can = ::access("/proc/self/fd", X_OK) == 0;
    return can;
}
#endif

// Gives the unnamed file fd the name `name` relative to the folder dir (or
// AT_FDCWD); false (errno set) when it cannot.
bool LinkUnnamed(int fd, int dir, const char* name) {
#if defined(__linux__) && defined(O_TMPFILE)
    // The descriptor itself names the file where the system lets this user
    // do so; else (without privileges) linkat takes it through /proc.
    static std::atomic<bool> direct{true};
    const bool tried = direct.load(std::memory_order_relaxed);
    if (tried) {
        if (::linkat(fd, "", dir, name, AT_EMPTY_PATH) == 0) return true;
        if (errno == EEXIST) return false; // the name is taken, however the file is named
    }
    char proc[32];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, proc, dir, name, AT_SYMLINK_FOLLOW) != 0) return false;
    if (tried) direct.store(false, std::memory_order_relaxed); // refused for want of privileges
    return true;
#else
    (void)fd, (void)dir, (void)name;
    errno = ENOTSUP;
    return false;
#endif
}

void CloseDescriptor(int fd) {
#ifndef _WIN32
    if (fd >= 0) ::close(fd);
#else
    (void)fd;
#endif
}

Notifier g_waitNotifier;

// Takes a folder's lock between Veldo processes. tryLock() gives 1 when it
// took the lock, 0 while another process holds it, -1 when the folder cannot
// be locked; wait() waits for it (false: it cannot be taken). A writer that
// still waits after a second says so, and for what: the other writer may be
// suspended, or stopped at a full pipe this one should empty.
template <class Try, class Wait> bool WaitForFolder(const std::string& folder, Try&& tryLock, Wait&& wait) {
    const int got = tryLock();
    if (got != 0) return got > 0;
    std::mutex m;
    std::condition_variable cv;
    bool taken = false;
    std::thread teller([&] {
        std::unique_lock<std::mutex> lock(m);
        if (!cv.wait_for(lock, std::chrono::seconds(1), [&] { return taken; }))
            Notify(g_waitNotifier, "Waiting for another Veldo program to finish writing into the folder \"" +
                                       folder +
                                       "\" (it may be suspended, or waiting for its output to be read)");
    });
    const bool locked = wait();
    {
        std::lock_guard<std::mutex> lock(m);
        taken = true;
    }
    cv.notify_one();
    teller.join();
    return locked;
}

} // namespace

FileSetFolder::FileSetFolder(const std::string& fileInFolder) {
#ifndef _WIN32
    prefix_ = FolderPart(fileInFolder);
#else
    (void)fileInFolder;
#endif
}

FileSetFolder::~FileSetFolder() {
    CloseDescriptor(fd_); // and with it the lock
}

int FileSetFolder::Open() {
#ifndef _WIN32
    std::lock_guard lock(opening_);
    if (fd_ < 0) {
        const char* folder = prefix_.empty() ? "." : prefix_.c_str();
        fd_ = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#ifdef O_PATH
        // A folder the user may write but not list: written into, not locked.
        if (fd_ < 0 && errno == EACCES) fd_ = ::open(folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
#endif
    }
#endif
    return fd_;
}

bool FileSetFolder::Holds(const std::string& path) const {
    return path.size() > prefix_.size() && path.compare(0, prefix_.size(), prefix_) == 0 &&
           path.find('/', prefix_.size()) == std::string::npos;
}

void FileSetFolder::Lock() {
#ifndef _WIN32
    // Advisory, between Veldo processes. A folder that cannot be locked (one
    // the user may write but not list) is written unlocked.
    if (locked_ || Open() < 0) return;
    const std::string shown = prefix_.empty()  ? std::string(".")
                              : prefix_ == "/" ? prefix_
                                               : prefix_.substr(0, prefix_.size() - 1);
    locked_ = WaitForFolder(
        shown, [&] { return ::flock(fd_, LOCK_EX | LOCK_NB) == 0 ? 1
                            : errno == EWOULDBLOCK               ? 0
                                                                 : -1; },
        [&] {
            while (::flock(fd_, LOCK_EX) != 0)
                if (errno != EINTR) return false;
            return true;
        });
#endif
}

void FileSetFolder::Unlock() {
#ifndef _WIN32
    if (locked_) ::flock(fd_, LOCK_UN);
    locked_ = false;
#endif
}

AtomicFileSet::~AtomicFileSet() {
    std::error_code ec;
    for (const Staged& s : staged_) {
        if (!s.temp.empty()) std::filesystem::remove(FsPath(s.temp), ec);
        UnregisterTemp(s.slot);
        CloseDescriptor(s.fd);
    }
}

void AtomicFileSet::Add(const std::string& path, std::span<const std::uint8_t> bytes) {
    Add(path, std::vector<std::span<const std::uint8_t>>{bytes});
}

void AtomicFileSet::Add(const std::string& path, const std::string& text) {
    Add(path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

FileSetFolder* AtomicFileSet::FolderOf(const std::string& path) {
    // A NUL would cut the name short where the system reads it: another file
    // than the one named would be written.
    if (path.empty() || path.find('\0') != std::string::npos)
        throw EFCreateError(CreateErrorText(path, EINVAL));
#ifndef _WIN32
    FileSetFolder* folder = shared_ && shared_->Holds(path) ? shared_
                            : own_ && own_->Holds(path)     ? own_.get()
                                                            : nullptr;
    // The set's own folder is that of its first file (the one its commit locks).
    if (!folder && (!own_ || staged_.empty())) {
        own_ = std::make_unique<FileSetFolder>(path);
        folder = own_.get();
    }
    if (folder) {
        if (folder->Open() < 0) throw EFCreateError(CreateErrorText(path, ENOENT));
        return folder;
    }
    // A file in yet another folder is written by its path.
    const std::string part = FolderPart(path);
    struct stat st {};
    if (::stat(part.empty() ? "." : part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw EFCreateError(CreateErrorText(path, ENOENT));
    return nullptr;
#else
    std::filesystem::path folder = FsPath(path).parent_path();
    std::error_code ec;
    if (!std::filesystem::is_directory(folder.empty() ? std::filesystem::path(".") : folder, ec))
        throw EFCreateError(CreateErrorText(path, ENOENT));
    return nullptr;
#endif
}

int AtomicFileSet::StageUnnamed(const std::string& path) {
    FileSetFolder* folder = FolderOf(path);
#if defined(__linux__) && defined(O_TMPFILE)
    if (staged_.size() >= kMaxUnnamed || !CanLinkDescriptors()) return -1;
    const int fd = folder ? ::openat(folder->fd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666)
                          : ::open(FolderPart(path).empty() ? "." : FolderPart(path).c_str(),
                                   O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    // Not on this file system (or no descriptor left): a named temporary file.
    if (fd < 0) return -1;
    staged_.push_back({path, std::string(), -1, fd});
    return fd;
#else
    (void)folder;
    return -1;
#endif
}

std::FILE* AtomicFileSet::StageNamed(const std::string& path) {
    namespace fs = std::filesystem;
    const unsigned mode = TargetMode(path);
    fs::path folder = FsPath(path).parent_path();
    if (folder.empty()) folder = ".";
    fs::path temp;
    std::FILE* f = nullptr;
    int slot = -1;
    for (int attempt = 0; attempt < 16 && !f; ++attempt) {
        temp = TempName(folder);
        slot = RegisterTemp(Utf8FromPath(temp));
#ifdef _WIN32
        f = _wfopen(temp.c_str(), L"wbx");
#else
        f = std::fopen(temp.c_str(), "wbx");
#endif
        if (!f) {
            const int err = errno;
            UnregisterTemp(slot);
            slot = -1;
            errno = err;
            if (err != EEXIST) break;
        }
    }
    if (!f) throw EFCreateError(CreateErrorText(path, errno));
    staged_.push_back({path, Utf8FromPath(temp), slot});
#ifndef _WIN32
    // A replaced file keeps its mode; a new one gets the usual mode for new files.
    if (mode) ::fchmod(::fileno(f), mode_t(mode));
#else
    (void)mode;
#endif
    return f;
}

void AtomicFileSet::AddWritten(const std::string& path, const std::function<bool(std::FILE*)>& write,
                               std::size_t bufferSize) {
    Stage(path, nullptr, &write, bufferSize);
}

void AtomicFileSet::Add(const std::string& path, const std::vector<std::span<const std::uint8_t>>& pieces) {
    Stage(path, &pieces, nullptr, 0);
}

void AtomicFileSet::Stage(const std::string& path, const std::vector<std::span<const std::uint8_t>>* pieces,
                          const std::function<bool(std::FILE*)>* write, std::size_t bufferSize) {
    const auto writeError = [&](int err) {
        return EInOutError("Cannot write file \"" + path + "\". " + std::strerror(err ? err : EIO));
    };
    const int fd = StageUnnamed(path);
    std::FILE* f = nullptr;
#ifndef _WIN32
    if (fd >= 0 && pieces) {
        // The pieces go to the unnamed file straight from the caller's
        // memory: no stream is needed.
        if (!WriteDescriptorPieces(fd, *pieces)) throw writeError(errno);
        return;
    }
    if (fd >= 0) {
        // The stream writes through a second descriptor: the staged one stays
        // open to be named at commit.
        const int second = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (second >= 0) f = ::fdopen(second, "wb");
        if (!f) {
            const int err = errno;
            CloseDescriptor(second);
            throw EFCreateError(CreateErrorText(path, err));
        }
    }
#else
    (void)fd;
#endif
    if (!f) f = StageNamed(path);

    // Declared after f was opened and freed after it is closed below.
    std::unique_ptr<char[]> buffer;
    if (bufferSize > BUFSIZ) {
        buffer.reset(new char[bufferSize]);
        std::setvbuf(f, buffer.get(), _IOFBF, bufferSize);
    }
    bool ok = true;
    int err = 0;
    try {
        ok = pieces ? WritePieces(f, *pieces) : (*write)(f);
        err = ok ? 0 : errno;
    } catch (...) {
        std::fclose(f);
        throw;
    }
    if (std::fflush(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) throw writeError(err);
}

namespace {

// A set of several files is committed through a journal in the folder of its
// first file, so that a commit cut short (the process killed between two
// changes) can be completed or undone by the next commit into that folder.
// The journal lists each target with the temporary name its new file has
// until the commit, and whether it replaces a file (kept under the temporary
// name with ".old" added until every new file is in place):
//   "VELDO-SET 2" NUL, per file: "R" or "N" NUL target NUL temporary NUL,
//   "END" NUL, then one state byte when it is reached:
//   'C': every new file is named and the renames begin: the set is completed;
//   'A': a rename failed: the old set is put back.
// A new file ("N") without a temporary name is an unnamed file (O_TMPFILE)
// linked straight to its free target, before the state byte: one change to
// the folder instead of a link and a rename. Undoing the set removes such a
// target where it was linked; the data of one not linked yet went with the
// process that wrote it.
// A journal without a state byte (cut short before its first rename) is
// undone: its temporary files are removed. Names are relative to the
// journal's folder, or absolute for a file of another folder. Version 1 of
// the journal (every new file with a temporary name) is read as well.
constexpr char kJournalName[] = ".veldo-set.journal";
constexpr std::string_view kJournalMagic = "VELDO-SET 2";
constexpr std::string_view kJournalMagicV1 = "VELDO-SET 1";
constexpr char kJournalEnd[] = "END";

CommitStepHook g_stepHook = nullptr;
// The changes to the file system the current commit of this thread made.
thread_local int t_commitSteps = 0;

// Counts a change, for the tests' hook.
void step() {
    ++t_commitSteps;
    if (g_stepHook) g_stepHook(t_commitSteps);
}

// Keeps the signals that end the program from interrupting a commit in this
// thread (they are taken once it is done), and counts the commit for signal
// handlers in other threads.
class CommitGuard {
public:
    CommitGuard() {
#ifndef _WIN32
        sigset_t block;
        sigemptyset(&block);
        for (int sig : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&block, sig);
        ::pthread_sigmask(SIG_BLOCK, &block, &old_);
#endif
        g_commitsUnderWay.fetch_add(1);
    }
    ~CommitGuard() {
        g_commitsUnderWay.fetch_sub(1);
#ifndef _WIN32
        ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
#endif
    }
    CommitGuard(const CommitGuard&) = delete;
    CommitGuard& operator=(const CommitGuard&) = delete;

private:
#ifndef _WIN32
    sigset_t old_{};
#endif
};

std::filesystem::path FolderOfFile(const std::string& path) {
    const std::filesystem::path folder = FsPath(path).parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

// A file's name in the journal of folder.
std::string JournalEntry(const std::filesystem::path& folder, const std::string& path) {
    const std::filesystem::path p = FsPath(path);
    if (FolderOfFile(path) == folder) return Utf8FromPath(p.filename());
    std::error_code ec;
    return Utf8FromPath(std::filesystem::absolute(p, ec));
}

std::filesystem::path JournalPath(const std::filesystem::path& folder, std::string_view entry) {
    const std::filesystem::path p = FsPath(std::string(entry));
    return p.is_absolute() ? p : folder / p;
}

std::FILE* OpenFile(const std::filesystem::path& path, const char* mode) {
#ifdef _WIN32
    const std::wstring wide(mode, mode + std::strlen(mode));
    return _wfopen(path.c_str(), wide.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}

// Hands what the stream holds to the system: the journal must be in the file,
// whole, before any file it names is renamed. Written through to the disk it
// is not: the journal is there for a process that ends part way, whose
// written data the system keeps, and the files of a set are not synced
// either (a sync per texture made an extraction about twice as slow).
bool FlushJournal(std::FILE* f) {
    return std::fflush(f) == 0;
}

std::string InterruptedSetError(const std::filesystem::path& journal, const std::string& why) {
    return "An interrupted write of a set of files could not be completed or undone (" + why + "); " +
           Utf8FromPath(journal) + " lists its files";
}

// Completes or undoes the set that the journal in folder describes, if there
// is one, and removes the journal; throws EInOutError (keeping the journal)
// when a file cannot be put in place.
void ReplayJournal(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    const fs::path journal = folder / kJournalName;
    std::FILE* f = OpenFile(journal, "rb");
    if (!f) {
        if (errno == ENOENT) return;
        throw EInOutError(InterruptedSetError(journal, std::strerror(errno)));
    }
    std::string text;
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
        text.append(chunk, n);
    std::fclose(f);

    struct Entry {
        bool replaces;
        fs::path target, temp;
    };
    std::vector<Entry> entries;
    bool complete = false;
    char state = 0;
    std::size_t at = 0;
    // The next NUL-ended field, or nothing when the journal was cut short.
    auto field = [&]() -> std::optional<std::string_view> {
        const std::size_t end = text.find('\0', at);
        if (end == std::string::npos) return std::nullopt;
        const std::string_view value(text.data() + at, end - at);
        at = end + 1;
        return value;
    };
    const auto magic = field();
    if (!magic) {
        // Cut short in its first line: nothing was named yet.
        if (!kJournalMagic.starts_with(text) && !kJournalMagicV1.starts_with(text))
            throw EInOutError(InterruptedSetError(journal, "not a journal of this program"));
    } else if (*magic != kJournalMagic && *magic != kJournalMagicV1) {
        throw EInOutError(InterruptedSetError(journal, "not a journal of this program"));
    } else {
        // Only version 2 links new files straight to their targets.
        const bool direct = *magic == kJournalMagic;
        while (const auto flag = field()) {
            if (*flag == kJournalEnd) {
                complete = true;
                break;
            }
            const auto target = field(), temp = field();
            if (!target || !temp) break;
            const bool replaces = *flag == "R";
            if ((!replaces && *flag != "N") || target->empty() || (temp->empty() && (replaces || !direct)))
                throw EInOutError(InterruptedSetError(journal, "not a journal of this program"));
            entries.push_back({replaces, JournalPath(folder, *target),
                               temp->empty() ? fs::path() : JournalPath(folder, *temp)});
        }
        if (complete && at < text.size()) state = text.back();
    }

    std::error_code ec;
    auto backupOf = [](const Entry& e) {
        fs::path backup = e.temp;
        backup += ".old";
        return backup;
    };
    auto fail = [&](const fs::path& file, const std::error_code& err) {
        throw EInOutError(InterruptedSetError(journal, Utf8FromPath(file) + ": " + err.message()));
    };
    if (state == 'C') {
        // Every new file was named: the set is completed (the files linked
        // straight to their targets are there already).
        for (const Entry& e : entries)
            if (!e.temp.empty() && fs::exists(e.temp, ec)) {
                fs::rename(e.temp, e.target, ec);
                if (ec) fail(e.target, ec);
            }
        for (const Entry& e : entries)
            if (e.replaces) fs::remove(backupOf(e), ec);
    } else {
        // Put back what was replaced, remove what was added, last file first.
        for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
            if (e->temp.empty()) {
                // A new file linked straight to its free target, if it got
                // that far.
                fs::remove(e->target, ec);
                if (ec) fail(e->target, ec);
                continue;
            }
            const bool staged = fs::exists(e->temp, ec);
            const fs::path backup = backupOf(*e);
            if (fs::exists(backup, ec)) {
                fs::rename(backup, e->target, ec);
                if (ec) fail(e->target, ec);
            } else if (!staged && !e->replaces && state == 'A') {
                fs::remove(e->target, ec); // its new file was put in place
            }
            if (staged) fs::remove(e->temp, ec);
        }
    }
    fs::remove(journal, ec);
    if (ec) fail(journal, ec);
}

#ifdef _WIN32
// The lock of a folder between Veldo processes on Windows: a named mutex of
// the session, named after the folder's full path (in one case, as the file
// system compares names). A mutex whose holder ended is taken over.
class FolderMutex {
public:
    explicit FolderMutex(const std::filesystem::path& folder) {
        std::error_code ec;
        std::wstring key = std::filesystem::absolute(folder, ec).lexically_normal().wstring();
        std::uint64_t hash = 14695981039346656037ULL;
        for (wchar_t c : key) {
            hash ^= std::uint64_t(std::uint16_t(std::towupper(std::wint_t(c))));
            hash *= 1099511628211ULL;
        }
        wchar_t name[64];
        std::swprintf(name, 64, L"Local\\veldo-folder-%016llx", static_cast<unsigned long long>(hash));
        handle_ = CreateMutexW(nullptr, FALSE, name);
        if (!handle_) return;
        owned_ = WaitForFolder(
            Utf8FromPath(folder),
            [&] {
                const DWORD got = WaitForSingleObject(handle_, 0);
                return got == WAIT_OBJECT_0 || got == WAIT_ABANDONED ? 1 : got == WAIT_TIMEOUT ? 0 : -1;
            },
            [&] {
                const DWORD got = WaitForSingleObject(handle_, INFINITE);
                return got == WAIT_OBJECT_0 || got == WAIT_ABANDONED;
            });
    }
    ~FolderMutex() {
        if (owned_) ReleaseMutex(handle_);
        if (handle_) CloseHandle(handle_);
    }
    FolderMutex(const FolderMutex&) = delete;
    FolderMutex& operator=(const FolderMutex&) = delete;

private:
    HANDLE handle_ = nullptr;
    bool owned_ = false;
};
#endif

} // namespace

void SetCommitStepHook(CommitStepHook hook) {
    g_stepHook = hook;
}

void SetFolderWaitNotifier(Notifier notifier) {
    g_waitNotifier = std::move(notifier);
}

void AtomicFileSet::Absorb(AtomicFileSet&& other) {
    // The files staged before the first set absorbed are a set of their own.
    if (setStarts_.empty() && !staged_.empty()) setStarts_.push_back(0);
    if (setStarts_.empty() && staged_.empty() && !shared_) shared_ = other.shared_;
    const std::size_t base = staged_.size();
    setStarts_.push_back(base);
    staged_.insert(staged_.end(), other.staged_.begin(), other.staged_.end());
    other.staged_.clear(); // its files, temporary names and descriptors are this set's now
    for (std::size_t start : other.setStarts_)
        if (start) setStarts_.push_back(base + start);
    other.setStarts_.clear();
    if (other.shared_ && other.shared_ != shared_) absorbedShared_.push_back(other.shared_);
    for (auto& folder : other.absorbed_)
        absorbed_.push_back(std::move(folder));
    other.absorbed_.clear();
    absorbedShared_.insert(absorbedShared_.end(), other.absorbedShared_.begin(), other.absorbedShared_.end());
    other.absorbedShared_.clear();
    // Another open folder is kept while its files are staged here; the same
    // folder opened again is let go (this set's names its files as well).
    if (other.own_) {
        if (!own_)
            own_ = std::move(other.own_);
        else if (own_->prefix_ != other.own_->prefix_)
            absorbed_.push_back(std::move(other.own_));
        other.own_.reset();
    }
}

std::size_t AtomicFileSet::Sets() const {
    return setStarts_.empty() ? 1 : setStarts_.size();
}

bool AtomicFileSet::SharesFolderWith(const AtomicFileSet& other) const {
    if (staged_.empty() || other.staged_.empty()) return true;
    return FolderOfFile(staged_.front().target) == FolderOfFile(other.staged_.front().target);
}

void AtomicFileSet::Commit() {
    namespace fs = std::filesystem;
    failedSet_ = committedSets_ = 0;
    if (staged_.empty()) {
        committedSets_ = Sets();
        return;
    }
    // The set's own folders (and the lock) are let go at the end of the
    // commit, however it ends.
    struct Release {
        AtomicFileSet& set;
        ~Release() {
            set.own_.reset();
            set.absorbed_.clear();
        }
    } release{*this};
    const fs::path journalFolder = FolderOfFile(staged_.front().target);
    // Commits into one folder take turns: the folder of the first file is
    // locked from here to the end of the commit.
#ifndef _WIN32
    const std::string& first = staged_.front().target;
    FileSetFolder* locked = shared_ && shared_->Holds(first) ? shared_ : own_.get();
    std::unique_ptr<FileSetFolder> other;
    if (!locked || !locked->Holds(first)) {
        other = std::make_unique<FileSetFolder>(first);
        locked = other.get();
    }
    locked->Lock();
    struct Unlock {
        FileSetFolder* folder;
        ~Unlock() { folder->Unlock(); }
    } unlock{locked};
#else
    FolderMutex lock(journalFolder);
#endif
    CommitGuard guard;
    t_commitSteps = 0;
    // What an earlier commit into this folder left half done is settled first.
    ReplayJournal(journalFolder);
    // A group of sets is committed as one set. When a set's file fails
    // before anything changed (a target refused), the sets before it are
    // committed as one in its stead; a failure once files were named undoes
    // the whole group.
    const auto setStart = [&](std::size_t set) { return setStarts_.empty() ? 0 : setStarts_[set]; };
    std::size_t count = staged_.size();
    std::exception_ptr error;
    for (;;) {
        bool changed = false;
        try {
            if (count == 1)
                CommitOne();
            else
                CommitJournaled(journalFolder, count, changed);
            break;
        } catch (...) {
            error = std::current_exception();
            failedSet_ =
                setStarts_.empty()
                    ? 0
                    : std::size_t(std::upper_bound(setStarts_.begin(), setStarts_.end(), failedFile_) -
                                  setStarts_.begin()) -
                          1;
            count = setStart(failedSet_);
            if (changed || count == 0) std::rethrow_exception(error);
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        UnregisterTemp(staged_[i].slot);
        CloseDescriptor(staged_[i].fd);
    }
    staged_.erase(staged_.begin(), staged_.begin() + std::ptrdiff_t(count));
    if (error) {
        committedSets_ = failedSet_;
        std::rethrow_exception(error);
    }
    committedSets_ = Sets();
    setStarts_.clear();
}

void AtomicFileSet::CommitOne() {
    namespace fs = std::filesystem;
    failedFile_ = 0;
    Staged& s = staged_.front();
    if (s.temp.empty()) {
        // An unnamed file takes its name at once when the name is free (the
        // usual case); else it is named as a temporary file first.
        const auto [dir, name] = Where(s.target);
        if (LinkUnnamed(s.fd, dir, name)) return;
        int err = errno;
        if (err == EEXIST) {
            // The name is taken: by a file that may be replaced, which the
            // new one replaces keeping its mode.
            const unsigned mode = CheckTarget(s.target, dir, name).mode;
#ifndef _WIN32
            if (mode) ::fchmod(s.fd, mode_t(mode));
#endif
            if (!mode && LinkUnnamed(s.fd, dir, name)) return; // the old file went meanwhile
            err = NameUnnamed(s);
        }
        if (s.temp.empty())
            throw EInOutError("Cannot write file \"" + s.target + "\". " + std::strerror(err));
    }
    std::error_code ec;
    fs::rename(FsPath(s.temp), FsPath(s.target), ec);
    if (ec) throw EInOutError("Cannot write file \"" + s.target + "\". " + std::strerror(ec.value()));
}

std::pair<int, const char*> AtomicFileSet::Where(const std::string& target) const {
    // Relative to the set's open folder when it has one.
    const auto in = [&](const FileSetFolder* folder) {
        return folder && folder->fd_ >= 0 && folder->Holds(target);
    };
    const auto at = [&](const FileSetFolder* folder) {
        return std::pair<int, const char*>{folder->fd_, target.c_str() + folder->prefix_.size()};
    };
    for (const FileSetFolder* folder : {shared_, own_.get()})
        if (in(folder)) return at(folder);
    for (const FileSetFolder* folder : absorbedShared_)
        if (in(folder)) return at(folder);
    for (const auto& folder : absorbed_)
        if (in(folder.get())) return at(folder.get());
    return {kCurrentFolder, target.c_str()};
}

int AtomicFileSet::NameUnnamed(Staged& s) {
    int err = EEXIST;
    for (int attempt = 0; attempt < 16 && err == EEXIST; ++attempt) {
        const std::string temp = Utf8FromPath(TempName(FolderOfFile(s.target)));
        s.slot = RegisterTemp(temp);
        if (LinkUnnamed(s.fd, kCurrentFolder, temp.c_str())) {
            s.temp = temp;
            return 0;
        }
        err = errno;
        UnregisterTemp(s.slot);
        s.slot = -1;
    }
    return err;
}

// A commit of several files, step by step: the targets checked, the journal
// written and the new files named (linked straight to their targets when
// those are free), the journal marked complete, the files that replace
// others put in place, the old files and the journal removed. Each change to
// the file system is a step a test can end the process at.
struct AtomicFileSet::Journal {
    Journal(AtomicFileSet& files, std::size_t count, const std::filesystem::path& in, bool& changedFlag)
        : set(files), staged(files.staged_.data(), count), journal(in / kJournalName), folder(in),
          changed(changedFlag), named(count), replaces(count), linked(count) {
        // Unnamed files get their names only once the journal lists them;
        // the journal is there before any of them is.
        for (std::size_t i = 0; i < staged.size(); ++i)
            named[i] = !staged[i].temp.empty();
    }

    // Every target is checked, with one look each, before anything changes;
    // a replaced file's new one gets its mode.
    void CheckTargets() {
        for (std::size_t i = 0; i < staged.size(); ++i) {
            failed = i;
            Staged& s = staged[i];
            const auto [dir, name] = set.Where(s.target);
            const TargetState target = CheckTarget(s.target, dir, name);
#ifndef _WIN32
            if (target.mode && s.fd >= 0) ::fchmod(s.fd, mode_t(target.mode));
#endif
            replaces[i] = target.exists;
        }
    }

    // Writes the journal, then names each unnamed file; should a temporary
    // name be taken meanwhile, both are done again with new names.
    void WriteAndName() {
        for (int attempt = 0;; ++attempt) {
            Write();
            const int err = NameNewFiles();
            if (!err) return;
            UndoNames();
            // A free target taken meanwhile (by another program: the folder
            // is locked against this one's) is not written over unchecked.
            if (err != EEXIST || attempt == 15 || Direct(failed)) throw Failed(staged[failed].target, err);
        }
    }

    // Every new file is named: from here on the set is completed, also by the
    // next commit into this folder should this process end.
    void MarkNamed() {
        if (std::fputc('C', j) == EOF || !FlushJournal(j)) {
            const int err = errno;
            UndoNames();
            throw Failed(Utf8FromPath(journal), err);
        }
        step();
    }

    // Old files to their backups, new files to their targets, in order (a
    // file linked straight to its target is there already).
    void PutInPlace() {
        namespace fs = std::filesystem;
        for (std::size_t i = 0; i < staged.size(); ++i) {
            if (Direct(i)) continue;
            failed = i;
            const Staged& s = staged[i];
            if (replaces[i]) {
                fs::rename(FsPath(s.target), FsPath(s.temp + ".old"), ec);
                if (!ec) step();
            }
            if (!ec) {
                fs::rename(FsPath(s.temp), FsPath(s.target), ec);
                if (!ec) step();
            }
            if (ec) {
                // The old set is put back (by the next commit into the
                // folder, should that fail too).
                const int err = ec.value();
                std::fputc('A', j);
                std::fclose(j);
                j = nullptr;
                ReplayJournal(folder);
                throw Failed(s.target, err);
            }
        }
    }

    void RemoveBackupsAndJournal() {
        std::fclose(j);
        j = nullptr;
        for (std::size_t i = 0; i < staged.size(); ++i)
            if (replaces[i]) {
                std::filesystem::remove(FsPath(staged[i].temp + ".old"), ec);
                step();
            }
        std::filesystem::remove(journal, ec);
        step();
    }

    // The file whose failure ended the commit.
    std::size_t failed = 0;

private:
    static EInOutError Failed(const std::string& target, int err) {
        return EInOutError("Cannot write file \"" + target + "\". " + std::strerror(err));
    }

    // Whether file i is an unnamed file linked straight to its free target.
    bool Direct(std::size_t i) const {
        return !named[i] && !replaces[i];
    }

    // The journal: each file's kind (R replaces a file, N is new), target and
    // temporary name (none for a file linked straight to its target), then
    // END.
    void Write() {
        std::string text(kJournalMagic);
        text += '\0';
        for (std::size_t i = 0; i < staged.size(); ++i) {
            Staged& s = staged[i];
            if (!named[i] && replaces[i]) s.temp = Utf8FromPath(TempName(FolderOfFile(s.target)));
            text += replaces[i] ? "R" : "N";
            text += '\0';
            text += JournalEntry(folder, s.target);
            text += '\0';
            if (!Direct(i)) text += JournalEntry(folder, s.temp);
            text += '\0';
        }
        text += kJournalEnd;
        text += '\0';
        failed = 0;
        j = OpenFile(journal, "wbx");
        if (!j) {
            const int err = errno;
            for (std::size_t i = 0; i < staged.size(); ++i)
                if (!named[i]) staged[i].temp.clear();
            throw Failed(Utf8FromPath(journal), err);
        }
        if (std::fwrite(text.data(), 1, text.size(), j) != text.size() || !FlushJournal(j)) {
            const int err = errno;
            UndoNames();
            throw Failed(Utf8FromPath(journal), err);
        }
        step();
    }

    // Names the unnamed files as the journal lists them; 0, or errno.
    int NameNewFiles() {
        for (std::size_t i = 0; i < staged.size(); ++i) {
            Staged& s = staged[i];
            if (named[i]) continue;
            failed = i;
            if (Direct(i)) {
                const auto [dir, name] = set.Where(s.target);
                if (!LinkUnnamed(s.fd, dir, name)) return errno;
                linked[i] = changed = true;
                step();
                continue;
            }
            s.slot = RegisterTemp(s.temp);
            if (!LinkUnnamed(s.fd, kCurrentFolder, s.temp.c_str())) {
                const int err = errno;
                UnregisterTemp(s.slot);
                s.slot = -1;
                s.temp.clear(); // not named: nothing to remove
                return err;
            }
            changed = true;
            step();
        }
        return 0;
    }

    // Drops the journal and the names given so far.
    void UndoNames() {
        for (std::size_t i = 0; i < staged.size(); ++i) {
            if (linked[i]) std::filesystem::remove(FsPath(staged[i].target), ec);
            linked[i] = false;
            if (!named[i] && !staged[i].temp.empty()) {
                std::filesystem::remove(FsPath(staged[i].temp), ec);
                UnregisterTemp(staged[i].slot);
                staged[i].slot = -1;
                staged[i].temp.clear();
            }
        }
        if (j) std::fclose(j);
        j = nullptr;
        std::filesystem::remove(journal, ec);
    }

    AtomicFileSet& set;
    std::span<Staged> staged;
    const std::filesystem::path journal;
    const std::filesystem::path& folder;
    bool& changed;
    std::vector<bool> named, replaces, linked;
    std::FILE* j = nullptr;
    std::error_code ec;
};

void AtomicFileSet::CommitJournaled(const std::filesystem::path& folder, std::size_t count, bool& changed) {
    Journal journal(*this, count, folder, changed);
    try {
        journal.CheckTargets();
        journal.WriteAndName();
        journal.MarkNamed();
        journal.PutInPlace();
        journal.RemoveBackupsAndJournal();
    } catch (...) {
        failedFile_ = journal.failed;
        throw;
    }
}

void RecoverInterruptedSet(const std::string& folder) {
    const std::string inFolder = folder.empty() || folder.back() == '/' ? folder + "x" : folder + "/x";
#ifndef _WIN32
    FileSetFolder open(inFolder);
    open.Lock();
#else
    FolderMutex lock(FolderOfFile(inFolder));
#endif
    CommitGuard guard;
    ReplayJournal(FolderOfFile(inFolder));
}

// Pieces are often rows of a few kilobytes: they go to the system in large
// gathered writes.
bool WritePieces(std::FILE* f, const std::vector<std::span<const std::uint8_t>>& pieces) {
#ifndef _WIN32
    return std::fflush(f) == 0 && WriteDescriptorPieces(::fileno(f), pieces);
#else
    for (std::span<const std::uint8_t> piece : pieces)
        if (!piece.empty() && std::fwrite(piece.data(), 1, piece.size(), f) != piece.size()) return false;
    return true;
#endif
}

bool WriteBytesAt(std::FILE* f, std::uint64_t offset, std::span<const std::uint8_t> bytes) {
#ifndef _WIN32
    const int fd = ::fileno(f);
    while (!bytes.empty()) {
        const ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), off_t(offset));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = EIO;
            return false;
        }
        bytes = bytes.subspan(std::size_t(written));
        offset += std::uint64_t(written);
    }
    return true;
#else
    if (std::fflush(f) != 0 || _fseeki64(f, static_cast<long long>(offset), SEEK_SET) != 0) return false;
    const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return _fseeki64(f, 0, SEEK_END) == 0 && ok;
#endif
}

void WriteFileAtomic(const std::string& path, std::span<const std::uint8_t> bytes) {
    WriteFileAtomic(path, std::vector<std::span<const std::uint8_t>>{bytes});
}

void WriteFileAtomic(const std::string& path, const std::vector<std::span<const std::uint8_t>>& pieces) {
    AtomicFileSet set;
    set.Add(path, pieces);
    set.Commit();
}

void WriteFileAtomic(const std::string& path, const std::string& text) {
    WriteFileAtomic(
        path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void RemoveTemporariesOnSignals() {
#ifndef _WIN32
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGHUP, RemoveTemporariesAndEnd);
#endif
    std::signal(SIGINT, RemoveTemporariesAndEnd);
    std::signal(SIGTERM, RemoveTemporariesAndEnd);
}

} // namespace veldo
