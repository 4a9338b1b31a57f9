// Writing MAT textures: a cell array is encoded cell by cell into the pixel
// stream, then header, records, cell headers, pixels and (for the formats with
// their own palette) the palette are written in one piece. TMatStreamWriter
// writes the same bytes from images handed in one at a time.
#include "formats/Mat.h"

#include "model/ColorEncodings.h"
#include "model/Errors.h"
#include "model/FileIO.h"
#include "model/Limits.h"
#include "model/Util.h"

#include <cstring>

namespace veldo {

namespace {

const char* PixelFormatText(const Raster& image) {
    switch (image.pixelFormat()) {
    case PixelFormat::pf8bit:
        return "an 8-bit";
    case PixelFormat::pf15bit:
        return "a 15-bit";
    case PixelFormat::pf16bit:
        return "a 16-bit";
    case PixelFormat::pf24bit:
        return "a 24-bit";
    case PixelFormat::pf32bit:
        return "a 32-bit";
    default:
        return "an empty";
    }
}

std::string LevelText(int cell, int mip) {
    return mip < 0 ? "cell " + std::to_string(cell)
                   : "mip " + std::to_string(mip) + " of cell " + std::to_string(cell);
}

[[noreturn]] void RefuseImage(const Raster& image, TFormat format, int cell, int mip) {
    throw Exception("Cannot save " + LevelText(cell, mip) + ": " + PixelFormatText(image) +
                    " image does not fit the format \"" + FormatName(format) + "\"");
}

struct Out {
    std::vector<std::uint8_t>& b;
    void u16(std::uint16_t v) { b.push_back(std::uint8_t(v)), b.push_back(std::uint8_t(v >> 8)); }
    void i32(std::int32_t v) {
        for (int s = 0; s < 32; s += 8)
            b.push_back(std::uint8_t(std::uint32_t(v) >> s));
    }
};

// The palette index nearest (RGB distance, first on a tie) to the mean colour
// of an 8-bit image's pixels.
std::int32_t SolidColorIndex(const Raster& image) {
    if (image.pixelFormat() != PixelFormat::pf8bit || image.Empty()) return 0;
    std::uint64_t count[256] = {};
    for (int y = 0; y < image.Height(); ++y) {
        const std::uint8_t* row = image.ScanLine(y);
        for (int x = 0; x < image.Width(); ++x)
            ++count[row[x]];
    }
    const TCMPPal& pal = image.Palette();
    std::uint64_t r = 0, g = 0, b = 0, n = 0;
    for (std::size_t i = 0; i < 256; ++i) {
        r += count[i] * pal[i].r, g += count[i] * pal[i].g, b += count[i] * pal[i].b;
        n += count[i];
    }
    const double mr = double(r) / double(n), mg = double(g) / double(n), mb = double(b) / double(n);
    std::int32_t best = 0;
    double bestDistance = 0;
    for (std::size_t i = 0; i < 256; ++i) {
        const double dr = pal[i].r - mr, dg = pal[i].g - mg, db = pal[i].b - mb;
        const double d = dr * dr + dg * dg + db * db;
        if (i == 0 || d < bestDistance) best = std::int32_t(i), bestDistance = d;
    }
    return best;
}

} // namespace

namespace {

// A colour MAT stores the palette index of each cell's top-left pixel.
std::int32_t ColorCellIndex(const Raster& cell, TFormat format, int c) {
    if (cell.pixelFormat() != PixelFormat::pf8bit || cell.Empty()) RefuseImage(cell, format, c, -1);
    return cell.ScanLine(0)[0];
}

[[noreturn]] void RefuseFormat(const std::string& format) {
    throw Exception("Cannot save the texture: \"" + format + "\" is not a MAT format");
}

} // namespace

TMAT TMAT::CreateFromBMPArray(const TBMPARRAY& array) {
    TMAT mat(array.format);
    if (mat.matFormat == TFormat::BMP && array.GetCellCount() > 0) RefuseFormat(array.fmt());

    if (mat.matFormatHeader.mat_Type == 0) {
        for (int c = 0; c < array.GetCellCount(); ++c)
            mat.AddColorCell(ColorCellIndex(array.CellImage(c), mat.matFormat, c));
        mat.KeepSource(array);
        return mat;
    }

    // Every cell keeps its own mips: a cell with more than cell 0 loses none.
    RequireMipsOfCellZero(array);
    std::size_t bytes = 0;
    for (int c = 0; c < array.GetCellCount(); ++c)
        for (int level = 0; level <= array.CellMipCount(c); ++level) {
            const Raster& image = level == 0 ? array.CellImage(c) : array.MipImage(c, level - 1);
            bytes += std::size_t(image.Width()) * std::size_t(image.Height()) *
                     std::size_t(mat.matFormatHeader.bits / 8);
        }
    mat.BitStream.reserve(bytes);
    for (int c = 0; c < array.GetCellCount(); ++c) {
        mat.AddCellFromBMP(array.CellImage(c));
        for (int m = 0; m < array.CellMipCount(c); ++m)
            mat.AddSubMipMapFromBMP(c, array.MipImage(c, m));
    }
    mat.FinishRecords(array, [&](int cell) { return SolidColorIndex(array.CellImage(cell)); });
    return mat;
}

void TMAT::FinishRecords(const TBMPARRAY& array, const std::function<std::int32_t(int cell)>& solidColour) {
    if (KeepSource(array) || matFormatHeader.bits != 8) return;
    // A new 8-bit texture: each record's solid colour is the palette entry
    // nearest the mean colour of its cell (the colour engines draw for faces
    // rendered in solid mode), and a transparent texture names its key index
    // in every cell header.
    for (TTextureHeader& rec : matTextureHeaderA)
        rec.transparent_color = solidColour(rec.cel_idx);
    if (matFormat == TFormat::INDEXT || matFormat == TFormat::INDEXTCMP)
        for (TTextureMipmapHeader& cell : matMipmapHeaderA)
            cell.Pad[1] = array.keyIndex;
}

bool TMAT::SourceDescribes(const TBMPARRAY& array, std::size_t cells) const {
    if (!array.source || array.source->format != array.fmt()) return false;
    const TMatSource& source = *array.source;
    const TMatHeader& h = matFormatHeader;
    // Records from a script may have been edited: a header that would store
    // the pixels another way, or a cell 0 flag that would make the file read
    // as another format, is not taken.
    if (source.header && (source.header->ver != 50 || !SameCoding(*source.header, h))) return false;
    if (h.mat_Type == 0) return source.colors.size() == cells;
    const bool transparent = IsTransparentFormat(matFormat);
    if (!source.cells.empty() && cells > 0 && (source.cells[0].TransparentBool == 1) != transparent)
        return false;
    return source.cells.size() == cells;
}

bool TMAT::KeepSource(const TBMPARRAY& array) {
    // The records of the MAT the texture was read from are written back when
    // they still describe it: the same format and as many cells.
    TMatHeader& h = matFormatHeader;
    if (!SourceDescribes(array, h.mat_Type == 0 ? matColorHeaderA.size() : matMipmapHeaderA.size()))
        return false;
    const TMatSource& source = *array.source;
    if (h.mat_Type == 0) {
        // A record's colour is the one its cell shows (a repainted cell
        // gives its new colour); the record's other words are kept.
        for (std::size_t i = 0; i < matColorHeaderA.size(); ++i) {
            const std::int32_t shown = matColorHeaderA[i].colornum;
            matColorHeaderA[i] = source.colors[i];
            matColorHeaderA[i].colornum = shown;
        }
    } else {
        matTextureHeaderA = source.textures;
        h.record_count = std::int32_t(matTextureHeaderA.size());
        for (std::size_t i = 0; i < matMipmapHeaderA.size(); ++i) {
            matMipmapHeaderA[i].TransparentBool = source.cells[i].TransparentBool;
            matMipmapHeaderA[i].Pad = source.cells[i].Pad;
        }
    }
    if (source.header) {
        const std::int32_t records = h.record_count, cells = h.cel_count;
        h = *source.header;
        h.record_count = records;
        h.cel_count = cells;
    }
    return true;
}

void TMAT::AddColorCell(std::int32_t colorIndex) {
    ++matFormatHeader.record_count;
    TColorHeader rec;
    rec.colornum = colorIndex;
    matColorHeaderA.push_back(rec);
}

void TMAT::AddCellFromBMP(const Raster& image) {
    // The reader refuses cells wider than this; so does the writer.
    if (image.Width() > limits::kMaxMatWidth)
        throw Exception("Cannot save cell " + std::to_string(matFormatHeader.cel_count) + ": it is " +
                        std::to_string(image.Width()) + " pixels wide, a MAT cell at most " +
                        std::to_string(limits::kMaxMatWidth));
    ++matFormatHeader.cel_count;
    ++matFormatHeader.record_count;
    TTextureHeader rec;
    rec.cel_idx = matFormatHeader.cel_count - 1;
    matTextureHeaderA.push_back(rec);
    TTextureMipmapHeader mh;
    mh.SizeX = image.Width();
    mh.SizeY = image.Height();
    mh.NumMipMaps = 1;
    mh.TransparentBool = IsTransparentFormat(matFormat) ? 1 : 0;
    matMipmapHeaderA.push_back(mh);
    ImageDataIndex.push_back(0);
    if (!EncodeBitmap(image)) RefuseImage(image, matFormat, matFormatHeader.cel_count - 1, -1);
}

void TMAT::AddSubMipMapFromBMP(int cell, const Raster& image) {
    if (cell < 0 || std::size_t(cell) >= matMipmapHeaderA.size())
        throw Exception("Mip map added to a missing cell");
    // Pixels are counted into the last cell: a mip must follow its own cell.
    if (std::size_t(cell) + 1 != matMipmapHeaderA.size())
        throw Exception("Mip map of cell " + std::to_string(cell) + " added after a later cell");
    const int mip = matMipmapHeaderA[std::size_t(cell)].NumMipMaps - 1;
    ++matMipmapHeaderA[std::size_t(cell)].NumMipMaps;
    if (!EncodeBitmap(image)) RefuseImage(image, matFormat, cell, mip);
}

bool TMAT::EncodeBitmap(const Raster& image) {
    const int bits = matFormatHeader.bits;
    const PixelFormat pf = image.pixelFormat();
    if (image.Empty() && pf == PixelFormat::pfNone) return false;
    const std::size_t cell = ImageDataIndex.size() - 1;
    const std::size_t start = BitStream.size();
    auto appendRaw = [&] {
        if (borrowPixels_) {
            levelBytes_.push_back({cell, image.Bits(), 0, image.ByteCount()});
            return;
        }
        BitStream.append(image.Bits(), image.ByteCount());
    };

    if (bits == 8 && pf == PixelFormat::pf8bit) {
        CMPData = image.Palette();
        appendRaw();
    } else if (bits == 16 && pf == PixelFormat::pf32bit) {
        // Each 16-bit format in its own layout, so reading the file back gives
        // the texture that was saved.
        std::uint16_t (*narrow)(const BGRA&) = [](const BGRA& p) { return NarrowRGBA4444(p); };
        if (matFormat == TFormat::RGB565) narrow = [](const BGRA& p) { return NarrowRGB565(p); };
        if (matFormat == TFormat::ARGB1555) narrow = [](const BGRA& p) { return NarrowARGB1555(p); };
        if (matFormat == TFormat::RGBA5551) narrow = [](const BGRA& p) { return NarrowRGBA5551(p); };
        std::uint8_t* out = BitStream.extend(std::size_t(image.Width()) * std::size_t(image.Height()) * 2);
        for (int y = 0; y < image.Height(); ++y) {
            const std::uint8_t* p = image.ScanLine(y);
            for (int x = 0; x < image.Width(); ++x, p += 4, out += 2)
                StoreWord(out, narrow(BGRA{p[0], p[1], p[2], p[3]}));
        }
    } else if (bits == 16 && pf == PixelFormat::pf15bit && matFormat == TFormat::RGB565) {
        // A 555 image (a 565 texture's BMP saved again by a paint program as
        // plain 16-bit) is widened to 565, green rounded to its sixth bit.
        std::uint8_t* out = BitStream.extend(std::size_t(image.Width()) * std::size_t(image.Height()) * 2);
        for (int y = 0; y < image.Height(); ++y) {
            const std::uint8_t* p = image.ScanLine(y);
            for (int x = 0; x < image.Width(); ++x, p += 2, out += 2) {
                const std::uint16_t w = LoadWord(p);
                const unsigned g5 = (w >> 5) & 31u;
                const unsigned g6 = (g5 * 63u + 15u) / 31u;
                StoreWord(out, std::uint16_t((w & 0x7C00u) << 1 | g6 << 5 | (w & 0x1Fu)));
            }
        }
    } else if ((bits == 24 && pf == PixelFormat::pf24bit) || (bits == 32 && pf == PixelFormat::pf32bit) ||
               (bits == 16 && pf == PixelFormat::pf16bit && matFormat == TFormat::RGB565) ||
               (bits == 16 && pf == PixelFormat::pf15bit && matFormat == TFormat::ARGB1555)) {
        // Stored as they are; a 15-bit image keeps its alpha bits, set or not.
        appendRaw();
    } else {
        return false;
    }
    if (BitStream.size() != start) levelBytes_.push_back({cell, nullptr, start, BitStream.size() - start});
    ImageDataIndex.back() += std::uint64_t(image.Width()) * std::uint64_t(image.Height());
    return true;
}

std::vector<std::span<const std::uint8_t>> TMAT::MatPieces(std::vector<std::uint8_t>& headers) const {
    // Headers, records and cell headers go into `headers`; the pieces point
    // into it and into BitStream, in file order.
    headers.clear();
    Out o{headers};
    const TMatHeader& h = matFormatHeader;
    headers.insert(headers.end(), h.tag.begin(), h.tag.end());
    for (std::int32_t v : {h.ver, h.mat_Type, h.record_count, h.cel_count, h.ColorMode, h.bits, h.redbits,
                           h.greenbits, h.bluebits, h.shiftR, h.shiftG, h.shiftB, h.RedBitDif, h.GreenBitDif,
                           h.BlueBitDif, h.alpha_bpp, h.alpha_sh, h.alpha_BitDif})
        o.i32(v);
    struct Piece {
        bool fromHeaders;
        const std::uint8_t* borrowed; // or nullptr: from headers or BitStream
        std::size_t offset, size;
    };
    std::vector<Piece> layout;
    auto headerPiece = [&](std::size_t start) {
        layout.push_back({true, nullptr, start, headers.size() - start});
    };

    if (h.mat_Type == 0) {
        for (const TColorHeader& c : matColorHeaderA) {
            o.i32(c.textype);
            o.i32(c.colornum);
            for (std::int32_t p : c.pads)
                o.i32(p);
        }
        headerPiece(0);
    } else {
        for (const TTextureHeader& t : matTextureHeaderA) {
            o.i32(t.textype);
            o.i32(t.transparent_color);
            for (std::int32_t p : t.pads)
                o.i32(p);
            o.u16(t.unk1tha);
            o.u16(t.unk1thb);
            o.i32(t.unk2th);
            o.i32(t.unk3th);
            o.i32(t.unk4th);
            o.i32(t.cel_idx);
        }
        headerPiece(0);
        std::size_t next = 0; // into levelBytes_, which lists the levels cell by cell
        for (std::size_t i = 0; i < matMipmapHeaderA.size(); ++i) {
            const TTextureMipmapHeader& m = matMipmapHeaderA[i];
            const std::size_t start = headers.size();
            for (std::int32_t v : {m.SizeX, m.SizeY, m.TransparentBool, m.Pad[0], m.Pad[1], m.NumMipMaps})
                o.i32(v);
            headerPiece(start);
            for (; next < levelBytes_.size() && levelBytes_[next].cell == i; ++next)
                layout.push_back(
                    {false, levelBytes_[next].borrowed, levelBytes_[next].offset, levelBytes_[next].size});
        }
        if (matFormat == TFormat::INDEXCMP || matFormat == TFormat::INDEXTCMP) {
            const std::size_t start = headers.size();
            for (const RGBTriple& c : CMPData)
                headers.insert(headers.end(), {c.r, c.g, c.b});
            headerPiece(start);
        }
    }
    // Spans are made once `headers` has stopped growing.
    std::vector<std::span<const std::uint8_t>> pieces;
    pieces.reserve(layout.size());
    for (const Piece& p : layout)
        pieces.emplace_back(
            p.borrowed ? p.borrowed : (p.fromHeaders ? headers.data() : BitStream.data()) + p.offset, p.size);
    return pieces;
}

std::vector<std::uint8_t> TMAT::MatBytes() const {
    std::vector<std::uint8_t> headers, bytes;
    bytes.reserve(BitStream.size() + 4096);
    for (std::span<const std::uint8_t> piece : MatPieces(headers))
        bytes.insert(bytes.end(), piece.begin(), piece.end());
    return bytes;
}

std::string TMAT::SaveMat(const std::string& filename) const {
    std::string target = RenameTildeOne(filename);
    std::vector<std::uint8_t> headers;
    WriteFileAtomic(target, MatPieces(headers));
    return target;
}

TMatStreamWriter::TMatStreamWriter(const TBMPARRAY& texture, int cells, std::FILE* out)
    : texture_(texture), mat_(texture.format), out_(out), cells_(std::size_t(std::max(cells, 0))) {
    // Room is set aside below for each announced cell before any is read:
    // no more than a texture can hold.
    if (cells > limits::kMaxCells) throw Exception("Cell count greater then 16");
    // Levels are written straight from the images where they are stored as
    // the images hold them.
    mat_.borrowPixels_ = true;
    if (mat_.matFormatHeader.mat_Type == 0) return; // records only, written by Finish
    // Room for the header and the records: as many as the source's when its
    // records are kept, else one a cell.
    const std::size_t records =
        mat_.SourceDescribes(texture, cells_) ? texture.source->textures.size() : cells_;
    headerBytes_ = TMatHeader::kSize + std::uint64_t(records) * TTextureHeader::kSize;
    const std::vector<std::uint8_t> room(std::size_t(headerBytes_), 0);
    write({room});
}

bool TMatStreamWriter::write(const std::vector<std::span<const std::uint8_t>>& pieces) {
    if (!ok_) return false;
    if (!WritePieces(out_, pieces)) {
        ok_ = false;
        error_ = errno;
        return false;
    }
    for (std::span<const std::uint8_t> piece : pieces)
        written_ += piece.size();
    return true;
}

void TMatStreamWriter::Level(int cell, int level, const Raster& image) {
    if (mat_.matFormat == TFormat::BMP) RefuseFormat(texture_.fmt());
    if (mat_.matFormatHeader.mat_Type == 0) {
        // Only the cell's top-left index is stored; its mips are not.
        if (level == 0) mat_.AddColorCell(ColorCellIndex(image, mat_.matFormat, cell));
        return;
    }
    static const std::uint8_t kCellHeaderRoom[TTextureMipmapHeader::kSize] = {};
    std::vector<std::span<const std::uint8_t>> pieces;
    if (level == 0) {
        if (mat_.matFormatHeader.bits == 8) solidColours_.push_back(SolidColorIndex(image));
        mat_.AddCellFromBMP(image);
        cellHeaderAt_.push_back(written_);
        pieces.emplace_back(kCellHeaderRoom, sizeof kCellHeaderRoom);
    } else {
        mat_.AddSubMipMapFromBMP(cell, image);
    }
    for (const TMAT::LevelBytes& bytes : mat_.levelBytes_)
        pieces.emplace_back(bytes.borrowed ? bytes.borrowed : mat_.BitStream.data() + bytes.offset,
                            bytes.size);
    write(pieces);
    mat_.levelBytes_.clear();
    mat_.BitStream.clear();
}

bool TMatStreamWriter::Finish() {
    if (mat_.matFormatHeader.mat_Type == 0) {
        mat_.KeepSource(texture_);
        std::vector<std::uint8_t> headers;
        write(mat_.MatPieces(headers));
    } else {
        if (mat_.matMipmapHeaderA.size() != cells_)
            throw Exception("The texture changed while it was being saved");
        mat_.FinishRecords(texture_, [&](int cell) { return solidColours_[std::size_t(cell)]; });
        // No level bytes are left: the pieces are the header with the
        // records, each cell's header, then the palette of the formats that
        // store one.
        std::vector<std::uint8_t> headers;
        const std::vector<std::span<const std::uint8_t>> pieces = mat_.MatPieces(headers);
        if (pieces.size() < 1 + cells_ || pieces[0].size() != headerBytes_)
            throw Exception("The texture changed while it was being saved");
        if (ok_ && !WriteBytesAt(out_, 0, pieces[0])) ok_ = false, error_ = errno;
        for (std::size_t i = 0; i < cells_ && ok_; ++i)
            if (!WriteBytesAt(out_, cellHeaderAt_[i], pieces[1 + i])) ok_ = false, error_ = errno;
        write({pieces.begin() + std::ptrdiff_t(1 + cells_), pieces.end()});
    }
    errno = error_;
    return ok_;
}

} // namespace veldo
