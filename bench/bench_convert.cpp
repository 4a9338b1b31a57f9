// Converting textures to scripts with BMPs and back, against copying the same
// bytes with cp; reading and writing BMP files against ImageMagick.
//
// Every run writes new files: outputs of the previous iteration are removed
// outside the timing, for cp as for Veldo, so that both measure creating
// files of the same size (replacing a large file costs the file system the
// freeing of its blocks, whichever program does it).
#include "BenchSupport.h"

#include "formats/Bmp.h"
#include "formats/Mat.h"
#include "formats/TextureScript.h"
#include "model/FileIO.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace veldo::bench {
namespace {

namespace fs = std::filesystem;

// 16 cells of 512 x 512 RGBA8888, 3 mips each (about 22 MB).
std::string MakeRgbaTexture() {
    const fs::path path = ScratchDir() / "rgba" / "tex.mat";
    if (fs::exists(path)) return path.string();
    fs::create_directories(path.parent_path());
    TBMPARRAY a;
    a.fmt("32-bit RGBA");
    std::uint32_t seed = 7;
    for (int c = 0; c < 16; ++c)
        for (int l = 0, s = 512; l < 4; ++l, s /= 2) {
            Raster r(s, s, PixelFormat::pf32bit);
            for (std::size_t i = 0; i < r.ByteCount(); ++i)
                r.Bits()[i] = std::uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
            if (l == 0)
                a.AddCellFromBMP(std::move(r));
            else
                a.AddSubMipMapFromBMP(std::move(r));
        }
    TMAT::CreateFromBMPArray(a).SaveMat(path.string());
    return path.string();
}

std::string OutDir(const char* name) {
    const fs::path p = ScratchDir() / name;
    fs::create_directories(p);
    return p.string() + "/";
}

void BM_CpSameBytes(benchmark::State& state) {
    const std::string src = MakeRgbaTexture();
    const std::string dst = OutDir("cp") + "copy.mat";
    const std::string cmd = "cp '" + src + "' '" + dst + "'";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(dst);
        state.ResumeTiming();
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("cp failed");
    }
}

void BM_ExportToScript(benchmark::State& state) {
    const std::string src = MakeRgbaTexture();
    const std::string dir = OutDir("export");
    const std::string out = dir + "tex.mat";
    for (auto _ : state) {
        state.PauseTiming();
        for (const auto& e : fs::directory_iterator(dir))
            fs::remove(e.path());
        state.ResumeTiming();
        TMAT m(TFormat::BMP);
        SaveMTS(m.LoadFromFile(src, 0), out);
    }
}

void BM_BuildFromScript(benchmark::State& state) {
    const std::string src = MakeRgbaTexture();
    const std::string dir = OutDir("build");
    {
        TMAT m(TFormat::BMP);
        SaveMTS(m.LoadFromFile(src, 0), dir + "tex.mat");
    }
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(dir + "built.mat");
        state.ResumeTiming();
        TBMPARRAY a;
        OpenMTS(a, dir + "tex.veldos");
        TMAT::CreateFromBMPArray(a).SaveMat(dir + "built.mat");
    }
}

// One 1024 x 1024 32-bit BMP, read and written again.
std::string MakeBmp() {
    const fs::path path = ScratchDir() / "bmp" / "in.bmp";
    if (fs::exists(path)) return path.string();
    fs::create_directories(path.parent_path());
    Raster r(1024, 1024, PixelFormat::pf32bit);
    std::uint32_t seed = 3;
    for (std::size_t i = 0; i < r.ByteCount(); ++i)
        r.Bits()[i] = std::uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
    WriteBMP(r, path.string());
    return path.string();
}

void BM_BmpReadWrite(benchmark::State& state) {
    const std::string in = MakeBmp();
    const std::string out = OutDir("bmp") + "ours.bmp";
    for (auto _ : state)
        WriteBMP(ReadBMP(in).image, out);
}

void BM_ImageMagickReadWrite(benchmark::State& state) {
    const std::string in = MakeBmp();
    const std::string out = OutDir("bmp") + "magick.bmp";
    const std::string cmd = "convert-im6.q16 '" + in + "' 'BMP:" + out + "' 2>/dev/null";
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("ImageMagick (convert-im6.q16) not available");
}

BENCHMARK(BM_CpSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExportToScript)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BuildFromScript)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BmpReadWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImageMagickReadWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

const bool registered = [] {
    AddRatio("export to script / cp", "BM_ExportToScript/real_time", "BM_CpSameBytes/real_time", 2.0);
    AddRatio("build from script / cp", "BM_BuildFromScript/real_time", "BM_CpSameBytes/real_time", 2.0);
    AddRatio("BMP read+write / ImageMagick", "BM_BmpReadWrite/real_time", "BM_ImageMagickReadWrite/real_time",
             0.2);
    return true;
}();

} // namespace
} // namespace veldo::bench
