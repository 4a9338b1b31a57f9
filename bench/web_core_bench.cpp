// veldo-core-bench: the same work timed in the native core and in the core
// compiled to WebAssembly (bench/web_vs_native.sh runs both in one run).
//
//   veldo-core-bench MAT16 MAT64 CONTAINER
//
// Each input file is read once into memory sized for it; the clock runs
// around the work alone: decoding each MAT (every cell and mip), converting a
// 1024 x 1024 picture to 8-bit with Floyd-Steinberg dithering, and indexing
// the container's directory. Prints one line per piece of work: its name and
// the best of a few rounds in milliseconds.
#include "colormap/ColorMap.h"
#include "containers/ContainerIndex.h"
#include "formats/ImageConvert.h"
#include "formats/Mat.h"
#include "model/FileIO.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace veldo;

// The best of rounds runs of work, in milliseconds.
double Best(int rounds, const std::function<void()>& work) {
    double best = 1e300;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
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

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: veldo-core-bench MAT16 MAT64 CONTAINER\n");
        return 2;
    }
    try {
        for (int i = 1; i <= 2; ++i) {
            const std::vector<std::uint8_t> bytes = ReadWholeFile(argv[i]);
            std::size_t cells = 0;
            const double ms = Best(3, [&] {
                TMAT mat(TFormat::BMP);
                cells = std::size_t(mat.LoadFromMemory(bytes, 0).GetCellCount());
            });
            std::printf("decode %zu MB MAT (%zu cells)\t%.1f\n", bytes.size() >> 20, cells, ms);
        }
        {
            const std::vector<Raster> pictures{Picture()};
            ConvertOptions options;
            options.format = TFormat::INDEX;
            options.palette = DefaultCMPPal();
            options.quantise.dither = DitherKind::FloydSteinberg;
            const double ms = Best(3, [&] { (void)ConvertToTexture(pictures, options); });
            std::printf("convert 1024x1024 to 8-bit, Floyd-Steinberg\t%.1f\n", ms);
        }
        {
            const std::vector<std::uint8_t> bytes = ReadWholeFile(argv[3]);
            std::size_t entries = 0;
            const double ms = Best(50, [&] {
                MemorySource source(bytes);
                TFileOffsets offsets;
                ReadGOBDirectory(source, argv[3], ".MAT", offsets);
                entries = offsets.size();
            });
            std::printf("index a container (%zu MAT entries)\t%.2f\n", entries, ms);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "veldo-core-bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
