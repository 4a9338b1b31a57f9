#include "model/Memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace veldo {
namespace {

TEST(PixelMemory, BlocksOfEverySizeHoldTheirBytes) {
    // Small blocks, blocks from 128 KB up when reused, and blocks of 2 MB and
    // more for huge pages: each n bytes, writable to its last byte, and
    // zero-filled when asked even where a freed block's bytes were.
    for (const std::size_t n : {std::size_t(1), std::size_t(4096), std::size_t(128) << 10,
                                (std::size_t(2) << 20) - 1, std::size_t(2) << 20, (std::size_t(5) << 20) + 3})
        for (const bool reused : {false, true}) {
            std::fill_n(AllocatePixelMemory(n, false, reused).get(), n, std::uint8_t(0xAB));
            const PixelMemory block = AllocatePixelMemory(n, true, reused);
            ASSERT_NE(block.get(), nullptr);
            EXPECT_TRUE(std::all_of(block.get(), block.get() + n, [](std::uint8_t b) { return b == 0; }))
                << n << (reused ? " reused" : "");
        }
    EXPECT_EQ(AllocatePixelMemory(0, true).get(), nullptr);
}

#if defined(__GLIBC__)
TEST(PixelMemory, LargeBlocksFreedAreUsedAgain) {
    // Textures opened one after another, as the programs set the heap up:
    // sixteen 3 MB levels, each beside a small allocation that outlives it,
    // freed, and the same again. Once the first texture's memory is taken,
    // the heap stays as large as it is.
    TuneHeapForTextures();
    std::vector<std::unique_ptr<std::uint8_t[]>> kept;
    std::size_t first = 0;
    for (int texture = 0; texture < 8; ++texture) {
        std::vector<PixelMemory> levels;
        for (int level = 0; level < 16; ++level) {
            levels.push_back(AllocatePixelMemory(std::size_t(3) << 20, false));
            kept.push_back(std::make_unique<std::uint8_t[]>(64));
        }
        levels.clear();
        if (texture == 0) first = mallinfo2().arena;
    }
    EXPECT_LE(mallinfo2().arena, first + (std::size_t(8) << 20));
}
#endif

} // namespace
} // namespace veldo
