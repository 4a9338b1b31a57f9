/*
 * Reads and writes whole files for the format readers and writers. ByteSource keeps a position and
 * checks every read against size_ before handing it to ReadAt. FileSource answers ReadAt from a
 * buffered stdio file whose size is measured when it is opened; MemorySource copies from a span.
 * WriteFileAtomic writes into a freshly created temporary file in the target's folder and renames
 * it over the target only once every byte is written, flushed and closed; otherwise it removes the
 * temporary file. Failures are thrown as the Errors.h types.
 */
#include "model/FileIO.h"

#include "model/Errors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <system_error>

namespace veldo {

void ByteSource::Seek(std::uint64_t pos) { pos_ = pos; }

void ByteSource::SeekTo(std::int64_t pos) {
    // A negative offset is reported as reading past the end, instead of wrapping to a huge
    // unsigned position.
    if (pos < 0) throw EInOutError(kReadBeyondEnd);
    pos_ = std::uint64_t(pos);
}

void ByteSource::Require(std::uint64_t count) const {
    // Comparing count with size_ - pos_ (and not pos_ + count with size_) avoids overflow; the
    // first test keeps the subtraction from wrapping. With size 10 and position 8, a count of 3
    // throws, since 3 > 2.
    if (pos_ > size_ || count > size_ - pos_) throw EInOutError(kReadBeyondEnd);
}

void ByteSource::Skip(std::uint64_t count) {
    Require(count);
    pos_ += count;
}

void ByteSource::Read(void* dest, std::size_t count) {
    Require(count);
    // A read of zero bytes only passes the check and never reaches ReadAt.
    if (count) ReadAt(pos_, dest, count);
    pos_ += count;
}

std::uint8_t ByteSource::ReadU8() {
    std::uint8_t b;
    Read(&b, 1);
    return b;
}

std::uint16_t ByteSource::ReadU16() {
    std::uint8_t b[2];
    Read(b, 2);
    // Little-endian: the bytes 0x34, 0x12 give 0x1234.
    return std::uint16_t(b[0] | b[1] << 8);
}

std::uint32_t ByteSource::ReadU32() {
    std::uint8_t b[4];
    Read(b, 4);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

// The same 32 bits taken as two's complement: 0xFFFFFFFF gives -1.
std::int32_t ByteSource::ReadI32() { return static_cast<std::int32_t>(ReadU32()); }

namespace {

std::string OpenErrorText(const std::string& path, int err) {
    return "Cannot open file \"" + path + "\". " + std::strerror(err);
}

} // namespace

FileSource::FileSource(const std::string& path) : path_(path) {
    std::error_code ec;
    // A folder is refused here with the EISDIR text; ec absorbs any error of the check itself,
    // which leaves fopen to report it.
    if (std::filesystem::is_directory(path, ec)) throw EFOpenError(OpenErrorText(path, EISDIR));
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) throw EFOpenError(OpenErrorText(path, errno));
    // Readers take rows of a few kilobytes at a time: fewer, larger reads.
    // (The buffer must be our own: some C libraries ignore the size otherwise.)
    buffer_.reset(new char[kBufferSize]);
    std::setvbuf(file_, buffer_.get(), _IOFBF, kBufferSize);
    // The size comes from seeking to the end. The file is closed by hand on each failure, because
    // a constructor that throws gets no destructor call.
    if (std::fseek(file_, 0, SEEK_END) != 0) {
        std::fclose(file_);
        throw EFOpenError(OpenErrorText(path, errno));
    }
    const long end = std::ftell(file_);
    if (end < 0) {
        std::fclose(file_);
        throw EFOpenError(OpenErrorText(path, errno));
    }
    size_ = std::uint64_t(end);
    // This returns the stream to the start, where filePos_ says reads begin.
    std::rewind(file_);
}

FileSource::~FileSource() {
    if (file_) std::fclose(file_);
}

void FileSource::ReadAt(std::uint64_t pos, void* dest, std::size_t count) {
    // The stream is only moved when the wanted position differs from where it stands, so reads
    // that follow one another run straight through the buffer.
    if (pos != filePos_) {
        if (std::fseek(file_, long(pos), SEEK_SET) != 0) throw EInOutError(kReadBeyondEnd);
        filePos_ = pos;
    }
    const std::size_t got = std::fread(dest, 1, count, file_);
    // Advanced by what was really read, even on a short read, so filePos_ stays in step with the
    // stream.
    filePos_ += got;
    if (got != count) throw EInOutError(kReadBeyondEnd);
}

MemorySource::MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) { size_ = bytes.size(); }

void MemorySource::ReadAt(std::uint64_t pos, void* dest, std::size_t count) {
    // No check is needed here: Read's Require has already bounded pos + count by size_.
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
    return std::filesystem::is_regular_file(path, ec);
}

void WriteFileAtomic(const std::string& path, std::span<const std::uint8_t> bytes) {
    WriteFileAtomic(path, std::vector<std::span<const std::uint8_t>>{bytes});
}

void WriteFileAtomic(const std::string& path, const std::vector<std::span<const std::uint8_t>>& pieces) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    fs::path folder = target.parent_path();
    // A bare file name gets the current folder, so the temporary file sits beside the target and
    // the rename stays within one folder.
    if (folder.empty()) folder = ".";
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        throw EFCreateError("Cannot create file \"" + path + "\". " + std::strerror(ENOENT));
    if (fs::is_directory(target, ec))
        throw EFCreateError("Cannot create file \"" + path + "\". " + std::strerror(EISDIR));

    // Each thread has its own generator, so writers on several threads share no state.
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    fs::path temp;
    std::FILE* f = nullptr;
    for (int attempt = 0; attempt < 16 && !f; ++attempt) {
        temp = folder / (".veldo-" + std::to_string(rng() % 1000000000ULL) + ".tmp");
        // Mode "x" fails with EEXIST when the name is taken, so an existing file is never reused.
        // Up to 16 names are tried, and any other error stops at once.
        f = std::fopen(temp.string().c_str(), "wbx");
        if (!f && errno != EEXIST) break;
    }
    if (!f) throw EFCreateError("Cannot create file \"" + path + "\". " + std::strerror(errno));

    // Pieces are often rows of a few kilobytes: gather them into large
    // writes, with a buffer no larger than the file (small files are common).
    std::size_t total = 0;
    for (std::span<const std::uint8_t> piece : pieces) total += piece.size();
    // Capped at 1 MB. Three 4 KB pieces give a 12 KB buffer; a single piece, or a total of at most
    // BUFSIZ, keeps the stream's default buffer.
    const std::size_t bufferSize = std::min(total, std::size_t(1) << 20);
    std::unique_ptr<char[]> buffer;
    if (pieces.size() > 1 && bufferSize > BUFSIZ) {
        buffer.reset(new char[bufferSize]);
        std::setvbuf(f, buffer.get(), _IOFBF, bufferSize);
    }
    bool ok = true;
    for (std::span<const std::uint8_t> piece : pieces)
        if (ok && !piece.empty()) ok = std::fwrite(piece.data(), 1, piece.size(), f) == piece.size();
    // Only the first failure's errno is kept; a later flush or close error does not replace it.
    int err = ok ? 0 : errno;
    if (std::fflush(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok) {
        // The rename replaces the target in one step, so the target is either the old file or the
        // whole new one.
        fs::rename(temp, target, ec);
        if (ec) {
            ok = false;
            err = ec.value();
        }
    }
    if (!ok) {
        fs::remove(temp, ec);
        // EIO is the fallback, so the message names some error even when errno was left at 0.
        throw EInOutError("Cannot write file \"" + path + "\". " + std::strerror(err ? err : EIO));
    }
}

void WriteFileAtomic(const std::string& path, const std::string& text) {
    WriteFileAtomic(path, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

} // namespace veldo
