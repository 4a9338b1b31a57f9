#include "formats/Mat.h"

#include "model/ColorEncodings.h"
#include "model/Errors.h"
#include "model/FileIO.h"
#include "model/Limits.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace veldo {

namespace {

// How the pixels of one level are stored, chosen from the header alone.
enum class Coding { None, Word16, RGBA5551, RGBA4444, RGB888, RGBA8888, Index, IndexCMP };

Coding SelectCoding(const TMatHeader& h) {
    if (h.bits == 16 && h.ColorMode == 1) return Coding::Word16;
    if (h.bits == 16 && h.ColorMode == 2 && h.alpha_bpp == 1) return Coding::RGBA5551;
    if (h.bits == 16 && h.ColorMode == 2 && h.alpha_bpp == 4) return Coding::RGBA4444;
    if (h.bits == 24) return Coding::RGB888;
    if (h.bits == 32 && h.ColorMode == 2 && h.alpha_bpp == 8) return Coding::RGBA8888;
    if (h.bits == 8 && h.ColorMode == 0 && h.mat_Type == 2) return Coding::Index;
    if (h.bits == 8 && h.ColorMode == 0 && h.mat_Type == 3) return Coding::IndexCMP;
    return Coding::None;
}

int StoredBytesPerPixel(Coding coding) {
    switch (coding) {
    case Coding::Word16:
    case Coding::RGBA5551:
    case Coding::RGBA4444:
        return 2;
    case Coding::RGB888:
        return 3;
    case Coding::RGBA8888:
        return 4;
    case Coding::Index:
    case Coding::IndexCMP:
        return 1;
    case Coding::None:
        break;
    }
    return 0;
}

// The coding of the texture's levels; refuses headers no rule decodes, which
// would otherwise be read out of step.
Coding RequireCoding(const TMatHeader& h) {
    const Coding coding = SelectCoding(h);
    if (coding == Coding::None)
        throw Exception("Unsupported MAT pixel format (bits " + std::to_string(h.bits) + ", ColorMode " +
                        std::to_string(h.ColorMode) + ", alpha_bpp " + std::to_string(h.alpha_bpp) +
                        ", mat_Type " + std::to_string(h.mat_Type) + ")");
    return coding;
}

// Level 0 and three mips are what a cell array holds; further declared levels
// are stepped over so the next cell header is read where the layout puts it.
constexpr int kLevelsKept = 1 + TBMPARRAY::kMaxMips;

int DeclaredLevels(const TTextureMipmapHeader& h) {
    return h.NumMipMaps > 1 ? h.NumMipMaps : 1;
}

void CheckCellSize(const TTextureMipmapHeader& h) {
    if (h.SizeX > limits::kMaxMatWidth || h.SizeX <= 0 || h.SizeY < 0)
        throw Exception("Invalid Size in MipHeader!");
}

// Steps over levels first..levels-1 of a cell whose level first-1 measured
// width x height.
void SkipLevels(ByteSource& f, int first, int levels, std::int64_t width, std::int64_t height, int bpp) {
    for (int level = first; level < levels; ++level) {
        width /= 2;
        height /= 2;
        if (width == 0 || height == 0) break; // every further level is empty too
        f.Skip(std::uint64_t(width * height * bpp));
    }
}

TMatHeader ReadMatHeader(ByteSource& f) {
    TMatHeader h;
    f.Read(h.tag.data(), 4);
    std::int32_t* fields[] = {&h.ver,       &h.mat_Type, &h.record_count, &h.cel_count,   &h.ColorMode,
                              &h.bits,      &h.redbits,  &h.greenbits,    &h.bluebits,    &h.shiftR,
                              &h.shiftG,    &h.shiftB,   &h.RedBitDif,    &h.GreenBitDif, &h.BlueBitDif,
                              &h.alpha_bpp, &h.alpha_sh, &h.alpha_BitDif};
    for (std::int32_t* field : fields)
        *field = f.ReadI32();
    return h;
}

TTextureMipmapHeader ReadMipmapHeader(ByteSource& f) {
    TTextureMipmapHeader h;
    h.SizeX = f.ReadI32();
    h.SizeY = f.ReadI32();
    h.TransparentBool = f.ReadI32();
    h.Pad[0] = f.ReadI32();
    h.Pad[1] = f.ReadI32();
    h.NumMipMaps = f.ReadI32();
    return h;
}

} // namespace

bool SameCoding(const TMatHeader& a, const TMatHeader& b) {
    return a.bits == b.bits && a.mat_Type == b.mat_Type && SelectCoding(a) == SelectCoding(b);
}

TMAT::TMAT(TFormat format) : matFormat(format) {
    TMatHeader& h = matFormatHeader;
    const TFormatInfo& f = FormatInfo(format);
    if (!*f.name) return; // BMP: no colour field is set
    h.mat_Type = f.matType;
    h.ColorMode = f.colorMode;
    h.bits = f.bits;
    h.redbits = f.redbits;
    h.greenbits = f.greenbits;
    h.bluebits = f.bluebits;
    h.shiftR = f.shiftR;
    h.shiftG = f.shiftG;
    h.shiftB = f.shiftB;
    h.RedBitDif = f.difR;
    h.GreenBitDif = f.difG;
    h.BlueBitDif = f.difB;
    h.alpha_bpp = f.alphaBpp;
    h.alpha_sh = f.alphaSh;
    h.alpha_BitDif = f.alphaDif;
}

// Where the levels of a texture being read go: into the cell array, to a
// handler, or nowhere (headers and sizes only). The array's checks are made
// in every case, so each way of reading refuses the same files.
struct TMAT::Levels {
    bool keep = true;                          // the images go into the array
    bool pixels = true;                        // false: pixels are stepped over
    const TMatLevelHandler* handler = nullptr; // is handed each level
    const TMatBandHandler* bands = nullptr;    // is handed cell 0's level in bands, and nothing more
    int bandRows = 1;
    Raster image;          // reused for every level when not kept
    std::vector<int> mips; // per cell, when not kept
    PixelFormat cell0 = PixelFormat::pfNone;
    int aboveWidth = 0, aboveHeight = 0;

    // The image to decode the next level into (none when pixels are skipped).
    Raster* Target(Raster& fresh) {
        if (!pixels) return nullptr;
        return keep ? &fresh : &image;
    }

    void Add(TBMPARRAY& array, int level, Raster* decoded, PixelFormat pf, int width, int height) {
        if (keep) {
            if (level == 0)
                array.AddCellFromBMP(std::move(*decoded));
            else
                array.AddSubMipMapFromBMP(std::move(*decoded));
            return;
        }
        const int cells = int(mips.size());
        if (level == 0) {
            TBMPARRAY::CheckCell(width, pf, cells, cell0);
            if (cells == 0) cell0 = pf;
            mips.push_back(0);
        } else {
            TBMPARRAY::CheckMip(width, height, pf, cells, cells ? mips.back() : 0, aboveWidth, aboveHeight,
                                cell0);
            ++mips.back();
        }
        aboveWidth = width;
        aboveHeight = height;
        if (handler && decoded) (*handler)(int(mips.size()) - 1, level, *decoded);
    }
};

TBMPARRAY TMAT::LoadFromFile(const std::string& filename, std::int64_t pos) {
    FileSource f(filename);
    Levels levels;
    TBMPARRAY array;
    load(f, pos, levels, array);
    return array;
}

TBMPARRAY TMAT::LoadFromMemory(std::span<const std::uint8_t> bytes, std::int64_t pos) {
    MemorySource f(bytes);
    Levels levels;
    TBMPARRAY array;
    load(f, pos, levels, array);
    return array;
}

TMatLevels TMAT::LoadHeadersFromFile(const std::string& filename, std::int64_t pos) {
    FileSource f(filename);
    return LoadHeaders(f, pos);
}

TMatLevels TMAT::LoadHeaders(ByteSource& source, std::int64_t pos) {
    Levels levels;
    levels.keep = levels.pixels = false;
    TMatLevels read;
    load(source, pos, levels, read.array);
    read.mips = std::move(levels.mips);
    return read;
}

TMatLevels TMAT::LoadLevelsFromFile(const std::string& filename, std::int64_t pos,
                                    const TMatLevelHandler& handler) {
    FileSource f(filename);
    return LoadLevels(f, pos, handler);
}

TMatLevels TMAT::LoadLevels(ByteSource& source, std::int64_t pos, const TMatLevelHandler& handler) {
    Levels levels;
    levels.keep = false;
    levels.handler = &handler;
    levels.image.SetReusedForLevels();
    TMatLevels read;
    load(source, pos, levels, read.array);
    read.mips = std::move(levels.mips);
    return read;
}

void TMAT::LoadCellZeroInBands(ByteSource& source, std::int64_t pos, int rowsPerBand,
                               const TMatBandHandler& handler) {
    Levels levels;
    levels.keep = false;
    levels.bands = &handler;
    levels.bandRows = std::max(1, rowsPerBand);
    TBMPARRAY array;
    load(source, pos, levels, array);
}

void TMAT::load(ByteSource& f, std::int64_t pos, Levels& levels, TBMPARRAY& array) {
    f.SeekTo(pos);
    budget.used = 0;

    matFormatHeader = ReadMatHeader(f);
    TMatHeader& h = matFormatHeader;
    if (std::memcmp(h.tag.data(), "MAT ", 4) != 0) throw Exception("Not a valid MAT file!");
    if (h.ver != 10 && h.ver != 50) throw Exception("Invalid Mat Version!");
    const bool mended = h.ver == 10;
    if (h.ver == 10) {
        // Version 10 is always an 8-bit texture MAT coloured by the colour map.
        h.mat_Type = 2;
        h.bits = 8;
    }
    if (h.record_count < 0) throw Exception("Invalid record_count in MAT header!");

    if (h.mat_Type == 0)
        readColorMat(f, array, levels);
    else
        readTextureMat(f, array, levels);

    array.SetFormat(matFormat);
    array.keyIndex = KeyIndex();
    // Everything read beside the pixels goes with the texture, so that it
    // can be written back as it was.
    auto source = std::make_shared<TMatSource>();
    source->format = array.fmt();
    if (!mended) source->header = h;
    source->textures = matTextureHeaderA;
    source->colors = matColorHeaderA;
    source->cells = matMipmapHeaderA;
    array.source = std::move(source);
}

void TMAT::readColorMat(ByteSource& f, TBMPARRAY& array, Levels& levels) {
    const TMatHeader& h = matFormatHeader;
    f.Require(std::uint64_t(h.record_count) * TColorHeader::kSize); // before sizing the records
    matColorHeaderA.assign(std::size_t(h.record_count), TColorHeader{});
    for (TColorHeader& rec : matColorHeaderA) {
        rec.textype = f.ReadI32();
        rec.colornum = f.ReadI32();
        for (std::int32_t& pad : rec.pads)
            pad = f.ReadI32();
    }
    for (const TColorHeader& rec : matColorHeaderA) {
        // colornum indexes the 256-entry palette.
        if (rec.colornum < 0 || rec.colornum > 255) throw Exception("Invalid colornum in ColorHeader!");
        matFormat = TFormat::COLOR8;
        Raster fresh;
        Raster* cell = levels.Target(fresh);
        if (cell) {
            cell->ResetForOverwrite(limits::kColourCellSize, limits::kColourCellSize, PixelFormat::pf8bit);
            cell->Transparent = false;
            cell->TransparentColor = 0;
            cell->alphaFormat = AlphaFormat::afIgnored;
            cell->SetPalette(CMPData);
            std::memset(cell->Bits(), rec.colornum, cell->ByteCount());
        }
        levels.Add(array, 0, cell, PixelFormat::pf8bit, limits::kColourCellSize, limits::kColourCellSize);
        if (levels.bands && cell) {
            (*levels.bands)(0, *cell);
            return;
        }
    }
}

void TMAT::readTextureMat(ByteSource& f, TBMPARRAY& array, Levels& levels) {
    const TMatHeader& h = matFormatHeader;
    if (h.cel_count < 0) throw Exception("Invalid cel_count in MAT header!");

    f.Require(std::uint64_t(h.record_count) * TTextureHeader::kSize); // before sizing the records
    matTextureHeaderA.assign(std::size_t(h.record_count), TTextureHeader{});
    for (TTextureHeader& rec : matTextureHeaderA) {
        rec.textype = f.ReadI32();
        rec.transparent_color = f.ReadI32();
        for (std::int32_t& pad : rec.pads)
            pad = f.ReadI32();
        rec.unk1tha = f.ReadU16();
        rec.unk1thb = f.ReadU16();
        rec.unk2th = f.ReadI32();
        rec.unk3th = f.ReadI32();
        rec.unk4th = f.ReadI32();
        rec.cel_idx = f.ReadI32();
    }

    f.Require(std::uint64_t(h.cel_count) * TTextureMipmapHeader::kSize); // every cell has at least its header
    matMipmapHeaderA.assign(std::size_t(h.cel_count), TTextureMipmapHeader{});
    if (h.cel_count == 0) return;

    const Coding coding = RequireCoding(h);
    const int bpp = StoredBytesPerPixel(coding);
    if (h.mat_Type == 3) ReadInternalCMP(f);

    for (std::size_t i = 0; i < matMipmapHeaderA.size(); ++i) {
        TTextureMipmapHeader& mh = matMipmapHeaderA[i];
        mh = ReadMipmapHeader(f);
        CheckCellSize(mh);

        int width = mh.SizeX, height = mh.SizeY;
        Raster fresh;
        Raster* image = levels.Target(fresh);
        if (levels.bands && image) {
            // Rows are stored top first, each level's one after another: a
            // band of rows decodes as a level of that height would.
            // The whole level is checked against the file and counted once,
            // before any band is decoded; each band is part of that count,
            // not more pixels on top of it.
            f.Require(std::uint64_t(width) * std::uint64_t(height) * std::uint64_t(bpp));
            const std::uint64_t before = budget.used;
            budget.Take(std::uint64_t(width), std::uint64_t(height));
            const std::uint64_t counted = budget.used;
            PixelFormat pf = PixelFormat::pfNone;
            for (int y = 0; y < height; y += levels.bandRows) {
                budget.used = before;
                pf = DecodeLevel(f, width, std::min(levels.bandRows, height - y), image);
                budget.used = counted;
                if (y == 0) levels.Add(array, 0, nullptr, pf, width, height);
                (*levels.bands)(y, *image);
            }
            return;
        }
        const PixelFormat pf = DecodeLevel(f, width, height, image);
        levels.Add(array, 0, image, pf, width, height);
        if (pf == PixelFormat::pf8bit) array.CMPData = CMPData;
        array.isTransparent = isTransparent;
        array.transparentColor = transparentColor;

        const int declared = DeclaredLevels(mh);
        for (int level = 1; level < declared && level < kLevelsKept; ++level) {
            width /= 2;
            height /= 2;
            Raster freshMip;
            Raster* mip = levels.Target(freshMip);
            const PixelFormat mipFormat = DecodeLevel(f, width, height, mip);
            levels.Add(array, level, mip, mipFormat, width, height);
        }
        if (declared > kLevelsKept) SkipLevels(f, kLevelsKept, declared, width, height, bpp);
    }
}

void TMAT::ReadInternalCMP(ByteSource& f) {
    const std::uint64_t start = f.Position();
    const int bpp = StoredBytesPerPixel(RequireCoding(matFormatHeader));
    for (TTextureMipmapHeader& mh : matMipmapHeaderA) {
        mh = ReadMipmapHeader(f);
        CheckCellSize(mh);
        f.Skip(std::uint64_t(std::int64_t(mh.SizeX) * mh.SizeY * bpp));
        SkipLevels(f, 1, DeclaredLevels(mh), mh.SizeX, mh.SizeY, bpp);
    }
    std::uint8_t raw[768];
    f.Read(raw, sizeof raw);
    for (int i = 0; i < 256; ++i)
        CMPData[std::size_t(i)] = {raw[3 * i], raw[3 * i + 1], raw[3 * i + 2]};
    transparentColor = RGBToColor(CMPData[0]);
    f.Seek(start);
}

int TMAT::KeyIndex() const {
    // A transparent 8-bit texture names the palette index it keys out in the
    // second pad word of cell 0's header; 0 when that is no palette index.
    if (matMipmapHeaderA.empty() || matMipmapHeaderA[0].TransparentBool != 1) return 0;
    if (matFormatHeader.bits != 8) return 0;
    const std::int32_t key = matMipmapHeaderA[0].Pad[1];
    return key > 0 && key < 256 ? key : 0;
}

PixelFormat TMAT::DecodeLevel(ByteSource& f, int width, int height, Raster* image) {
    const TMatHeader& h = matFormatHeader;
    const Coding coding = RequireCoding(h);
    const bool cell0Transparent = !matMipmapHeaderA.empty() && matMipmapHeaderA[0].TransparentBool == 1;
    const std::uint64_t bytes =
        std::uint64_t(width) * std::uint64_t(height) * std::uint64_t(StoredBytesPerPixel(coding));
    f.Require(bytes); // before allocating the level
    budget.Take(std::uint64_t(width), std::uint64_t(height));
    if (image) {
        // An image used for an earlier level starts over.
        image->Transparent = false;
        image->TransparentColor = 0;
        image->alphaFormat = AlphaFormat::afIgnored;
    }

    auto readRaw = [&](PixelFormat pf) {
        if (!image) return f.Skip(bytes);
        image->ResetForOverwrite(width, height, pf);
        f.Read(image->Bits(), image->ByteCount());
    };
    // 16-bit packings widened to 32-bit images. The image's rows are
    // contiguous, so the level is taken as one run of pixels, in chunks large
    // enough to be read straight from the file into the scratch buffer.
    auto readWidened = [&](void (*widenRow)(const std::uint8_t*, std::uint8_t*, std::size_t)) {
        if (!image) return f.Skip(bytes);
        image->ResetForOverwrite(width, height, PixelFormat::pf32bit);
        const std::size_t total = std::size_t(width) * std::size_t(height);
        constexpr std::size_t kChunk = std::size_t(128) << 10; // pixels
        scratch_.resize(std::min(total, kChunk) * 2);
        for (std::size_t done = 0; done < total;) {
            const std::size_t n = std::min(total - done, kChunk);
            f.Read(scratch_.data(), n * 2);
            widenRow(scratch_.data(), image->Bits() + 4 * done, n);
            done += n;
        }
    };

    switch (coding) {
    case Coding::Word16:
        if (cell0Transparent) {
            matFormat = TFormat::ARGB1555;
            readRaw(PixelFormat::pf15bit);
            if (image) {
                image->Transparent = true;
                image->TransparentColor = 0;
            }
            return PixelFormat::pf15bit;
        }
        matFormat = TFormat::RGB565;
        readRaw(PixelFormat::pf16bit);
        return PixelFormat::pf16bit;
    case Coding::RGBA5551:
        matFormat = TFormat::RGBA5551;
        readWidened(WidenRowRGBA5551);
        if (image) image->alphaFormat = AlphaFormat::afDefined;
        return PixelFormat::pf32bit;
    case Coding::RGBA4444:
        matFormat = TFormat::RGBA4444;
        readWidened(WidenRowRGBA4444);
        return PixelFormat::pf32bit;
    case Coding::RGB888:
        matFormat = TFormat::RGB888;
        readRaw(PixelFormat::pf24bit);
        return PixelFormat::pf24bit;
    case Coding::RGBA8888:
        matFormat = TFormat::RGBA8888;
        readRaw(PixelFormat::pf32bit);
        return PixelFormat::pf32bit;
    case Coding::Index:
        matFormat = cell0Transparent ? TFormat::INDEXT : TFormat::INDEX;
        transparentColor = RGBToColor(CMPData[std::size_t(KeyIndex())]);
        readRaw(PixelFormat::pf8bit);
        if (cell0Transparent) {
            if (image) {
                image->Transparent = true;
                image->TransparentColor = transparentColor;
            }
            isTransparent = true;
        }
        if (image) image->SetPalette(CMPData);
        return PixelFormat::pf8bit;
    case Coding::IndexCMP:
        matFormat = cell0Transparent ? TFormat::INDEXTCMP : TFormat::INDEXCMP;
        readRaw(PixelFormat::pf8bit);
        if (cell0Transparent) {
            if (image) {
                image->Transparent = true;
                image->TransparentColor = 0;
            }
            if (KeyIndex() != 0) {
                transparentColor = RGBToColor(CMPData[std::size_t(KeyIndex())]);
                if (image) image->TransparentColor = transparentColor;
            }
            // As for INDEXT: the texture is transparent, so its exports key
            // the index out and its script says so.
            isTransparent = true;
        }
        if (image) image->SetPalette(CMPData);
        return PixelFormat::pf8bit;
    case Coding::None:
        break;
    }
    return PixelFormat::pfNone;
}

} // namespace veldo
