#include "model/ByteSource.h"

#include "model/Utf8Path.h"

#include "model/Errors.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace veldo {

void ByteSource::Seek(std::uint64_t pos) {
    pos_ = pos;
}

void ByteSource::SeekTo(std::int64_t pos) {
    if (pos < 0) throw EInOutError(kReadBeyondEnd);
    pos_ = std::uint64_t(pos);
}

void ByteSource::Require(std::uint64_t count) const {
    if (pos_ > size_ || count > size_ - pos_) throw EInOutError(kReadBeyondEnd);
}

void ByteSource::Skip(std::uint64_t count) {
    Require(count);
    pos_ += count;
}

void ByteSource::Read(void* dest, std::size_t count) {
    Require(count);
    if (count) ReadAt(pos_, dest, count);
    pos_ += count;
}

void ByteSource::ReadRows(std::uint8_t* first, std::ptrdiff_t step, std::size_t count, std::size_t rowBytes) {
    if (rowBytes && count > SIZE_MAX / rowBytes) throw EInOutError(kReadBeyondEnd);
    Require(std::uint64_t(count) * rowBytes);
    if (count && rowBytes) ReadRowsAt(pos_, first, step, count, rowBytes);
    pos_ += std::uint64_t(count) * rowBytes;
}

void ByteSource::ReadRowsAt(std::uint64_t pos, std::uint8_t* first, std::ptrdiff_t step, std::size_t count,
                            std::size_t rowBytes) {
    for (std::size_t i = 0; i < count; ++i, pos += rowBytes)
        ReadAt(pos, first + std::ptrdiff_t(i) * step, rowBytes);
}

std::uint8_t ByteSource::ReadU8() {
    std::uint8_t b;
    Read(&b, 1);
    return b;
}

std::uint16_t ByteSource::ReadU16() {
    std::uint8_t b[2];
    Read(b, 2);
    return std::uint16_t(b[0] | b[1] << 8);
}

std::uint32_t ByteSource::ReadU32() {
    std::uint8_t b[4];
    Read(b, 4);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
           std::uint32_t(b[3]) << 24;
}

std::int32_t ByteSource::ReadI32() {
    return static_cast<std::int32_t>(ReadU32());
}

namespace {

std::string OpenErrorText(const std::string& path, int err) {
    return "Cannot open file \"" + path + "\". " + std::strerror(err);
}

} // namespace

FileSource::FileSource(const std::string& path) : path_(path) {
    if (path.find('\0') != std::string::npos) throw EFOpenError(OpenErrorText(path, ENOENT));
#ifdef _WIN32
    // The path is UTF-8: opened through the wide-character API.
    const std::filesystem::path native = PathFromUtf8(path);
    std::error_code ec;
    if (std::filesystem::is_directory(native, ec)) throw EFOpenError(OpenErrorText(path, EISDIR));
    if (std::filesystem::exists(native, ec) && !std::filesystem::is_regular_file(native, ec))
        throw EFOpenError("Cannot open file \"" + path + "\". Not a regular file");
    file_ = _wfopen(native.c_str(), L"rb");
    if (!file_) throw EFOpenError(OpenErrorText(path, errno));
    if (_fseeki64(file_, 0, SEEK_END) != 0) {
        std::fclose(file_);
        throw EFOpenError(OpenErrorText(path, errno));
    }
    const long long end = _ftelli64(file_);
    if (end < 0) {
        std::fclose(file_);
        throw EFOpenError(OpenErrorText(path, errno));
    }
    size_ = std::uint64_t(end);
    std::setvbuf(file_, nullptr, _IONBF, 0); // buffered here instead
#else
    // Opened without blocking, so that a FIFO with no writer cannot hold the
    // program; only a regular file is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw EFOpenError(OpenErrorText(path, errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = errno;
        const bool dir = S_ISDIR(st.st_mode);
        ::close(fd);
        if (dir) throw EFOpenError(OpenErrorText(path, EISDIR));
        throw EFOpenError(st.st_mode ? "Cannot open file \"" + path + "\". Not a regular file"
                                     : OpenErrorText(path, err));
    }
    // Reads block again: of the flags F_SETFL changes only O_NONBLOCK was set.
    ::fcntl(fd, F_SETFL, 0);
    fd_ = fd;
    size_ = std::uint64_t(st.st_size);
#endif
}

FileSource::~FileSource() {
#ifdef _WIN32
    if (file_) std::fclose(file_);
#else
    if (fd_ >= 0) ::close(fd_);
#endif
}

void FileSource::ReadFile(std::uint64_t pos, void* dest, std::size_t count) {
    auto* out = static_cast<std::uint8_t*>(dest);
#ifdef _WIN32
    if (_fseeki64(file_, static_cast<long long>(pos), SEEK_SET) != 0) throw EInOutError(kReadBeyondEnd);
    if (std::fread(out, 1, count, file_) != count) throw EInOutError(kReadBeyondEnd);
#else
    while (count) {
        const ssize_t got = ::pread(fd_, out, count, static_cast<off_t>(pos));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) throw EInOutError(kReadBeyondEnd); // the file shrank under us, or an I/O error
        out += got;
        pos += std::uint64_t(got);
        count -= std::size_t(got);
    }
#endif
}

void FileSource::ReadAt(std::uint64_t pos, void* dest, std::size_t count) {
    auto* out = static_cast<std::uint8_t*>(dest);
    // What the buffer holds of the request.
    if (pos >= bufferPos_ && pos < bufferPos_ + bufferBytes_) {
        const std::size_t n = std::min<std::uint64_t>(count, bufferPos_ + bufferBytes_ - pos);
        std::memcpy(out, buffer_.get() + (pos - bufferPos_), n);
        out += n, pos += n, count -= n;
        if (!count) return;
    }
    // Reading goes on where it left off, or a little further on (the headers
    // of small entries one after another in a container, read through what
    // lies between them, which is less than the next refill).
    const std::uint64_t end = bufferPos_ + bufferBytes_;
    const bool onward = pos >= end && pos - end < nextRefill_;
    nextRefill_ = onward ? std::min(nextRefill_ * 2, kMaxBuffer) : kMinBuffer;
    if (count >= nextRefill_) {
        ReadFile(pos, out, count);
        return;
    }
    // Refill, no further than the file's end (the caller checked that the
    // request itself lies within it).
    const std::size_t refill = std::size_t(std::min<std::uint64_t>(nextRefill_, size_ - pos));
    if (refill > bufferCapacity_) {
        buffer_.reset(new std::uint8_t[refill]);
        bufferCapacity_ = refill;
    }
    bufferBytes_ = 0;
    ReadFile(pos, buffer_.get(), refill);
    bufferPos_ = pos;
    bufferBytes_ = refill;
    std::memcpy(out, buffer_.get(), count);
}

void FileSource::ReadRowsAt(std::uint64_t pos, std::uint8_t* first, std::ptrdiff_t step, std::size_t count,
                            std::size_t rowBytes) {
    // Emscripten's preadv (3.1.6) reads from the wrong place: the WebAssembly
    // build reads row by row.
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
    // Rows the buffer holds (a small file read whole with its header) are
    // copied from it; others go from the file straight into their rows, in
    // gathered reads, not through the buffer.
    if (pos >= bufferPos_ && pos - bufferPos_ + std::uint64_t(count) * rowBytes <= bufferBytes_) {
        ByteSource::ReadRowsAt(pos, first, step, count, rowBytes);
        return;
    }
    constexpr std::size_t kBatch = 1024; // IOV_MAX on the systems this runs on
    std::vector<struct iovec> batch;
    batch.reserve(std::min(count, kBatch));
    std::size_t next = 0;
    while (next < count) {
        batch.clear();
        for (; batch.size() < kBatch && next < count; ++next)
            batch.push_back({first + std::ptrdiff_t(next) * step, rowBytes});
        std::size_t done = 0;
        while (done < batch.size()) {
            const ssize_t got = ::preadv(fd_, batch.data() + done, int(batch.size() - done), off_t(pos));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) throw EInOutError(kReadBeyondEnd); // the file shrank under us, or an I/O error
            pos += std::uint64_t(got);
            // Drops the rows read, keeping the rest of a row read in part.
            std::size_t left = std::size_t(got);
            while (done < batch.size() && left >= batch[done].iov_len)
                left -= batch[done++].iov_len;
            if (left) {
                batch[done].iov_base = static_cast<std::uint8_t*>(batch[done].iov_base) + left;
                batch[done].iov_len -= left;
            }
        }
    }
#else
    ByteSource::ReadRowsAt(pos, first, step, count, rowBytes);
#endif
}

MemorySource::MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {
    size_ = bytes.size();
}

void MemorySource::ReadAt(std::uint64_t pos, void* dest, std::size_t count) {
    std::memcpy(dest, bytes_.data() + pos, count);
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
    FileSource f(path);
    std::vector<std::uint8_t> bytes(std::size_t(f.Size()));
    f.Read(bytes.data(), bytes.size());
    return bytes;
}

bool FileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(PathFromUtf8(path), ec);
}

} // namespace veldo
