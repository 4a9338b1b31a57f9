#include "formats/Thumbnail.h"

#include "colormap/ColorMap.h"
#include "formats/Mat.h"
#include "model/CellArray.h"
#include "model/Errors.h"

#include <algorithm>
#include <array>
#include <vector>

namespace veldo {

namespace {

struct Rgba {
    std::uint32_t r, g, b, a;
};

// The rows of a cell as straight RGBA, whatever its pixel format.
class RowReader {
public:
    RowReader(const Raster& image, bool transparentKey, int keyIndex) : image_(image) {
        const TCMPPal& pal = image.Palette();
        for (std::size_t i = 0; i < 256; ++i)
            palette_[i] = {pal[i].r, pal[i].g, pal[i].b, 255};
        if (transparentKey) palette_[std::size_t(keyIndex)].a = 0;
    }

    // Row y into out (Width() entries).
    void Read(int y, Rgba* out) const {
        const std::uint8_t* row = image_.ScanLine(y);
        const int w = image_.Width();
        switch (image_.pixelFormat()) {
        case PixelFormat::pf8bit:
            for (int x = 0; x < w; ++x)
                out[x] = palette_[row[x]];
            return;
        case PixelFormat::pf15bit:
            for (int x = 0; x < w; ++x) {
                const unsigned v = unsigned(row[2 * x]) | unsigned(row[2 * x + 1]) << 8;
                const unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
                const bool clear = image_.Transparent && !(v & 0x8000);
                out[x] = {r << 3 | r >> 2, g << 3 | g >> 2, b << 3 | b >> 2, clear ? 0u : 255u};
            }
            return;
        case PixelFormat::pf16bit:
            for (int x = 0; x < w; ++x) {
                const unsigned v = unsigned(row[2 * x]) | unsigned(row[2 * x + 1]) << 8;
                const unsigned r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
                out[x] = {r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2, 255};
            }
            return;
        case PixelFormat::pf24bit:
            for (int x = 0; x < w; ++x)
                out[x] = {row[3 * x + 2], row[3 * x + 1], row[3 * x], 255};
            return;
        case PixelFormat::pf32bit:
            for (int x = 0; x < w; ++x)
                out[x] = {row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3]};
            return;
        default:
            throw Exception("bitmap format not supported");
        }
    }

private:
    const Raster& image_;
    std::array<Rgba, 256> palette_{};
};

TextureThumbnail ReadThumbnail(TMAT& reader, const TCMPPal& palette, int size, auto load) {
    reader.budget.perImage = reader.budget.perTexture = kThumbnailPixels;
    reader.SetCMP(palette);
    const TBMPARRAY texture = load();
    TextureThumbnail t;
    t.image = CellThumbnail(texture, size);
    t.format = reader.matFormat;
    t.width = texture.CellImage(0).Width();
    t.height = texture.CellImage(0).Height();
    return t;
}

} // namespace

Raster CellThumbnail(const TBMPARRAY& texture, int size) {
    if (size < 1) throw Exception("The thumbnail size must be at least 1");
    if (texture.GetCellCount() < 1) throw Exception("The texture has no cells");
    const Raster& cell = texture.CellImage(0);
    const int w = cell.Width(), h = cell.Height();
    if (w < 1 || h < 1) throw Exception("The texture has no cells");
    // Fit within size x size, aspect kept, never enlarged.
    int tw = w, th = h;
    if (w > size || h > size) {
        if (w >= h) {
            tw = size;
            th = std::max(1, int(std::int64_t(h) * size / w));
        } else {
            th = size;
            tw = std::max(1, int(std::int64_t(w) * size / h));
        }
    }
    const bool keyed = cell.Transparent && cell.pixelFormat() == PixelFormat::pf8bit;
    const RowReader reader(cell, keyed, texture.keyIndex & 255);

    Raster out(tw, th, PixelFormat::pf32bit);
    out.alphaFormat = AlphaFormat::afDefined;
    // Each target pixel averages the source pixels of its box, colours
    // weighted by their alpha so that clear pixels lend no colour to edges.
    std::vector<int> x0(std::size_t(tw) + 1);
    for (int tx = 0; tx <= tw; ++tx)
        x0[std::size_t(tx)] = int(std::int64_t(tx) * w / tw);
    std::vector<std::uint64_t> sum(std::size_t(tw) * 4);
    std::vector<Rgba> line(static_cast<std::size_t>(w));
    for (int ty = 0; ty < th; ++ty) {
        const int y0 = int(std::int64_t(ty) * h / th), y1 = int(std::int64_t(ty + 1) * h / th);
        std::fill(sum.begin(), sum.end(), 0);
        for (int y = y0; y < y1; ++y) {
            reader.Read(y, line.data());
            for (int tx = 0; tx < tw; ++tx) {
                std::uint64_t* s = &sum[std::size_t(tx) * 4];
                for (int x = x0[std::size_t(tx)]; x < x0[std::size_t(tx) + 1]; ++x) {
                    const Rgba p = line[std::size_t(x)];
                    s[0] += p.r * p.a;
                    s[1] += p.g * p.a;
                    s[2] += p.b * p.a;
                    s[3] += p.a;
                }
            }
        }
        std::uint8_t* dst = out.ScanLine(ty);
        for (int tx = 0; tx < tw; ++tx) {
            const std::uint64_t* s = &sum[std::size_t(tx) * 4];
            const std::uint64_t n = std::uint64_t(x0[std::size_t(tx) + 1] - x0[std::size_t(tx)]) * (y1 - y0);
            const std::uint64_t alpha = s[3];
            dst[4 * tx + 0] = alpha ? std::uint8_t((s[2] + alpha / 2) / alpha) : 0;
            dst[4 * tx + 1] = alpha ? std::uint8_t((s[1] + alpha / 2) / alpha) : 0;
            dst[4 * tx + 2] = alpha ? std::uint8_t((s[0] + alpha / 2) / alpha) : 0;
            dst[4 * tx + 3] = std::uint8_t((alpha + n / 2) / n);
        }
    }
    return out;
}

Raster MatThumbnail(const std::string& path, int size) {
    TMAT reader(TFormat::BMP);
    return ReadThumbnail(reader, DefaultCMPPal(), size, [&] { return reader.LoadFromFile(path, 0); }).image;
}

Raster MatThumbnailFromMemory(std::span<const std::uint8_t> bytes, int size) {
    TMAT reader(TFormat::BMP);
    return ReadThumbnail(reader, DefaultCMPPal(), size, [&] { return reader.LoadFromMemory(bytes, 0); })
        .image;
}

TextureThumbnail MatThumbnailAt(const std::string& path, std::int64_t pos, const TCMPPal& palette, int size) {
    TMAT reader(TFormat::BMP);
    return ReadThumbnail(reader, palette, size, [&] { return reader.LoadFromFile(path, pos); });
}

} // namespace veldo
