#include "formats/TextureScript.h"

#include "formats/BMP_IO.h"
#include "model/Errors.h"
#include "model/FileIO.h"
#include "model/Limits.h"
#include "model/Notice.h"
#include "model/Util.h"

#include "formats/MATImage.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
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

void ReadCellLine(TBMPARRAY& array, const std::string& folder, const std::string& line,
                  const std::string& filename, limits::PixelBudget& budget, MtsListing& listing) {
    std::vector<std::string> pieces = Split(line, '|');
    // Names are trimmed: a blank after a name is not part of it (Windows
    // names cannot end in one).
    for (std::string& piece : pieces) {
        piece = Trim(piece);
        RequireCleanName(piece, filename);
    }
    ++listing.cells;
    listing.mips.push_back(0);
    for (std::size_t i = 1; i < pieces.size(); ++i)
        if (!pieces[i].empty()) ++listing.mips.back();
    const std::string cellPath = ScriptRelativePath(folder, pieces[0]);
    if (pieces[0].empty() || !FileExists(cellPath)) {
        Notify(pieces[0] + " no longer exists");
        return;
    }
    array.AddCellFromBMP(ReadBMP(cellPath, &budget));
    array.ConvertBMPPal();
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        const std::string mipPath = ScriptRelativePath(folder, pieces[i]);
        if (pieces[i].empty() || !FileExists(mipPath)) continue;
        array.AddSubMipMapFromBMP(ReadBMP(mipPath, &budget));
    }
}

} // namespace

MtsListing OpenMTS(TBMPARRAY& array, const std::string& filename, limits::PixelBudget* budget) {
    limits::PixelBudget fallback;
    limits::PixelBudget& pixels = budget ? *budget : fallback;
    MtsListing listing;
    const std::string folder = PathFolder(filename);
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
            const std::size_t present =
                std::min<std::size_t>(std::size_t(std::max(count, 0)), lines.size() - 1 - i);
            for (std::size_t k = 0; k < present; ++k)
                ReadCellLine(array, folder, lines[++i], filename, pixels, listing);
            // Lines the script lacks read as empty ones; a texture holds at
            // most 16 cells, so a hostile count is not reported billions of times.
            const std::size_t missing = std::size_t(std::max(count, 0)) - present;
            for (std::size_t k = 0; k < std::min<std::size_t>(missing, limits::kMaxCells); ++k)
                ReadCellLine(array, folder, std::string(), filename, pixels, listing);
            listing.cells += int(missing - std::min<std::size_t>(missing, limits::kMaxCells));
        }
    }
    return listing;
}

void RequireWholeTexture(const TBMPARRAY& array, const MtsListing& listing, const std::string& filename) {
    if (array.GetCellCount() == 0)
        throw Exception("Cannot build " + filename + ": none of the cells it lists could be read");
    if (array.GetCellCount() < listing.cells)
        throw Exception("Cannot build " + filename + ": it lists " + std::to_string(listing.cells) +
                        " cells, " + std::to_string(array.GetCellCount()) + " could be read");
    for (int c = 0; c < array.GetCellCount() && std::size_t(c) < listing.mips.size(); ++c)
        if (array.CellMipCount(c) < listing.mips[std::size_t(c)])
            throw Exception("Cannot build " + filename + ": cell " + std::to_string(c) + " lists " +
                            std::to_string(listing.mips[std::size_t(c)]) + " mips, " +
                            std::to_string(array.CellMipCount(c)) + " could be read");
}

std::string BuildMatFromScript(const std::string& script, const std::string& out,
                               limits::PixelBudget* budget) {
    TBMPARRAY array;
    const MtsListing listing = OpenMTS(array, script, budget);
    // The script names the MAT; only its file name is used, so the MAT lands
    // in the script's folder whatever the script says.
    const std::string target = out.empty() ? PathFolder(script) + PathFileName(array.name) : out;
    if (UpperCase(PathExtension(target)) != ".MAT") throw Exception("Save MAT wrong file type " + target);
    RequireWholeTexture(array, listing, script);
    return TMAT::CreateFromBMPArray(array).SaveMat(target);
}

void SaveMTS(const TBMPARRAY& array, const std::string& filename) {
    if (UpperCase(PathExtension(filename)) != ".MAT") throw Exception("Save MTS wrong file type");
    RequireMipsOfCellZero(array);
    // The names written into the script must read back as the same files: a
    // control character would split or cut a line, and the script reader
    // takes ':' as the end of a value.
    const std::string ownName = std::filesystem::path(filename).filename().string();
    if (HasControlChar(filename) || ownName.find(':') != std::string::npos)
        throw Exception("Cannot write a texture script for \"" + EscapeControlChars(filename) +
                        "\": its name holds a control character or ':'");

    const std::string scriptPath = PathChangeExt(filename, ".veldos");
    const std::string folder = PathFolder(scriptPath);
    std::string base = PathChangeExt(PathFileName(filename), "");
    std::erase(base, '.');

    // The script and its BMPs are one set: all are written to temporary
    // files first and replace the old ones together, so a failure part way
    // (a full disk, a folder in the way) leaves the old set whole.
    AtomicFileSet files;
    std::string text = "VELDO\r\n";
    text += "FILENAME: " + PathChangeExt(PathFileName(filename), ".mat") + "\r\n";
    text += "FORMAT: " + array.fmt() + "\r\n";
    if (array.isTransparent) text += "TRANSPARENT: 1\r\n";
    text += "TEXTURES: " + std::to_string(array.GetCellCount()) + "\r\n";
    for (int c = 0; c < array.GetCellCount(); ++c) {
        const std::string cellName = base + "_Cell" + std::to_string(c) + ".bmp";
        WriteBMP(array.CellImage(c), folder + cellName, files);
        text += cellName;
        // Every mip of every cell, so a cell with more mips than cell 0
        // keeps them.
        for (int m = 0; m < array.CellMipCount(c); ++m) {
            const std::string mipName =
                base + "_Cell" + std::to_string(c) + "_Mip" + std::to_string(m) + ".bmp";
            WriteBMP(array.MipImage(c, m), folder + mipName, files);
            text += "|" + mipName;
        }
        text += "\r\n";
    }
    files.Add(scriptPath, text);
    files.Commit();
}

} // namespace veldo
