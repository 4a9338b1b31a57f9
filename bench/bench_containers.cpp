// Container listing against reading the directory bytes alone, and extracting
// a container of 1,000 textures against copying the files it produces with
// cp -r.
#include "BenchSupport.h"

#include "colormap/ColorMap.h"
#include "containers/ContainerIndex.h"
#include "containers/Extraction.h"
#include "formats/Mat.h"
#include "formats/Thumbnail.h"
#include "model/FileIO.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace veldo::bench {
namespace {

namespace fs = std::filesystem;

struct Entry {
    std::string name;
    std::vector<std::uint8_t> data;
};

// Lays out a GOB container. It starts with the four-byte tag and three little-endian 32-bit words,
// the last being the entry count. Each entry then gets a 136-byte directory record: offset, size
// and a 128-byte name. The entry bodies follow in the same order.
std::vector<std::uint8_t> GobBytes(const std::vector<Entry>& files) {
    std::vector<std::uint8_t> b;
    auto i32 = [&](std::uint32_t v) {
        for (int s = 0; s < 32; s += 8)
            b.push_back(std::uint8_t(v >> s));
    };
    for (char c : std::string("GOB "))
        b.push_back(std::uint8_t(c));
    i32(0x14), i32(0x0C), i32(std::uint32_t(files.size()));
    // Bodies start after the 16-byte header and the directory; with 20,000 entries the first is at
    // 16 + 20,000 * 136 = 2,720,016.
    std::size_t offset = 16 + files.size() * 136;
    for (const Entry& f : files) {
        i32(std::uint32_t(offset)), i32(std::uint32_t(f.data.size()));
        // Names longer than 128 bytes are cut off, and shorter ones are padded with zero bytes.
        for (std::size_t i = 0; i < 128; ++i)
            b.push_back(i < f.name.size() ? std::uint8_t(f.name[i]) : 0);
        offset += f.data.size();
    }
    for (const Entry& f : files)
        b.insert(b.end(), f.data.begin(), f.data.end());
    return b;
}

// 20,000 entries of 1 KB each (a 20 MB container, 2.7 MB of directory).
std::string BigGob() {
    const fs::path path = ScratchDir() / "big.gob";
    // Built once in the scratch folder and reused by every benchmark that asks for it.
    if (fs::exists(path)) return path.string();
    std::vector<Entry> files;
    // Odd entries are .mat names and even ones .wav names, each 1 KB filled with the low byte of
    // its index.
    for (int i = 0; i < 20000; ++i)
        files.push_back({(i % 2 ? "mat\\tex" : "misc\\snd") + std::to_string(i) + (i % 2 ? ".mat" : ".wav"),
                         std::vector<std::uint8_t>(1024, std::uint8_t(i))});
    WriteFileAtomic(path.string(), GobBytes(files));
    return path.string();
}

void BM_ReadDirectoryBytes(benchmark::State& state) {
    const std::string path = BigGob();
    // Sized to exactly the header and directory of BigGob: the baseline that listing is compared
    // with.
    std::vector<std::uint8_t> directory(16 + 20000 * 136);
    for (auto _ : state) {
        FileSource f(path);
        f.Read(directory.data(), directory.size());
        benchmark::DoNotOptimize(directory.data());
    }
}

void BM_ListGob(benchmark::State& state) {
    const std::string path = BigGob();
    for (auto _ : state) {
        TFileOffsets offsets;
        ReadGOBFileOffsets(path, ".MAT", offsets);
        benchmark::DoNotOptimize(offsets.entries.data());
    }
}

// A texture of format f: 64 x 64 with 3 mips.
std::vector<std::uint8_t> Texture(TFormat format, std::uint32_t seed) {
    TBMPARRAY a;
    a.SetFormat(format);
    // The raster's pixel format follows the texture format: 16-bit for RGB565, 24-bit for RGB888,
    // 32-bit for RGBA4444, 8-bit for any other.
    const PixelFormat pf = format == TFormat::RGB565     ? PixelFormat::pf16bit
                           : format == TFormat::RGB888   ? PixelFormat::pf24bit
                           : format == TFormat::RGBA4444 ? PixelFormat::pf32bit
                                                         : PixelFormat::pf8bit;
    // Four levels of 64, 32, 16 and 8 pixels: the first becomes a cell, the rest its mips.
    for (int l = 0, s = 64; l < 4; ++l, s /= 2) {
        Raster r(s, s, pf);
        for (std::size_t i = 0; i < r.ByteCount(); ++i)
            r.Bits()[i] = std::uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
        if (l == 0)
            a.AddCellFromBMP(std::move(r));
        else
            a.AddSubMipMapFromBMP(std::move(r));
    }
    return TMAT::CreateFromBMPArray(a).MatBytes();
}

// 1,000 textures of mixed formats for levels 01 and 16, with their colour maps.
std::string TexturesGob() {
    const fs::path path = ScratchDir() / "textures" / "lvl.gob";
    if (fs::exists(path)) return path.string();
    fs::create_directories(path.parent_path());
    const TFormat formats[] = {TFormat::INDEX, TFormat::RGB565, TFormat::RGB888, TFormat::RGBA4444};
    std::vector<Entry> files;
    // Formats cycle every four textures; odd names get level 01 and even ones level 16.
    for (int i = 0; i < 1000; ++i)
        files.push_back({std::string("mat\\") + (i % 2 ? "01" : "16") + "tex" + std::to_string(i) + ".mat",
                         Texture(formats[i % 4], std::uint32_t(i))});
    // Both colour maps are the same buffer of zero bytes except for the CMP tag at its start.
    std::vector<std::uint8_t> cmp(64 + 768 + 16384, 0);
    std::copy_n("CMP ", 4, cmp.begin());
    files.push_back({"01narsh.cmp", cmp});
    files.push_back({"16fall.cmp", cmp});
    WriteFileAtomic(path.string(), GobBytes(files));
    return path.string();
}

// Removes everything the extraction wrote beside the container, keeping only .gob files.
void ClearOutputs(const fs::path& folder) {
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() != ".gob") fs::remove_all(e.path());
}

void BM_ExtractContainer(benchmark::State& state) {
    const std::string gob = TexturesGob();
    const fs::path folder = fs::path(gob).parent_path();
    for (auto _ : state) {
        // Clearing is left out of the timing, so each pass extracts into a folder holding only the
        // container.
        state.PauseTiming();
        ClearOutputs(folder);
        state.ResumeTiming();
        TFileOffsets mats, cmps;
        ReadGOBFileOffsets(gob, ".MAT", mats);
        ReadGOBFileOffsets(gob, ".CMP", cmps);
        for (const std::string& name : FileOffsetsToList(mats))
            ExportMatToMTS(gob, name, mats, cmps, true, gob);
    }
}

// cp -r of what the extraction produced (scripts and BMPs), into a new folder.
void BM_CpProducedFiles(benchmark::State& state) {
    const std::string gob = TexturesGob();
    const fs::path folder = fs::path(gob).parent_path();
    const fs::path produced = ScratchDir() / "produced";
    const fs::path copy = ScratchDir() / "copy";
    // The produced files are made once by the same extraction and kept in their own folder for
    // later runs.
    if (!fs::exists(produced)) {
        ClearOutputs(folder);
        TFileOffsets mats, cmps;
        ReadGOBFileOffsets(gob, ".MAT", mats);
        ReadGOBFileOffsets(gob, ".CMP", cmps);
        for (const std::string& name : FileOffsetsToList(mats))
            ExportMatToMTS(gob, name, mats, cmps, true, gob);
        fs::create_directories(produced);
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().extension() != ".gob") fs::copy(e.path(), produced / e.path().filename());
    }
    // Runs cp through the shell, with both paths in single quotes.
    const std::string cmd = "cp -r '" + produced.string() + "' '" + copy.string() + "'";
    for (auto _ : state) {
        state.PauseTiming();
        // Removed untimed, so cp -r always creates a new folder rather than copying into an
        // existing one.
        fs::remove_all(copy);
        state.ResumeTiming();
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("cp failed");
    }
}

// The container browser's grid: the thumbnail of each of the 1,000 textures,
// read from its offset in the container, 8-bit ones in a colour map.
void BM_ContainerThumbnails(benchmark::State& state) {
    const std::string gob = TexturesGob();
    TFileOffsets mats;
    ReadGOBFileOffsets(gob, ".MAT", mats);
    // Thumbnails of 8-bit textures use the RGB of a default-constructed TCMP.
    const TCMPPal palette = TCMP().GetRGB();
    for (auto _ : state)
        for (const TFileOffset& entry : mats)
            benchmark::DoNotOptimize(MatThumbnailAt(gob, entry.offset, palette, 94).image.Bits());
    // Counted per listed entry, so the reported rate is thumbnails per second.
    state.SetItemsProcessed(state.iterations() * std::int64_t(mats.size()));
}

// Real time is measured because cp works in a child process, whose time this process's CPU time
// would miss.
BENCHMARK(BM_ReadDirectoryBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ListGob)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CpProducedFiles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExtractContainer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ContainerThumbnails)->Unit(benchmark::kMillisecond)->UseRealTime();

// Runs during static initialisation and asks for both ratios, each with a limit of 2.0, to be
// printed after the table.
const bool registered = [] {
    AddRatio("list 20,000-entry GOB / read directory", "BM_ListGob/real_time",
             "BM_ReadDirectoryBytes/real_time", 2.0);
    AddRatio("extract 1,000 textures / cp -r output", "BM_ExtractContainer/real_time",
             "BM_CpProducedFiles/real_time", 2.0);
    return true;
}();

} // namespace
} // namespace veldo::bench
