// MAT textures: the file layout, the format table and the texture object TMAT.
//
// Layout (all numbers little-endian, starting at byte `pos` of the file):
//   TMatHeader (76 bytes)
//   mat_Type 0 (colour MAT): record_count TColorHeader records (24 bytes each)
//   otherwise: record_count TTextureHeader records (40 bytes each), then per
//     cell a TTextureMipmapHeader (24 bytes) followed by the pixels of all its
//     levels, top row first, no padding; for mat_Type 3 a 768-byte palette
//     (red, green, blue per index) after the last cell.
#pragma once

#include "model/CellArray.h"
#include "model/MatRecords.h"
#include "model/Memory.h"
#include "model/Raster.h"
#include "model/TextureFormat.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veldo {

class ByteSource;

// True when two headers store pixels the same way (bits, mat_Type and the
// coding the reader chooses from them).
bool SameCoding(const TMatHeader& a, const TMatHeader& b);

// A texture read without keeping its images (TMAT::LoadHeadersFromFile,
// LoadLevelsFromFile): what the cell array would hold beside them (format,
// palette, transparency, key index, records; no cells) and the mips each cell
// has.
struct TMatLevels {
    TBMPARRAY array;
    std::vector<int> mips;

    int GetCellCount() const { return int(mips.size()); }
};

// Receives the levels of a texture in file order: cell by cell, each cell's
// level 0 and then its mips (level k is mip k - 1). The image is valid for
// the call only: the reader decodes the next level into the same memory.
using TMatLevelHandler = std::function<void(int cell, int level, const Raster& image)>;
// Receives a level in bands of rows, top first: band holds rows y0 to
// y0 + band.Height() - 1 of the level. Valid for the call only.
using TMatBandHandler = std::function<void(int y0, const Raster& band)>;

// The texture object: reads a MAT into a cell array, is built from a cell array
// and saved, and reports its headers.
class TMAT {
public:
    // Sets up the header for a format (the values of the format table).
    explicit TMAT(TFormat format = TFormat::BMP);

    void SetCMP(const TCMPPal& palette) { CMPData = palette; }

    // Reads the MAT that starts at byte pos of the file.
    TBMPARRAY LoadFromFile(const std::string& filename, std::int64_t pos);
    // The same, from bytes in memory.
    TBMPARRAY LoadFromMemory(std::span<const std::uint8_t> bytes, std::int64_t pos);
    // Reads the headers, records, cell sizes and the texture's own palette,
    // stepping over the pixels, with every check LoadFromFile makes (a file
    // it refuses is refused here with the same error). Enough for the header
    // report.
    TMatLevels LoadHeadersFromFile(const std::string& filename, std::int64_t pos);
    TMatLevels LoadHeaders(ByteSource& source, std::int64_t pos);
    // Reads the MAT as LoadFromFile does, handing each level to handler as it
    // is decoded instead of keeping it: one level's memory for any texture.
    TMatLevels LoadLevelsFromFile(const std::string& filename, std::int64_t pos,
                                  const TMatLevelHandler& handler);
    TMatLevels LoadLevels(ByteSource& source, std::int64_t pos, const TMatLevelHandler& handler);
    // Reads the MAT's headers and then only cell 0's own level, decoded
    // rowsPerBand rows at a time into one small image, so that memory stays
    // that of a band whatever the cell's size; the other cells and the mips
    // are not read. Every check of the headers LoadFromFile makes is made.
    void LoadCellZeroInBands(ByteSource& source, std::int64_t pos, int rowsPerBand,
                             const TMatBandHandler& handler);

    // Builds the texture of a cell array, encoding every cell and mip (each
    // cell with its own mips). Refuses (naming the cell) images that the
    // array's format cannot store, cells wider than a MAT may hold and cells
    // with fewer mips than cell 0, instead of writing a file whose headers
    // announce pixels it lacks or that the reader refuses.
    static TMAT CreateFromBMPArray(const TBMPARRAY& array);
    void AddColorCell(std::int32_t colorIndex);
    void AddCellFromBMP(const Raster& image);
    void AddSubMipMapFromBMP(int cell, const Raster& image);
    // Writes the file ("~1" in its file name becomes "_1") through a temporary
    // file and a rename; returns the path written.
    std::string SaveMat(const std::string& filename) const;
    // The bytes SaveMat writes.
    std::vector<std::uint8_t> MatBytes() const;
    // The same bytes as consecutive pieces, without copying the pixels.
    std::vector<std::span<const std::uint8_t>> MatPieces(std::vector<std::uint8_t>& headers) const;

    // The header report: one label and value per line. At most maxRecords
    // texture or colour records are listed; a last line counts the others.
    std::vector<std::string> HeadersToJSON(std::size_t maxRecords = limits::kMaxReportedRecords) const;

    TFormat GetMatFormat() const { return matFormat; }
    std::uint32_t transparentColorValue() const { return transparentColor; }
    void transparentColorValue(std::uint32_t value) { transparentColor = value; }

    bool isTransparent = false;
    std::uint32_t transparentColor = 0;
    TMatHeader matFormatHeader;
    std::vector<TTextureHeader> matTextureHeaderA;
    std::vector<TColorHeader> matColorHeaderA;
    std::vector<TTextureMipmapHeader> matMipmapHeaderA;
    TCMPPal CMPData{};
    TFormat matFormat = TFormat::BMP;
    // What reading may decode; every level is counted before it is allocated.
    limits::PixelBudget budget;

private:
    struct Levels;
    // Reads the texture into array, a new one (filled where it stands: a
    // cell array is some 50 KB of images and palettes, each of which a move
    // would copy).
    void load(ByteSource& f, std::int64_t pos, Levels& levels, TBMPARRAY& array);
    void readColorMat(ByteSource& f, TBMPARRAY& array, Levels& levels);
    void readTextureMat(ByteSource& f, TBMPARRAY& array, Levels& levels);
    void ReadInternalCMP(ByteSource& f);
    PixelFormat DecodeLevel(ByteSource& f, int width, int height, Raster* image);
    int KeyIndex() const;

    friend class TMatStreamWriter;

    // Appends the image's pixels in the format's layout; false, with nothing
    // appended, when the format cannot store an image of its pixel format.
    bool EncodeBitmap(const Raster& image);
    // True when the records of the MAT the array was read from still
    // describe a texture of this format with `cells` cells (colour records
    // for a colour MAT).
    bool SourceDescribes(const TBMPARRAY& array, std::size_t cells) const;
    // Takes the records of the MAT the array was read from when they still
    // describe it; false when there are none to take. A colour record's
    // colour stays the one its cell shows: only its other words are taken.
    bool KeepSource(const TBMPARRAY& array);
    // Once every cell is added: the records kept from the array's source, or
    // for a new 8-bit texture each record's solid colour (solidColour of its
    // cell) and the key index in every cell header.
    void FinishRecords(const TBMPARRAY& array, const std::function<std::int32_t(int cell)>& solidColour);

    std::vector<std::uint8_t> scratch_;
    ByteBuffer BitStream;
    // Where each encoded level's bytes are, in file order: in BitStream from
    // offset, or (when borrowing) in the image itself.
    struct LevelBytes {
        std::size_t cell;
        const std::uint8_t* borrowed;
        std::size_t offset, size;
    };
    std::vector<LevelBytes> levelBytes_;
    bool borrowPixels_ = false;
    std::vector<std::uint64_t> ImageDataIndex; // pixels per cell, its mips included
};

// Writes the MAT of a texture whose images come one at a time, in file order
// (cell by cell, each cell's level 0 and then its mips), holding none of them:
// the bytes are those TMAT::CreateFromBMPArray(...).SaveMat gives for the same
// images. Levels go to the file as they come, after room for the header and
// records; Finish writes what depends on every level (header, records, cell
// headers, palette) in its place. Images the format cannot store are refused
// as CreateFromBMPArray refuses them.
class TMatStreamWriter {
public:
    // texture: what the texture holds beside its images (format, key index,
    // records of the MAT it was read from); cells: how many it will have (a
    // count over 16 is refused); out: an empty file open for writing.
    TMatStreamWriter(const TBMPARRAY& texture, int cells, std::FILE* out);

    // Level 0 is the cell, level k mip k - 1.
    void Level(int cell, int level, const Raster& image);
    // False (errno set) when writing failed, here or in an earlier Level.
    bool Finish();

private:
    bool write(const std::vector<std::span<const std::uint8_t>>& pieces);

    const TBMPARRAY& texture_;
    TMAT mat_;
    std::FILE* out_;
    std::size_t cells_;
    std::uint64_t headerBytes_ = 0;           // header and records
    std::uint64_t written_ = 0;               // bytes written so far
    std::vector<std::uint64_t> cellHeaderAt_; // where each cell header goes
    std::vector<std::int32_t> solidColours_;  // of each 8-bit cell
    bool ok_ = true;
    int error_ = 0;
};

} // namespace veldo
