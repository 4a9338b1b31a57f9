#include "containers/Extraction.h"

#include "formats/Bmp.h"
#include "formats/Mat.h"
#include "model/Errors.h"
#include "model/FileIO.h"
#include "model/FoldCase.h"
#include "model/Limits.h"
#include "model/Util.h"

#include <algorithm>
#include <cstring>

namespace veldo {

namespace {

// What a level of a MAT becomes in a BMP: its bits per pixel there, the size
// of the BMP's headers (with the palette of an 8-bit file), and the bytes per
// pixel stored in the MAT. The same choice as the MAT reader's, from the same
// header fields: 16-bit 565 and 1555 stay 16-bit, the other alpha layouts
// widen to 32-bit, indexed pixels are 8-bit with a 256-entry palette.
struct LevelCoding {
    int bmpBits = 0;
    std::uint64_t bmpHeader = 0;
    int storedBytes = 0;
};

constexpr std::uint64_t kPlainHeader = 14 + 40;          // 24-bit
constexpr std::uint64_t kIndexedHeader = 14 + 40 + 1024; // 8-bit, palette included
constexpr std::uint64_t kV4Header = 14 + 108;            // 16-bit and 32-bit, with masks

LevelCoding CodingOf(const TMatHeader& h) {
    if (h.bits == 16 && h.ColorMode == 1) return {16, kV4Header, 2};
    if (h.bits == 16 && h.ColorMode == 2 && (h.alpha_bpp == 1 || h.alpha_bpp == 4)) return {32, kV4Header, 2};
    if (h.bits == 24) return {24, kPlainHeader, 3};
    if (h.bits == 32 && h.ColorMode == 2 && h.alpha_bpp == 8) return {32, kV4Header, 4};
    if (h.bits == 8 && h.ColorMode == 0 && (h.mat_Type == 2 || h.mat_Type == 3))
        return {8, kIndexedHeader, 1};
    throw Exception("Unsupported MAT pixel format (bits " + std::to_string(h.bits) + ", ColorMode " +
                    std::to_string(h.ColorMode) + ", alpha_bpp " + std::to_string(h.alpha_bpp) +
                    ", mat_Type " + std::to_string(h.mat_Type) + ")");
}

std::uint64_t BmpBytes(const LevelCoding& coding, std::int64_t width, std::int64_t height) {
    return coding.bmpHeader + std::uint64_t(BMPRowStride(coding.bmpBits, width)) * std::uint64_t(height);
}

TMatHeader ReadHeader(ByteSource& f) {
    TMatHeader h;
    f.Read(h.tag.data(), 4);
    for (std::int32_t* field :
         {&h.ver, &h.mat_Type, &h.record_count, &h.cel_count, &h.ColorMode, &h.bits, &h.redbits, &h.greenbits,
          &h.bluebits, &h.shiftR, &h.shiftG, &h.shiftB, &h.RedBitDif, &h.GreenBitDif, &h.BlueBitDif,
          &h.alpha_bpp, &h.alpha_sh, &h.alpha_BitDif})
        *field = f.ReadI32();
    return h;
}

// Bytes of the longest script SaveMTS writes for a texture of the given cells,
// mips (of all cells) and records whose stem (and so BMP base) has nameLength
// characters.
std::uint64_t ScriptBytes(std::uint64_t cells, std::uint64_t mips, std::uint64_t records,
                          std::size_t nameLength) {
    const std::uint64_t name = nameLength;
    const std::uint64_t fixed = 7                   // VELDO
                                + 10 + name + 4 + 2 // FILENAME: <stem>.mat
                                + 8 + 27 + 2        // FORMAT: <longest format name>
                                + 16                // TRANSPARENT: 1
                                + 10 + 2 + 2;       // TEXTURES: <n>
    const std::uint64_t cellName = name + 11;       // <base>_Cell<nn>.bmp
    const std::uint64_t mipName = 1 + name + 16;    // |<base>_Cell<nn>_Mip<m>.bmp
    // The lines that carry the MAT's records: at most 11 characters a word.
    const std::uint64_t recordLines = 17 + 40 + 11 + 16 * 12 + 2 // KEYINDEX, MATFORMAT, MATHEADER
                                      +
                                      records * (15 + 11 * 12 + 2) // TEXTURERECORD (longer than COLORRECORD)
                                      + cells * (12 + 3 * 12 + 2); // CELLHEADER
    return fixed + cells * (cellName + 2) + mips * mipName + recordLines;
}

// The file-name part of a stored name less its extension: the stem of the
// files an extraction writes for it.
std::string StemOf(std::string_view storedName) {
    return PathChangeExt(PathFileName(storedName), "");
}

// The script and the BMP base SaveMTS derives from a MAT path, folded.
std::pair<std::string, std::string> OutputKeys(const std::string& matPath) {
    const std::string script = PathChangeExt(matPath, ".veldos");
    std::string base = PathChangeExt(PathFileName(matPath), "");
    std::erase(base, '.');
    return {FoldCaseUtf8(script), FoldCaseUtf8(PathFolder(script) + base)};
}

} // namespace

ExtractionSize MatExtractionSize(ByteSource& f, std::int64_t pos, std::size_t nameLength) {
    f.SeekTo(pos);
    TMatHeader h = ReadHeader(f);
    if (std::memcmp(h.tag.data(), "MAT ", 4) != 0) throw Exception("Not a valid MAT file!");
    if (h.ver != 10 && h.ver != 50) throw Exception("Invalid Mat Version!");
    if (h.ver == 10) {
        h.mat_Type = 2;
        h.bits = 8;
    }
    if (h.record_count < 0) throw Exception("Invalid record_count in MAT header!");

    std::uint64_t cells = 0, mips = 0, allMips = 0, bmpBytes = 0;
    if (h.mat_Type == 0) {
        // Solid colours: one 64 x 64 8-bit cell per record.
        f.Require(std::uint64_t(h.record_count) * TColorHeader::kSize);
        if (h.record_count > limits::kMaxCells) throw Exception("Cell count greater then 16");
        for (std::int32_t i = 0; i < h.record_count; ++i) {
            f.Skip(4);
            const std::int32_t colornum = f.ReadI32();
            f.Skip(16);
            if (colornum < 0 || colornum > 255) throw Exception("Invalid colornum in ColorHeader!");
        }
        cells = std::uint64_t(h.record_count);
        bmpBytes = cells * BmpBytes({8, kIndexedHeader, 1}, limits::kColourCellSize, limits::kColourCellSize);
    } else {
        if (h.cel_count < 0) throw Exception("Invalid cel_count in MAT header!");
        f.Require(std::uint64_t(h.record_count) * TTextureHeader::kSize);
        f.Skip(std::uint64_t(h.record_count) * TTextureHeader::kSize);
        f.Require(std::uint64_t(h.cel_count) * TTextureMipmapHeader::kSize);
        if (h.cel_count > 0) {
            const LevelCoding coding = CodingOf(h);
            if (h.cel_count > limits::kMaxCells) throw Exception("Cell count greater then 16");
            constexpr int kLevelsKept = 1 + limits::kMaxMips;
            for (std::int32_t cell = 0; cell < h.cel_count; ++cell) {
                const std::int64_t sizeX = f.ReadI32(), sizeY = f.ReadI32();
                f.Skip(12);
                const std::int32_t declared = f.ReadI32();
                if (sizeX > limits::kMaxMatWidth || sizeX <= 0 || sizeY < 0)
                    throw Exception("Invalid Size in MipHeader!");
                const int levels = declared > 1 ? declared : 1;
                const int kept = std::min(levels, kLevelsKept);
                if (cell == 0) mips = std::uint64_t(kept - 1);
                // Savers take cell 0's mip count for every cell.
                if (std::uint64_t(kept - 1) < mips)
                    throw Exception("Cannot save cell " + std::to_string(cell) + ": it has " +
                                    std::to_string(kept - 1) + " mips, cell 0 has " + std::to_string(mips));
                allMips += std::uint64_t(kept - 1);
                std::int64_t width = sizeX, height = sizeY;
                for (int level = 0; level < levels; ++level, width /= 2, height /= 2) {
                    const std::uint64_t stored = std::uint64_t(width * height * coding.storedBytes);
                    if (level < kept) {
                        // Read and kept: every kept level must be a power of two wide.
                        if (!IsPowerOfTwo(width)) throw Exception("BitMap Width Must be a power of 2");
                        f.Require(stored);
                        bmpBytes += BmpBytes(coding, width, height); // every cell keeps its own mips
                    } else if (width == 0 || height == 0) {
                        break; // every further level is empty too
                    }
                    f.Skip(stored);
                }
            }
            if (h.mat_Type == 3) f.Require(768); // the texture's own palette, after the cells
            cells = std::uint64_t(h.cel_count);
        }
    }
    const std::uint64_t records = h.record_count > 0 ? std::uint64_t(h.record_count) : 0;
    return {1 + cells + allMips, bmpBytes + ScriptBytes(cells, allMips, records, nameLength)};
}

ExtractionSize PlanExtraction(const std::string& container, const TFileOffsets& mats) {
    ExtractionSize total;
    if (mats.empty()) return total;
    FileSource f(container);
    for (const TFileOffset& entry : mats) {
        if (entry.filename().empty()) break;
        if (!ExtractionRefusal(entry.filename()).empty()) continue;
        try {
            const std::string stem = StemOf(SafeFileName(PathFileName(entry.filename())));
            total += MatExtractionSize(f, entry.offset, stem.size() + 8);
        } catch (const Exception&) {
            // A MAT that cannot be read is not written: the extraction stops or
            // skips there with the reader's error.
        }
    }
    return total;
}

ExtractionSize PlanLooseExtraction(const std::vector<std::string>& matPaths) {
    ExtractionSize total;
    for (const std::string& path : matPaths) {
        const std::string fileName = PathFileName(path);
        if (HasControlChar(fileName)) continue;
        try {
            FileSource f(path);
            total += MatExtractionSize(f, 0, StemOf(fileName).size() + 8);
        } catch (const Exception&) {
            // Missing or unreadable: nothing is written for it.
        }
    }
    return total;
}

std::string ExtractionRefusal(std::string_view storedName) {
    if (HasControlChar(storedName))
        return "The container entry \"" + EscapeControlChars(storedName) +
               "\" has a control character in its name: it is not extracted";
    const std::string fileName = PathFileName(storedName);
    if (fileName.empty() || fileName == "." || fileName == "..")
        return "The container entry \"" + std::string(storedName) + "\" has no file name to extract to";
    return {};
}

namespace {

// Whether base, the part of a file name before its first '.', names a device
// on Windows (ASCII letters in any case; other bytes as they are, whatever
// the locale).
bool IsWindowsDevice(std::string_view base) {
    std::string upper(base);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (upper == device) return true;
    if (!upper.starts_with("COM") && !upper.starts_with("LPT")) return false;
    const std::string_view number = std::string_view(upper).substr(3);
    if (number.size() == 1) return number[0] >= '0' && number[0] <= '9';
    return number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3"; // superscript 1, 2, 3
}

// The part of a file name before its first '.', trailing spaces left out:
// what Windows compares with its device names.
std::string_view DeviceBase(std::string_view fileName) {
    std::string_view base = fileName.substr(0, fileName.find('.'));
    while (base.ends_with(' '))
        base.remove_suffix(1);
    return base;
}

} // namespace

bool IsWindowsDeviceName(std::string_view fileName) {
    return IsWindowsDevice(DeviceBase(fileName));
}

std::string SafeFileName(std::string_view fileName) {
    std::string safe(fileName);
    for (char& c : safe)
        if (std::string_view("<>|\"?*").find(c) != std::string_view::npos) c = '_';
    const std::string_view base = DeviceBase(safe);
    if (!IsWindowsDevice(base)) return safe;
    return std::string(base) + "_" + safe.substr(base.size());
}

bool ExtractionNames::free(const std::string& path) const {
    const auto [script, base] = OutputKeys(path);
    return !scripts_.contains(script) && !bases_.contains(base);
}

void ExtractionNames::take(const std::string& path) {
    auto [script, base] = OutputKeys(path);
    scripts_.insert(std::move(script));
    bases_.insert(std::move(base));
}

std::string ExtractionNames::Take(const std::string& wanted) {
    std::string name = wanted;
    const std::string stem = PathChangeExt(wanted, ""), ext = PathExtension(wanted);
    for (std::size_t k = 2; !free(name); ++k)
        name = stem + "_" + std::to_string(k) + ext;
    take(name);
    return name;
}

} // namespace veldo
