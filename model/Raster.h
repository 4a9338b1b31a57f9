// Raster: the in-memory image every file format converts to and from.
//
// Pixels are kept exactly as stored, rows from the top, each row packed left to
// right with no padding:
//   pf8bit   1 byte, a palette index (the image carries a 256-entry palette)
//   pf15bit  16-bit little-endian word, red 14-10, green 9-5, blue 4-0; bit 15
//            holds whatever was stored there (the alpha bit of ARGB1555)
//   pf16bit  16-bit word, red 15-11, green 10-5, blue 4-0
//   pf24bit  bytes blue, green, red
//   pf32bit  bytes blue, green, red, alpha
// Colours passed in and out are 0x00BBGGRR (red in the low byte).
#pragma once

#include "model/Memory.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace veldo {

enum class PixelFormat : std::uint8_t { pfNone, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };

// afIgnored: the alpha byte of a 32-bit image is not used by drawing.
enum class AlphaFormat : std::uint8_t { afIgnored, afDefined };

struct RGBTriple {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const RGBTriple&, const RGBTriple&) = default;
};

// A 256-colour palette, entry i being the colour of index i (768 bytes on disk).
using TCMPPal = std::array<RGBTriple, 256>;

constexpr std::uint32_t RGBToColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return std::uint32_t(r) | (std::uint32_t(g) << 8) | (std::uint32_t(b) << 16);
}
constexpr std::uint32_t RGBToColor(const RGBTriple& c) {
    return RGBToColor(c.r, c.g, c.b);
}
constexpr std::uint8_t ColorRed(std::uint32_t c) {
    return std::uint8_t(c & 0xFF);
}
constexpr std::uint8_t ColorGreen(std::uint32_t c) {
    return std::uint8_t((c >> 8) & 0xFF);
}
constexpr std::uint8_t ColorBlue(std::uint32_t c) {
    return std::uint8_t((c >> 16) & 0xFF);
}

// The palette of an image that was given none.
inline constexpr TCMPPal kBlackPalette{};

class Raster {
public:
    Raster() = default;
    // A zero-filled image; an 8-bit one gets an all-black palette.
    Raster(int width, int height, PixelFormat format);

    Raster(const Raster& other);
    Raster& operator=(const Raster& other);
    Raster(Raster&& other) noexcept;
    Raster& operator=(Raster&& other) noexcept;
    ~Raster() = default;

    static int BytesPerPixel(PixelFormat format);

    int Width() const { return width_; }
    int Height() const { return height_; }
    PixelFormat pixelFormat() const { return format_; }
    bool Empty() const { return width_ == 0 || height_ == 0; }

    // Resizes and reformats; the content becomes zero.
    void Reset(int width, int height, PixelFormat format);
    // As Reset, for decoders that overwrite every byte before anyone reads it.
    void ResetForOverwrite(int width, int height, PixelFormat format);
    // Makes the image empty (0 x 0, no pixel format), as assigning nothing does.
    void Clear();
    // Marks an image that a reader fills again for level after level (a
    // streamed export or build): its memory is kept across levels, and so
    // worth backing with huge pages from a smaller size up. The mark stays
    // with this image whatever is assigned to it.
    void SetReusedForLevels() { reused_ = true; }

    std::size_t RowBytes() const { return rowBytes_; }
    std::size_t ByteCount() const { return rowBytes_ * std::size_t(height_); }
    std::uint8_t* ScanLine(int row) { return data_.get() + rowBytes_ * std::size_t(row); }
    const std::uint8_t* ScanLine(int row) const { return data_.get() + rowBytes_ * std::size_t(row); }
    std::uint8_t* Bits() { return data_.get(); }
    const std::uint8_t* Bits() const { return data_.get(); }

    // Only 8-bit images have a palette.
    bool HasPalette() const { return format_ == PixelFormat::pf8bit; }
    const TCMPPal& Palette() const { return palette_ ? *palette_ : kBlackPalette; }
    void SetPalette(const TCMPPal& palette) { palette_ = std::make_shared<const TCMPPal>(palette); }

    // Colour of one pixel as 0x00BBGGRR; 16-bit fields widened by shifting.
    std::uint32_t Pixel(int x, int y) const;
    // Fills the whole image with one colour. An 8-bit image stores the first
    // palette index holding exactly that colour, else the nearest one.
    void FillColor(std::uint32_t color);

    bool Transparent = false;
    std::uint32_t TransparentColor = 0;
    AlphaFormat alphaFormat = AlphaFormat::afIgnored;

private:
    void allocate(int width, int height, PixelFormat format, bool zero);

    int width_ = 0;
    int height_ = 0;
    PixelFormat format_ = PixelFormat::pfNone;
    std::size_t rowBytes_ = 0;
    std::size_t capacity_ = 0; // bytes of data_, at least ByteCount()
    bool reused_ = false;
    PixelMemory data_;
    // Shared between copies and never changed in place (SetPalette gives the
    // image a new one); none is the all-black palette. Kept out of line, an
    // image is small: a cell array holds 64 of them, most without a palette.
    std::shared_ptr<const TCMPPal> palette_;
};

// Index of the palette entry nearest to a colour (first exact match wins).
std::uint8_t NearestPaletteIndex(const TCMPPal& palette, std::uint32_t color);

} // namespace veldo
