// Texture formats: the MAT formats (TFormat), the encodings of BMP files and
// raster images (TBitmapFormat), and the one table that describes each
// format: its display name, the header values a MAT of it carries, whether
// mips may be made from a picture added to it as it is, and which encodings
// such a picture may have.
//
// The display name is what texture scripts carry and what the user sees; code
// compares formats as TFormat values and turns names into formats only where
// a script or a window hands one over (StrToFormat).
#pragma once

#include <cstdint>
#include <string_view>

namespace veldo {

enum class TFormat : std::uint8_t {
    INDEX,
    INDEXT,
    INDEXCMP,
    INDEXTCMP,
    COLOR8,
    RGB565,
    ARGB1555,
    RGBA5551,
    RGBA4444,
    RGB888,
    RGBA8888,
    BMP
};

enum class TBitmapFormat : std::uint8_t {
    bf8bit,       // 8-bit indexed with palette
    bf16bitX1555, // 16-bit 1555, no pixel uses the top bit
    bf16bitA1555, // 16-bit 1555 with the top bit as alpha
    bf16bitX444,  // 16-bit ARGB4444, no alpha mask
    bf16bitA444,  // 16-bit ARGB4444 with an alpha mask
    bf16bit565,   // 16-bit RGB565
    bf24bit,      // 24-bit BGR
    bf32bit,      // 32-bit BGRA
    bfCustom      // any other encoding
};

struct TFormatInfo {
    const char* name; // the display name; empty for BMP
    // The header values a MAT of this format is written with.
    std::int32_t matType, colorMode, bits;
    std::int32_t redbits, greenbits, bluebits;
    std::int32_t shiftR, shiftG, shiftB;
    std::int32_t difR, difG, difB;
    std::int32_t alphaBpp, alphaSh, alphaDif;
    // Mips may be made by shrinking a picture added as it is (not for
    // transparent or alpha formats, whose clear pixels a box filter smears).
    bool mips;
    // The encodings (one bit per TBitmapFormat) a picture may have to be
    // added to a texture of this format as it is, without conversion.
    std::uint16_t encodings;
};

// The table entry of a format (BMP: no name, no header values).
const TFormatInfo& FormatInfo(TFormat format);
// The display name of a format ("16-bit RGB565", ...); empty for BMP.
const char* FormatName(TFormat format);
// The format whose display name equals text exactly; anything else gives BMP.
TFormat StrToFormat(std::string_view text);
// Whether a picture of this encoding may be added to a texture of the format
// as it is.
bool AcceptsEncoding(TFormat format, TBitmapFormat encoding);

} // namespace veldo
