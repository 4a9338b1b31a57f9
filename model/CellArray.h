// TBMPARRAY: the in-memory form of a texture, into which every file format
// converts. Up to 16 cells (level 0 images) of one pixel format, each with up
// to 3 mips of exactly half the size of the level above, plus the texture's
// format, palette and transparency.
//
// The adding operations enforce the rules every texture obeys and refuse an
// image before anything changes (except x and y, which record the last image
// offered as a cell). Getters hand out copies; adders copy (or take over a
// moved-in image).
#pragma once

#include "model/Limits.h"
#include "model/MatRecords.h"
#include "model/Raster.h"
#include "model/TextureFormat.h"

#include <array>
#include <cstdint>
#include <string>

namespace veldo {

class TBMPARRAY {
public:
    static constexpr int kMaxCells = limits::kMaxCells;
    static constexpr int kMaxMips = limits::kMaxMips;

    TBMPARRAY() = default;

    // Copies everything but `name`, which stays this array's own.
    void Assign(const TBMPARRAY& source);

    void AddCellFromBMP(const Raster& image);
    void AddCellFromBMP(Raster&& image);
    void AddSubMipMapFromBMP(const Raster& image);
    void AddSubMipMapFromBMP(Raster&& image);

    Raster GetCell(int cell) const;
    Raster GetMip(int cell, int mip) const;
    // Level 0 is the cell (for "16-bit RGBA4444" the premultiplied display copy),
    // level k >= 1 is mip k - 1.
    Raster GetBMP(int cell, int level) const;
    int GetCellColorIndex(int cell) const;
    Raster GetAlphaCellForDisplay(int cell) const;
    // Takes the palette of cell 0 into CMPData when cell 0 has one.
    void ConvertBMPPal();

    int GetCellCount() const { return cel_count_; }
    int GetMipCount() const { return mip_count_[0]; }
    int CellMipCount(int cell) const;
    int GetX() const { return x_; }
    int GetY() const { return y_; }
    // The format's display name, for scripts and windows: the name given to
    // fmt(value) when it named no format (so a script's unknown FORMAT is
    // written back and named in the writer's refusal as it stood).
    std::string fmt() const { return format == TFormat::BMP ? otherFormatName_ : FormatName(format); }
    // Sets the format its display name stands for (BMP for none or a name of
    // no format).
    void fmt(const std::string& value);
    TFormat Format() const { return format; }
    void SetFormat(TFormat value) {
        format = value;
        otherFormatName_.clear();
    }
    const TCMPPal& GetCMP() const { return CMPData; }
    void SetCMP(const TCMPPal& palette) { CMPData = palette; }
    std::uint32_t transparentColorValue() const { return transparentColor; }
    void transparentColorValue(std::uint32_t value) { transparentColor = value; }

    // The checks the adding operations make before anything changes, on
    // sizes and pixel formats alone: for readers that hand images out one
    // by one instead of keeping them. cellCount and mipCount are the cells
    // and the last cell's mips added so far, above* the size of the level
    // the mip halves.
    static void CheckCell(int width, PixelFormat format, int cellCount, PixelFormat cell0Format);
    static void CheckMip(int width, int height, PixelFormat format, int cellCount, int mipCount,
                         int aboveWidth, int aboveHeight, PixelFormat cell0Format);

    // Direct access for operations that re-colour images in place.
    Raster& CellImage(int cell);
    Raster& MipImage(int cell, int mip);
    const Raster& CellImage(int cell) const;
    const Raster& MipImage(int cell, int mip) const;

    std::uint32_t transparentColor = 0;
    TFormat format = TFormat::BMP;
    TCMPPal CMPData{};
    std::string name;
    bool isTransparent = false;
    // A transparent 8-bit texture's key: the palette index shown as clear.
    int keyIndex = 0;
    // The records of the MAT this texture was read from (none for a texture
    // made from images); shared between copies, never changed in place.
    std::shared_ptr<const TMatSource> source;

private:
    template <class Image> void addCell(Image&& image);
    template <class Image> void addMip(Image&& image);

    std::array<Raster, kMaxCells> CellBitmaps_;
    std::array<std::array<Raster, kMaxMips>, kMaxCells> SubMipMapBitmaps_;
    std::string otherFormatName_; // a name given to fmt() that names no format
    int cel_count_ = 0;
    std::array<int, kMaxCells> mip_count_{};
    int x_ = 0;
    int y_ = 0;
};

// Savers take the mip count of cell 0 for every cell: refuses, naming the
// cell, an array in which a cell holds fewer.
void RequireMipsOfCellZero(const TBMPARRAY& array);

} // namespace veldo
