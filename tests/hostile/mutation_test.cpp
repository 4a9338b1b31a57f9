// Every byte of small valid files flipped to several values, and every cut:
// each read must end in success or Veldo's own error, never a crash, a hang
// or an allocation far beyond the file's size.
#include "colormap/ColorMap.h"
#include "containers/ContainerIndex.h"
#include "formats/Bmp.h"
#include "formats/Mat.h"
#include "formats/Png.h"
#include "formats/TextureScript.h"
#include "model/Errors.h"
#include "model/FileIO.h"
#include "model/Notice.h"
#include "support/BmpBuilder.h"
#include "support/ContainerBuilder.h"
#include "support/PngBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>

// GCC cannot see that the replaced operators below pair malloc and free.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// The largest single allocation since the last reset, for the bound checks.
namespace {
// Holds the size of the largest single allocation, not the total. operator new raises it and
// ReadsCleanly puts it back to zero before each read, so after a read it shows the biggest block
// that read asked for.
std::atomic<std::size_t> g_largest{0};
}

// Every plain `new` in the test binary comes through here. The size is recorded before the memory
// is allocated, so a request that fails with bad_alloc still counts against the bound.
void* operator new(std::size_t n) {
    std::size_t seen = g_largest.load(std::memory_order_relaxed);
    // The loop ends once n is no longer above `seen` or the store succeeds. A failed
    // compare_exchange_weak reloads `seen`, so a larger size stored by another thread stops the
    // loop, and a spurious failure just retries.
    while (n > seen && !g_largest.compare_exchange_weak(seen, n)) {
    }
    // A zero-byte request is turned into one byte because malloc(0) may return null, and that null
    // would otherwise be thrown as bad_alloc.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Both deletes free with std::free, matching the malloc in operator new; the sized form ignores
// the size.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace veldo {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Reader = std::function<void(const Bytes&)>;

// One read of a mutated file: returns, or throws one of Veldo's errors.
void ReadsCleanly(const Reader& read, const Bytes& bytes, const char* what, std::size_t at) {
    // Fixed buffers (stdio, scratch) plus a small multiple of the file.
    const std::size_t bound = 256 * bytes.size() + (std::size_t(1) << 20);
    // For a 100-byte file the bound is 256 * 100 + 1048576 = 1074176 bytes. The counter is reset
    // first so that only this read's allocations are measured.
    g_largest = 0;
    try {
        // A Veldo Exception is the expected way to refuse a file and is swallowed. Any other
        // std::exception is reported but the loop goes on. Anything not derived from
        // std::exception escapes to gtest and ends the test.
        read(bytes);
    } catch (const Exception&) {
    } catch (const std::exception& e) {
        ADD_FAILURE() << what << " at byte " << at << ": not Veldo's own error: " << e.what();
    }
    EXPECT_LE(g_largest.load(), bound) << what << " at byte " << at;
}

// Mutated BMPs, containers and scripts raise notices: the readers are given this.
void Drop(const std::string&) {}

// Reads the valid file itself (reported at byte 0), then, for each byte, up to five replacement
// values and the file cut just before that byte. i = 0 gives the empty file, so every length from
// 0 to size - 1 is read.
void Mutate(const Reader& read, const Bytes& valid, const char* what) {
    ReadsCleanly(read, valid, what, 0);
    for (std::size_t i = 0; i < valid.size(); ++i) {
        for (std::uint8_t v : {std::uint8_t(0x00), std::uint8_t(0xFF), std::uint8_t(valid[i] ^ 0x01),
                               std::uint8_t(valid[i] ^ 0x80), std::uint8_t(valid[i] + 1)}) {
            // Only a value equal to the original byte is skipped. Values that match each other are
            // still read twice: for 0x7F the list is 0x00, 0xFF, 0x7E, 0xFF, 0x80. The +1 wraps,
            // so 0xFF becomes 0x00.
            if (v == valid[i]) continue;
            Bytes m = valid;
            m[i] = v;
            ReadsCleanly(read, m, what, i);
        }
        ReadsCleanly(read, Bytes(valid.begin(), valid.begin() + std::ptrdiff_t(i)), what, i);
    }
}

Bytes SmallMat(TFormat format, int transparent, int levels) {
    test::MatBuilder b(format);
    // Bytes per pixel from the builder's header; for example 16 bits gives 2.
    const int bpp = b.header.bits / 8;
    // The first cell takes the caller's transparent and levels values. The second cell is fixed at
    // 2 by 2 with one level.
    b.cell({4, 2, transparent, levels, test::Pattern(test::LevelBytes(4, 2, levels, bpp))});
    b.cell({2, 2, 0, 1, test::Pattern(std::size_t(4 * bpp), 2)});
    // Only the two CMP-indexed formats get the ramp palette appended as a trailer.
    if (format == TFormat::INDEXCMP || format == TFormat::INDEXTCMP)
        b.trailer = test::PaletteBytes(test::RampPalette());
    return b.Build();
}

TEST(Mutation, MatFiles) {
    // The palette is set before loading, and HeadersToJSON runs after a successful load, so header
    // reporting is also exercised on each mutated file that loads.
    const Reader read = [](const Bytes& b) {
        TMAT m(TFormat::BMP);
        m.SetCMP(test::RampPalette());
        m.LoadFromMemory(b, 0);
        m.HeadersToJSON();
    };
    for (TFormat f : {TFormat::INDEX, TFormat::INDEXTCMP, TFormat::RGB565, TFormat::ARGB1555,
                      TFormat::RGBA5551, TFormat::RGBA4444, TFormat::RGB888, TFormat::RGBA8888})
        Mutate(read, SmallMat(f, f == TFormat::ARGB1555 || f == TFormat::INDEXTCMP, 2), FormatName(f));
    test::MatBuilder colour(TFormat::COLOR8);
    colour.colors = {TColorHeader{0, 5, {}}, TColorHeader{0, 200, {}}};
    Mutate(read, colour.Build(), "8-bit COLOR");

    // At an offset inside a larger file.
    Bytes inside = test::Pattern(40);
    const Bytes mat = SmallMat(TFormat::INDEXCMP, 0, 3);
    inside.insert(inside.end(), mat.begin(), mat.end());
    Mutate([](const Bytes& b) { TMAT(TFormat::BMP).LoadFromMemory(b, 40); }, inside, "MAT at 40");
}

TEST(Mutation, BmpFiles) {
    const Reader read = [](const Bytes& b) { ReadBMPFromMemory(b, nullptr, Drop); };
    Raster r8(4, 2, PixelFormat::pf8bit), r15(4, 2, PixelFormat::pf15bit), r24(2, 2, PixelFormat::pf24bit),
        r32(2, 2, PixelFormat::pf32bit), r16(2, 1, PixelFormat::pf16bit);
    for (Raster* r : {&r8, &r15, &r24, &r32, &r16}) {
        // Pattern bytes fill each raster completely, so every pixel byte is set before encoding.
        const auto p = test::Pattern(r->ByteCount());
        std::copy(p.begin(), p.end(), r->Bits());
        Mutate(read, EncodeBMP(*r), "BMP");
    }
    Mutate(read,
           test::BuildBmp({4, 1, 16, 3, 124, {0x0F00, 0x00F0, 0x000F, 0xF000}, {}, 0, test::Pattern(8)}),
           "ARGB4444");
    Mutate(read,
           test::BuildBmp(
               {4, 2, 8, 1, 40, {}, {1, 2, 3, 0, 4, 5, 6, 0}, 2, {3, 1, 0, 3, 0, 1, 0, 0, 0, 0, 2, 1, 0, 1}}),
           "RLE8");
}

TEST(Mutation, PngFiles) {
    const Reader read = [](const Bytes& b) { ReadPNGFromMemory(b); };
    struct Kind {
        std::uint8_t type, depth;
        bool interlaced;
    };
    for (const Kind k : {Kind{3, 2, true}, Kind{3, 8, false}, Kind{0, 1, false}, Kind{2, 8, true},
                         Kind{4, 16, false}, Kind{6, 16, true}}) {
        test::PngSpec s;
        s.width = 5, s.height = 3, s.colourType = k.type, s.bitDepth = k.depth, s.interlaced = k.interlaced;
        // The largest sample at this depth: 65535 for 16 bits, 3 for 2 bits, 1 for 1 bit.
        const unsigned top = k.depth == 16 ? 65535u : (1u << k.depth) - 1u;
        // 15 is the 5 by 3 pixel count, times the channels of the colour type.
        for (std::uint8_t v : test::Pattern(std::size_t(15 * test::PngChannels(k.type)), k.type))
            s.samples.push_back(std::uint16_t(k.type == 3 ? v % 3u : (v * 257u) & top));
        if (k.type == 3) s.palette = test::Pattern(9, 2), s.paletteAlpha = {0, 99};
        Mutate(read, test::BuildPng(s), "PNG");
    }
}

TEST(Mutation, ColourMapsAndContainers) {
    Bytes cmp = test::Pattern(64 + 768 + 16384);
    // Writes the four characters without the string's terminating zero over the start of the
    // pattern.
    std::copy_n("CMP ", 4, cmp.begin());
    Mutate(
        [](const Bytes& b) {
            MemorySource s(b);
            TCMP c;
            c.LoadCMP(s, 0);
            c.LightLevelRemap(7);
        },
        cmp, "CMP");
    Mutate(
        [](const Bytes& b) {
            MemorySource s(b);
            TCMP c;
            c.LoadBAFPalette(s, 3);
            c.LightLevelRemap(5);
        },
        test::Pattern(771 + 3), "BAF palette");

    // The entries include an empty file and an upper-case extension, and the directory is read
    // with ".MAT".
    const Bytes gob = test::BuildGob({{"mat\\a.mat", {1, 2}}, {"b.cmp", {3}}, {"c.MAT", {}}});
    Mutate(
        [](const Bytes& b) {
            MemorySource s(b);
            TFileOffsets o;
            ReadGOBDirectory(s, "x.gob", ".MAT", o);
            FileOffsetsToList(o, Drop);
            // Looks up the first listed name only when at least one entry was found.
            if (!o.empty()) GetFileOffset(o, o[0].filename());
        },
        gob, "GOB");

    test::MatBuilder m(TFormat::INDEX);
    m.cell({2, 1, 0, 1, {1, 2}});
    const Bytes baf = test::BuildBaf({{"one.mat", m.Build()}}, test::RampPalette());
    Mutate(
        [](const Bytes& b) {
            TFileOffsets o;
            ScanBAFItems(b, "", ".MAT", o);
        },
        Bytes(baf.begin() + 1000, baf.end()), "BAF items (too short, every cut)");
    // The scan over a whole BAF: the count byte, the tags and the names.
    for (std::size_t i : {std::size_t(196), baf.size() - 40, baf.size() - 30, baf.size() - 20}) {
        for (int v = 0; v < 256; v += 15) {
            Bytes b = baf;
            b[i] = std::uint8_t(v);
            ReadsCleanly(
                [](const Bytes& x) {
                    TFileOffsets o;
                    ScanBAFItems(x, "", ".MAT", o);
                },
                b, "BAF", i);
        }
    }
}

TEST(Mutation, TextureScripts) {
    test::TempDir dir;
    // The two BMPs exist on disk, so unmutated lines find their images. The second texture line
    // names x.bmp, which is never written.
    std::filesystem::create_directories(dir.path() / "sub");
    Raster cell(8, 8, PixelFormat::pf24bit), mip(4, 4, PixelFormat::pf24bit);
    WriteBMP(cell, dir.file("sub/c.bmp"));
    WriteBMP(mip, dir.file("m.bmp"));
    const std::string script =
        "VELDO\r\nFILENAME: w.mat\r\nFORMAT: 24-bit RGB\r\nTRANSPARENT: 1\r\nTEXTURES: 2\r\n"
        "sub\\c.bmp|m.bmp\r\nsub\\c.bmp|x.bmp\r\n";
    const std::string path = dir.file("s.veldos");
    Mutate(
        [&](const Bytes& b) {
            // Each mutation is written to the same path before OpenMTS reads it from disk.
            WriteFileAtomic(path, b);
            TBMPARRAY a;
            OpenMTS(a, path, nullptr, Drop);
        },
        Bytes(script.begin(), script.end()), "script");

    // A hostile count is refused at once, not reported billions of times.
    NoticeRecorder notices;
    TBMPARRAY a;
    WriteFileAtomic(path, std::string("TEXTURES: 2000000000\r\n"));
    // The count line is refused by a throw, and the recorder must see no notice.
    EXPECT_THROW(OpenMTS(a, path, nullptr, notices.notifier()), Exception);
    EXPECT_EQ(notices.texts().size(), 0u);
}

} // namespace
} // namespace veldo
