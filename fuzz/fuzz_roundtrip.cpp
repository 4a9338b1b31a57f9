// Round trip of a MAT through a texture script: read the input as a MAT,
// export it as a script with BMPs, build the MAT again and read it. Whenever
// the texture can be written directly, the script path must give the same
// file, byte for byte.
#include "FuzzSupport.h"
#include "formats/Mat.h"
#include "formats/TextureScript.h"
#include "model/FileIO.h"

#include <filesystem>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veldo;
    static const std::string folder = [] {
        const auto p =
            std::filesystem::temp_directory_path() / ("veldo-fuzz-roundtrip-" + std::to_string(getpid()));
        std::filesystem::create_directories(p);
        return p.string() + "/";
    }();
    return fuzz::Run([&] {
        TMAT reader(TFormat::BMP);
        reader.budget = {1 << 18, 1 << 19};
        const TBMPARRAY array = reader.LoadFromMemory(std::span<const std::uint8_t>(data, size), 0);
        const std::vector<std::uint8_t> direct = TMAT::CreateFromBMPArray(array).MatBytes();

        SaveMTS(array, folder + "t.mat");
        limits::PixelBudget budget{1 << 18, 1 << 19};
        const std::string built =
            BuildMatFromScript(folder + "t.veldos", folder + "t.mat", &budget, fuzz::Quiet());
        const std::vector<std::uint8_t> viaScript = ReadWholeFile(built);
        if (viaScript != direct) fuzz::Fail("the script round trip changed the texture");

        TMAT again(TFormat::BMP);
        again.LoadFromMemory(viaScript, 0);
    });
}
