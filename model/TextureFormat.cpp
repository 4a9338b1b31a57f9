/*
 * Answers questions about MAT texture formats from one constant table, kFormats, indexed by the
 * TFormat value. FormatInfo clamps a value past the table to its last (BMP) row, and the other
 * functions read their answers from the row it returns: the name for display and StrToFormat, the
 * encodings bitmask for AcceptsEncoding.
 */
#include "model/TextureFormat.h"

#include "model/Raster.h"

#include <cstddef>

namespace veldo {

namespace {

// One bit per TBitmapFormat at the enumerator's value; bfCustom is bit 8, which no row sets, so
// AcceptsEncoding refuses it for every format.
constexpr std::uint16_t Bit(TBitmapFormat f) {
    return std::uint16_t(1u << unsigned(f));
}
constexpr std::uint16_t k8 = Bit(TBitmapFormat::bf8bit);
constexpr std::uint16_t k32 = Bit(TBitmapFormat::bf32bit);

// A row's kind is the OR of these, e.g. kIdx | kClear | kAlpha | kOwn is 1 + 2 + 4 + 8 = 15.
constexpr std::uint8_t kIdx = TFormatInfo::kIndexed, kClear = TFormatInfo::kTransparent,
                       kAlpha = TFormatInfo::kAlpha, kOwn = TFormatInfo::kOwnPalette,
                       kLevel = TFormatInfo::kLevelColours;

// In TFormat order; the last column is the level counterpart.
using enum TFormat;
// clang-format off
constexpr TFormatInfo kFormats[] = {
    {"8-bit INDEXED", kIdx | kLevel, 2, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, true, k8, INDEX},
    {"8-bit trans INDEXED", kIdx | kClear | kAlpha | kLevel, 2, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
     false, k8, INDEXT},
    {"8-bit INDEXED int CMP", kIdx | kOwn, 3, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, true, k8, INDEX},
    {"8-bit INDEXED trans int CMP", kIdx | kClear | kAlpha | kOwn, 3, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
     0, false, k8, INDEXT},
    {"8-bit COLOR", kLevel, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, k8, COLOR8},
    {"16-bit RGB565", 0, 2, 1, 16, 5, 6, 5, 11, 5, 0, 3, 2, 3, 0, 0, 0, true, Bit(TBitmapFormat::bf16bit565),
     RGB565},
    {"16-bit ARGB1555", kClear | kAlpha, 2, 1, 16, 5, 5, 5, 10, 5, 0, 3, 3, 3, 1, 15, 7, false,
     Bit(TBitmapFormat::bf16bitA1555), ARGB1555},
    {"16-bit RGBA5551", kAlpha, 2, 2, 16, 5, 5, 5, 11, 6, 1, 3, 3, 3, 1, 0, 7, false, k32, RGBA5551},
    {"16-bit RGBA4444", kAlpha, 2, 2, 16, 4, 4, 4, 12, 8, 4, 4, 4, 4, 4, 0, 4, false,
     std::uint16_t(Bit(TBitmapFormat::bf16bitA444) | k32), RGBA4444},
    {"24-bit RGB", 0, 2, 1, 24, 8, 8, 8, 16, 8, 0, 0, 0, 0, 0, 0, 0, true, Bit(TBitmapFormat::bf24bit), RGB888},
    {"32-bit RGBA", kAlpha, 2, 2, 32, 8, 8, 8, 24, 16, 8, 0, 0, 0, 8, 0, 0, false, k32, RGBA8888},
    {"", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 0, BMP},
};
// clang-format on
static_assert(sizeof(kFormats) / sizeof(kFormats[0]) == std::size_t(TFormat::BMP) + 1,
              "one entry per TFormat");

} // namespace

const TFormatInfo& FormatInfo(TFormat format) {
    const std::size_t i = std::size_t(format);
    // Rows are found by position, so kFormats must list them in TFormat order; the static_assert
    // checks only their count. An out-of-range value reads the BMP row instead of past the array.
    return kFormats[i <= std::size_t(TFormat::BMP) ? i : std::size_t(TFormat::BMP)];
}

const char* FormatName(TFormat format) {
    return FormatInfo(format).name;
}

TFormat StrToFormat(std::string_view text) {
    // The match is exact and case-sensitive, so "24-bit rgb" gives BMP.
    for (std::size_t i = 0; i < std::size_t(TFormat::BMP); ++i)
        if (text == kFormats[i].name) return TFormat(i);
    return TFormat::BMP;
}

TFormat FormatForPixels(PixelFormat pixels) {
    switch (pixels) {
    case PixelFormat::pf8bit:
        return TFormat::INDEX;
    // A 15-bit raster keeps the stored top bit, so it opens as ARGB1555, the 16-bit format with a
    // clear bit.
    case PixelFormat::pf15bit:
        return TFormat::ARGB1555;
    case PixelFormat::pf16bit:
        return TFormat::RGB565;
    case PixelFormat::pf24bit:
        return TFormat::RGB888;
    case PixelFormat::pf32bit:
        return TFormat::RGBA8888;
    default:
        return TFormat::BMP;
    }
}

bool AcceptsEncoding(TFormat format, TBitmapFormat encoding) {
    // The bound keeps the shift inside the 16-bit mask. Example: RGBA4444's mask is bit 4 plus bit
    // 7, 0x90; for bf32bit (7) the test gives 1, for bf16bit565 (5) it gives 0.
    return unsigned(encoding) < 16 && (FormatInfo(format).encodings >> unsigned(encoding) & 1u) != 0;
}

} // namespace veldo
