#include "containers/ContainerIndex.h"

#include "containers/Extraction.h"

#include "colormap/ColorMap.h"
#include "colormap/LevelColorMaps.h"
#include "formats/Mat.h"
#include "formats/TextureScript.h"
#include "model/Errors.h"
#include "model/FileIO.h"
#include "model/Notice.h"
#include "model/Util.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

namespace veldo {

namespace {

constexpr std::size_t kGobHeader = 16;
constexpr std::size_t kGobEntry = 136;
constexpr std::size_t kGobName = 128;
constexpr std::size_t kBafCountAt = 196;
constexpr std::size_t kBafItemsAt = 1104;
constexpr std::size_t kBafName = 32;

// A fixed-size name field: the text up to the first NUL or the field's end.
std::string_view FieldText(const std::uint8_t* field, std::size_t size) {
    const char* text = reinterpret_cast<const char*>(field);
    return {text, strnlen(text, size)};
}

// The extension of a stored name, from its last '.', provided no folder
// separator follows it; compared in upper case, without allocating (a
// directory may hold tens of thousands of names).
bool HasExtension(std::string_view name, std::string_view upperExt) {
    if (upperExt.empty() || name.size() < upperExt.size()) return false;
    const std::size_t dot = name.size() - upperExt.size();
    if (name[dot] != '.') return false;
    for (std::size_t i = 1; i < upperExt.size(); ++i) {
        char c = name[dot + i];
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (c != upperExt[i]) return false; // also rejects a later '.', '\\', '/' or ':'
    }
    return true;
}

// The file-name part of a stored name: the text after its last '\', '/' or ':'.
std::string_view NamePart(std::string_view name) {
    const std::size_t sep = name.find_last_of("\\/:");
    return sep == std::string_view::npos ? name : name.substr(sep + 1);
}

} // namespace

void ReadGOBFileOffsets(const std::string& container, std::string_view ext, TFileOffsets& offsets,
                        const Notifier& notify) {
    if (!FileExists(container)) {
        Notify(notify, "container file not found");
        return;
    }
    FileSource f(container);
    ReadGOBDirectory(f, container, ext, offsets);
}

void ReadGOBDirectory(ByteSource& f, const std::string& container, std::string_view ext,
                      TFileOffsets& offsets) {
    std::vector<TFileOffset> found;
    ScanGOBDirectory(f, container, ext, [&](std::string_view name, std::int32_t offset) {
        found.emplace_back(name, offset);
        return true;
    });
    // Nothing below can fail: the caller's list changes only once the whole
    // directory has been read.
    offsets.container = container;
    if (offsets.entries.empty())
        offsets.entries = std::move(found);
    else
        offsets.entries.insert(offsets.entries.end(), found.begin(), found.end());
}

void ScanGOBDirectory(ByteSource& f, const std::string& container, std::string_view ext,
                      const std::function<bool(std::string_view name, std::int32_t offset)>& found) {
    f.Seek(0);
    std::uint8_t header[kGobHeader];
    f.Read(header, sizeof header);
    if (FieldText(header, 4) != "GOB ") throw Exception(container + " is not a GOB 2.0 file");
    const std::int32_t count =
        std::int32_t(std::uint32_t(header[12]) | std::uint32_t(header[13]) << 8 |
                     std::uint32_t(header[14]) << 16 | std::uint32_t(header[15]) << 24);
    if (count < 0) throw Exception(container + " has an invalid directory entry count");
    // The directory is read once the file is known to hold it, in chunks
    // through one small buffer.
    f.Require(std::uint64_t(count) * kGobEntry);
    constexpr std::size_t kChunkEntries = 480; // about 64 KB
    std::vector<std::uint8_t> chunk(std::min<std::size_t>(std::size_t(count), kChunkEntries) * kGobEntry);

    const std::string upperExt = UpperCase(ext);
    for (std::size_t first = 0; first < std::size_t(count); first += kChunkEntries) {
        const std::size_t n = std::min(std::size_t(count) - first, kChunkEntries);
        f.Read(chunk.data(), n * kGobEntry);
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t* entry = chunk.data() + i * kGobEntry;
            const std::string_view name = FieldText(entry + 8, kGobName);
            if (!HasExtension(name, upperExt)) continue;
            const std::int32_t offset =
                std::int32_t(std::uint32_t(entry[0]) | std::uint32_t(entry[1]) << 8 |
                             std::uint32_t(entry[2]) << 16 | std::uint32_t(entry[3]) << 24);
            if (!found(name, offset)) return;
        }
    }
}

void ReadBAFFileOffsets(const std::string& container, std::string_view ext, TFileOffsets& offsets) {
    ScanBAFItems(ReadWholeFile(container), container, ext, offsets);
}

void ScanBAFItems(std::span<const std::uint8_t> bytes, const std::string& container, std::string_view ext,
                  TFileOffsets& offsets) {
    if (bytes.size() < kBafItemsAt)
        throw Exception(container + " is not a BAF file: it is shorter than its " +
                        std::to_string(kBafItemsAt) + "-byte header");
    const std::size_t expected = bytes[kBafCountAt];
    const std::string upperExt = UpperCase(ext);
    std::vector<TFileOffset> found;
    for (std::size_t p = kBafItemsAt; p + 4 <= bytes.size() && found.size() < expected; p += 4) {
        if (std::memcmp(bytes.data() + p, "MAT ", 4) != 0) continue;
        const std::string_view name = FieldText(bytes.data() + p - kBafName, kBafName);
        if (HasExtension(name, upperExt)) found.emplace_back(name, std::int32_t(p));
    }
    if (found.size() != expected) throw Exception("didnt read correct number of files");
    offsets.entries.insert(offsets.entries.end(), found.begin(), found.end());
}

std::vector<std::string> FileOffsetsToList(const TFileOffsets& offsets, const Notifier& notify) {
    std::vector<std::string> names;
    for (const TFileOffset& entry : offsets) {
        if (entry.filename().empty()) break;
        names.emplace_back(entry.filename());
    }
    if (names.empty()) Notify(notify, "No Files found in container array");
    return names;
}

std::int32_t GetFileOffset(const TFileOffsets& offsets, std::string_view filename) {
    const std::string_view wanted = NamePart(filename);
    for (const TFileOffset& entry : offsets)
        if (NamePart(entry.filename()) == wanted) return entry.offset;
    throw Exception("File offset for " + std::string(filename) + " not found");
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

// Whether a texture of this format takes its colours from a colour map.
bool UsesColourMap(TFormat format) {
    return format == TFormat::INDEX || format == TFormat::INDEXT || format == TFormat::COLOR8;
}

// Reads the MAT at byte pos of source in the colour map colours() gives and
// writes it, unseen, as a script with BMPs under output (after the "~1"
// renaming of its file name, under the name name(wanted) gives), one level at
// a time; the files are put in place by the result's Commit. colours(usesCmp)
// is asked once the headers are read: a texture that needs no colour map does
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
    const LevelColourMap map = colours(UsesColourMap(mat.matFormat));
    mat.SetCMP(map.palette);
    // The old renaming of "~1" touches the file name only, never a folder.
    const std::string wanted = RenameTildeOne(output);
    const std::string target = name(wanted);
    StagedTexture staged{StagedMts(std::move(texture.array), std::move(texture.mips), target, images, folder),
                         std::string()};
    mat.LoadLevels(source, pos,
                   [&](int cell, int level, const Raster& image) { staged.mts.Level(cell, level, image); });
    const std::string saved =
        images == ImageFileKind::Png ? "Saved MTS and png(s): " : "Saved MTS and bmp(s): ";
    if (target == wanted)
        staged.line = saved + PathFileName(matName) + " cmp: " + map.name;
    else
        staged.line = saved + std::string(shownName) + " as " + PathFileName(target) + " cmp: " + map.name;
    return staged;
}

// StageOne, committed at once, under a free name when used is given.
template <class Colours>
std::string SaveOne(std::string_view matName, ByteSource& source, std::int64_t pos, const std::string& output,
                    std::string_view shownName, Colours&& colours, ExtractionNames* used,
                    ImageFileKind images = ImageFileKind::Bmp, FileSetFolder* folder = nullptr) {
    const auto name = [used](const std::string& wanted) { return used ? used->Take(wanted) : wanted; };
    return StageOne(matName, source, pos, output, shownName, colours, name, images, folder).Commit();
}

// ExportOne of a texture read from its own file (or container) opened for it.
std::string ExportOne(const std::string& container, std::string_view matName, const std::string& source,
                      std::int64_t pos, const std::string& output, std::string_view shownName,
                      const TFileOffsets& cmpList, const std::string& configuredContainer,
                      ExtractionNames* used, ImageFileKind images = ImageFileKind::Bmp) {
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
    return SaveOne(matName, f, pos, output, shownName, colours, used, images);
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
    return ExportOne(container, matName, container, pos, PathFolder(container) + PathFileName(matName),
                     matName, cmpList, configuredContainer, nullptr);
}

std::string ExportMatToMTS(const std::string& container, const TFileOffset& entry,
                           const TFileOffsets& cmpList, const std::string& configuredContainer,
                           ExtractionNames& used) {
    const std::string_view name = entry.filename();
    RequireExtractable(name);
    return ExportOne(container, name, container, entry.offset, PathFolder(container) + PathFileName(name),
                     name, cmpList, configuredContainer, &used);
}

ContainerExtraction::ContainerExtraction(const std::string& container, const TFileOffsets& cmpList,
                                         const std::string& configuredContainer, unsigned workers)
    : container_(container), cmpList_(cmpList), configuredContainer_(configuredContainer),
      sources_(std::max(workers, 1u)), folder_(container) {
    // The first entry of each file-name part, as GetFileOffset finds it.
    for (const TFileOffset& entry : cmpList_)
        cmpOffsets_.try_emplace(std::string(NamePart(entry.filename())), entry.offset);
}

ContainerExtraction::~ContainerExtraction() = default;

std::string ContainerExtraction::Name(const TFileOffset& entry) {
    const std::string_view name = entry.filename();
    RequireExtractable(name);
    return used_.Take(RenameTildeOne(PathFolder(container_) + PathFileName(name)));
}

StagedTexture
ContainerExtraction::StageEntry(const TFileOffset& entry, unsigned worker,
                                const std::function<std::string(const std::string&)>& targetName) {
    const std::string_view name = entry.filename();
    RequireExtractable(name);
    // Colour maps are read once for the whole run, by whichever worker needs
    // one first.
    const auto colours = [&](bool usesCmp) {
        std::lock_guard lock(palettesMutex_);
        return ColourMapOf(container_, name, configuredContainer_, [&](const std::string& cmpName) {
            if (const auto known = palettes_.find(cmpName); known != palettes_.end())
                return LevelColourMap{known->second, cmpName};
            const auto at = cmpOffsets_.find(std::string(NamePart(cmpName)));
            if (at == cmpOffsets_.end()) {
                if (!usesCmp) return LevelColourMap{TCMP().GetRGB(), "none needed"};
                throw Exception("File offset for " + cmpName + " not found");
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
    return StageOne(name, *source, entry.offset, PathFolder(container_) + PathFileName(name), name, colours,
                    targetName, ImageFileKind::Bmp, &folder_);
}

StagedTexture ContainerExtraction::Stage(const TFileOffset& entry, const std::string& target,
                                         unsigned worker) {
    return StageEntry(entry, worker, [&](const std::string&) { return target; });
}

std::string ContainerExtraction::Export(const TFileOffset& entry) {
    return StageEntry(entry, 0, [&](const std::string& wanted) { return used_.Take(wanted); }).Commit();
}

std::string ExportLooseMatToMTS(const std::string& matPath, const TFileOffsets& cmpList,
                                const std::string& configuredContainer, ExtractionNames& used,
                                ImageFileKind images) {
    RequireLooseExtractable(matPath);
    return ExportOne("", matPath, matPath, 0, matPath, PathFileName(matPath), cmpList, configuredContainer,
                     &used, images);
}

} // namespace veldo
