// BMP reader, and writing back what it read.
#include "FuzzSupport.h"
#include "formats/Bmp.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veldo;
    return fuzz::Run([&] {
        const Raster image =
            ReadBMPFromMemory(std::vector<std::uint8_t>(data, data + size), nullptr, fuzz::Quiet()).image;
        if (!image.Empty() && image.ByteCount() < (std::size_t(1) << 20)) {
            const Raster again = ReadBMPFromMemory(EncodeBMP(image), nullptr, fuzz::Quiet()).image;
            if (again.ByteCount() != image.ByteCount()) std::abort(); // a write/read round trip must hold
        }
    });
}
