// PNG reader, writing back what it read, and mapping it to a palette.
#include "FuzzSupport.h"
#include "formats/Png.h"
#include "model/Quantise.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace veldo;
    return fuzz::Run([&] {
        limits::PixelBudget budget;
        budget.perImage = budget.perTexture = std::uint64_t(1) << 22; // keeps each run fast
        const PngImage png = ReadPNGFromMemory(std::span(data, size), &budget);
        // A read that returns without throwing must carry pixels.
        if (png.image.Empty()) fuzz::Fail("a PNG read without pixels");
        // Only images under 1 << 18 bytes are re-encoded and quantised, which bounds the time of
        // each run.
        if (png.image.ByteCount() < (std::size_t(1) << 18)) {
            const PngImage again = ReadPNGFromMemory(EncodePNG(png.image));
            if (again.image.Width() != png.image.Width() || again.image.Height() != png.image.Height())
                fuzz::Fail("a PNG write/read round trip changed the size");
            // The PNG's palette alpha goes into the BGRA copy, which is then mapped back onto the
            // PNG's own palette with Floyd-Steinberg dithering; the mapped result is discarded.
            const Raster bgra = ExpandToBGRA(png.image, &png.paletteAlpha, true);
            QuantiseOptions options;
            options.dither = DitherKind::FloydSteinberg;
            QuantiseToPalette(bgra, png.image.Palette(), options);
        }
    });
}
