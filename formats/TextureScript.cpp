#include "formats/TextureScript.h"

#include "formats/Bmp.h"
#include "formats/ImageConvert.h"
#include "formats/Png.h"
#include "model/Errors.h"
#include "model/FileIO.h"
#include "model/Limits.h"
#include "model/Notice.h"
#include "model/Util.h"

#include "formats/Mat.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <initializer_list>
#include <vector>

namespace veldo {

namespace {

std::string Trim(std::string_view s) {
    const char* ws = " \t\r\n\f\v";
    const std::size_t a = s.find_first_not_of(ws);
    if (a == std::string_view::npos) return {};
    const std::size_t b = s.find_last_not_of(ws);
    return std::string(s.substr(a, b - a + 1));
}

// A decimal integer with optional leading blanks and sign, as the TEXTURES
// value must be; anything else is a conversion error naming the text.
int ParseCount(const std::string& text) {
    std::size_t i = text.find_first_not_of(' ');
    if (i == std::string::npos) i = text.size();
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') ++first;
    int value = 0;
    const auto [ptr, ec] = std::from_chars(first, last, value);
    if (first == last || ec != std::errc() || ptr != last)
        throw EConvertError("'" + text + "' is not a valid integer value");
    return value;
}

// Appends code point cp as UTF-8.
void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | cp >> 6), out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | cp >> 12), out += char(0x80 | (cp >> 6 & 0x3F)), out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | cp >> 18), out += char(0x80 | (cp >> 12 & 0x3F)),
            out += char(0x80 | (cp >> 6 & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// The script's text. Scripts are 8-bit text; one saved by an editor as UTF-16
// (with its byte-order mark) is read as UTF-8, and a UTF-8 mark is skipped.
std::string ScriptText(const std::vector<std::uint8_t>& bytes, const std::string& filename) {
    const bool le = bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
    const bool be = bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF;
    if (!le && !be) {
        const std::size_t skip =
            bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
        return std::string(bytes.begin() + std::ptrdiff_t(skip), bytes.end());
    }
    auto refuse = [&] {
        throw EConvertError("The texture script " + filename + " is not valid UTF-16 text");
    };
    if (bytes.size() % 2) refuse();
    std::string out;
    out.reserve(bytes.size() / 2);
    for (std::size_t i = 2; i < bytes.size(); i += 2) {
        auto unit = [&](std::size_t at) -> std::uint32_t {
            return le ? std::uint32_t(bytes[at] | bytes[at + 1] << 8)
                      : std::uint32_t(bytes[at] << 8 | bytes[at + 1]);
        };
        std::uint32_t cp = unit(i);
        if (cp >= 0xD800 && cp < 0xDC00) {
            if (i + 3 >= bytes.size()) refuse();
            const std::uint32_t low = unit(i + 2);
            if (low < 0xDC00 || low >= 0xE000) refuse();
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        } else if (cp >= 0xDC00 && cp < 0xE000) {
            refuse();
        }
        AppendUtf8(out, cp);
    }
    return out;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string current;
    for (char b : text) {
        if (b == '\n') {
            if (!current.empty() && current.back() == '\r') current.pop_back();
            lines.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(b);
        }
    }
    if (!current.empty()) lines.push_back(std::move(current));
    return lines;
}

// A name from a script must name one file: a control character (a NUL that
// would cut it short, a line break) is refused rather than cut or kept.
void RequireCleanName(const std::string& name, const std::string& filename) {
    if (HasControlChar(name))
        throw Exception("The texture script " + filename + " names \"" + EscapeControlChars(name) +
                        "\", which holds a control character");
}

std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t p; (p = s.find(sep, start)) != std::string::npos; start = p + 1)
        parts.push_back(s.substr(start, p - start));
    parts.push_back(s.substr(start));
    return parts;
}

// A name from a script, relative to the script's folder, as a path here.
std::string ScriptRelativePath(const std::string& folder, const std::string& name) {
    return folder + NativeSeparators(name);
}

// A cell or mip file: a PNG (by its extension) in the pixel form of the
// texture's format, anything else as a BMP (into the image's own memory).
void ReadScriptImage(TFormat format, const std::string& path, limits::PixelBudget& budget, Raster& image,
                     const Notifier& notify) {
    if (IsPngPath(path))
        image = FitPngToFormat(ReadPNG(path, &budget), format);
    else
        ReadBMP(path, image, &budget, notify);
}

// A cell line: its names, trimmed (a blank after a name is not part of it;
// Windows names cannot end in one), and counted into the listing.
MtsScript::CellLine ParseCellLine(const std::string& line, TFormat format, const std::string& filename,
                                  MtsListing& listing) {
    MtsScript::CellLine cell{Split(line, '|'), format};
    for (std::string& piece : cell.pieces) {
        piece = Trim(piece);
        RequireCleanName(piece, filename);
    }
    ++listing.cells;
    listing.mips.push_back(0);
    for (std::size_t i = 1; i < cell.pieces.size(); ++i)
        if (!cell.pieces[i].empty()) ++listing.mips.back();
    return cell;
}

// Lines that carry what a texture read from a MAT holds beside its pixels
// (header, records, cell-header words, key index), after the cell lines. The
// values are decimal words, as the header report prints them.
constexpr const char* kMatFormatKey = "MATFORMAT";
constexpr const char* kHeaderKey = "MATHEADER";
constexpr const char* kTextureKey = "TEXTURERECORD";
constexpr const char* kColorKey = "COLORRECORD";
constexpr const char* kCellKey = "CELLHEADER";
constexpr const char* kKeyIndexKey = "KEYINDEX";

std::string Words(std::initializer_list<std::int64_t> values) {
    std::string out;
    for (std::int64_t v : values) {
        if (!out.empty()) out += ' ';
        out += std::to_string(v);
    }
    return out;
}

std::string RecordLines(const TBMPARRAY& array) {
    std::string text;
    if (array.keyIndex != 0)
        text += std::string(kKeyIndexKey) + ": " + std::to_string(array.keyIndex) + "\r\n";
    if (!array.source || array.source->format != array.fmt()) return text;
    const TMatSource& s = *array.source;
    text += std::string(kMatFormatKey) + ": " + s.format + "\r\n";
    if (s.header) {
        const TMatHeader& h = *s.header;
        text += std::string(kHeaderKey) + ": " +
                Words({h.ver, h.mat_Type, h.ColorMode, h.bits, h.redbits, h.greenbits, h.bluebits, h.shiftR,
                       h.shiftG, h.shiftB, h.RedBitDif, h.GreenBitDif, h.BlueBitDif, h.alpha_bpp, h.alpha_sh,
                       h.alpha_BitDif}) +
                "\r\n";
    }
    for (const TTextureHeader& t : s.textures)
        text += std::string(kTextureKey) + ": " +
                Words({t.textype, t.transparent_color, t.pads[0], t.pads[1], t.pads[2], t.unk1tha, t.unk1thb,
                       t.unk2th, t.unk3th, t.unk4th, t.cel_idx}) +
                "\r\n";
    for (const TColorHeader& c : s.colors)
        text += std::string(kColorKey) + ": " +
                Words({c.textype, c.colornum, c.pads[0], c.pads[1], c.pads[2], c.pads[3]}) + "\r\n";
    for (const TTextureMipmapHeader& m : s.cells)
        text += std::string(kCellKey) + ": " + Words({m.TransparentBool, m.Pad[0], m.Pad[1]}) + "\r\n";
    return text;
}

// The words of a record line: exactly `count` decimal numbers that fit a
// 32-bit word (signed, or unsigned as the report prints unk1tha and unk1thb).
std::vector<std::int32_t> ParseWords(const std::string& key, const std::string& value, std::size_t count,
                                     const std::string& filename) {
    std::vector<std::int32_t> words;
    const char* p = value.data();
    const char* end = value.data() + value.size();
    while (true) {
        while (p != end && (*p == ' ' || *p == '\t'))
            ++p;
        if (p == end) break;
        std::int64_t v = 0;
        const auto [next, ec] = std::from_chars(p, end, v);
        if (ec != std::errc() || v < INT32_MIN || v > UINT32_MAX ||
            (next != end && *next != ' ' && *next != '\t'))
            // Once, as the read ends here.
            // NOLINTNEXTLINE(performance-inefficient-string-concatenation)
            throw EConvertError("The texture script " + filename + " has a malformed " + key + " line");
        words.push_back(std::int32_t(std::uint32_t(std::uint64_t(v))));
        p = next;
    }
    if (words.size() != count)
        throw EConvertError("The texture script " + filename + " has a malformed " + key + " line");
    return words;
}

// Takes one record line into the source being read; false for other keys.
bool ReadRecordLine(const std::string& key, const std::string& value, TMatSource& source,
                    const std::string& filename) {
    if (key == kHeaderKey) {
        const auto w = ParseWords(key, value, 16, filename);
        TMatHeader h;
        std::int32_t* fields[] = {&h.ver,        &h.mat_Type,  &h.ColorMode, &h.bits,
                                  &h.redbits,    &h.greenbits, &h.bluebits,  &h.shiftR,
                                  &h.shiftG,     &h.shiftB,    &h.RedBitDif, &h.GreenBitDif,
                                  &h.BlueBitDif, &h.alpha_bpp, &h.alpha_sh,  &h.alpha_BitDif};
        for (std::size_t i = 0; i < w.size(); ++i)
            *fields[i] = w[i];
        source.header = h;
    } else if (key == kTextureKey) {
        const auto w = ParseWords(key, value, 11, filename);
        TTextureHeader t;
        t.textype = w[0], t.transparent_color = w[1], t.pads = {w[2], w[3], w[4]};
        t.unk1tha = std::uint16_t(w[5]), t.unk1thb = std::uint16_t(w[6]);
        t.unk2th = w[7], t.unk3th = w[8], t.unk4th = w[9], t.cel_idx = w[10];
        source.textures.push_back(t);
    } else if (key == kColorKey) {
        const auto w = ParseWords(key, value, 6, filename);
        // The colour is a palette index; a MAT holding any other is refused
        // by every reader.
        if (w[1] < 0 || w[1] > 255)
            throw EConvertError("The texture script " + filename + " has a " + key + " line whose colour " +
                                std::to_string(w[1]) + " is not a palette index (0 to 255)");
        source.colors.push_back({w[0], w[1], {w[2], w[3], w[4], w[5]}});
    } else if (key == kCellKey) {
        const auto w = ParseWords(key, value, 3, filename);
        TTextureMipmapHeader m;
        m.TransparentBool = w[0], m.Pad = {w[1], w[2]};
        source.cells.push_back(m);
    } else {
        return false;
    }
    return true;
}

// The mip count of each cell.
std::vector<int> MipCounts(const TBMPARRAY& array) {
    std::vector<int> mips;
    mips.reserve(std::size_t(array.GetCellCount()));
    for (int c = 0; c < array.GetCellCount(); ++c)
        mips.push_back(array.CellMipCount(c));
    return mips;
}

} // namespace

MtsScript ReadMtsScript(const std::string& filename, TBMPARRAY& array) {
    MtsScript script;
    TMatSource source;
    bool hasSource = false;
    script.folder = PathFolder(filename);
    const std::vector<std::string> lines = SplitLines(ScriptText(ReadWholeFile(filename), filename));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue; // no key: ignored like any other line
        const std::string key = line.substr(0, colon);
        const std::size_t next = line.find(':', colon + 1);
        const std::string value =
            line.substr(colon + 1, next == std::string::npos ? std::string::npos : next - colon - 1);
        if (key == "FILENAME") {
            array.name = Trim(value);
            RequireCleanName(array.name, filename);
        } else if (key == "FORMAT") {
            array.fmt(Trim(value));
        } else if (key == "TRANSPARENT") {
            if (Trim(value) == "1") array.isTransparent = true;
        } else if (key == "TEXTURES") {
            const int count = ParseCount(value);
            // A texture holds at most 16 cells: a larger count (over all the
            // script's TEXTURES lines) is refused before anything is read or
            // set aside for it.
            if (count > limits::kMaxCells - script.listing.cells)
                throw Exception("The texture script " + filename + " lists " +
                                std::to_string(std::int64_t(script.listing.cells) + count) +
                                " cells; a texture holds at most " + std::to_string(limits::kMaxCells));
            const std::size_t present =
                std::min<std::size_t>(std::size_t(std::max(count, 0)), lines.size() - 1 - i);
            for (std::size_t k = 0; k < present; ++k)
                script.lines.push_back(ParseCellLine(lines[++i], array.format, filename, script.listing));
            // Lines the script lacks read as empty ones.
            for (std::size_t k = present; k < std::size_t(std::max(count, 0)); ++k)
                script.lines.push_back(ParseCellLine(std::string(), array.format, filename, script.listing));
        } else if (key == kMatFormatKey) {
            source.format = Trim(value);
            hasSource = true;
        } else if (key == kKeyIndexKey) {
            const int keyIndex = ParseCount(value);
            if (keyIndex < 0 || keyIndex > 255) throw EConvertError("'" + value + "' is not a palette index");
            array.keyIndex = keyIndex;
        } else {
            ReadRecordLine(key, value, source, filename); // any other key is ignored
        }
    }
    if (hasSource) array.source = std::make_shared<const TMatSource>(std::move(source));
    return script;
}

void ReadMtsLevels(const MtsScript& script, limits::PixelBudget& budget, MtsImages images,
                   const MtsLevelHandler& handler, const Notifier& notify) {
    // The checks the cell array makes when images are added, made here so
    // that a reader that keeps no images refuses what the array refuses.
    int cells = 0;
    PixelFormat cell0Format = PixelFormat::pfNone;
    Raster image;
    if (images == MtsImages::Reused) image.SetReusedForLevels();
    // Reads a listed picture; false when there is no such file (or what the
    // name gives is no file), which the script's reader passes over. Whether
    // it exists is asked only when opening fails: one path lookup per picture.
    const auto read = [&](TFormat format, const std::string& name, const std::string& path) {
        if (name.empty()) return false;
        try {
            ReadScriptImage(format, path, budget, image, notify);
        } catch (const EFOpenError&) {
            if (!FileExists(path)) return false;
            throw;
        }
        return true;
    };
    for (const MtsScript::CellLine& line : script.lines) {
        const std::string cellPath = ScriptRelativePath(script.folder, line.pieces[0]);
        if (!read(line.format, line.pieces[0], cellPath)) {
            Notify(notify, line.pieces[0] + " no longer exists");
            continue;
        }
        TBMPARRAY::CheckCell(image.Width(), image.pixelFormat(), cells, cell0Format);
        if (cells == 0) cell0Format = image.pixelFormat();
        int aboveWidth = image.Width(), aboveHeight = image.Height(), mips = 0;
        handler(cells++, 0, image);
        for (std::size_t i = 1; i < line.pieces.size(); ++i) {
            const std::string mipPath = ScriptRelativePath(script.folder, line.pieces[i]);
            if (!read(line.format, line.pieces[i], mipPath)) continue;
            TBMPARRAY::CheckMip(image.Width(), image.Height(), image.pixelFormat(), cells, mips, aboveWidth,
                                aboveHeight, cell0Format);
            aboveWidth = image.Width(), aboveHeight = image.Height();
            handler(cells - 1, ++mips, image);
        }
    }
}

MtsListing OpenMTS(TBMPARRAY& array, const std::string& filename, limits::PixelBudget* budget,
                   const Notifier& notify) {
    limits::PixelBudget fallback;
    const MtsScript script = ReadMtsScript(filename, array);
    ReadMtsLevels(
        script, budget ? *budget : fallback, MtsImages::MovedAway,
        [&](int, int level, Raster& image) {
            if (level > 0) {
                array.AddSubMipMapFromBMP(std::move(image));
                return;
            }
            array.AddCellFromBMP(std::move(image));
            array.ConvertBMPPal();
        },
        notify);
    return script.listing;
}

void RequireWholeTexture(const TBMPARRAY& array, const MtsListing& listing, const std::string& filename) {
    RequireWholeTexture(MipCounts(array), listing, filename);
}

void RequireWholeTexture(const std::vector<int>& mips, const MtsListing& listing,
                         const std::string& filename) {
    const int cells = int(mips.size());
    if (cells == 0)
        throw Exception("Cannot build " + filename + ": none of the cells it lists could be read");
    if (cells < listing.cells)
        throw Exception("Cannot build " + filename + ": it lists " + std::to_string(listing.cells) +
                        " cells, " + std::to_string(cells) + " could be read");
    for (std::size_t c = 0; c < mips.size() && c < listing.mips.size(); ++c)
        if (mips[c] < listing.mips[c])
            throw Exception("Cannot build " + filename + ": cell " + std::to_string(c) + " lists " +
                            std::to_string(listing.mips[c]) + " mips, " + std::to_string(mips[c]) +
                            " could be read");
}

namespace {

// Savers take the mip count of cell 0 for every cell (RequireMipsOfCellZero
// from the counts alone).
void RequireMipCounts(const std::vector<int>& mips) {
    const int first = mips.empty() ? 0 : mips[0];
    for (std::size_t c = 0; c < mips.size(); ++c)
        if (mips[c] < first)
            throw Exception("Cannot save cell " + std::to_string(c) + ": it has " + std::to_string(mips[c]) +
                            " mips, cell 0 has " + std::to_string(first));
}

} // namespace

StagedMat::StagedMat(std::string path) : files_(std::make_unique<AtomicFileSet>()), path_(std::move(path)) {}
StagedMat::~StagedMat() = default;
StagedMat::StagedMat(StagedMat&&) noexcept = default;
StagedMat& StagedMat::operator=(StagedMat&&) noexcept = default;

std::string BuildMatFromScript(const std::string& script, const std::string& out, limits::PixelBudget* budget,
                               const Notifier& notify) {
    StagedMat staged = StageMatFromScript(script, out, budget, notify);
    staged.Commit();
    return staged.path();
}

StagedMat StageMatFromScript(const std::string& script, const std::string& out, limits::PixelBudget* budget,
                             const Notifier& notify) {
    limits::PixelBudget fallback;
    TBMPARRAY texture;
    const MtsScript lines = ReadMtsScript(script, texture);
    // The script names the MAT; only its file name is used, so the MAT lands
    // in the script's folder whatever the script says.
    const std::string target = out.empty() ? PathFolder(script) + PathFileName(texture.name) : out;
    if (UpperCase(PathExtension(target)) != ".MAT") throw Exception("Save MAT wrong file type " + target);
    std::string path = RenameTildeOne(target);

    // Each picture is read into the same memory and written on at once into
    // a temporary file, which replaces the target only once every cell and
    // mip the script lists has been read and written.
    StagedMat staged(path);
    staged.files().AddWritten(path, [&](std::FILE* f) {
        TMatStreamWriter writer(texture, lines.listing.cells, f);
        std::vector<int> mips; // of each cell read
        // A picture the format cannot store is reported once every picture
        // has been read: an unreadable one, or one missing, is named first.
        std::exception_ptr refused;
        ReadMtsLevels(
            lines, budget ? *budget : fallback, MtsImages::Reused,
            [&](int cell, int level, Raster& image) {
                if (level == 0)
                    mips.push_back(0);
                else
                    ++mips.back();
                if (refused) return;
                try {
                    writer.Level(cell, level, image);
                } catch (const Exception&) {
                    refused = std::current_exception();
                }
            },
            notify);
        // In the order the whole-array writer checks: the format, the mips
        // of every cell, then each picture.
        RequireWholeTexture(mips, lines.listing, script);
        const TFormat format = texture.format;
        if (refused && format == TFormat::BMP) std::rethrow_exception(refused);
        if (format != TFormat::COLOR8) RequireMipCounts(mips);
        if (refused) std::rethrow_exception(refused);
        return writer.Finish();
    });
    return staged;
}

namespace {

std::string LevelFileName(const std::string& base, int cell, int level, ImageFileKind images) {
    std::string name = base;
    name += "_Cell";
    name += std::to_string(cell);
    if (level > 0) {
        name += "_Mip";
        name += std::to_string(level - 1);
    }
    name += images == ImageFileKind::Png ? ".png" : ".bmp";
    return name;
}

} // namespace

MtsWriter::MtsWriter(const TBMPARRAY& texture, std::vector<int> mips, const std::string& filename,
                     ImageFileKind images, FileSetFolder* folder)
    : texture_(texture), mips_(std::move(mips)), images_(images), files_(folder) {
    if (UpperCase(PathExtension(filename)) != ".MAT") throw Exception("Save MTS wrong file type");
    RequireMipCounts(mips_);
    // The names written into the script must read back as the same files: a
    // control character would split or cut a line, and the script reader
    // takes ':' as the end of a value.
    const std::string ownName = std::filesystem::path(filename).filename().string();
    if (HasControlChar(filename) || ownName.find(':') != std::string::npos)
        throw Exception("Cannot write a texture script for \"" + EscapeControlChars(filename) +
                        "\": its name holds a control character or ':'");

    filename_ = filename;
    scriptPath_ = PathChangeExt(filename, ".veldos");
    folder_ = PathFolder(scriptPath_);
    base_ = PathChangeExt(PathFileName(filename), "");
    std::erase(base_, '.');
}

MtsWriter::~MtsWriter() = default;

void MtsWriter::Level(int cell, int level, const Raster& image) {
    // Levels come in file order; anything else means the texture changed
    // since its sizes were read.
    const bool expected =
        level == 0 ? cell == nextCell_ && std::size_t(cell) < mips_.size()
                   : cell + 1 == nextCell_ && level == nextLevel_ && level <= mips_[std::size_t(cell)];
    if (!expected) throw Exception("The texture changed while it was being saved as a script");
    const std::string path = folder_ + LevelFileName(base_, cell, level, images_);
    if (images_ == ImageFileKind::Png) {
        PngWriteOptions png;
        png.transparentKey = texture_.isTransparent;
        png.keyIndex = texture_.keyIndex;
        WritePNG(image, path, files_, png);
    } else {
        WriteBMP(image, path, files_);
    }
    if (level == 0) ++nextCell_;
    nextLevel_ = level + 1;
}

void MtsWriter::Commit() {
    Finish().Commit();
}

AtomicFileSet& MtsWriter::Finish() {
    if (std::size_t(nextCell_) != mips_.size())
        throw Exception("The texture changed while it was being saved as a script");
    std::string text = "VELDO\r\n";
    text += "FILENAME: " + PathChangeExt(PathFileName(filename_), ".mat") + "\r\n";
    text += "FORMAT: " + texture_.fmt() + "\r\n";
    if (texture_.isTransparent) text += "TRANSPARENT: 1\r\n";
    text += "TEXTURES: " + std::to_string(mips_.size()) + "\r\n";
    for (std::size_t c = 0; c < mips_.size(); ++c) {
        text += LevelFileName(base_, int(c), 0, images_);
        // Every mip of every cell, so a cell with more mips than cell 0
        // keeps them.
        for (int m = 1; m <= mips_[c]; ++m) {
            text += '|';
            text += LevelFileName(base_, int(c), m, images_);
        }
        text += "\r\n";
    }
    text += RecordLines(texture_);
    files_.Add(scriptPath_, text);
    return files_;
}

struct StagedMts::Parts {
    Parts(TBMPARRAY t, std::vector<int> mips, const std::string& filename, ImageFileKind images,
          FileSetFolder* folder)
        : texture(std::move(t)), writer(texture, std::move(mips), filename, images, folder) {}
    TBMPARRAY texture; // before the writer, which refers to it
    MtsWriter writer;
};

StagedMts::StagedMts(TBMPARRAY texture, std::vector<int> mips, const std::string& filename,
                     ImageFileKind images, FileSetFolder* folder)
    : parts_(std::make_unique<Parts>(std::move(texture), std::move(mips), filename, images, folder)) {}

StagedMts::~StagedMts() = default;
StagedMts::StagedMts(StagedMts&&) noexcept = default;
StagedMts& StagedMts::operator=(StagedMts&&) noexcept = default;

void StagedMts::Level(int cell, int level, const Raster& image) {
    parts_->writer.Level(cell, level, image);
}

void StagedMts::Commit() {
    parts_->writer.Commit();
}

AtomicFileSet& StagedMts::Finish() {
    return parts_->writer.Finish();
}

void SaveMTS(const TBMPARRAY& array, const std::string& filename, ImageFileKind images) {
    // The script and its BMPs are one set: all are written to temporary
    // files first and replace the old ones together, so a failure part way
    // (a full disk, a folder in the way) leaves the old set whole.
    MtsWriter writer(array, MipCounts(array), filename, images);
    for (int c = 0; c < array.GetCellCount(); ++c) {
        writer.Level(c, 0, array.CellImage(c));
        for (int m = 0; m < array.CellMipCount(c); ++m)
            writer.Level(c, m + 1, array.MipImage(c, m));
    }
    writer.Commit();
}

} // namespace veldo
