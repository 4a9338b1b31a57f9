#include "formats/TextureScript.h"

#include "formats/BMP_IO.h"
#include "model/Errors.h"
#include "model/FileIO.h"
#include "model/Limits.h"
#include "model/Notice.h"
#include "model/Util.h"

#include <cerrno>
#include <algorithm>
#include <charconv>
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

std::vector<std::string> SplitLines(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::string> lines;
    std::string current;
    for (std::uint8_t b : bytes) {
        if (b == '\n') {
            if (!current.empty() && current.back() == '\r') current.pop_back();
            lines.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(char(b));
        }
    }
    if (!current.empty()) lines.push_back(std::move(current));
    return lines;
}

std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t p; (p = s.find(sep, start)) != std::string::npos; start = p + 1) parts.push_back(s.substr(start, p - start));
    parts.push_back(s.substr(start));
    return parts;
}

// A name from a script, relative to the script's folder, as a path here.
std::string ScriptRelativePath(const std::string& folder, const std::string& name) {
    return folder + NativeSeparators(name);
}

void ReadCellLine(TBMPARRAY& array, const std::string& folder, const std::string& line) {
    const std::vector<std::string> pieces = Split(line, '|');
    const std::string cellPath = ScriptRelativePath(folder, pieces[0]);
    if (pieces[0].empty() || !FileExists(cellPath)) {
        Notify(pieces[0] + " no longer exists");
        return;
    }
    array.AddCellFromBMP(ReadBMP(cellPath));
    array.ConvertBMPPal();
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        const std::string mipPath = ScriptRelativePath(folder, pieces[i]);
        if (pieces[i].empty() || !FileExists(mipPath)) continue;
        array.AddSubMipMapFromBMP(ReadBMP(mipPath));
    }
}

} // namespace

void OpenMTS(TBMPARRAY& array, const std::string& filename) {
    const std::string folder = PathFolder(filename);
    const std::vector<std::string> lines = SplitLines(ReadWholeFile(filename));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue; // no key: ignored like any other line
        const std::string key = line.substr(0, colon);
        const std::size_t next = line.find(':', colon + 1);
        const std::string value = line.substr(colon + 1, next == std::string::npos ? std::string::npos : next - colon - 1);
        if (key == "FILENAME") {
            array.name = Trim(value);
        } else if (key == "FORMAT") {
            array.fmt(Trim(value));
        } else if (key == "TRANSPARENT") {
            if (Trim(value) == "1") array.isTransparent = true;
        } else if (key == "TEXTURES") {
            const int count = ParseCount(value);
            const std::size_t present = std::min<std::size_t>(std::size_t(std::max(count, 0)), lines.size() - 1 - i);
            for (std::size_t k = 0; k < present; ++k) ReadCellLine(array, folder, lines[++i]);
            // Lines the script lacks read as empty ones; a texture holds at
            // most 16 cells, so a hostile count is not reported billions of times.
            const std::size_t missing = std::size_t(std::max(count, 0)) - present;
            for (std::size_t k = 0; k < std::min<std::size_t>(missing, limits::kMaxCells); ++k)
                ReadCellLine(array, folder, std::string());
        }
    }
}

void SaveMTS(const TBMPARRAY& array, const std::string& filename) {
    if (UpperCase(PathExtension(filename)) != ".MAT") throw Exception("Save MTS wrong file type");
    const int mips = array.GetMipCount();
    RequireMipsOfCellZero(array);

    const std::string scriptPath = PathChangeExt(filename, ".veldos");
    const std::string folder = PathFolder(scriptPath);
    std::string base = PathChangeExt(PathFileName(filename), "");
    std::erase(base, '.');

    std::string text = "VELDO\r\n";
    text += "FILENAME: " + PathChangeExt(PathFileName(filename), ".mat") + "\r\n";
    text += "FORMAT: " + array.fmt() + "\r\n";
    if (array.isTransparent) text += "TRANSPARENT: 1\r\n";
    text += "TEXTURES: " + std::to_string(array.GetCellCount()) + "\r\n";
    for (int c = 0; c < array.GetCellCount(); ++c) {
        const std::string cellName = base + "_Cell" + std::to_string(c) + ".bmp";
        WriteBMP(array.CellImage(c), folder + cellName);
        text += cellName;
        for (int m = 0; m < mips; ++m) {
            const std::string mipName = base + "_Cell" + std::to_string(c) + "_Mip" + std::to_string(m) + ".bmp";
            WriteBMP(array.MipImage(c, m), folder + mipName);
            text += "|" + mipName;
        }
        text += "\r\n";
    }
    // The script is written last, once every BMP it names is in place.
    WriteFileAtomic(scriptPath, text);
}

} // namespace veldo
