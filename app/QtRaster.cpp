/*
 * Builds an opaque RGB32 QImage from a Raster row by row. Rows of 24- and 32-bit rasters are read
 * directly as bytes; other formats go through Raster::Pixel.
 */
#include "app/QtRaster.h"

namespace veldo::app {

QImage ToQImage(const Raster& raster) {
    if (raster.Empty()) return QImage();
    QImage image(raster.Width(), raster.Height(), QImage::Format_RGB32);
    for (int y = 0; y < raster.Height(); ++y) {
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        if (raster.pixelFormat() == PixelFormat::pf32bit || raster.pixelFormat() == PixelFormat::pf24bit) {
            const int bpp = Raster::BytesPerPixel(raster.pixelFormat());
            const std::uint8_t* in = raster.ScanLine(y);
            for (int x = 0; x < raster.Width(); ++x, in += bpp)
                out[x] = qRgb(in[2], in[1], in[0]);
        } else {
            for (int x = 0; x < raster.Width(); ++x) {
                const std::uint32_t c = raster.Pixel(x, y);
                out[x] = qRgb(ColorRed(c), ColorGreen(c), ColorBlue(c));
            }
        }
    }
    return image;
}

} // namespace veldo::app
