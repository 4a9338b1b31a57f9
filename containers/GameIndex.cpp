/*
 * Finds game files (containers and loose MATs) under the given paths, reads each MAT's headers
 * into an IndexedTexture, and compares two such sets of textures. FindGameFiles supplies the
 * paths, IndexGameFile turns each path into texture records, and ReadGameSide keeps the first
 * texture for each TextureKey. CompareGames matches the two sides by key, reads each matched
 * pair's raw bytes, and decodes only the pairs whose bytes differ, to describe the changes.
 * ShowTexture decodes one texture with a colour map for display, and GlobMatches is a
 * case-insensitive wildcard match.
 */
#include "containers/GameIndex.h"

#include "colormap/ColorMap.h"
#include "colormap/LevelColorMaps.h"
#include "containers/ContainerIndex.h"
#include "formats/Mat.h"
#include "formats/Thumbnail.h"
#include "model/Errors.h"
#include "model/FileIO.h"
#include "model/Util.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <unordered_map>

namespace veldo {

namespace {

namespace fs = std::filesystem;

// A path counts when KindOf recognises a container kind, or when its extension, upper-cased, is
// ".MAT", so "a.mat" and "A.Mat" both count.
bool IsGameFile(std::string_view path) {
    return KindOf(path) != ContainerKind::None || UpperCase(PathExtension(path)) == ".MAT";
}

// Every game file below folder, in byte order of the paths. Any error of the
// walk is thrown: a folder skipped without a word would make textures seem
// to be nowhere.
void WalkFolder(const std::string& folder, std::vector<std::string>& found) {
    // Only this folder's finds go here, so that they can be sorted before being appended; what
    // earlier paths put in found keeps its order.
    std::vector<std::string> here;
    std::error_code ec;
    // The error_code overloads are used so that every failure becomes an EInOutError naming a
    // place, rather than a filesystem_error.
    fs::recursive_directory_iterator it(PathFromUtf8(folder), fs::directory_options::none, ec);
    const auto fail = [&](const std::error_code& e, const fs::path& where) {
        throw EInOutError("Cannot read the folder " + Utf8FromPath(where) + ": " + e.message());
    };
    if (ec) fail(ec, PathFromUtf8(folder));
    for (const fs::recursive_directory_iterator end; it != end;) {
        const fs::directory_entry& entry = *it;
        // Entries that are not regular files are passed over; the iterator itself descends into
        // folders.
        const bool file = entry.is_regular_file(ec);
        if (ec) fail(ec, entry.path());
        if (file) {
            std::string path = Utf8FromPath(entry.path());
            if (IsGameFile(path)) here.push_back(std::move(path));
        }
        // A failed step of the walk is reported against the walked folder, not against the entry.
        it.increment(ec);
        if (ec) fail(ec, PathFromUtf8(folder));
    }
    // std::string compares bytes, so "B.gob" sorts before "a.gob"; the result does not depend on
    // the order the system lists entries in.
    std::sort(here.begin(), here.end());
    found.insert(found.end(), std::make_move_iterator(here.begin()), std::make_move_iterator(here.end()));
}

// The colour map a texture of this format takes from its level, if any.
std::string LevelMapOf(const std::string& container, std::string_view name, TFormat format) {
    // Gives a readable description instead of a map name when no map is needed or a BAF supplies
    // the palette; only other containers and loose MATs go through GetLevelCMPName.
    if (!UsesLevelColourMap(format)) return "none needed";
    if (KindOf(container) == ContainerKind::Baf) return "the container's palette";
    return GetLevelCMPName(name, container);
}

// Reads one MAT's headers at pos of source into entry.
void ReadHeaders(ByteSource& source, IndexedTexture& entry) {
    // Only the headers are read, so the format passed here does not matter to the result.
    TMAT mat(TFormat::BMP);
    const TMatLevels levels = mat.LoadHeaders(source, entry.offset);
    // The length is the distance from the offset to the source's position after LoadHeaders;
    // EntryReader later reads exactly this many bytes to compare textures.
    entry.length = source.Position() - std::uint64_t(entry.offset);
    entry.format = mat.matFormat;
    entry.cells = levels.GetCellCount();
    // The mip count comes from cell 0 only, and is 0 when there are no cells, so levels.mips is
    // never indexed for an empty MAT.
    entry.mips = entry.cells ? levels.mips[0] : 0;
    // Width and height stay at their defaults when the MAT has no mipmap header.
    if (!mat.matMipmapHeaderA.empty()) {
        entry.width = mat.matMipmapHeaderA[0].SizeX;
        entry.height = mat.matMipmapHeaderA[0].SizeY;
    }
    entry.cmp = LevelMapOf(entry.container, entry.name, entry.format);
}

} // namespace

std::vector<std::string> FindGameFiles(const std::vector<std::string>& paths) {
    std::vector<std::string> found;
    for (const std::string& path : paths) {
        std::error_code ec;
        const fs::file_status status = fs::status(PathFromUtf8(path), ec);
        // A path that cannot be examined, or does not exist, throws at once; nothing found so far
        // is returned.
        if (ec || !fs::exists(status)) throw EFOpenError("File does not exist: " + path);
        // Folders are walked recursively, but a file named directly is kept whatever its
        // extension, unlike the files a walk finds.
        if (fs::is_directory(status))
            WalkFolder(path, found);
        else
            found.push_back(path);
    }
    return found;
}

void IndexGameFile(const std::string& path, const std::function<void(IndexedTexture&&)>& found,
                   const std::function<void(const IndexedTexture& entry, const std::string& error)>& broken) {
    const ContainerKind kind = KindOf(path);
    // One source serves the whole file: the directory read and every header read go through it,
    // each read placed at its entry's offset.
    FileSource source(path);
    // A header error goes to broken, and the scan goes on with the next entry. Both branches
    // return true, so the loops below stop only at an empty name.
    const auto one = [&](std::string_view name, std::int64_t offset) {
        IndexedTexture entry;
        entry.name = name;
        entry.container = path;
        entry.offset = offset;
        try {
            ReadHeaders(source, entry);
        } catch (const Exception& e) {
            broken(entry, e.what());
            return true;
        }
        found(std::move(entry));
        return true;
    };
    if (HasGobDirectory(kind)) {
        // The directory first: its scan reads on through the same source.
        TFileOffsets entries;
        ReadGOBDirectory(source, path, ".MAT", entries);
        // Entries are taken up to the first one with an empty file name.
        for (const TFileOffset& entry : entries)
            if (entry.filename().empty() || !one(entry.filename(), entry.offset)) break;
    } else if (kind == ContainerKind::Baf) {
        TFileOffsets items;
        // A BAF's list is read from its path rather than through source.
        ReadBAFFileOffsets(path, ".MAT", items);
        for (const TFileOffset& item : items)
            if (item.filename().empty() || !one(item.filename(), item.offset)) break;
    } else {
        // A loose MAT is one texture at offset 0, named by its file name.
        one(PathFileName(path), 0);
    }
}

// Only ASCII A–Z are folded, so "Ü.mat" and "ü.mat" get different keys, unlike the Unicode folding
// of ExtractionNames.
std::string TextureKey(std::string_view storedName) {
    std::string key(storedName);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return key;
}

std::string IndexedTexture::SizeText() const {
    return std::to_string(width) + "x" + std::to_string(height);
}

// "records" and "palette" are shown by name alone; other fields are shown with both values, e.g.
// with arrow "->" a size change reads "size 64x64 -> 32x32". When no field and no texel count
// differs, the text is "bytes differ".
std::string TextureChange::Text(std::string_view arrow, bool perLevel) const {
    std::string text;
    const auto next = [&] {
        if (!text.empty()) text += "; ";
    };
    for (const Field& f : fields) {
        next();
        text += f.field;
        if (f.field != "records" && f.field != "palette")
            text += " " + f.before + " " + std::string(arrow) + " " + f.after;
    }
    // Per level, each nonzero count is listed by cell and level, where level 0 is the cell image
    // and 1 and up are its mips; otherwise one total is given.
    if (perLevel) {
        for (std::size_t cell = 0; cell < texels.size(); ++cell)
            for (std::size_t level = 0; level < texels[cell].size(); ++level)
                if (const std::uint64_t n = texels[cell][level]) {
                    next();
                    text += "cell " + std::to_string(cell) + " level " + std::to_string(level) + ": " +
                            std::to_string(n) + " texels differ";
                }
    } else if (const std::uint64_t n = TexelsDiffering()) {
        next();
        text += std::to_string(n) + " texels differ";
    }
    return text.empty() ? "bytes differ" : text;
}

std::uint64_t TextureChange::TexelsDiffering() const {
    std::uint64_t n = 0;
    for (const auto& cell : texels)
        for (std::uint64_t level : cell)
            n += level;
    return n;
}

// Textures keep the order they were found in. A later texture whose key is already taken, in the
// same file or a later one, is dropped, so the earlier path wins. A broken MAT throws with its
// name escaped, ending the read.
GameSide ReadGameSide(const std::vector<std::string>& paths) {
    GameSide side;
    std::unordered_map<std::string, std::size_t> seen;
    for (const std::string& file : FindGameFiles(paths)) {
        IndexGameFile(
            file,
            [&](IndexedTexture&& t) {
                if (seen.try_emplace(TextureKey(t.name), side.textures.size()).second)
                    side.textures.push_back(std::move(t));
            },
            [&](const IndexedTexture& t, const std::string& error) {
                throw Exception(EscapeControlChars(t.name) + " in " + t.container + ": " + error);
            });
    }
    return side;
}

namespace {

// Reads count bytes at pos of a file through a source kept open per file.
class EntryReader {
public:
    // Each container is opened once for the whole comparison; operator[] creates the empty slot
    // that the next line fills.
    std::vector<std::uint8_t> Read(const IndexedTexture& t) {
        auto& source = sources_[t.container];
        if (!source) source = std::make_unique<FileSource>(t.container);
        std::vector<std::uint8_t> bytes(t.length);
        source->Seek(std::uint64_t(t.offset));
        source->Read(bytes.data(), bytes.size());
        return bytes;
    }

private:
    std::unordered_map<std::string, std::unique_ptr<FileSource>> sources_;
};

struct Decoded {
    TMAT mat{TFormat::BMP};
    TBMPARRAY array;
};

void Decode(const std::vector<std::uint8_t>& bytes, Decoded& d) {
    d.array = d.mat.LoadFromMemory(bytes, 0);
}

template <class T> bool SameRecords(const std::vector<T>& a, const std::vector<T>& b) {
    // Two empty vectors are equal without data() being passed to memcmp.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// Texels of two levels of one size that differ: each texel's stored value.
std::uint64_t TexelsDiffering(const Raster& a, const Raster& b) {
    // Each row is compared whole first, and texels are counted one by one only in rows that
    // differ. The caller ensures both rasters have the same size and pixel format.
    const std::size_t bytes = std::size_t(Raster::BytesPerPixel(a.pixelFormat()));
    std::uint64_t n = 0;
    for (int y = 0; y < a.Height(); ++y) {
        const std::uint8_t* ra = a.ScanLine(y);
        const std::uint8_t* rb = b.ScanLine(y);
        if (std::memcmp(ra, rb, std::size_t(a.Width()) * bytes) == 0) continue;
        for (int x = 0; x < a.Width(); ++x)
            n += std::memcmp(ra + std::size_t(x) * bytes, rb + std::size_t(x) * bytes, bytes) != 0;
    }
    return n;
}

TextureChange Describe(const IndexedTexture& before, const IndexedTexture& after, const Decoded& a,
                       const Decoded& b) {
    TextureChange change;
    change.name = after.name;
    change.before = &before;
    change.after = &after;
    const auto field = [&](const char* name, const std::string& x, const std::string& y) {
        if (x != y) change.fields.push_back({name, x, y});
    };
    field("format", FormatName(before.format), FormatName(after.format));
    field("size", before.SizeText(), after.SizeText());
    field("cells", std::to_string(before.cells), std::to_string(after.cells));
    field("mips", std::to_string(before.mips), std::to_string(after.mips));
    // The texture or colour records; what the MAT header and the cell
    // headers say beyond them is told as format, size, cells and mips.
    if (!SameRecords(a.mat.matTextureHeaderA, b.mat.matTextureHeaderA) ||
        !SameRecords(a.mat.matColorHeaderA, b.mat.matColorHeaderA))
        field("records", "before", "after");
    // The MATs' embedded palettes are compared only when both have mat_Type 3.
    if (a.mat.matFormatHeader.mat_Type == 3 && b.mat.matFormatHeader.mat_Type == 3 &&
        std::memcmp(a.mat.CMPData.data(), b.mat.CMPData.data(), sizeof a.mat.CMPData) != 0)
        field("palette", "before", "after");
    // Only the cells both MATs have are compared. The level count is the smaller mip count plus
    // one for the cell image: with 2 and 3 mips, levels 0 to 2 are compared.
    const int cells = std::min(a.array.GetCellCount(), b.array.GetCellCount());
    for (int c = 0; c < cells; ++c) {
        std::vector<std::uint64_t>& counts = change.texels.emplace_back();
        const int levels = std::min(a.array.GetMipCount(), b.array.GetMipCount()) + 1;
        for (int l = 0; l < levels; ++l) {
            const Raster& x = l ? a.array.MipImage(c, l - 1) : a.array.CellImage(c);
            const Raster& y = l ? b.array.MipImage(c, l - 1) : b.array.CellImage(c);
            // A level whose size or pixel format differs ends that cell's counts; deeper levels
            // are not compared.
            if (x.Width() != y.Width() || x.Height() != y.Height() || x.pixelFormat() != y.pixelFormat())
                break;
            counts.push_back(TexelsDiffering(x, y));
        }
    }
    return change;
}

} // namespace

GameDiff CompareGames(const GameSide& before, const GameSide& after) {
    GameDiff diff;
    // The diff holds pointers into both sides' texture vectors, so it must not outlive them or see
    // them change.
    std::unordered_map<std::string, const IndexedTexture*> old;
    old.reserve(before.textures.size());
    for (const IndexedTexture& t : before.textures)
        old.emplace(TextureKey(t.name), &t);
    // Keys of before matched by after; every texture of before missing here is reported as
    // removed.
    std::unordered_map<std::string, bool> present;
    EntryReader reader;
    for (const IndexedTexture& t : after.textures) {
        const std::string key = TextureKey(t.name);
        const auto was = old.find(key);
        if (was == old.end()) {
            diff.added.push_back(&t);
            continue;
        }
        present.emplace(key, true);
        const IndexedTexture& o = *was->second;
        const std::vector<std::uint8_t> x = reader.Read(o);
        const std::vector<std::uint8_t> y = reader.Read(t);
        // Identical bytes are counted without decoding; only differing pairs are decoded and
        // described.
        if (x == y) {
            ++diff.identical;
            continue;
        }
        Decoded a, b;
        Decode(x, a);
        Decode(y, b);
        diff.changed.push_back(Describe(o, t, a, b));
    }
    for (const IndexedTexture& t : before.textures)
        if (!present.count(TextureKey(t.name))) diff.removed.push_back(&t);
    return diff;
}

ShownTexture ShowTexture(const IndexedTexture& texture) {
    TMAT mat(TFormat::BMP);
    FileSource source(texture.container);
    // The level colour map from the texture's own container, when it holds
    // it; a BAF's palette; else the built-in map.
    TCMP cmp;
    const ContainerKind kind = KindOf(texture.container);
    // A BAF's palette is loaded from the BAF itself.
    if (kind == ContainerKind::Baf) {
        cmp.LoadCMPFromBAFFile(texture.container, 336);
    } else if (HasGobDirectory(kind) && UsesLevelColourMap(texture.format)) {
        const std::string wanted = TextureKey(GetLevelCMPName(texture.name, texture.container));
        std::int64_t at = -1;
        ScanGOBDirectory(source, texture.container, ".CMP", [&](std::string_view name, std::int32_t offset) {
            if (TextureKey(PathFileName(name)) != wanted) return true;
            at = offset;
            return false;
        });
        if (at >= 0) cmp.LoadCMP(source, at);
    }
    mat.SetCMP(cmp.GetRGB());
    ShownTexture out;
    const TBMPARRAY whole = mat.LoadFromFile(texture.container, texture.offset);
    // For each cell, the raw images (stored) and renders using the key index (shown) are kept in
    // parallel vectors, with the mips in per-cell vectors.
    for (int c = 0; c < whole.GetCellCount(); ++c) {
        out.stored.push_back(whole.CellImage(c));
        out.shown.push_back(ImageThumbnail(whole.CellImage(c), whole.keyIndex, 1 << 30));
        auto& stored = out.storedMips.emplace_back();
        auto& shown = out.shownMips.emplace_back();
        for (int m = 0; m < whole.GetMipCount(); ++m) {
            stored.push_back(whole.MipImage(c, m));
            shown.push_back(ImageThumbnail(whole.MipImage(c, m), whole.keyIndex, 1 << 30));
        }
    }
    return out;
}

bool GlobMatches(std::string_view pattern, std::string_view name) {
    // Only ASCII letters are folded; '?' matches any one byte.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    // The classic backtracking match: one star remembered at a time.
    std::size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || lower(pattern[p]) == lower(name[n]))) {
            ++p, ++n;
        } else if (star != std::string_view::npos) {
            // On a mismatch after a star, the star is retried covering one more name byte: "*.mat"
            // against "a.MAT" fails at 'a', then matches from position 1.
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    // Trailing stars match nothing, so "ab*" matches "ab".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace veldo
