// Byte sources for the readers of untrusted files.
//
// A ByteSource knows its size and position; every read checks the remaining
// length first and throws EInOutError("Read beyond end of file") rather than
// reading past the end. Readers check each size and count that a header
// announces against Remaining() before allocating anything for it.
#pragma once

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

} // namespace veldo
