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
    ::operator delete(p - offset);
}

PixelMemory AllocatePixelMemory(std::size_t n, bool zero, [[maybe_unused]] bool reused) {
    if (n == 0) return PixelMemory();
        // Through operator new, so that pixel memory is counted wherever
        // allocations are (the mutation tests bound them by the file's size).
#if defined(__linux__)
    if (n >= (reused ? kReusedHugeFrom : kHugeFrom)) {
        // An ordinary block 2 MB longer than the whole 2 MB pages asked for,
        // handed out from its first 2 MB boundary. Not an aligned
        // allocation: the C library splits the pieces before and after such a
        // block off into its free lists, small allocations settle in them,
        // and freed levels are then never joined up again (decoding a 64 MB
        // texture again and again grew the heap by 6 MB for every 4 MB level,
        // to 600 MB, every level faulted in afresh).
        const std::size_t rounded = (n + kHugePage - 1) / kHugePage * kHugePage;
        auto* block = static_cast<std::uint8_t*>(::operator new(rounded + kHugePage));
        const std::size_t offset =
            (kHugePage - reinterpret_cast<std::uintptr_t>(block) % kHugePage) % kHugePage;
        std::uint8_t* p = block + offset;
        ::madvise(p, rounded, MADV_HUGEPAGE); // a hint: without huge pages it is ordinary memory
        if (zero) std::memset(p, 0, n);
        return PixelMemory(p, PixelMemoryDeleter{offset});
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
