// veldo-core-bench: the same work timed in the native core and in the core
// compiled to WebAssembly (bench/web_vs_native.sh runs both in one run).
//
//   veldo-core-bench MAT16 MAT64 CONTAINER
//
// Each input file is read once into memory sized for it; the clock runs
// around the work alone (the shorter the work, the more rounds: WebAssembly
// starts in a baseline tier, and a loaded machine's best takes many tries): decoding each MAT (every cell and
// mip), converting a 1024 x 1024 picture to 8-bit with Floyd-Steinberg dithering, and indexing the
// container's directory. Prints one line per piece of work: its name, the best of a few rounds in
// milliseconds, and a check value worked out from the result outside the clock (the same on both sides when
// both did the same work, and a result no optimiser can leave out).
//
// Both sides keep the memory a round freed for the next one, as veldo-cli and
// the desktop program do (TuneHeapForTextures; emscripten's malloc never gives
// memory back), and a first round that is not timed takes the memory from the
// system: the rounds timed measure the work, not how fast the system hands
// out fresh pages.
#include "colormap/ColorMap.h"
#include "containers/ContainerIndex.h"
#include "formats/ImageConvert.h"
#include "formats/Mat.h"
#include "model/FileIO.h"
#include "model/Memory.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

using namespace veldo;

// The best of rounds runs of work (after one that is not timed), in
// milliseconds; check(result) is called outside the clock after each run, and
// the result is freed outside it too.
template <class Work, class Check> double Best(int rounds, const Work& work, const Check& check) {
    double best = 1e300;
    for (int i = 0; i <= rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const auto result = work();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        if (i > 0) best = std::min(best, took.count());
        check(result);
    }
    return best;
}

// A check value of a cell array: the sum of every byte of every level.
std::uint64_t PixelSum(const TBMPARRAY& texture) {
    std::uint64_t sum = 0;
    for (int c = 0; c < texture.GetCellCount(); ++c)
        for (int l = 0; l <= texture.CellMipCount(c); ++l) {
            const Raster& r = l == 0 ? texture.CellImage(c) : texture.MipImage(c, l - 1);
            for (std::size_t i = 0; i < r.ByteCount(); ++i)
                sum += r.Bits()[i];
        }
    return sum;
}

// A 1024 x 1024 picture of gradients and a little pattern, the same on every
// system (no random numbers).
Raster Picture() {
    Raster picture(1024, 1024, PixelFormat::pf32bit);
    picture.alphaFormat = AlphaFormat::afDefined;
    for (int y = 0; y < 1024; ++y) {
        std::uint8_t* p = picture.ScanLine(y);
        for (int x = 0; x < 1024; ++x, p += 4) {
            p[0] = std::uint8_t(x / 4), p[1] = std::uint8_t(y / 4),
            p[2] = std::uint8_t((x * y) >> 12 ^ (x + y));
            p[3] = 255;
        }
    }
    return picture;
}

void Print(const std::string& work, double ms, std::uint64_t check) {
    std::printf("%s\t%.3f\t%llu\n", work.c_str(), ms, static_cast<unsigned long long>(check));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: veldo-core-bench MAT16 MAT64 CONTAINER\n");
        return 2;
    }
    TuneHeapForTextures();
    try {
        for (int i = 1; i <= 2; ++i) {
            const std::vector<std::uint8_t> bytes = ReadWholeFile(argv[i]);
            std::size_t cells = 0;
            std::uint64_t sum = 0;
            const double ms = Best(
                10,
                [&] {
                    TMAT mat(TFormat::BMP);
                    return mat.LoadFromMemory(bytes, 0);
                },
                [&](const TBMPARRAY& texture) {
                    cells = std::size_t(texture.GetCellCount());
                    sum = PixelSum(texture);
                });
            Print("decode " + std::to_string(bytes.size() >> 20) + " MB MAT (" + std::to_string(cells) +
                      " cells)",
                  ms, sum);
        }
        {
            const std::vector<Raster> pictures{Picture()};
            ConvertOptions options;
            options.format = TFormat::INDEX;
            options.palette = DefaultCMPPal();
            options.quantise.dither = DitherKind::FloydSteinberg;
            std::uint64_t sum = 0;
            const double ms = Best(
                3, [&] { return ConvertToTexture(pictures, options); },
                [&](const TBMPARRAY& texture) { sum = PixelSum(texture); });
            Print("convert 1024x1024 to 8-bit, Floyd-Steinberg", ms, sum);
        }
        {
            const std::vector<std::uint8_t> bytes = ReadWholeFile(argv[3]);
            std::size_t entries = 0;
            std::uint64_t sum = 0;
            const double ms = Best(
                1000,
                [&] {
                    MemorySource source(bytes);
                    TFileOffsets offsets;
                    ReadGOBDirectory(source, argv[3], ".MAT", offsets);
                    return offsets;
                },
                [&](const TFileOffsets& offsets) {
                    entries = offsets.size();
                    sum = 0;
                    for (const TFileOffset& e : offsets)
                        sum +=
                            std::uint64_t(e.offset) + e.filename().size() + std::uint8_t(e.filename().back());
                });
            Print("index a container (" + std::to_string(entries) + " MAT entries)", ms, sum);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "veldo-core-bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
