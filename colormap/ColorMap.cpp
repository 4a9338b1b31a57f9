/*
 * Holds a colour map's base palette, a lit copy of it and a light table, and gives 8-bit images
 * the palette in force. Loading fills the base palette, and a CMP also brings its own light table.
 * LightLevelRemap builds the lit copy from the base. GetRGB returns that copy until a load or
 * SetRGB clears the flag. WriteCMPtoBMP and RemapArrayfromCMP hand that current palette to images.
 */
#include "colormap/ColorMap.h"

#include "model/Errors.h"
#include "model/FileIO.h"

#include <cstring>

namespace veldo {

namespace {

// Index i takes bytes 3i to 3i+2 as red, green and blue, so index 2 reads bytes 6, 7 and 8; raw
// must hold 768 bytes.
TCMPPal PaletteFromBytes(const std::uint8_t* raw) {
    TCMPPal pal;
    for (std::size_t i = 0; i < 256; ++i)
        pal[i] = {raw[3 * i], raw[3 * i + 1], raw[3 * i + 2]};
    return pal;
}

} // namespace

TCMP::TCMP() {
    SetDefault();
}

void TCMP::SetDefault() {
    CMPRGBData = DefaultCMPPal();
    // Drops any loaded light table, so LightTable gives the built-in one again.
    OwnLightTable = false;
    IsRGBModified = false;
    HasLightTable = true;
}

void TCMP::SetRGB(const TCMPPal& palette) {
    CMPRGBData = palette;
    IsRGBModified = false;
}

void TCMP::LightLevelRemap(int lightLevel) {
    // After LoadBAFPalette there is no light table for the palette, so the call leaves every
    // palette as it is.
    if (!HasLightTable) return;
    if (lightLevel > 63 || lightLevel < 0) throw Exception("Light Level Index out of range");
    // Level 10 reads table bytes 2560 to 2815. Each lit colour is taken from the base palette, so
    // successive remaps never build on one another.
    const std::size_t row = std::size_t(lightLevel) * 256;
    const TLTable& table = LightTable();
    for (std::size_t i = 0; i < 256; ++i)
        ModCMPRGBData[i] = CMPRGBData[table[row + i]];
    IsRGBModified = true;
}

void TCMP::LoadCMPFromFile(const std::string& filename, std::int64_t pos) {
    FileSource f(filename);
    LoadCMP(f, pos);
}

void TCMP::LoadCMPFromBAFFile(const std::string& filename, std::int64_t pos) {
    FileSource f(filename);
    LoadBAFPalette(f, pos);
}

void TCMP::LoadCMP(ByteSource& f, std::int64_t pos) {
    f.SeekTo(pos);
    // The whole colour map is read before anything changes, so a bad or short
    // file leaves this one as it was.
    std::uint8_t header[64];
    f.Read(header, sizeof header);
    const std::string magic(reinterpret_cast<const char*>(header),
                            strnlen(reinterpret_cast<const char*>(header), 4));
    // Only the first four bytes are compared, cut short at any NUL among them.
    if (magic != "CMP ") throw Exception("Not a valid CMP file");
    std::uint8_t palette[768];
    f.Read(palette, sizeof palette);
    TLTable table;
    f.Read(table.data(), table.size());
    CMPRGBData = PaletteFromBytes(palette);
    CMPLightTTable = table;
    OwnLightTable = true;
    IsRGBModified = false;
    HasLightTable = true;
}

void TCMP::LoadBAFPalette(ByteSource& f, std::int64_t pos) {
    f.SeekTo(pos);
    std::uint8_t palette[768];
    f.Read(palette, sizeof palette);
    CMPRGBData = PaletteFromBytes(palette);
    IsRGBModified = false;
    HasLightTable = false;
}

Raster TCMP::WriteCMPtoBMP(const Raster& inputBMP) const {
    if (inputBMP.pixelFormat() != PixelFormat::pf8bit) throw Exception("BitMap not 8-bit");
    Raster result(inputBMP);
    result.SetPalette(GetRGB());
    return result;
}

void RemapArrayfromCMP(TBMPARRAY& array, const TCMP& cmp) {
    // Each cell's own mips are re-coloured, however many it holds.
    for (int c = 0; c < array.GetCellCount(); ++c) {
        Raster& cell = array.CellImage(c);
        cell = cmp.WriteCMPtoBMP(cell);
        for (int m = 0; m < array.CellMipCount(c); ++m) {
            Raster& mip = array.MipImage(c, m);
            mip = cmp.WriteCMPtoBMP(mip);
        }
    }
}

} // namespace veldo
