// The records of a MAT file (layout in formats/Mat.h), and what a
// texture read from a MAT keeps of them so that it can be written back
// exactly as it was read.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veldo {

struct TMatHeader {
    std::array<char, 4> tag{'M', 'A', 'T', ' '};
    std::int32_t ver = 50;
    std::int32_t mat_Type = 2;
    std::int32_t record_count = 0;
    std::int32_t cel_count = 0;
    std::int32_t ColorMode = 0;
    std::int32_t bits = 0;
    std::int32_t redbits = 0, greenbits = 0, bluebits = 0;
    std::int32_t shiftR = 0, shiftG = 0, shiftB = 0;
    std::int32_t RedBitDif = 0, GreenBitDif = 0, BlueBitDif = 0;
    std::int32_t alpha_bpp = 0, alpha_sh = 0, alpha_BitDif = 0;
    static constexpr int kSize = 76;
};

struct TColorHeader {
    std::int32_t textype = 0;
    std::int32_t colornum = 0;
    std::array<std::int32_t, 4> pads{};
    static constexpr int kSize = 24;
};

struct TTextureHeader {
    std::int32_t textype = 8;
    std::int32_t transparent_color = 0;
    std::array<std::int32_t, 3> pads{};
    std::uint16_t unk1tha = 0, unk1thb = 0;
    std::int32_t unk2th = 0, unk3th = 0, unk4th = 0;
    std::int32_t cel_idx = 0;
    static constexpr int kSize = 40;
};

struct TTextureMipmapHeader {
    std::int32_t SizeX = 0, SizeY = 0;
    std::int32_t TransparentBool = 0;
    std::array<std::int32_t, 2> Pad{};
    std::int32_t NumMipMaps = 1;
    static constexpr int kSize = 24;
};

// The records of the MAT a texture was read from. Fields the writer would
// otherwise set to 0 (the solid colour of each texture record, the engine's
// constants in its pads, a record list that does not map one record per cell
// in order, the cell headers' pads and key index) travel with the texture, so
// that saving it again loses nothing.
struct TMatSource {
    std::string format;               // the display name of the format read
    std::optional<TMatHeader> header; // the header as read (absent when it was mended)
    std::vector<TTextureHeader> textures;
    std::vector<TColorHeader> colors;
    std::vector<TTextureMipmapHeader> cells; // TransparentBool and the pads are kept
};

} // namespace veldo
