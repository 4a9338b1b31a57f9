// The 16-bit packings shared by MAT textures, BMP files and raster images, the
// widening of their fields to 8-bit channels and the narrowing back, and the
// error-diffusion conversion of 24-bit images to 565.
//
//   packing    alpha  red    green  blue
//   RGB565     -      15-11  10-5   4-0
//   ARGB1555   15     14-10  9-5    4-0
//   RGBA5551   0      15-11  10-6   5-1
//   RGBA4444   3-0    15-12  11-8   7-4
//   ARGB4444   15-12  11-8   7-4    3-0
//
// Widening repeats a field's bits below it until the byte is full, so that
// every packing spans 0 to 255: a 4-bit field times 17 (15 -> 255), a 5-bit
// field shifted up 3 with its top 3 bits below (31 -> 255, 16 -> 132), a
// 6-bit field shifted up 2 with its top 2 bits below (63 -> 255), a 1-bit
// field times 255. Narrowing drops the low bits (channel >> (8 - width)), so
// a widened field narrows back to itself.
#pragma once

#include "model/Raster.h"

#include <cstddef>
#include <cstdint>

namespace veldo {

// Field widening by width.
constexpr std::uint8_t Widen4(unsigned field) {
    return std::uint8_t((field & 15u) * 17u);
}
constexpr std::uint8_t Widen5(unsigned field) {
    return std::uint8_t((field & 31u) << 3 | (field & 31u) >> 2);
}
constexpr std::uint8_t Widen6(unsigned field) {
    return std::uint8_t((field & 63u) << 2 | (field & 63u) >> 4);
}
constexpr std::uint8_t Widen1(unsigned field) {
    return std::uint8_t((field & 1u) * 255u);
}

// A pixel of a 32-bit image, blue, green, red, alpha.
struct BGRA {
    std::uint8_t b = 0, g = 0, r = 0, a = 0;
    friend bool operator==(const BGRA&, const BGRA&) = default;
};

constexpr BGRA WidenRGBA5551(std::uint16_t w) {
    return {Widen5(w >> 1), Widen5(w >> 6), Widen5(w >> 11), Widen1(w)};
}
constexpr BGRA WidenRGBA4444(std::uint16_t w) {
    return {Widen4(w >> 4), Widen4(w >> 8), Widen4(w >> 12), Widen4(w)};
}
constexpr BGRA WidenARGB4444(std::uint16_t w) {
    return {Widen4(w), Widen4(w >> 4), Widen4(w >> 8), Widen4(w >> 12)};
}

// Narrowing of 8-bit channels into each packing (low bits dropped, no rounding).
// The alpha of ARGB1555 is the lowest bit of the alpha byte.
constexpr std::uint16_t NarrowRGBA4444(const BGRA& p) {
    return std::uint16_t((p.r >> 4) << 12 | (p.g >> 4) << 8 | (p.b >> 4) << 4 | (p.a >> 4));
}
constexpr std::uint16_t NarrowRGBA5551(const BGRA& p) {
    return std::uint16_t((p.r >> 3) << 11 | (p.g >> 3) << 6 | (p.b >> 3) << 1 | (p.a >> 7));
}
constexpr std::uint16_t NarrowARGB1555(const BGRA& p) {
    return std::uint16_t((p.a & 1) << 15 | (p.r >> 3) << 10 | (p.g >> 3) << 5 | (p.b >> 3));
}
constexpr std::uint16_t NarrowRGB565(const BGRA& p) {
    return std::uint16_t((p.r >> 3) << 11 | (p.g >> 2) << 5 | (p.b >> 3));
}

// Widens a row of n little-endian words into n 32-bit pixels (blue, green,
// red, alpha). The row loops are written for the compiler to vectorise.
void WidenRowRGBA4444(const std::uint8_t* in, std::uint8_t* out, std::size_t n);
void WidenRowRGBA5551(const std::uint8_t* in, std::uint8_t* out, std::size_t n);
void WidenRowARGB4444(const std::uint8_t* in, std::uint8_t* out, std::size_t n);

inline std::uint16_t LoadWord(const std::uint8_t* p) {
    return std::uint16_t(p[0] | (p[1] << 8));
}
inline void StoreWord(std::uint8_t* p, std::uint16_t w) {
    p[0] = std::uint8_t(w);
    p[1] = std::uint8_t(w >> 8);
}

// Converts a 24-bit image to a new 16-bit (565) image by error diffusion with
// the Floyd-Steinberg weights, visiting rows from the bottom up and pixels left
// to right. The source receives the diffused error and is altered.
Raster DitherTo565(Raster& source);

} // namespace veldo
