// The one platform-specific file of the core: how pixel memory is allocated.
#include "model/Memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace veldo {

namespace {

#if defined(__GLIBC__)
// Keep freed image memory in the heap for the next texture instead of handing
// it back to the system and faulting it in again page by page: opening or
// converting textures one after another allocates the same sizes again, and a
// fresh page costs more than the copying done in it.
const bool kHeapTuned = [] {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    return true;
}();
#endif

} // namespace

void PixelMemoryDeleter::operator()(std::uint8_t* p) const noexcept { ::operator delete(p); }

PixelMemory AllocatePixelMemory(std::size_t n, bool zero) {
    if (n == 0) return PixelMemory();
    // Through operator new, so that pixel memory is counted wherever
    // allocations are (the mutation tests bound them by the file's size).
    auto* p = static_cast<std::uint8_t*>(::operator new(n));
    if (zero) std::memset(p, 0, n);
    return PixelMemory(p);
}

void ByteBuffer::reserve(std::size_t n) {
    if (n <= capacity_) return;
    PixelMemory bigger = AllocatePixelMemory(n, false);
    if (size_) std::memcpy(bigger.get(), data_.get(), size_);
    data_ = std::move(bigger);
    capacity_ = n;
}

std::uint8_t* ByteBuffer::extend(std::size_t n) {
    if (size_ + n > capacity_) reserve(std::max(size_ + n, capacity_ * 2));
    std::uint8_t* at = data_.get() + size_;
    size_ += n;
    return at;
}

void ByteBuffer::append(const std::uint8_t* bytes, std::size_t n) {
    if (n) std::memcpy(extend(n), bytes, n);
}

} // namespace veldo
