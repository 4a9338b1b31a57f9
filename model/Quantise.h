// True colour to the colours a texture can hold: the nearest colour of a
// palette, or 16-bit fields, with optional dithering; mips made in linear
// light; and the peak signal-to-noise ratio between two images.
//
// Every routine here takes and gives 32-bit images (blue, green, red, alpha);
// ExpandToBGRA brings any raster to that form.
#pragma once

#include "model/Raster.h"

#include <array>
#include <cstdint>
#include <string>

namespace veldo {

enum class DitherKind : std::uint8_t { None, FloydSteinberg, Ordered };
enum class ColourMetric : std::uint8_t { RGB, OkLab };

// "none", "fs", "ordered" / "rgb", "oklab"; anything else throws Exception.
DitherKind ParseDither(const std::string& text);
ColourMetric ParseMetric(const std::string& text);

struct QuantiseOptions {
    DitherKind dither = DitherKind::None;
    // RGB distance is what PSNR rewards; OkLab picks what looks nearest.
    ColourMetric metric = ColourMetric::RGB;
    // Palette entries that may be chosen; a game reserves some (full-bright
    // colours, effects).
    std::array<bool, 256> allowed = AllEntries();
    // Pixels with alpha below 128 become index 0, and no other pixel does
    // (for transparent 8-bit formats, whose index 0 is clear).
    bool transparentToZero = false;

    static std::array<bool, 256> AllEntries() {
        std::array<bool, 256> a;
        a.fill(true);
        return a;
    }
};

// Parses "A-B" or "A" (decimal palette indices, A <= B <= 255) and clears
// those entries of allowed; throws Exception on anything else.
void ExcludePaletteRange(std::array<bool, 256>& allowed, const std::string& range);

// Any raster as a 32-bit image. 8-bit images take their palette's colours and,
// when given, each entry's alpha; 15-bit images take bit 15 as alpha; 565 and
// 24-bit images are opaque. 5- and 6-bit fields widen by repeating their top
// bits. A 32-bit image whose alpha is 0 everywhere (a BMP that does not use
// its fourth byte) is taken as opaque unless keepZeroAlpha.
Raster ExpandToBGRA(const Raster& image, const std::array<std::uint8_t, 256>* paletteAlpha = nullptr,
                    bool keepZeroAlpha = false);

// OkLab (L, a, b) of an sRGB colour given as 0..255 channels, each scaled by
// 255 so that distances are of the order of RGB ones (white is L = 255).
std::array<float, 3> OkLab(float r8, float g8, float b8);

// The 8-bit image of a 32-bit one in a palette (ties go to the lower index).
// Throws Exception when options exclude every entry.
Raster QuantiseToPalette(const Raster& bgra, const TCMPPal& palette, const QuantiseOptions& options);

// Each channel rounded to the given number of bits (1..8; alpha 0 leaves
// alpha out), with optional dithering of the colour channels. The result holds
// the field values (0 .. 2^bits - 1) in a 32-bit image's byte positions.
Raster QuantiseToFields(const Raster& bgra, int redBits, int greenBits, int blueBits, int alphaBits,
                        DitherKind dither);

// sRGB <-> linear light, per channel (0..255 <-> 0..1).
float SrgbToLinear(std::uint8_t v);
std::uint8_t LinearToSrgb(float linear);

// Mip `level` (1 for half size) of a 32-bit image, made in linear light from
// the full-size image: each 2^level square block is decoded from sRGB,
// averaged (colours weighted by alpha), and encoded again.
Raster LinearLightMip(const Raster& bgra, int level);

// Mean linear-light luminance (Rec. 709 weights) of a 32-bit image.
double MeanLinearLuminance(const Raster& bgra);

// PSNR in dB between two 32-bit images of one size, over red, green and blue
// composited on black (a clear pixel counts as black); +infinity when equal.
double PSNR(const Raster& a, const Raster& b);

} // namespace veldo
