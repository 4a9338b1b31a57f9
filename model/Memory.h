// Pixel memory: the blocks behind images and the MAT writer's pixel stream,
// left uninitialised when the caller overwrites every byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace veldo {

struct PixelMemoryDeleter {
    void operator()(std::uint8_t* p) const noexcept;
    // Where the block allocated starts, before the pointer handed out (a
    // block for huge pages is handed out from its first 2 MB boundary).
    std::size_t offset = 0;
};
using PixelMemory = std::unique_ptr<std::uint8_t[], PixelMemoryDeleter>;

// A block of n bytes (none for 0), zero-filled when asked. Throws
// std::bad_alloc when the system has no such block. A block that will be
// filled again and again (one image reused for every level of a streamed
// texture) is worth backing with huge pages from a smaller size up.
PixelMemory AllocatePixelMemory(std::size_t n, bool zero, bool reused = false);

// Sets the C library's heap up for a program that handles one large texture
// after another (freed image memory is kept for the next one instead of being
// returned to the system). It changes the whole process's malloc, so only a
// program's main() calls it, never the core on its own; where the C library
// has no such settings it does nothing.
void TuneHeapForTextures();

// A growable byte buffer on pixel memory (the MAT writer's pixel stream).
class ByteBuffer {
public:
    void reserve(std::size_t n);
    void append(const std::uint8_t* bytes, std::size_t n);
    // Grows by n bytes and returns where they start, for the caller to fill.
    std::uint8_t* extend(std::size_t n);
    const std::uint8_t* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    // Empties the buffer, keeping its memory for what is appended next.
    void clear() { size_ = 0; }

private:
    PixelMemory data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

} // namespace veldo
