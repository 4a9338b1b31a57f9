// PNG files, read and written through libspng.
//
// Reading gives a raster in the form the rest of Veldo works with:
//   indexed (1, 2, 4 or 8 bits)   an 8-bit image: the file's indices and its
//                                 palette (entries the file lacks are black);
//                                 tRNS alpha is kept per palette entry
//   grey, RGB without tRNS        a 24-bit image
//   grey + alpha, RGBA, or grey/RGB with a tRNS colour
//                                 a 32-bit image with defined alpha
// 16-bit channels are reduced to 8 bits with rounding (v * 255 / 65535 to the
// nearest). Interlaced files are read like the others.
//
// The file is untrusted: the header is checked first, the image is counted
// against the pixel budget before anything is allocated for it, and its
// compressed data must be able to hold the image (deflate cannot shrink data
// more than about 1032 to 1), so a small file cannot make Veldo allocate a
// huge image. A bad file gives an Exception naming what is wrong.
//
// Writing: 8-bit images as indexed PNGs with their 256-entry palette (and,
// for transparent textures, a tRNS chunk making the key index clear); 565 and
// 24-bit images as RGB; 1555 and 32-bit images as RGBA. 5- and 6-bit fields
// are widened by repeating their top bits (31 -> 255), which reads back to
// the same field with rounding or with the low bits dropped.
#pragma once

#include "model/Limits.h"
#include "model/Raster.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace veldo {

class AtomicFileSet;

struct PngImage {
    Raster image;
    // Alpha of each palette entry of an indexed file (255 where tRNS gives none).
    std::array<std::uint8_t, 256> paletteAlpha{};
    // The file has an alpha channel or a tRNS chunk.
    bool hasAlpha = false;
    std::uint8_t colourType = 0; // as in the file's IHDR: 0, 2, 3, 4 or 6
    std::uint8_t bitDepth = 0;
    bool interlaced = false;
};

PngImage ReadPNG(const std::string& path, limits::PixelBudget* budget = nullptr);
PngImage ReadPNGFromMemory(std::span<const std::uint8_t> bytes, limits::PixelBudget* budget = nullptr);

struct PngWriteOptions {
    // For 8-bit images: make palette entry keyIndex fully transparent.
    bool transparentKey = false;
    int keyIndex = 0;
};

std::vector<std::uint8_t> EncodePNG(const Raster& image, const PngWriteOptions& options = {});
void WritePNG(const Raster& image, const std::string& path, const PngWriteOptions& options = {});
// The same, as one file of a set written together.
void WritePNG(const Raster& image, const std::string& path, AtomicFileSet& set,
              const PngWriteOptions& options = {});

// True when the path's extension is ".png" in any case.
bool IsPngPath(const std::string& path);

} // namespace veldo
