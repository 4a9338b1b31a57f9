// The thumbnailer's path: a MAT's cell 0 scaled to a size taken from the
// first input byte and encoded as PNG; the result must fit that size.
#include "FuzzSupport.h"
#include "formats/Png.h"
#include "formats/Thumbnail.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veldo;
    if (size < 1) return 0;
    const int side = 1 + data[0] % 64;
    return fuzz::Run([&] {
        const Raster t = MatThumbnailFromMemory(std::span<const std::uint8_t>(data + 1, size - 1), side);
        if (t.Width() < 1 || t.Width() > side || t.Height() < 1 || t.Height() > side)
            fuzz::Fail("thumbnail larger than asked");
        EncodePNG(t);
    });
}
