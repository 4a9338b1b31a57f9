// Reading MAT textures against reading the same file's bytes.
//
// A 16-cell 1024 x 1024 texture with 3 mips per cell (about 45 MB): decoding
// RGB565 copies rows as they are, RGBA4444 widens every pixel.
#include "BenchSupport.h"

#include "formats/Mat.h"
#include "model/ColorEncodings.h"
#include "model/FileIO.h"
#include "model/Memory.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace veldo::bench {
namespace {

std::string MakeTexture(TFormat format) {
    const std::string path =
        (ScratchDir() / (std::string("big-") + std::to_string(int(format)) + ".mat")).string();
    if (FileExists(path)) return path;
    std::vector<std::uint8_t> b;
    auto i32 = [&](std::int32_t v) {
        for (int s = 0; s < 32; s += 8)
            b.push_back(std::uint8_t(std::uint32_t(v) >> s));
    };
    const TMatHeader h = TMAT(format).matFormatHeader;
    b.insert(b.end(), h.tag.begin(), h.tag.end());
    for (std::int32_t v : {h.ver, h.mat_Type, 16, 16, h.ColorMode, h.bits, h.redbits, h.greenbits, h.bluebits,
                           h.shiftR, h.shiftG, h.shiftB, h.RedBitDif, h.GreenBitDif, h.BlueBitDif,
                           h.alpha_bpp, h.alpha_sh, h.alpha_BitDif})
        i32(v);
    for (int c = 0; c < 16; ++c) {
        i32(8);
        for (int k = 0; k < 9; ++k)
            i32(k == 8 ? c : 0); // 40-byte record, cel_idx last
    }
    std::uint32_t seed = 1;
    for (int c = 0; c < 16; ++c) {
        for (std::int32_t v : {1024, 1024, 0, 0, 0, 4})
            i32(v);
        for (int l = 0, s = 1024; l < 4; ++l, s /= 2)
            for (int i = 0; i < s * s; ++i) {
                seed = seed * 1103515245u + 12345u;
                b.push_back(std::uint8_t(seed >> 16));
                b.push_back(std::uint8_t(seed >> 24));
            }
    }
    WriteFileAtomic(path, b);
    return path;
}

// The baseline reads into one buffer kept across iterations, as the decoder's
// images reuse the memory the previous iteration freed: both measure the work
// in steady state, not the system's first touch of fresh pages.
void BM_ReadFileBytes(benchmark::State& state) {
    const std::string path = MakeTexture(TFormat::RGB565);
    const std::size_t size = std::size_t(FileSource(path).Size());
    PixelMemory bytes = AllocatePixelMemory(size, false);
    for (auto _ : state) {
        FileSource f(path);
        f.Read(bytes.get(), size);
        benchmark::DoNotOptimize(bytes.get());
    }
}

void BM_DecodeMat(benchmark::State& state, TFormat format) {
    const std::string path = MakeTexture(format);
    for (auto _ : state) {
        TMAT m(TFormat::BMP);
        TBMPARRAY a = m.LoadFromFile(path, 0);
        benchmark::DoNotOptimize(a.CellImage(15).Bits());
    }
}

BENCHMARK(BM_ReadFileBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_DecodeMat, RGB565, TFormat::RGB565)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_DecodeMat, RGBA4444, TFormat::RGBA4444)->Unit(benchmark::kMillisecond)->UseRealTime();

const bool registered = [] {
    AddRatio("decode RGB565 / read bytes", "BM_DecodeMat/RGB565/real_time", "BM_ReadFileBytes/real_time",
             1.5);
    AddRatio("decode RGBA4444 / read bytes", "BM_DecodeMat/RGBA4444/real_time", "BM_ReadFileBytes/real_time",
             3.0);
    return true;
}();

} // namespace
} // namespace veldo::bench
