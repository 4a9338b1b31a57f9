/*
 * Makes smaller mip images from a cell. ShrinkBox24 averages each 2^level square block per channel
 * with half-to-even rounding and produces a 24-bit image. MakeMip then brings that result back to
 * the cell's own format: palette look-up for 8-bit, DitherTo565 for 16-bit, or the image as it is
 * for 24-bit.
 */
#include "model/MipMaps.h"

#include "model/ColorEncodings.h"

#include <vector>

namespace veldo {

namespace {

// Mean of `count` values summing to `sum`, rounded half to even.
std::uint8_t RoundedMean(std::uint32_t sum, std::uint32_t count) {
    std::uint32_t q = sum / count;
    const std::uint32_t r = sum % count;
    // Sum 10 over 4 gives q 2, r 2: a tie with q even stays 2. Sum 14 gives q 3, r 2: a tie with q
    // odd rounds up to 4.
    if (2 * r > count || (2 * r == count && (q & 1))) ++q;
    return std::uint8_t(q);
}

} // namespace

Raster ShrinkBox24(const Raster& image, int level) {
    // The side of each source block: level 1 gives 2 x 2 blocks.
    const int f = 1 << level;
    // Integer division drops the rows and columns that do not fill a whole block: width 5 at level
    // 1 gives 2, and column 4 is never read.
    Raster out(image.Width() / f, image.Height() / f, PixelFormat::pf24bit);
    const bool direct = image.pixelFormat() == PixelFormat::pf24bit;
    // One row of channel sums, three per output pixel in the B, G, R byte order of a 24-bit scan
    // line. It is cleared for each output row.
    std::vector<std::uint32_t> sums(std::size_t(out.Width()) * 3);
    for (int y = 0; y < out.Height(); ++y) {
        std::fill(sums.begin(), sums.end(), 0u);
        for (int sy = y * f; sy < (y + 1) * f; ++sy)
            for (int x = 0; x < out.Width() * f; ++x) {
                std::uint32_t b, g, r;
                // 24-bit sources are read straight from the scan line; any other format goes
                // through Pixel's colour conversion.
                if (direct) {
                    const std::uint8_t* p = image.ScanLine(sy) + 3 * x;
                    b = p[0], g = p[1], r = p[2];
                } else {
                    const std::uint32_t c = image.Pixel(x, sy); // the 24-bit conversion of the pixel
                    b = ColorBlue(c), g = ColorGreen(c), r = ColorRed(c);
                }
                std::uint32_t* s = &sums[std::size_t(x / f) * 3];
                s[0] += b, s[1] += g, s[2] += r;
            }
        std::uint8_t* o = out.ScanLine(y);
        for (std::size_t i = 0; i < sums.size(); ++i)
            o[i] = RoundedMean(sums[i], std::uint32_t(f * f));
    }
    return out;
}

Raster MakeMip(const Raster& cell, int level) {
    switch (cell.pixelFormat()) {
    case PixelFormat::pf8bit: {
        const Raster shrunk = ShrinkBox24(cell, level);
        Raster mip(shrunk.Width(), shrunk.Height(), PixelFormat::pf8bit);
        // The mip keeps the cell's palette, so its indices stand for the same colours.
        mip.SetPalette(cell.Palette());
        for (int y = 0; y < shrunk.Height(); ++y) {
            const std::uint8_t* in = shrunk.ScanLine(y);
            std::uint8_t* out = mip.ScanLine(y);
            // The shrunk bytes are B, G, R, so they are passed to RGBToColor in reverse.
            for (int x = 0; x < shrunk.Width(); ++x, in += 3)
                out[x] = NearestPaletteIndex(cell.Palette(), RGBToColor(in[2], in[1], in[0]));
        }
        return mip;
    }
    case PixelFormat::pf16bit: {
        Raster shrunk = ShrinkBox24(cell, level);
        return DitherTo565(shrunk);
    }
    case PixelFormat::pf24bit:
        return ShrinkBox24(cell, level);
    default:
        // Any format not handled above gets an empty Raster, with no mip.
        return Raster();
    }
}

} // namespace veldo
