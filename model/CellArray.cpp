/*
 * Keeps a texture's cells and their mips in fixed arrays. The adders run the static checks before
 * storing, so a refused image leaves counts and images unchanged. Mips always attach to the cell
 * added last, and each one halves the level above it. The getters check indices and throw
 * Exception instead of reading outside the arrays.
 */
#include "model/CellArray.h"

#include "model/Errors.h"
#include "model/Util.h"

#include <algorithm>
#include <string>
#include <utility>

namespace veldo {

namespace {

void CheckCellIndex(int cell) {
    if (cell < 0 || cell >= TBMPARRAY::kMaxCells)
        throw Exception("Cell index out of range: " + std::to_string(cell));
}

void CheckMipIndex(int mip) {
    if (mip < 0 || mip >= TBMPARRAY::kMaxMips)
        throw Exception("Mip index out of range: " + std::to_string(mip));
}

} // namespace

void TBMPARRAY::Assign(const TBMPARRAY& other) {
    if (this == &other) return;
    // The name is set aside during the whole-object copy and then restored, so every other member
    // comes from other.
    std::string keep = std::move(name);
    *this = other;
    name = std::move(keep);
}

void TBMPARRAY::fmt(const std::string& value) {
    format = StrToFormat(value);
    // A value that yields BMP is kept as given, so fmt() returns it unchanged; any other format
    // clears the kept text.
    otherFormatName_ = format == TFormat::BMP ? value : std::string();
}

void TBMPARRAY::CheckCell(int width, PixelFormat format, int cellCount, PixelFormat cell0Format) {
    if (!IsPowerOfTwo(width)) throw Exception("BitMap Width Must be a power of 2");
    // The first cell sets the pixel format, so only later cells are compared with cell 0.
    if (cellCount > 0 && format != cell0Format) throw Exception("Bitmaps are not the same pixel format!");
    // cellCount counts the cells already added, so once kMaxCells are stored the next cell is
    // refused.
    if (cellCount >= kMaxCells) throw Exception("Cell count greater then 16");
}

void TBMPARRAY::CheckMip(int width, int height, PixelFormat format, int cellCount, int mipCount,
                         int aboveWidth, int aboveHeight, PixelFormat cell0Format) {
    if (cellCount == 0) throw Exception("Mip map added before any cell");
    if (!IsPowerOfTwo(width)) throw Exception("BitMap Width Must be a power of 2");
    // Halving uses integer division: a level of 64x32 allows only 32x16, and a level 33 wide gives
    // 16.
    if (aboveWidth / 2 != width || aboveHeight / 2 != height) throw Exception("mip map is the wrong size!");
    if (mipCount >= kMaxMips) throw Exception("Mip Map count greater then 3");
    if (format != cell0Format) throw Exception("Bitmaps are not the same pixel format!");
}

template <class Image> void TBMPARRAY::addCell(Image&& image) {
    // x and y are set before the checks, so they also record a cell that is then refused.
    x_ = image.Width();
    y_ = image.Height();
    CheckCell(image.Width(), image.pixelFormat(), cel_count_, CellBitmaps_[0].pixelFormat());
    CellBitmaps_[std::size_t(cel_count_)] = std::forward<Image>(image);
    ++cel_count_;
}

template <class Image> void TBMPARRAY::addMip(Image&& image) {
    // This check comes before CheckMip because with no cells c would wrap to SIZE_MAX and the
    // reference would be read first.
    if (cel_count_ == 0) throw Exception("Mip map added before any cell");
    const std::size_t c = std::size_t(cel_count_ - 1);
    const int m = mip_count_[c];
    const Raster& reference =
        m == 0 ? CellBitmaps_[c] : SubMipMapBitmaps_[c][std::size_t(std::min(m, kMaxMips) - 1)];
    CheckMip(image.Width(), image.Height(), image.pixelFormat(), cel_count_, m, reference.Width(),
             reference.Height(), CellBitmaps_[0].pixelFormat());
    SubMipMapBitmaps_[c][std::size_t(m)] = std::forward<Image>(image);
    ++mip_count_[c];
}

void TBMPARRAY::AddCellFromBMP(const Raster& image) {
    addCell(image);
}
void TBMPARRAY::AddCellFromBMP(Raster&& image) {
    addCell(std::move(image));
}
void TBMPARRAY::AddSubMipMapFromBMP(const Raster& image) {
    addMip(image);
}
void TBMPARRAY::AddSubMipMapFromBMP(Raster&& image) {
    addMip(std::move(image));
}

int TBMPARRAY::CellMipCount(int cell) const {
    CheckCellIndex(cell);
    return mip_count_[std::size_t(cell)];
}

Raster& TBMPARRAY::CellImage(int cell) {
    CheckCellIndex(cell);
    return CellBitmaps_[std::size_t(cell)];
}

const Raster& TBMPARRAY::CellImage(int cell) const {
    CheckCellIndex(cell);
    return CellBitmaps_[std::size_t(cell)];
}

Raster& TBMPARRAY::MipImage(int cell, int mip) {
    CheckCellIndex(cell);
    CheckMipIndex(mip);
    return SubMipMapBitmaps_[std::size_t(cell)][std::size_t(mip)];
}

const Raster& TBMPARRAY::MipImage(int cell, int mip) const {
    CheckCellIndex(cell);
    CheckMipIndex(mip);
    return SubMipMapBitmaps_[std::size_t(cell)][std::size_t(mip)];
}

Raster TBMPARRAY::GetCell(int cell) const {
    return CellImage(cell);
}

Raster TBMPARRAY::GetMip(int cell, int mip) const {
    return MipImage(cell, mip);
}

Raster TBMPARRAY::GetBMP(int cell, int level) const {
    if (level == 0) return Format() == TFormat::RGBA4444 ? GetAlphaCellForDisplay(cell) : GetCell(cell);
    // A negative level or one past the stored mips fails the index check in MipImage and throws.
    return GetMip(cell, level - 1);
}

int TBMPARRAY::GetCellColorIndex(int cell) const {
    const Raster& image = CellImage(cell);
    // Only 8-bit cells hold palette indices; other cells have none to give.
    if (image.pixelFormat() != PixelFormat::pf8bit || image.Empty()) return 0;
    return image.ScanLine(0)[0];
}

Raster TBMPARRAY::GetAlphaCellForDisplay(int cell) const {
    Raster copy = GetCell(cell);
    // The premultiplication is applied to a copy, so the stored cell is left unchanged.
    PremultiplyAlpha(copy);
    return copy;
}

void TBMPARRAY::ConvertBMPPal() {
    // If there are no cells or cell 0 has no palette, CMPData keeps its previous value.
    if (cel_count_ > 0 && CellBitmaps_[0].HasPalette()) CMPData = CellBitmaps_[0].Palette();
}

void RequireMipsOfCellZero(const TBMPARRAY& array) {
    const int mips = array.GetMipCount();
    // Only fewer mips than cell 0 is refused; for example, cell 0 with 2 mips and cell 3 with 1
    // throws "Cannot save cell 3: it has 1 mips, cell 0 has 2".
    for (int c = 0; c < array.GetCellCount(); ++c)
        if (array.CellMipCount(c) < mips)
            throw Exception("Cannot save cell " + std::to_string(c) + ": it has " +
                            std::to_string(array.CellMipCount(c)) + " mips, cell 0 has " +
                            std::to_string(mips));
}

} // namespace veldo
