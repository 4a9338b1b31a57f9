#include "containers/Extraction.h"

#include "colormap/ColorMap.h"
#include "colormap/LevelColorMaps.h"
#include "formats/Bmp.h"
#include "formats/Mat.h"
#include "model/CommitGroup.h"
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
        name.assign(stem).append("_").append(std::to_string(k)).append(ext);
    take(name);
    return name;
}

namespace {

// The colour map a texture is shown in: its palette and its name for the log
// line (empty when it has none from a container).
struct LevelColourMap {
    TCMPPal palette;
    std::string name;
};

// The colour map of matName's level: from configuredContainer for a texture
// of a GOB or GOO (or a loose one), the palette of a BAF itself, else the
// built-in one. load(name, offset) reads a colour map of configuredContainer.
template <class Load>
LevelColourMap ColourMapOf(const std::string& container, std::string_view matName,
                           const std::string& configuredContainer, Load&& load) {
    const ContainerKind kind = KindOf(container);
    if (HasGobDirectory(kind) || PathExtension(container).empty())
        return load(GetLevelCMPName(matName, configuredContainer));
    TCMP cmp;
    if (kind == ContainerKind::Baf) cmp.LoadCMPFromBAFFile(container, 336);
    return {cmp.GetRGB(), std::string()};
}

// Reads the MAT at byte pos of source in the colour map colours() gives and
// writes it, unseen, as a script with BMPs under output (after the "~1"
// renaming of its file name, under the name name(wanted) gives), one level at
// a time; the result's Commit puts the files in place. colours(usesCmp) is
// asked once the headers are read: a texture that needs no colour map does
// not fail for a missing one. matName and shownName name the texture in the
// log line.
template <class Colours, class Name>
StagedTexture StageOne(std::string_view matName, ByteSource& source, std::int64_t pos,
                       const std::string& output, std::string_view shownName, Colours&& colours, Name&& name,
                       ImageFileKind images = ImageFileKind::Bmp, FileSetFolder* folder = nullptr) {
    TMAT mat(TFormat::BMP);
    // The sizes first, so that a MAT the reader refuses is refused before a
    // name is taken or anything is written.
    TMatLevels texture = mat.LoadHeaders(source, pos);
    const LevelColourMap map = colours(UsesLevelColourMap(mat.matFormat));
    mat.SetCMP(map.palette);
    // The old renaming of "~1" touches the file name only, never a folder.
    const std::string target = name(RenameTildeOne(output));
    StagedTexture staged{StagedMts(std::move(texture.array), std::move(texture.mips), target, images, folder),
                         std::string()};
    mat.LoadLevels(source, pos,
                   [&](int cell, int level, const Raster& image) { staged.mts.Level(cell, level, image); });
    const std::string saved =
        images == ImageFileKind::Png ? "Saved MTS and png(s): " : "Saved MTS and bmp(s): ";
    // A texture saved under another name than its own (given a safe form,
    // or a free one) says so.
    if (PathFileName(target) == PathFileName(RenameTildeOne(matName)))
        staged.line = saved + PathFileName(matName) + " cmp: " + map.name;
    else
        staged.line = saved + std::string(shownName) + " as " + PathFileName(target) + " cmp: " + map.name;
    return staged;
}

// StageOne of a texture read from its own file (or container) opened for it.
template <class Name>
StagedTexture StageOwn(const std::string& container, std::string_view matName, const std::string& source,
                       std::int64_t pos, const std::string& output, std::string_view shownName,
                       const TFileOffsets& cmpList, const std::string& configuredContainer, Name&& name,
                       ImageFileKind images = ImageFileKind::Bmp) {
    // A level colour map the configured container lacks is needed only by
    // 8-bit textures; a loose one (or one with no container at all) then
    // takes the built-in colour map, as the log line says.
    const auto colours = [&](bool usesCmp) {
        return ColourMapOf(container, matName, configuredContainer, [&](const std::string& cmpName) {
            const bool listed = std::any_of(cmpList.begin(), cmpList.end(), [&](const TFileOffset& e) {
                return NamePart(e.filename()) == NamePart(cmpName);
            });
            if (!listed && !usesCmp) return LevelColourMap{TCMP().GetRGB(), "none needed"};
            if (!listed && container.empty())
                return LevelColourMap{TCMP().GetRGB(), "built-in (" + cmpName + " not found)"};
            TCMP cmp;
            cmp.LoadCMPFromFile(configuredContainer, GetFileOffset(cmpList, cmpName));
            return LevelColourMap{cmp.GetRGB(), cmpName};
        });
    };
    FileSource f(source);
    return StageOne(matName, f, pos, output, shownName, colours, name, images);
}

// StageOwn, committed at once, under a free name when used is given.
std::string ExportOne(const std::string& container, std::string_view matName, const std::string& source,
                      std::int64_t pos, const std::string& output, std::string_view shownName,
                      const TFileOffsets& cmpList, const std::string& configuredContainer,
                      ExtractionNames* used, ImageFileKind images = ImageFileKind::Bmp) {
    const auto name = [used](const std::string& wanted) { return used ? used->Take(wanted) : wanted; };
    return StageOwn(container, matName, source, pos, output, shownName, cmpList, configuredContainer, name,
                    images)
        .Commit();
}

// Where a container entry's files go: the container's folder, under the safe
// form of the entry's file-name part.
std::string OutputOf(const std::string& container, std::string_view storedName) {
    return PathFolder(container) + SafeFileName(PathFileName(storedName));
}

// A file name inside a folder given with or without its closing separator.
std::string JoinFolder(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/' || folder.back() == '\\') return folder + name;
    return folder + "/" + name;
}

// Where a container entry's files go when written into a chosen folder.
std::string OutputIn(const std::string& folder, std::string_view storedName) {
    return JoinFolder(folder, SafeFileName(PathFileName(storedName)));
}

void RequireExtractable(std::string_view name) {
    const std::string refusal = ExtractionRefusal(name);
    if (!refusal.empty()) throw Exception(refusal);
}

// A loose MAT's file name goes into its script's lines as it is.
void RequireLooseExtractable(const std::string& path) {
    const std::string fileName = PathFileName(path);
    if (HasControlChar(fileName))
        throw Exception("The file name \"" + EscapeControlChars(fileName) +
                        "\" has a control character: it is not extracted");
}

} // namespace

std::string ExportMatToMTS(const std::string& container, const std::string& matName,
                           const TFileOffsets& matList, const TFileOffsets& cmpList, bool inContainer,
                           const std::string& configuredContainer) {
    if (!inContainer) {
        RequireLooseExtractable(matName);
        return ExportOne(container, matName, matName, 0, matName, PathFileName(matName), cmpList,
                         configuredContainer, nullptr);
    }
    // A stored name is outside input: only its file-name part is used, in
    // the container's own folder.
    RequireExtractable(matName);
    const auto exact = std::find_if(matList.begin(), matList.end(),
                                    [&](const TFileOffset& e) { return e.filename() == matName; });
    const std::int32_t pos = exact != matList.end() ? exact->offset : GetFileOffset(matList, matName);
    return ExportOne(container, matName, container, pos, OutputOf(container, matName), matName, cmpList,
                     configuredContainer, nullptr);
}

std::string ExportMatToMTS(const std::string& container, const TFileOffset& entry,
                           const TFileOffsets& cmpList, const std::string& configuredContainer,
                           ExtractionNames& used) {
    const std::string_view name = entry.filename();
    RequireExtractable(name);
    return ExportOne(container, name, container, entry.offset, OutputOf(container, name), name, cmpList,
                     configuredContainer, &used);
}

ContainerExtraction::ContainerExtraction(const std::string& container, const TFileOffsets& cmpList,
                                         const std::string& configuredContainer, Notifier notify,
                                         const std::string& cmpFile, unsigned workers,
                                         ExtractionChoices choices)
    : container_(container), choices_(std::move(choices)), cmpList_(cmpList),
      configuredContainer_(configuredContainer), notify_(std::move(notify)), sources_(std::max(workers, 1u)),
      // A FileSetFolder is named by a file in it.
      folder_(choices_.outputFolder.empty() ? container : JoinFolder(choices_.outputFolder, "x")) {
    if (!cmpFile.empty()) {
        TCMP cmp;
        cmp.LoadCMPFromFile(cmpFile, 0);
        givenCmp_ = LevelColourMapGiven{cmp.GetRGB(), PathFileName(cmpFile)};
    }
    // The first entry of each file-name part, as GetFileOffset finds it.
    for (const TFileOffset& entry : cmpList_)
        cmpOffsets_.try_emplace(std::string(NamePart(entry.filename())), entry.offset);
}

ContainerExtraction::~ContainerExtraction() = default;

ContainerExtraction::Staged::Staged() = default;
ContainerExtraction::Staged::~Staged() = default;
ContainerExtraction::Staged::Staged(Staged&&) noexcept = default;
ContainerExtraction::Staged& ContainerExtraction::Staged::operator=(Staged&&) noexcept = default;

std::string ContainerExtraction::OutputOf(std::string_view storedName) const {
    if (choices_.outputFolder.empty()) return veldo::OutputOf(container_, storedName);
    return OutputIn(choices_.outputFolder, storedName);
}

std::string ContainerExtraction::Name(const TFileOffset& entry) {
    const std::string_view name = entry.filename();
    RequireExtractable(name);
    return used_.Take(RenameTildeOne(OutputOf(name)));
}

ContainerExtraction::Staged
ContainerExtraction::StageEntry(const TFileOffset& entry, unsigned worker,
                                const std::function<std::string(const std::string&)>& targetName) {
    Staged staged;
    try {
        const std::string_view name = entry.filename();
        RequireExtractable(name);
        const auto colours = [&](bool usesCmp) {
            return ColourMapOf(container_, name, configuredContainer_, [&](const std::string& cmpName) {
                if (givenCmp_) return LevelColourMap{givenCmp_->palette, givenCmp_->name};
                // Colour maps are read once for the whole run, by whichever
                // worker needs one first.
                std::lock_guard lock(palettesMutex_);
                if (const auto known = palettes_.find(cmpName); known != palettes_.end())
                    return LevelColourMap{known->second, cmpName};
                const auto at = cmpOffsets_.find(std::string(NamePart(cmpName)));
                if (at == cmpOffsets_.end()) {
                    if (!usesCmp) return LevelColourMap{TCMP().GetRGB(), "none needed"};
                    // The lookup by name misses it too, and throws the
                    // error ExportMatToMTS gives.
                    if (choices_.missingCmpFails) GetFileOffset(cmpList_, cmpName);
                    // A container without its level's colour map (one packed
                    // from a folder of MATs): the built-in colour map, said
                    // once per missing map (at the commit, in input order)
                    // and on each texture's log line.
                    staged.missingCmp_ = cmpName;
                    return LevelColourMap{TCMP().GetRGB(), "built-in (" + cmpName + " not found)"};
                }
                if (!cmpSource_) cmpSource_ = std::make_unique<FileSource>(configuredContainer_);
                TCMP cmp;
                cmp.LoadCMP(*cmpSource_, at->second);
                return LevelColourMap{palettes_.emplace(cmpName, cmp.GetRGB()).first->second, cmpName};
            });
        };
        // Each worker reads the container through its own handle.
        std::unique_ptr<ByteSource>& source = sources_.at(worker);
        if (!source) source = std::make_unique<FileSource>(container_);
        staged.texture_.emplace(StageOne(name, *source, entry.offset, OutputOf(name), name, colours,
                                         targetName, ImageFileKind::Bmp, &folder_));
    } catch (...) {
        staged.error_ = std::current_exception();
    }
    return staged;
}

ContainerExtraction::Staged ContainerExtraction::Stage(const TFileOffset& entry, const std::string& target,
                                                       unsigned worker) {
    return StageEntry(entry, worker, [&](const std::string&) { return target; });
}

namespace {

std::string MissingCmpNotice(const std::string& cmp, const std::string& configuredContainer) {
    return cmp + " is not in " + configuredContainer +
           ": 8-bit textures of its level are extracted in the built-in colour map (give one with --cmp)";
}

} // namespace

std::string ContainerExtraction::Commit(Staged staged) {
    if (!staged.missingCmp_.empty() && missingCmps_.insert(staged.missingCmp_).second)
        Notify(notify_, MissingCmpNotice(staged.missingCmp_, configuredContainer_));
    if (staged.error_) std::rethrow_exception(staged.error_);
    return staged.texture_->Commit();
}

void ContainerExtraction::Commit(Staged staged, CommitGroup& group,
                                 std::function<void(const std::string&)> report,
                                 std::function<void()> failed) {
    // The notice of a missing colour map is told once, for the first texture
    // in input order that lacks it, where that texture's report goes.
    std::string notice;
    if (!staged.missingCmp_.empty() && missingCmps_.insert(staged.missingCmp_).second)
        notice = MissingCmpNotice(staged.missingCmp_, configuredContainer_);
    const auto tell = [notify = notify_, notice] {
        if (!notice.empty()) Notify(notify, notice);
    };
    // What came before a texture that failed is put in place and reported first.
    if (staged.error_) group.Fail(staged.error_, tell, failed);
    group.Add(
        staged.texture_->mts.Finish(),
        [tell, report = std::move(report), line = std::move(staged.texture_->line)] {
            tell();
            report(line);
        },
        std::move(failed));
}

std::string ContainerExtraction::Export(const TFileOffset& entry) {
    return Commit(StageEntry(entry, 0, [&](const std::string& wanted) { return used_.Take(wanted); }));
}

std::string ExportLooseMatToMTS(const std::string& matPath, const TFileOffsets& cmpList,
                                const std::string& configuredContainer, ExtractionNames& used,
                                ImageFileKind images) {
    RequireLooseExtractable(matPath);
    return ExportOne("", matPath, matPath, 0, matPath, PathFileName(matPath), cmpList, configuredContainer,
                     &used, images);
}

namespace {
// The name a loose MAT's files are saved under, output being where they
// would go under its own name; empty for a file refused for its name.
std::string TakeLooseTarget(const std::string& matPath, const std::string& output, ExtractionNames& used) {
    if (HasControlChar(PathFileName(matPath))) return {};
    return used.Take(RenameTildeOne(output));
}
} // namespace

std::string LooseMatTarget(const std::string& matPath, ExtractionNames& used) {
    return TakeLooseTarget(matPath, matPath, used);
}

std::string LooseMatTarget(const std::string& matPath, ExtractionNames& used,
                           const std::string& outputFolder) {
    return TakeLooseTarget(matPath, JoinFolder(outputFolder, PathFileName(matPath)), used);
}

StagedTexture StageLooseMatToMTS(const std::string& matPath, const TFileOffsets& cmpList,
                                 const std::string& configuredContainer, const std::string& target,
                                 ImageFileKind images) {
    RequireLooseExtractable(matPath);
    return StageOwn(
        "", matPath, matPath, 0, matPath, PathFileName(matPath), cmpList, configuredContainer,
        [&](const std::string&) { return target; }, images);
}

std::string ExportMatToMTS(const std::string& container, const TFileOffset& entry,
                           const TFileOffsets& cmpList, const std::string& configuredContainer,
                           ExtractionNames& used, const std::string& outputFolder) {
    const std::string_view name = entry.filename();
    RequireExtractable(name);
    return ExportOne(container, name, container, entry.offset, OutputIn(outputFolder, name), name, cmpList,
                     configuredContainer, &used);
}

std::string ExportLooseMatToMTS(const std::string& matPath, const TFileOffsets& cmpList,
                                const std::string& configuredContainer, ExtractionNames& used,
                                const std::string& outputFolder) {
    RequireLooseExtractable(matPath);
    return ExportOne("", matPath, matPath, 0, JoinFolder(outputFolder, PathFileName(matPath)),
                     PathFileName(matPath), cmpList, configuredContainer, &used);
}

} // namespace veldo
