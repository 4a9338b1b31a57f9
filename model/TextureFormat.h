// Texture formats: the MAT formats (TFormat), the encodings of BMP files and
// raster images (TBitmapFormat), and the one table that describes each
// format: its display name, what kind of pixels it holds (indices or colours,
// see-through or not, where the colours of indices come from), the header
// values a MAT of it carries, whether mips may be made from a picture added to
// it as it is, and which encodings such a picture may have. Every question
// about a format is answered here; no other code lists formats to decide one.
//
// The display name is what texture scripts carry and what the user sees; code
// compares formats as TFormat values and turns names into formats only where
// a script or a window hands one over (StrToFormat).
#pragma once

#include <cstdint>
#include <string_view>

namespace veldo {

enum class PixelFormat : std::uint8_t; // model/Raster.h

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
    // What the pixels are (TFormatInfo::kIndexed, ...), one bit each.
    std::uint8_t kind;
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
    // The format of the same pixels that takes its colours from the level's
    // colour map, as a texture is built in the editor: the plain 8-bit
    // format (transparent or not) for one with a palette of its own; the
    // format itself for every other.
    TFormat levelCounterpart;

    static constexpr std::uint8_t kIndexed = 1;       // pixels are palette indices
    static constexpr std::uint8_t kTransparent = 2;   // the game draws some pixels see-through
    static constexpr std::uint8_t kAlpha = 4;         // each pixel carries alpha (or a clear bit)
    static constexpr std::uint8_t kOwnPalette = 8;    // the MAT keeps its palette inside
    static constexpr std::uint8_t kLevelColours = 16; // colours come from the level's colour map

    // The pixels are indices into a palette.
    constexpr bool indexed() const { return (kind & kIndexed) != 0; }
    // The game shows some pixels see-through: index 0 of a transparent
    // 8-bit format, the clear bit of ARGB1555.
    constexpr bool transparent() const { return (kind & kTransparent) != 0; }
    // Every pixel carries alpha (a clear bit or an alpha channel).
    constexpr bool alpha() const { return (kind & kAlpha) != 0; }
    // The MAT keeps the palette of its indices inside it.
    constexpr bool ownPalette() const { return (kind & kOwnPalette) != 0; }
    // The texture takes its colours from the level's colour map (lit by its
    // light table): the 8-bit formats without a palette of their own.
    constexpr bool levelColours() const { return (kind & kLevelColours) != 0; }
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
// The format a picture of these pixels is opened as: 8-bit INDEXED for
// indices (the 8-bit formats differ in what the user chooses, not in the
// pixels), ARGB1555, RGB565, 24-bit RGB or 32-bit RGBA for the others; BMP
// for no pixels or pixels of no MAT format.
TFormat FormatForPixels(PixelFormat pixels);

// Shorthands for the table's answers.
inline bool IsIndexedFormat(TFormat format) {
    return FormatInfo(format).indexed();
}
inline bool IsTransparentFormat(TFormat format) {
    return FormatInfo(format).transparent();
}
inline bool HasOwnColourMap(TFormat format) {
    return FormatInfo(format).ownPalette();
}
inline bool UsesLevelColourMap(TFormat format) {
    return FormatInfo(format).levelColours();
}

} // namespace veldo
