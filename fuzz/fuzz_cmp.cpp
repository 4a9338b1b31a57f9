// CMP colour maps (at an offset) and BAF palettes, then a light level.
#include "FuzzSupport.h"
#include "colormap/ColorMap.h"
#include "model/FileIO.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veldo;
    if (size == 0) return 0;
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    return fuzz::Run([&] {
        MemorySource source(bytes);
        TCMP cmp;
        try {
            cmp.LoadCMP(source, data[0] % 8);
        } catch (const Exception&) {
        }
        cmp.LightLevelRemap(data[0] % 64);
        cmp.LoadBAFPalette(source, data[0] % 16);
        cmp.LightLevelRemap(data[0]);
    });
}
