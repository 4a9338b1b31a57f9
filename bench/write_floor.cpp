// The floor under a batch's writing: copies the files of one folder into
// another on N threads, each file the way a batch writes it, and nothing
// else (no decoding, no journal, no log). bench/jobs.sh times it with 1 and
// 2 threads beside extract, so the speed-up the file system allows for that
// many small files is measured on the same machine in the same run.
//
//   write-floor tmpfile|create THREADS FROM TO
//
// tmpfile: an unnamed file in TO (O_TMPFILE), written, then linked under its
// name, as a committed set is; create: the name opened with O_CREAT|O_EXCL
// and written, as cp writes it. Files are read on the same threads.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

bool ReadAll(const std::string& path, std::vector<char>& bytes) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0;
    if (ok) {
        bytes.resize(std::size_t(st.st_size));
        std::size_t done = 0;
        while (ok && done < bytes.size()) {
            const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
            ok = n > 0;
            if (ok) done += std::size_t(n);
        }
    }
    close(fd);
    return ok;
}

bool WriteAll(int fd, const std::vector<char>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

bool Place(bool tmpfile, const std::string& to, const std::string& name, const std::vector<char>& bytes) {
    const std::string target = to + "/" + name;
    if (!tmpfile) {
        const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        const bool ok = WriteAll(fd, bytes);
        return close(fd) == 0 && ok;
    }
    const int fd = open(to.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, bytes);
    if (ok) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        ok = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0;
    }
    return close(fd) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5 || (std::strcmp(argv[1], "tmpfile") != 0 && std::strcmp(argv[1], "create") != 0)) {
        std::fprintf(stderr, "usage: write-floor tmpfile|create THREADS FROM TO\n");
        return 2;
    }
    const bool tmpfile = std::strcmp(argv[1], "tmpfile") == 0;
    const int threads = std::max(1, std::atoi(argv[2]));
    const std::string from = argv[3], to = argv[4];
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(from))
        if (entry.is_regular_file()) names.push_back(entry.path().filename().string());

    std::vector<int> failed(std::size_t(threads), 0);
    const auto work = [&](int t) {
        std::vector<char> bytes;
        for (std::size_t i = std::size_t(t); i < names.size(); i += std::size_t(threads))
            if (!ReadAll(from + "/" + names[i], bytes) || !Place(tmpfile, to, names[i], bytes)) {
                std::fprintf(stderr, "write-floor: %s: %s\n", names[i].c_str(), std::strerror(errno));
                failed[std::size_t(t)] = 1;
                return;
            }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(work, t);
    work(0);
    for (std::thread& t : pool)
        t.join();
    for (const int f : failed)
        if (f) return 1;
    return 0;
}
