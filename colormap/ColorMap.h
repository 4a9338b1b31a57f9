// TCMP: a 256-colour palette with the light table of the game's CMP colour
// maps. 8-bit textures take their colours from it; the light table shows the
// palette at any of 64 light levels (63 full brightness, 0 darkest). Lighting
// only changes palettes, never the pixel indices of an image.
//
// CMP layout, from its start position: "CMP " magic (4), rest of header (60),
// palette (768: red, green, blue per index), light table (16384: 64 rows of
// 256 indices, row 0 darkest first).
#pragma once

#include "model/CellArray.h"
#include "model/Raster.h"

#include <array>
#include <cstdint>
#include <string>

namespace veldo {

class ByteSource;

// 64 rows of 256 palette indices: byte L*256+i is the index whose colour index
// i takes at light level L.
using TLTable = std::array<std::uint8_t, 64 * 256>;

const TCMPPal& DefaultCMPPal();
const TLTable& DefaultLightTable();

class TCMP {
public:
    TCMP();

    void SetDefault();
    // The current palette: the lit one after a remap, else the base palette.
    TCMPPal GetRGB() const { return IsRGBModified ? ModCMPRGBData : CMPRGBData; }
    // The base palette, whatever the light level.
    const TCMPPal& BaseRGB() const { return CMPRGBData; }
    // Replaces the base palette; the light table stays.
    void SetRGB(const TCMPPal& palette);
    void LightLevelRemap(int lightLevel);

    void LoadCMPFromFile(const std::string& filename, std::int64_t pos);
    void LoadCMPFromBAFFile(const std::string& filename, std::int64_t pos);
    // The same from any byte source (bytes in memory, a file).
    void LoadCMP(ByteSource& source, std::int64_t pos);
    void LoadBAFPalette(ByteSource& source, std::int64_t pos);

    // A new 8-bit image with the pixels of inputBMP and the current palette.
    Raster WriteCMPtoBMP(const Raster& inputBMP) const;

    // The current palette as a palette file: JASC PAL and GIMP GPL text with
    // CR LF lines, or the 768 raw bytes of an ACT file.
    void savepal(const std::string& filename) const;
    void saveact(const std::string& filename) const;
    void savegpl(const std::string& filename) const;

    const TLTable& LightTable() const { return OwnLightTable ? CMPLightTTable : DefaultLightTable(); }

    // True when the light table belongs to the base palette and light levels apply.
    bool HasLightTable = true;

private:
    TCMPPal CMPRGBData{};
    TCMPPal ModCMPRGBData{};
    // The light table of a loaded colour map; until one is loaded, the
    // built-in table is used, made only when first asked for.
    TLTable CMPLightTTable{};
    bool OwnLightTable = false;
    bool IsRGBModified = false;
};

// Re-colours the 8-bit cells and mips of a texture from a colour map: every
// image becomes an 8-bit copy with the same indices and the map's current
// palette. The array's own CMPData is left as it was.
void RemapArrayfromCMP(TBMPARRAY& array, const TCMP& cmp);

} // namespace veldo
