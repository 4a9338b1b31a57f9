#include "model/ColorEncodings.h"

#include "model/Errors.h"
#include "model/Platform.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace veldo {

namespace {

// The shares of an error of 0..7 for the weights 7/16, 3/16, 5/16 and 1/16,
// rounded to the nearest integer. No product of these falls on a half, so the
// rounding direction never matters, and the 1/16 share is always 0.
struct Shares {
    std::uint8_t right, downLeft, down, downRight;
};
constexpr Shares ShareOf(int error) {
    // round(e * w / 16) == (e * w + 8) / 16 for these values.
    return {std::uint8_t((error * 7 + 8) / 16), std::uint8_t((error * 3 + 8) / 16),
            std::uint8_t((error * 5 + 8) / 16), std::uint8_t((error * 1 + 8) / 16)};
}

inline void AddClamped(std::uint8_t& channel, int amount) {
    channel = std::uint8_t(std::min(255, channel + amount));
}

} // namespace

namespace {

// Word and pixel access for the row loops: little-endian words in, 32-bit
// pixels out with blue in the lowest byte. memcpy keeps them free of
// alignment assumptions and lets the compiler use whole-register moves.
inline std::uint32_t LoadWordAt(const std::uint8_t* in, std::size_t i) {
    std::uint16_t w;
    std::memcpy(&w, in + 2 * i, 2);
    if constexpr (std::endian::native == std::endian::big) w = std::uint16_t(w >> 8 | w << 8);
    return w;
}

inline void StorePixelAt(std::uint8_t* out, std::size_t i, std::uint32_t bgra) {
    if constexpr (std::endian::native == std::endian::big)
        bgra = (bgra >> 24) | ((bgra >> 8) & 0xFF00) | ((bgra << 8) & 0xFF0000) | (bgra << 24);
    std::memcpy(out + 4 * i, &bgra, 4);
}

} // namespace

VELDO_VECTOR_LOOP void WidenRowRGBA4444(const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t w = LoadWordAt(in, i);
        // Nibbles in byte order blue, green, red, alpha; x17 is (v << 4) | v.
        const std::uint32_t v = ((w >> 4) & 0xF) | ((w >> 8) & 0xF) << 8 | (w >> 12) << 16 | (w & 0xF) << 24;
        StorePixelAt(out, i, v | v << 4);
    }
}

VELDO_VECTOR_LOOP void WidenRowARGB4444(const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t w = LoadWordAt(in, i);
        const std::uint32_t v = (w & 0xF) | ((w >> 4) & 0xF) << 8 | ((w >> 8) & 0xF) << 16 | (w >> 12) << 24;
        StorePixelAt(out, i, v | v << 4);
    }
}

VELDO_VECTOR_LOOP void WidenRowRGBA5551(const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t w = LoadWordAt(in, i);
        // The three 5-bit fields in byte order blue, green, red, each in the
        // top of its byte and again (its top 3 bits) in the bottom.
        const std::uint32_t v = ((w >> 1) & 31) << 3 | ((w >> 6) & 31) << 11 | (w >> 11) << 19;
        StorePixelAt(out, i, v | ((v >> 5) & 0x070707) | (0u - (w & 1)) << 24);
    }
}

Raster DitherTo565(Raster& source) {
    if (source.pixelFormat() != PixelFormat::pf24bit) throw Exception("DitherTo565 needs a 24-bit image");
    const int width = source.Width(), height = source.Height();
    Raster result(width, height, PixelFormat::pf16bit);
    for (int y = height - 1; y >= 0; --y) {
        std::uint8_t* row = source.ScanLine(y);
        std::uint8_t* up = y >= 1 ? source.ScanLine(y - 1) : nullptr; // receives the "downward" share
        std::uint8_t* out = result.ScanLine(y);
        for (int x = 0; x < width; ++x) {
            std::uint8_t* px = row + 3 * x;
            const int B = px[0], G = px[1], R = px[2];
            const int qR = (R >> 3) << 3, qG = (G >> 2) << 2, qB = (B >> 3) << 3;
            StoreWord(out + 2 * x, std::uint16_t((qR >> 3) << 11 | (qG >> 2) << 5 | (qB >> 3)));
            const Shares sR = ShareOf(R - qR), sG = ShareOf(G - qG), sB = ShareOf(B - qB);
            auto spread = [&](std::uint8_t* p, std::uint8_t Shares::*share) {
                AddClamped(p[0], sB.*share);
                AddClamped(p[1], sG.*share);
                AddClamped(p[2], sR.*share);
            };
            if (x + 1 <= width - 1) spread(row + 3 * (x + 1), &Shares::right);
            if (up) {
                if (x >= 1) spread(up + 3 * (x - 1), &Shares::downLeft);
                spread(up + 3 * x, &Shares::down);
                if (x + 1 <= width - 1) spread(up + 3 * (x + 1), &Shares::downRight);
            }
        }
    }
    return result;
}

} // namespace veldo
