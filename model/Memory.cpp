// The one platform-specific file of the core: how pixel memory is allocated.
#include "model/Memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace veldo {

namespace {

#if defined(__linux__)
// Fresh memory is faulted in a page at a time, and a fault costs far more
// than the copy into the page: blocks of several megabytes (a large level)
// are aligned to the 2 MB huge page and the kernel asked to back them with
// huge pages, a fault per 2 MB instead of per 4 KB.
constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kHugeFrom = kHugePage;
// A block faulted in once and then reused pays for a huge page (one fault and
// 2 MB zeroed by the kernel, some 250 us here) from about 32 small-page
// faults (some 14 us each) up; rounding it up to 2 MB costs little memory
// when there is one such block.
constexpr std::size_t kReusedHugeFrom = std::size_t(128) << 10;
#endif

} // namespace

void TuneHeapForTextures() {
#if defined(__GLIBC__)
    // Keep freed image memory in the heap for the next texture instead of
    // handing it back to the system and faulting it in again page by page:
    // opening or converting textures one after another allocates the same
    // sizes again, and a fresh page costs more than the copying done in it.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
}

void PixelMemoryDeleter::operator()(std::uint8_t* p) const noexcept {
#if defined(__linux__)
    if (huge) {
        ::operator delete(p, std::align_val_t(kHugePage));
        return;
    }
#endif
    ::operator delete(p);
}

PixelMemory AllocatePixelMemory(std::size_t n, bool zero, [[maybe_unused]] bool reused) {
    if (n == 0) return PixelMemory();
        // Through operator new, so that pixel memory is counted wherever
        // allocations are (the mutation tests bound them by the file's size).
#if defined(__linux__)
    if (n >= (reused ? kReusedHugeFrom : kHugeFrom)) {
        const std::size_t rounded = (n + kHugePage - 1) / kHugePage * kHugePage;
        auto* p = static_cast<std::uint8_t*>(::operator new(rounded, std::align_val_t(kHugePage)));
        ::madvise(p, rounded, MADV_HUGEPAGE); // a hint: without huge pages it is ordinary memory
        if (zero) std::memset(p, 0, n);
        return PixelMemory(p, PixelMemoryDeleter{true});
    }
#endif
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
