// What a file can make Veldo allocate, in one place.
//
// Every reader checks a size or count against the bytes really left in the
// file before it allocates anything for it, so memory stays within a small
// multiple of the file's own size:
//   MAT   each level's pixels must be in the file; 16-bit alpha formats widen
//         to 32-bit images (x2). A solid-colour MAT makes a 64 x 64 cell per
//         24-byte record, for at most kMaxCells records (64 KB in all).
//   BMP   the rows must be in the file; ARGB4444 widens x2; RLE8 data may not
//         describe more than kRleMaxPixelsPerPair pixels per two bytes.
//   CMP   fixed sizes (64 + 768 + 16384 bytes).
//   GOB   the directory (count x 136 bytes) must be in the file; names are at
//         most 128 bytes.
//   BAF   read whole (its own size); names at most 32 bytes.
//   any   every image is counted against a PixelBudget before it is made.
//   script  the script is read whole; each BMP it names as above; lines
//         missing at its end are reported at most kMaxCells times.
// The mutation tests check these bounds on every mutated file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace veldo::limits {

// Cells of a texture and mips of a cell.
inline constexpr int kMaxCells = 16;
inline constexpr int kMaxMips = 3;
// Widest cell a MAT may declare.
inline constexpr int kMaxMatWidth = 8000;
// Side of the cell a solid-colour MAT record becomes.
inline constexpr int kColourCellSize = 64;
// Pixels one RLE8 byte pair may stand for.
inline constexpr std::size_t kRleMaxPixelsPerPair = 255;
// Largest power-of-two width of any image.
inline constexpr int kMaxWidth = 16384;
// Texture records listed one by one in a header report; the rest are counted.
inline constexpr std::size_t kMaxReportedRecords = 1000;
// Default pixel budgets (see PixelBudget): 8192 x 8192 for one image, twice
// that for all the images of one texture or script.
inline constexpr std::uint64_t kPixelsPerImage = std::uint64_t(8192) * 8192;
inline constexpr std::uint64_t kPixelsPerTexture = 2 * kPixelsPerImage;

// How many pixels a read may produce. Compressed images (RLE8) and scripts
// that name one file many times can describe far more pixels than their
// bytes; each image is counted before it is allocated, and a read that passes
// either limit fails with a message naming the limit. Users raise it for
// really large work.
struct PixelBudget {
    std::uint64_t perImage = kPixelsPerImage;
    std::uint64_t perTexture = kPixelsPerTexture;
    std::uint64_t used = 0;

    // Counts an image of width x height (both at most 2^31): throws Exception.
    void Take(std::uint64_t width, std::uint64_t height);
};

} // namespace veldo::limits
