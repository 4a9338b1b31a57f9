// Windows BMP files: the exchange format between textures and paint programs.
//
// ReadBMP turns a BMP file into a raster image and returns it with the
// encoding it found; WriteBMP writes a raster image in the encoding its
// pixels call for: 8-bit and 24-bit with the plain 40-byte header, 16-bit 565
// and 1555 and 32-bit with a version-4 header and bit-field masks.
//
// Every file is read through a bounds-checked byte source: a header or row
// that the file does not hold gives "Read beyond end of file", and nothing is
// allocated that the file's bytes cannot back. Every write goes through a
// temporary file and a rename, so an existing file is replaced whole or not at
// all.
#pragma once

#include "model/Limits.h"
#include "model/Notice.h"
#include "model/Raster.h"
#include "model/TextureFormat.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace veldo {

class AtomicFileSet;

// Bytes per BMP row: the pixel bytes padded with zeros to a multiple of 4.
std::int64_t BMPRowStride(int bitCount, std::int64_t width);

// The name of an encoding ("bf16bit565", ...); for a value outside 0..8 the
// fallback is returned unchanged.
std::string BitmapFormatName(int value, std::string_view fallback = {});

TBitmapFormat DetectBitmapFormat(const Raster& image);

// A BMP file read: its image and the encoding the file stored it in.
struct BmpImage {
    Raster image;
    TBitmapFormat encoding = TBitmapFormat::bfCustom;
};

// Reads a BMP file. An unsupported bit count or 16-bit variant is reported
// once as the notice "bitmap format not supported" (to notify) and gives an
// empty image of encoding bfCustom. The image is counted against budget (a default one
// when none is given) before its pixels are allocated.
BmpImage ReadBMP(const std::string& path, limits::PixelBudget* budget = nullptr, const Notifier& notify = {});
// The same into image, whose pixel block is kept when it is large enough (a
// reader of many levels touches fresh memory only for the largest); returns
// the encoding. On an error the image's content is undefined.
TBitmapFormat ReadBMP(const std::string& path, Raster& image, limits::PixelBudget* budget = nullptr,
                      const Notifier& notify = {});
BmpImage ReadBMPFromMemory(const std::vector<std::uint8_t>& bytes, limits::PixelBudget* budget = nullptr,
                           const Notifier& notify = {});

// Writes an image in the encoding DetectBitmapFormat gives it. A 15-bit image
// without any alpha bit is written in the 1555 layout like one with alpha.
void WriteBMP(const Raster& image, const std::string& path);
// The same, as one file of a set written together (see AtomicFileSet).
void WriteBMP(const Raster& image, const std::string& path, AtomicFileSet& set);
void WriteBMP1555(const Raster& image, const std::string& path);
void WriteBMP565(const Raster& image, const std::string& path);
void WriteBMP32(const Raster& image, bool alpha, const std::string& path);

// The bytes WriteBMP would write.
std::vector<std::uint8_t> EncodeBMP(const Raster& image);

} // namespace veldo
