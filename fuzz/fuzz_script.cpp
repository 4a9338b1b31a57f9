// Texture scripts with their BMPs, in a temporary folder. The input is the
// script, optionally followed by 0xFF 0xFF and the bytes of x.bmp, which the
// script may name next to the valid c.bmp (8 x 8), m.bmp (4 x 4) and
// sub/s.bmp (8 x 8) that the folder always holds.
#include "FuzzSupport.h"
#include "formats/Bmp.h"
#include "formats/TextureScript.h"
#include "model/FileIO.h"

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

const std::string& Folder() {
    static const std::string dir = [] {
        const auto p =
            std::filesystem::temp_directory_path() / ("veldo-fuzz-script-" + std::to_string(getpid()));
        std::filesystem::create_directories(p / "sub");
        using namespace veldo;
        WriteBMP(Raster(8, 8, PixelFormat::pf24bit), (p / "c.bmp").string());
        WriteBMP(Raster(4, 4, PixelFormat::pf24bit), (p / "m.bmp").string());
        WriteBMP(Raster(8, 8, PixelFormat::pf24bit), (p / "sub" / "s.bmp").string());
        return p.string() + "/";
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veldo;
    const std::string folder = Folder();
    std::size_t split = size;
    for (std::size_t i = 0; i + 1 < size; ++i)
        if (data[i] == 0xFF && data[i + 1] == 0xFF) {
            split = i;
            break;
        }
    WriteFileAtomic(folder + "s.veldos", std::span<const std::uint8_t>(data, split));
    const std::size_t bmpStart = split + 2 <= size ? split + 2 : size;
    WriteFileAtomic(folder + "x.bmp", std::span<const std::uint8_t>(data + bmpStart, size - bmpStart));
    return fuzz::Run([&] {
        TBMPARRAY array;
        OpenMTS(array, folder + "s.veldos", nullptr, fuzz::Quiet());
    });
}
