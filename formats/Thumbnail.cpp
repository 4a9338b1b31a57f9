#include "formats/Thumbnail.h"

#include "colormap/ColorMap.h"
#include "formats/Mat.h"
#include "model/CellArray.h"
#include "model/ColorEncodings.h"
#include "model/Errors.h"
#include "model/FileIO.h"

#include <algorithm>
#include <array>
#include <cstdint>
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
                const bool clear = image_.Transparent && !(v & 0x8000);
                out[x] = {Widen5(v >> 10), Widen5(v >> 5), Widen5(v), clear ? 0u : 255u};
            }
            return;
        case PixelFormat::pf16bit:
            for (int x = 0; x < w; ++x) {
                const unsigned v = unsigned(row[2 * x]) | unsigned(row[2 * x + 1]) << 8;
                out[x] = {Widen5(v >> 11), Widen6(v >> 5), Widen5(v), 255};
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

// Scales an image of w x h to fit within size x size, aspect kept, never
// enlarged, taking its rows in order, a band at a time: each target pixel
// averages the source pixels of its box, colours weighted by their alpha so
// that clear pixels lend no colour to edges. Only one row of sums is kept.
class BoxScaler {
public:
    BoxScaler(int w, int h, int size) : w_(w), h_(h) {
        if (size < 1) throw Exception("The thumbnail size must be at least 1");
        if (w < 1 || h < 1) throw Exception("The texture has no cells");
        tw_ = w;
        th_ = h;
        if (w > size || h > size) {
            if (w >= h) {
                tw_ = size;
                th_ = std::max(1, int(std::int64_t(h) * size / w));
            } else {
                th_ = size;
                tw_ = std::max(1, int(std::int64_t(w) * size / h));
            }
        }
        out_ = Raster(tw_, th_, PixelFormat::pf32bit);
        out_.alphaFormat = AlphaFormat::afDefined;
        x0_.resize(std::size_t(tw_) + 1);
        for (int tx = 0; tx <= tw_; ++tx)
            x0_[std::size_t(tx)] = int(std::int64_t(tx) * w / tw_);
        sum_.assign(std::size_t(tw_) * 4, 0);
        line_.resize(std::size_t(w));
        StartRow();
    }

    // Rows y0 onwards of the image, as many as band holds; the bands come
    // top first, each row once.
    void AddRows(int y0, const Raster& band, int keyIndex) {
        if (band.Width() != w_ || y0 != next_ || band.Height() > h_ - y0)
            throw Exception("The thumbnail's rows came out of order");
        const bool keyed = band.Transparent && band.pixelFormat() == PixelFormat::pf8bit;
        const RowReader reader(band, keyed, keyIndex & 255);
        for (int r = 0; r < band.Height(); ++r, ++next_) {
            reader.Read(r, line_.data());
            for (int tx = 0; tx < tw_; ++tx) {
                std::uint64_t* s = &sum_[std::size_t(tx) * 4];
                for (int x = x0_[std::size_t(tx)]; x < x0_[std::size_t(tx) + 1]; ++x) {
                    const Rgba p = line_[std::size_t(x)];
                    s[0] += p.r * p.a;
                    s[1] += p.g * p.a;
                    s[2] += p.b * p.a;
                    s[3] += p.a;
                }
            }
            if (next_ + 1 == y1_) EndRow();
        }
    }

    Raster Finish() {
        if (ty_ != th_) throw Exception("The texture's cell is cut short");
        return std::move(out_);
    }

private:
    void StartRow() {
        y1_ = int(std::int64_t(ty_ + 1) * h_ / th_);
        std::fill(sum_.begin(), sum_.end(), 0);
    }

    void EndRow() {
        const int rows = y1_ - int(std::int64_t(ty_) * h_ / th_);
        std::uint8_t* dst = out_.ScanLine(ty_);
        for (int tx = 0; tx < tw_; ++tx) {
            const std::uint64_t* s = &sum_[std::size_t(tx) * 4];
            const std::uint64_t n = std::uint64_t(x0_[std::size_t(tx) + 1] - x0_[std::size_t(tx)]) * rows;
            const std::uint64_t alpha = s[3];
            dst[4 * tx + 0] = alpha ? std::uint8_t((s[2] + alpha / 2) / alpha) : 0;
            dst[4 * tx + 1] = alpha ? std::uint8_t((s[1] + alpha / 2) / alpha) : 0;
            dst[4 * tx + 2] = alpha ? std::uint8_t((s[0] + alpha / 2) / alpha) : 0;
            dst[4 * tx + 3] = std::uint8_t((alpha + n / 2) / n);
        }
        if (++ty_ < th_) StartRow();
    }

    int w_, h_, tw_ = 0, th_ = 0;
    int ty_ = 0, y1_ = 0, next_ = 0;
    Raster out_;
    std::vector<int> x0_;
    std::vector<std::uint64_t> sum_;
    std::vector<Rgba> line_;
};

// About this many bytes of decoded pixels per band.
constexpr std::int64_t kBandBytes = 64 << 10;

// The thumbnail of cell 0 of the MAT at byte pos of source, 8-bit cells in
// palette. The headers are read first (they give the key index of a
// transparent texture and the cell's size); then only cell 0's own level is
// decoded, a band of rows at a time: the other cells and the mips are never
// decoded, and memory is that of a band.
TextureThumbnail ReadThumbnail(ByteSource& source, std::int64_t pos, const TCMPPal& palette, int size) {
    if (size < 1) throw Exception("The thumbnail size must be at least 1");
    TMAT reader(TFormat::BMP);
    reader.SetCMP(palette);
    // The headers are read with every check of the file but no pixel
    // decoded: the budget holds only what is decoded below, cell 0's own
    // level.
    reader.budget.perImage = reader.budget.perTexture = UINT64_MAX;
    const TMatLevels texture = reader.LoadHeaders(source, pos);
    reader.budget.perImage = reader.budget.perTexture = kThumbnailPixels;
    if (texture.GetCellCount() < 1) throw Exception("The texture has no cells");
    const TTextureMipmapHeader* cell0 =
        reader.matMipmapHeaderA.empty() ? nullptr : &reader.matMipmapHeaderA[0];
    TextureThumbnail t;
    t.format = reader.matFormat;
    t.width = cell0 ? cell0->SizeX : limits::kColourCellSize;
    t.height = cell0 ? cell0->SizeY : limits::kColourCellSize;
    BoxScaler scaler(t.width, t.height, size);
    const int rows = int(std::max<std::int64_t>(1, kBandBytes / (std::int64_t(t.width) * 4)));
    reader.LoadCellZeroInBands(source, pos, rows, [&](int y0, const Raster& band) {
        scaler.AddRows(y0, band, texture.array.keyIndex);
    });
    t.image = scaler.Finish();
    return t;
}

} // namespace

Raster CellThumbnail(const TBMPARRAY& texture, int size) {
    if (texture.GetCellCount() < 1) throw Exception("The texture has no cells");
    return ImageThumbnail(texture.CellImage(0), texture.keyIndex, size);
}

Raster ImageThumbnail(const Raster& cell, int keyIndex, int size) {
    BoxScaler scaler(cell.Width(), cell.Height(), size);
    scaler.AddRows(0, cell, keyIndex);
    return scaler.Finish();
}

Raster MatThumbnail(const std::string& path, int size) {
    FileSource source(path);
    return ReadThumbnail(source, 0, DefaultCMPPal(), size).image;
}

Raster MatThumbnailFromMemory(std::span<const std::uint8_t> bytes, int size) {
    MemorySource source(bytes);
    return ReadThumbnail(source, 0, DefaultCMPPal(), size).image;
}

TextureThumbnail MatThumbnailAt(const std::string& path, std::int64_t pos, const TCMPPal& palette, int size) {
    FileSource source(path);
    return ReadThumbnail(source, pos, palette, size);
}

} // namespace veldo
