/*
 * Holds an image's pixel block with its width, height, format, row size and optional palette, and
 * reads or fills pixels in each format. Every change of size or format goes through allocate,
 * which keeps an existing block when it is large enough. Copies get a fresh block sized to the
 * bytes in use. Moves take the block and palette and leave the source empty with format pfNone.
 * Pixel decodes and FillColor encodes per format; 8-bit images go through the palette, with
 * NearestPaletteIndex choosing the fill index.
 */
#include "model/Raster.h"

#include "model/ColorEncodings.h"
#include "model/Errors.h"

#include <cstring>
#include <limits>

namespace veldo {

// pfNone gives 0 bytes, so allocate skips its overflow check and sizes the block at zero.
int Raster::BytesPerPixel(PixelFormat format) {
    switch (format) {
    case PixelFormat::pf8bit:
        return 1;
    case PixelFormat::pf15bit:
    case PixelFormat::pf16bit:
    case PixelFormat::pfCustom:
        return 2;
    case PixelFormat::pf24bit:
        return 3;
    case PixelFormat::pf32bit:
        return 4;
    case PixelFormat::pfNone:
        return 0;
    }
    // Reached only for a value outside the enumerators.
    return 0;
}

Raster::Raster(int width, int height, PixelFormat format) {
    allocate(width, height, format, true);
}

Raster::Raster(const Raster& other)
    : Transparent(other.Transparent), TransparentColor(other.TransparentColor),
      alphaFormat(other.alphaFormat), width_(other.width_), height_(other.height_), format_(other.format_),
      rowBytes_(other.rowBytes_), palette_(other.palette_) {
    // Capacity becomes exactly the bytes in use, not the source's possibly larger capacity; an
    // empty image allocates nothing.
    const std::size_t n = ByteCount();
    if (n) {
        data_ = AllocatePixelMemory(n, false);
        capacity_ = n;
        std::memcpy(data_.get(), other.data_.get(), n);
    }
}

Raster& Raster::operator=(const Raster& other) {
    if (this != &other) {
        // The copy is built first, so a throwing allocation leaves this raster unchanged before
        // the move takes over.
        Raster copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Raster::Raster(Raster&& other) noexcept
    : Transparent(other.Transparent), TransparentColor(other.TransparentColor),
      alphaFormat(other.alphaFormat), width_(other.width_), height_(other.height_), format_(other.format_),
      rowBytes_(other.rowBytes_), capacity_(other.capacity_), data_(std::move(other.data_)),
      palette_(std::move(other.palette_)) {
    // The source is left as an empty raster so that its size and format agree with its missing
    // block.
    other.width_ = other.height_ = 0;
    other.rowBytes_ = other.capacity_ = 0;
    other.format_ = PixelFormat::pfNone;
}

Raster& Raster::operator=(Raster&& other) noexcept {
    if (this != &other) {
        Transparent = other.Transparent;
        TransparentColor = other.TransparentColor;
        alphaFormat = other.alphaFormat;
        width_ = other.width_;
        height_ = other.height_;
        format_ = other.format_;
        rowBytes_ = other.rowBytes_;
        capacity_ = other.capacity_;
        data_ = std::move(other.data_);
        palette_ = std::move(other.palette_);
        other.width_ = other.height_ = 0;
        other.rowBytes_ = other.capacity_ = 0;
        other.format_ = PixelFormat::pfNone;
    }
    return *this;
}

// With zero false, a kept block still holds the previous image's bytes, so a ResetForOverwrite
// caller must write every pixel.
void Raster::allocate(int width, int height, PixelFormat format, bool zero) {
    if (width < 0 || height < 0) throw Exception("Invalid image size");
    const std::size_t bpp = std::size_t(BytesPerPixel(format));
    // Guards the size computation below; real images are far smaller.
    if (bpp && width &&
        std::size_t(height) > std::numeric_limits<std::ptrdiff_t>::max() / bpp / std::size_t(width))
        throw Exception("Invalid image size");
    // Example: Reset(64, 64, pf32bit) after a 256 x 256 32-bit image gives n = 16384, below the
    // kept capacity of 262144, so the block stays and only its first 16384 bytes are zeroed.
    const std::size_t rowBytes = bpp * std::size_t(width);
    const std::size_t n = rowBytes * std::size_t(height);
    // A block large enough is kept: a decoder that reuses one image for
    // levels of different sizes touches fresh memory only for the largest.
    if (n > capacity_ || !data_) {
        data_ = AllocatePixelMemory(n, zero, reused_);
        // When no block comes back, capacity stays 0, so the next call allocates again.
        capacity_ = data_ ? n : 0;
    } else if (zero) {
        std::memset(data_.get(), 0, n);
    }
    width_ = width;
    height_ = height;
    format_ = format;
    rowBytes_ = rowBytes;
}

void Raster::Reset(int width, int height, PixelFormat format) {
    allocate(width, height, format, true);
}

void Raster::ResetForOverwrite(int width, int height, PixelFormat format) {
    allocate(width, height, format, false);
}

// Unlike Reset, this releases the block and palette and restores the transparency and alpha
// settings to their defaults.
void Raster::Clear() {
    data_.reset();
    width_ = height_ = 0;
    rowBytes_ = capacity_ = 0;
    format_ = PixelFormat::pfNone;
    palette_.reset();
    Transparent = false;
    TransparentColor = 0;
    alphaFormat = AlphaFormat::afIgnored;
}

// Returns the colour without alpha and checks no bounds; pfCustom, pfNone and any other format
// give 0.
std::uint32_t Raster::Pixel(int x, int y) const {
    const std::uint8_t* p = ScanLine(y);
    switch (format_) {
    case PixelFormat::pf8bit:
        return RGBToColor(Palette()[p[x]]);
    case PixelFormat::pf15bit: {
        const unsigned w = unsigned(p[2 * x]) | unsigned(p[2 * x + 1]) << 8;
        return RGBToColor(Widen5(w >> 10), Widen5(w >> 5), Widen5(w));
    }
    case PixelFormat::pf16bit: {
        const unsigned w = unsigned(p[2 * x]) | unsigned(p[2 * x + 1]) << 8;
        return RGBToColor(Widen5(w >> 11), Widen6(w >> 5), Widen5(w));
    }
    case PixelFormat::pf24bit:
        return RGBToColor(p[3 * x + 2], p[3 * x + 1], p[3 * x]);
    case PixelFormat::pf32bit:
        return RGBToColor(p[4 * x + 2], p[4 * x + 1], p[4 * x]);
    default:
        return 0;
    }
}

// Strict less-than keeps the lowest index among equal distances, and an exact match ends the scan
// early.
std::uint8_t NearestPaletteIndex(const TCMPPal& palette, std::uint32_t color) {
    const int r = ColorRed(color), g = ColorGreen(color), b = ColorBlue(color);
    int best = 0;
    long bestDistance = std::numeric_limits<long>::max();
    for (int i = 0; i < 256; ++i) {
        const long dr = palette[i].r - r, dg = palette[i].g - g, db = palette[i].b - b;
        const long d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
            if (d == 0) break;
        }
    }
    return std::uint8_t(best);
}

// The 8-bit case fills each row with the one palette index nearest the colour. pfCustom and pfNone
// rows are left untouched.
void Raster::FillColor(std::uint32_t color) {
    const std::uint8_t r = ColorRed(color), g = ColorGreen(color), b = ColorBlue(color);
    for (int y = 0; y < height_; ++y) {
        std::uint8_t* p = ScanLine(y);
        switch (format_) {
        case PixelFormat::pf8bit:
            std::memset(p, NearestPaletteIndex(Palette(), color), rowBytes_);
            break;
        case PixelFormat::pf15bit:
        case PixelFormat::pf16bit: {
            // Channels are truncated, not rounded: r = 255, g = 128, b = 0 in 565 gives 31 << 11 |
            // 32 << 5 | 0 = 0xFC00, stored low byte first.
            const unsigned w = format_ == PixelFormat::pf15bit
                                   ? unsigned(r >> 3) << 10 | unsigned(g >> 3) << 5 | unsigned(b >> 3)
                                   : unsigned(r >> 3) << 11 | unsigned(g >> 2) << 5 | unsigned(b >> 3);
            for (int x = 0; x < width_; ++x) {
                p[2 * x] = std::uint8_t(w);
                p[2 * x + 1] = std::uint8_t(w >> 8);
            }
            break;
        }
        case PixelFormat::pf24bit:
            for (int x = 0; x < width_; ++x) {
                p[3 * x] = b;
                p[3 * x + 1] = g;
                p[3 * x + 2] = r;
            }
            break;
        case PixelFormat::pf32bit:
            for (int x = 0; x < width_; ++x) {
                p[4 * x] = b;
                p[4 * x + 1] = g;
                p[4 * x + 2] = r;
                // The alpha byte is set to 0, not 255.
                p[4 * x + 3] = 0;
            }
            break;
        default:
            break;
        }
    }
}

} // namespace veldo
