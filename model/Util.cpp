/*
 * Shared helpers over Raster images and path text. The drawing routines write into a 24- or 32-bit
 * target in blue, green, red byte order, taking each target pixel from the source through
 * StretchMap's nearest-neighbour tables. PathFileName, PathChangeExt, PathExtension and
 * RenameTildeOne find the file-name part with FileNameStart, which lets the first '>' act as a
 * separator.
 */
#include "model/Util.h"

#include "model/Errors.h"
#include "model/Limits.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace veldo {

bool IsPowerOfTwo(long long value) {
    // value & (value - 1) clears the lowest set bit, so only a single bit gives zero: 16 & 15 is
    // 0, 12 & 11 is 8. The lower bound rejects zero, which would also pass that test.
    return value >= 1 && value <= limits::kMaxWidth && (value & (value - 1)) == 0;
}

bool CanMakeMips(const Raster& image) {
    return image.Width() >= 8 && image.Height() >= 8 && image.pixelFormat() != PixelFormat::pf32bit;
}

void PremultiplyAlpha(Raster& image) {
    if (image.pixelFormat() != PixelFormat::pf32bit) return;
    for (int y = 0; y < image.Height(); ++y) {
        std::uint8_t* p = image.ScanLine(y);
        for (int x = 0; x < image.Width(); ++x, p += 4) {
            const unsigned a = p[3];
            // Truncating: blue 200 at alpha 128 becomes 200 * 128 / 255 = 100; alpha 255 keeps a
            // channel, alpha 0 zeroes it.
            p[0] = std::uint8_t(p[0] * a / 255);
            p[1] = std::uint8_t(p[1] * a / 255);
            p[2] = std::uint8_t(p[2] * a / 255);
        }
    }
}

void FillCheckerboard(Raster& target, int height, int width, int square, std::uint32_t backColor,
                      std::uint32_t frontColor) {
    target.Reset(std::max(width, 0), std::max(height, 0), PixelFormat::pf24bit);
    // A square below 1 would make the modulus below divide by zero.
    if (square < 1) square = 1;
    const std::uint8_t back[3] = {ColorBlue(backColor), ColorGreen(backColor), ColorRed(backColor)};
    const std::uint8_t front[3] = {ColorBlue(frontColor), ColorGreen(frontColor), ColorRed(frontColor)};
    for (int y = 0; y < target.Height(); ++y) {
        std::uint8_t* p = target.ScanLine(y);
        // With square 4, rows 0-3 are top and 4-7 bottom; pixel (2, 5) is left but not top, so it
        // takes backColor.
        const bool topHalf = (y % (2 * square)) < square;
        for (int x = 0; x < target.Width(); ++x, p += 3) {
            const bool leftHalf = (x % (2 * square)) < square;
            const std::uint8_t* c = (topHalf == leftHalf) ? front : back;
            p[0] = c[0];
            p[1] = c[1];
            p[2] = c[2];
        }
    }
}

namespace {

// Source column for each target column of a nearest-neighbour stretch.
std::vector<int> StretchMap(int targetSize, int sourceSize) {
    // Example: target 4 from source 2 gives 0, 0, 1, 1. The long long product avoids int overflow,
    // and each entry stays below sourceSize since i < targetSize; a target of zero gives an empty
    // map.
    std::vector<int> map(std::size_t(std::max(targetSize, 0)));
    for (int i = 0; i < targetSize; ++i)
        map[std::size_t(i)] = int((long long)i * sourceSize / targetSize);
    return map;
}

bool IsDrawTarget(const Raster& r) {
    return r.pixelFormat() == PixelFormat::pf24bit || r.pixelFormat() == PixelFormat::pf32bit;
}

} // namespace

void StretchAlphaBlend(Raster& target, const Raster& source) {
    if (!IsDrawTarget(target) || source.pixelFormat() != PixelFormat::pf32bit || source.Empty()) return;
    const int tb = Raster::BytesPerPixel(target.pixelFormat());
    const auto xs = StretchMap(target.Width(), source.Width());
    const auto ys = StretchMap(target.Height(), source.Height());
    for (int y = 0; y < target.Height(); ++y) {
        std::uint8_t* t = target.ScanLine(y);
        // Only the first three bytes of a target pixel are written, so a 32-bit target keeps its
        // alpha.
        const std::uint8_t* srow = source.ScanLine(ys[std::size_t(y)]);
        for (int x = 0; x < target.Width(); ++x, t += tb) {
            const std::uint8_t* s = srow + 4 * xs[std::size_t(x)];
            const unsigned inv = 255u - s[3];
            for (int c = 0; c < 3; ++c)
                t[c] = std::uint8_t(std::min(255u, s[c] + t[c] * inv / 255u));
        }
    }
}

void StretchTransparent(Raster& target, const Raster& source, std::uint32_t transparentColor) {
    if (!IsDrawTarget(target) || source.Empty()) return;
    const int tb = Raster::BytesPerPixel(target.pixelFormat());
    const auto xs = StretchMap(target.Width(), source.Width());
    const auto ys = StretchMap(target.Height(), source.Height());
    for (int y = 0; y < target.Height(); ++y) {
        std::uint8_t* t = target.ScanLine(y);
        const int sy = ys[std::size_t(y)];
        for (int x = 0; x < target.Width(); ++x, t += tb) {
            // Pixel gives 0x00BBGGRR for any source format, so an 8-bit source is compared by
            // palette colour, not index.
            const std::uint32_t c = source.Pixel(xs[std::size_t(x)], sy);
            if (c == transparentColor) continue;
            t[0] = ColorBlue(c);
            t[1] = ColorGreen(c);
            t[2] = ColorRed(c);
        }
    }
}

namespace {

// Position just after the last folder separator of a path: '\', '/', ':', or
// the first '>' (a container path such as a.gob>mat\wall.mat).
std::size_t FileNameStart(std::string_view path) {
    std::size_t start = 0;
    // Example: in a.gob>mat\wall.mat the '>' is at 5 and '\' at 9, so the name starts at 10; a
    // separator before the '>' never moves the start back.
    const std::size_t gt = path.find('>');
    if (gt != std::string_view::npos) start = gt + 1;
    const std::size_t sep = path.find_last_of("\\/:");
    if (sep != std::string_view::npos && sep + 1 > start) start = sep + 1;
    return start;
}

} // namespace

std::string PathFileName(std::string_view path) {
    return std::string(path.substr(FileNameStart(path)));
}

std::string PathChangeExt(std::string_view path, std::string_view ext) {
    const std::size_t start = FileNameStart(path);
    const std::size_t dot = path.rfind('.');
    // A dot before the file-name part, as in a.gob>mat, is ignored, so ext is appended.
    const std::size_t end = (dot != std::string_view::npos && dot >= start) ? dot : path.size();
    std::string result(path.substr(0, end));
    result += ext;
    return result;
}

std::string PathExtension(std::string_view path) {
    const std::size_t start = FileNameStart(path);
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || dot < start) return {};
    return std::string(path.substr(dot));
}

ContainerKind KindOf(std::string_view path) {
    // Compared in upper case, so a.gob and A.GOB are both Gob; no extension gives None.
    const std::string ext = UpperCase(PathExtension(path));
    if (ext == ".GOB") return ContainerKind::Gob;
    if (ext == ".GOO") return ContainerKind::Goo;
    if (ext == ".BAF") return ContainerKind::Baf;
    return ContainerKind::None;
}

std::string PathFolder(std::string_view path) {
    // Only '\', '/' and ':' count here, so a.gob>mat gives an empty folder.
    const std::size_t sep = path.find_last_of("\\/:");
    return sep == std::string_view::npos ? std::string() : std::string(path.substr(0, sep + 1));
}

std::string NativeSeparators(std::string_view name) {
    std::string s(name);
#ifndef _WIN32
    std::replace(s.begin(), s.end(), '\\', '/');
#endif
    return s;
}

void limits::PixelBudget::Take(std::uint64_t width, std::uint64_t height) {
    const std::uint64_t pixels = width * height;
    if (pixels > perImage)
        throw Exception("Image of " + std::to_string(width) + " x " + std::to_string(height) +
                        " pixels exceeds the limit of " + std::to_string(perImage) + " pixels per image");
    // pixels > perTexture is tested first, so perTexture - pixels cannot wrap; both checks run
    // before used changes, so a refused image leaves the budget as it was.
    if (pixels > perTexture || used > perTexture - pixels)
        throw Exception("The images exceed the limit of " + std::to_string(perTexture) +
                        " pixels per texture");
    used += pixels;
}

bool HasControlChar(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

std::string EscapeControlChars(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes 0x80 and up pass through unchanged; only 0x00-0x1F and 0x7F are escaped.
        if (u >= 0x20 && u != 0x7F) {
            out += c;
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            static const char* hex = "0123456789abcdef";
            out += "\\x";
            // Two lowercase hex digits: ESC becomes \x1b, DEL \x7f.
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
    return out;
}

std::string RenameTildeOne(std::string_view path) {
    const std::size_t start = FileNameStart(path);
    std::string result(path);
    // Searching from the file-name part leaves folders alone: dir~1\a~1.mat becomes dir~1\a_1.mat.
    for (std::size_t p = start; (p = result.find("~1", p)) != std::string::npos; p += 2)
        result[p] = '_';
    return result;
}

std::string UpperCase(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

} // namespace veldo
