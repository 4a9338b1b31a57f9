#include "model/Quantise.h"

#include "model/ColorEncodings.h"
#include "model/Errors.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace veldo {

namespace {

void RequireBGRA(const Raster& image, const char* what) {
    if (image.pixelFormat() != PixelFormat::pf32bit)
        throw Exception(std::string(what) + " needs a 32-bit image");
}

// 8 x 8 Bayer matrix, thresholds 0..63.
constexpr std::uint8_t kBayer[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
                                       {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
                                       {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
                                       {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};

float BayerOffset(int x, int y) {
    return (float(kBayer[y & 7][x & 7]) + 0.5f) / 64.0f - 0.5f;
}

// Nearest palette entry by squared distance in some 3-D colour space. The
// entries are sorted by their first coordinate; a search walks out from the
// query's place in both directions and stops on each side once that
// coordinate alone is farther than the best match: exact, and a few dozen
// entries per pixel instead of 256.
class NearestEntry {
public:
    struct Point {
        float c[3];
        int index;
    };

    explicit NearestEntry(std::vector<Point> points) : points_(std::move(points)) {
        std::sort(points_.begin(), points_.end(), [](const Point& a, const Point& b) {
            return a.c[0] < b.c[0] || (a.c[0] == b.c[0] && a.index < b.index);
        });
    }

    int Find(float x, float y, float z) const {
        const std::size_t n = points_.size();
        std::size_t right = std::size_t(std::lower_bound(points_.begin(), points_.end(), x,
                                                         [](const Point& p, float v) { return p.c[0] < v; }) -
                                        points_.begin());
        std::size_t left = right; // entries below `left` are still to visit
        float best = std::numeric_limits<float>::infinity();
        int bestIndex = 256;
        auto visit = [&](const Point& p) {
            const float dy = p.c[1] - y, dz = p.c[2] - z, dx = p.c[0] - x;
            const float d = dx * dx + dy * dy + dz * dz;
            if (d < best || (d == best && p.index < bestIndex)) best = d, bestIndex = p.index;
        };
        bool goRight = right<n, goLeft = left> 0;
        while (goRight || goLeft) {
            if (goRight) {
                const float dx = points_[right].c[0] - x;
                if (dx * dx > best) {
                    goRight = false;
                } else {
                    visit(points_[right]);
                    goRight = ++right < n;
                }
            }
            if (goLeft) {
                const float dx = points_[left - 1].c[0] - x;
                if (dx * dx > best) {
                    goLeft = false;
                } else {
                    visit(points_[left - 1]);
                    goLeft = --left > 0;
                }
            }
        }
        return bestIndex;
    }

private:
    std::vector<Point> points_;
};

// Nearest palette entry by RGB distance through a grid of 32 x 32 x 32
// boxes over the colour cube: a box lists the entries that can be nearest to
// some colour inside it (those whose least distance to the box is within the
// smallest greatest distance of any entry), in index order, made the first
// time a colour falls into the box. A lookup scans one short list; ties still
// go to the lower index.
class RgbGrid {
public:
    explicit RgbGrid(std::vector<NearestEntry::Point> points)
        : points_(std::move(points)), start_(kBoxes, -1), count_(kBoxes, 0) {
        std::sort(
            points_.begin(), points_.end(),
            [](const NearestEntry::Point& a, const NearestEntry::Point& b) { return a.index < b.index; });
        // Per axis and box coordinate, each entry's least and greatest
        // squared distance along that axis.
        const std::size_t n = points_.size();
        for (int k = 0; k < 3; ++k) {
            least_[k].resize(kSide * n), most_[k].resize(kSide * n);
            for (int c = 0; c < kSide; ++c) {
                const int lo = c * kWidth, hi = lo + kWidth;
                for (std::size_t i = 0; i < n; ++i) {
                    const int v = int(points_[i].c[k]);
                    const int in = std::max({lo - v, v - hi, 0});
                    const int out = std::max(std::abs(v - lo), std::abs(v - hi));
                    least_[k][std::size_t(c) * n + i] = in * in;
                    most_[k][std::size_t(c) * n + i] = out * out;
                }
            }
        }
    }

    int Find(float r, float g, float b) {
        auto cell = [](float v) { return std::min(int(v) / kWidth, kSide - 1); };
        const int cr = cell(r), cg = cell(g), cb = cell(b);
        const std::size_t box = (std::size_t(cr) * kSide + std::size_t(cg)) * kSide + std::size_t(cb);
        if (start_[box] < 0) Fill(box, cr, cg, cb);
        float best = std::numeric_limits<float>::infinity();
        int bestIndex = 256;
        const NearestEntry::Point* p = entries_.data() + start_[box];
        for (int i = 0; i < count_[box]; ++i, ++p) {
            const float dr = p->c[0] - r, dg = p->c[1] - g, db = p->c[2] - b;
            const float d = dr * dr + dg * dg + db * db;
            if (d < best) best = d, bestIndex = p->index;
        }
        return bestIndex;
    }

private:
    static constexpr int kSide = 32, kWidth = 256 / kSide, kBoxes = kSide * kSide * kSide;

    void Fill(std::size_t box, int cr, int cg, int cb) {
        const std::size_t n = points_.size();
        const std::int32_t* l[3] = {&least_[0][std::size_t(cr) * n], &least_[1][std::size_t(cg) * n],
                                    &least_[2][std::size_t(cb) * n]};
        const std::int32_t* m[3] = {&most_[0][std::size_t(cr) * n], &most_[1][std::size_t(cg) * n],
                                    &most_[2][std::size_t(cb) * n]};
        std::int32_t bound = std::numeric_limits<std::int32_t>::max();
        for (std::size_t i = 0; i < n; ++i)
            bound = std::min(bound, m[0][i] + m[1][i] + m[2][i]);
        start_[box] = std::int32_t(entries_.size());
        for (std::size_t i = 0; i < n; ++i)
            if (l[0][i] + l[1][i] + l[2][i] <= bound) entries_.push_back(points_[i]);
        count_[box] = std::int32_t(entries_.size()) - start_[box];
    }

    std::vector<NearestEntry::Point> points_;
    // Exact integers: palette colours and box edges are whole numbers.
    std::array<std::vector<std::int32_t>, 3> least_, most_;
    std::vector<std::int32_t> start_, count_;
    std::vector<NearestEntry::Point> entries_;
};

// The n-th root of a >= 0 from IEEE arithmetic alone (+ - * / and exact
// scaling), so that every platform gets the same bits: the C libraries'
// pow and cbrt may differ in the last place between Linux, Windows and the
// browser, and one such place can move a texel to another palette entry.
// A double's bits and back (std::bit_cast is missing from the browser
// build's C++ library).
std::uint64_t BitsOf(double d) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}
double DoubleOf(std::uint64_t bits) {
    double d = 0;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

template <int n> double Root(double a) {
    // a = m * 2^(n*q + r) with m in [0.5, 1) and 0 <= r < n, taken from the
    // bits (zero for zero, negatives and numbers too small for an exponent);
    // the root of m * 2^r lies in [0.5, 2).
    const std::uint64_t bits = BitsOf(a);
    const int field = int(bits >> 52);
    if (field == 0 || field >= 0x7ff) return 0;
    const int e = field - 1022;
    const int q = e >= 0 ? e / n : -((n - 1 - e) / n);
    const double m = DoubleOf((bits & 0xfffffffffffffULL) | (std::uint64_t(1022 + e - n * q) << 52));
    double g = std::min(2.0, 1.0 + (m - 1.0) / n);
    // Halley's iteration, the error cubed each round: from the first guess
    // (at most 30% off) these rounds reach a double's last places.
    constexpr int rounds = n <= 3 ? 3 : n <= 5 ? 4 : 6;
    for (int i = 0; i < rounds; ++i) {
        double gn = g;
        for (int k = 1; k < n; ++k)
            gn *= g;
        g *= ((n - 1) * gn + (n + 1) * m) / ((n + 1) * gn + (n - 1) * m);
    }
    return g * DoubleOf(std::uint64_t(1023 + q) << 52);
}

// sRGB's decoding curve, with y^2.4 as y^2 times the fifth root of y^2.
double LinearFromSrgb(double v) {
    if (v <= 0.04045) return v / 12.92;
    const double y = (v + 0.055) / 1.055;
    return y * y * Root<5>(y * y);
}

const std::array<float, 256>& SrgbTable() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) {
            t[std::size_t(i)] = float(LinearFromSrgb(i / 255.0));
        }
        return t;
    }();
    return table;
}

// Visits every pixel of a w x h picture row by row as visit(x, y, carried,
// left): carried points at the three channels' error that Floyd-Steinberg
// brought to the pixel (zeros without diffusion); visit fills left with what
// its choice leaves over and returns whether that is spread. With diffusion,
// rows alternate direction (serpentine) and the error goes 7/16 to the next
// pixel of the row, 3/16, 5/16 and 1/16 to the pixels below behind, below and
// below ahead. Errors are kept for this row and the next, with a pixel of
// margin either side.
template <class Visit> void DiffuseErrors(int w, int h, bool diffuse, Visit&& visit) {
    const std::size_t rowFloats = std::size_t(w + 2) * 3;
    std::vector<float> errors(2 * rowFloats, 0.0f);
    float* cur = errors.data();
    float* next = cur + rowFloats;
    for (int y = 0; y < h; ++y) {
        const bool reverse = diffuse && (y & 1);
        const int dir = reverse ? -1 : 1;
        std::fill(next, next + rowFloats, 0.0f);
        for (int i = 0; i < w; ++i) {
            const int x = reverse ? w - 1 - i : i;
            float left[3];
            if (!visit(x, y, &cur[std::size_t(x + 1) * 3], left) || !diffuse) continue;
            float* ahead = &cur[std::size_t(x + 1 + dir) * 3];
            float* below = &next[std::size_t(x + 1) * 3];
            float* belowAhead = &next[std::size_t(x + 1 + dir) * 3];
            float* belowBehind = &next[std::size_t(x + 1 - dir) * 3];
            for (int k = 0; k < 3; ++k) {
                ahead[k] += left[k] * (7.0f / 16.0f);
                belowBehind[k] += left[k] * (3.0f / 16.0f);
                below[k] += left[k] * (5.0f / 16.0f);
                belowAhead[k] += left[k] * (1.0f / 16.0f);
            }
        }
        std::swap(cur, next);
    }
}

} // namespace

std::array<float, 3> OkLab(float r8, float g8, float b8) {
    auto lin = [](float v) { return float(LinearFromSrgb(double(std::clamp(v, 0.0f, 255.0f) / 255.0f))); };
    const float r = lin(r8), g = lin(g8), b = lin(b8);
    const float l = float(Root<3>(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b));
    const float m = float(Root<3>(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b));
    const float s = float(Root<3>(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b));
    // Scaled so that distances are of the same order as RGB ones.
    return {255.0f * (0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s),
            255.0f * (1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s),
            255.0f * (0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s)};
}

DitherKind ParseDither(const std::string& text) {
    if (text == "none") return DitherKind::None;
    if (text == "fs") return DitherKind::FloydSteinberg;
    if (text == "ordered") return DitherKind::Ordered;
    throw Exception("Unknown dithering \"" + text + "\" (none, fs or ordered)");
}

ColourMetric ParseMetric(const std::string& text) {
    if (text == "rgb") return ColourMetric::RGB;
    if (text == "oklab") return ColourMetric::OkLab;
    throw Exception("Unknown colour metric \"" + text + "\" (rgb or oklab)");
}

void ExcludePaletteRange(std::array<bool, 256>& allowed, const std::string& range) {
    auto number = [&](const std::string& s) {
        if (s.empty() || s.size() > 3 ||
            !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
            throw Exception("Palette range \"" + range + "\" is not A-B with indices 0 to 255");
        const int v = std::stoi(s);
        if (v > 255) throw Exception("Palette range \"" + range + "\" is not A-B with indices 0 to 255");
        return v;
    };
    const std::size_t dash = range.find('-');
    const int first = number(range.substr(0, dash));
    const int last = dash == std::string::npos ? first : number(range.substr(dash + 1));
    if (last < first) throw Exception("Palette range \"" + range + "\" ends before it starts");
    for (int i = first; i <= last; ++i)
        allowed[std::size_t(i)] = false;
}

Raster ExpandToBGRA(const Raster& image, const std::array<std::uint8_t, 256>* paletteAlpha,
                    bool keepZeroAlpha) {
    Raster out(image.Width(), image.Height(), PixelFormat::pf32bit);
    out.alphaFormat = AlphaFormat::afDefined;
    bool anyAlpha = false;
    for (int y = 0; y < image.Height(); ++y) {
        const std::uint8_t* p = image.ScanLine(y);
        std::uint8_t* o = out.ScanLine(y);
        for (int x = 0; x < image.Width(); ++x, o += 4) {
            switch (image.pixelFormat()) {
            case PixelFormat::pf8bit: {
                const RGBTriple c = image.Palette()[p[x]];
                o[0] = c.b, o[1] = c.g, o[2] = c.r, o[3] = paletteAlpha ? (*paletteAlpha)[p[x]] : 255;
                break;
            }
            case PixelFormat::pf15bit: {
                const unsigned v = unsigned(p[2 * x]) | unsigned(p[2 * x + 1]) << 8;
                o[0] = Widen5(v & 31), o[1] = Widen5((v >> 5) & 31), o[2] = Widen5((v >> 10) & 31),
                o[3] = v & 0x8000 ? 255 : 0;
                break;
            }
            case PixelFormat::pf16bit: {
                const unsigned v = unsigned(p[2 * x]) | unsigned(p[2 * x + 1]) << 8;
                o[0] = Widen5(v & 31), o[1] = Widen6((v >> 5) & 63), o[2] = Widen5(v >> 11), o[3] = 255;
                break;
            }
            case PixelFormat::pf24bit:
                o[0] = p[3 * x], o[1] = p[3 * x + 1], o[2] = p[3 * x + 2], o[3] = 255;
                break;
            case PixelFormat::pf32bit:
                std::copy_n(p + 4 * x, 4, o);
                anyAlpha = anyAlpha || o[3] != 0;
                break;
            default:
                throw Exception("Cannot convert an image without a pixel format");
            }
        }
    }
    if (image.pixelFormat() == PixelFormat::pf32bit && !anyAlpha && !keepZeroAlpha)
        for (std::size_t i = 3; i < out.ByteCount(); i += 4)
            out.Bits()[i] = 255;
    return out;
}

Raster QuantiseToPalette(const Raster& bgra, const TCMPPal& palette, const QuantiseOptions& options) {
    RequireBGRA(bgra, "Mapping to a palette");
    const bool oklab = options.metric == ColourMetric::OkLab;
    std::vector<NearestEntry::Point> points;
    for (int i = 0; i < 256; ++i) {
        if (!options.allowed[std::size_t(i)] || (options.transparentToZero && i == 0)) continue;
        const RGBTriple c = palette[std::size_t(i)];
        if (oklab) {
            const auto lab = OkLab(c.r, c.g, c.b);
            points.push_back({{lab[0], lab[1], lab[2]}, i});
        } else {
            points.push_back({{float(c.r), float(c.g), float(c.b)}, i});
        }
    }
    if (points.empty()) throw Exception("Every palette entry is excluded: no colour is left to map to");
    RgbGrid grid(oklab ? std::vector<NearestEntry::Point>{} : points);
    const NearestEntry nearest(std::move(points));
    auto find = [&](float r, float g, float b) {
        if (!oklab) return grid.Find(r, g, b);
        const auto lab = OkLab(r, g, b);
        return nearest.Find(lab[0], lab[1], lab[2]);
    };

    const int w = bgra.Width(), h = bgra.Height();
    Raster out(w, h, PixelFormat::pf8bit);
    out.SetPalette(palette);
    const bool diffuse = options.dither == DitherKind::FloydSteinberg;
    DiffuseErrors(w, h, diffuse, [&](int x, int y, const float* e, float* left) {
        const std::uint8_t* p = bgra.ScanLine(y) + 4 * x;
        std::uint8_t* o = out.ScanLine(y) + x;
        if (options.transparentToZero && p[3] < 128) {
            *o = 0;
            return false;
        }
        float r = p[2], g = p[1], b = p[0];
        if (diffuse) {
            r = std::clamp(r + e[0], 0.0f, 255.0f), g = std::clamp(g + e[1], 0.0f, 255.0f),
            b = std::clamp(b + e[2], 0.0f, 255.0f);
        } else if (options.dither == DitherKind::Ordered) {
            const float d = BayerOffset(x, y) * 48.0f;
            r = std::clamp(r + d, 0.0f, 255.0f), g = std::clamp(g + d, 0.0f, 255.0f),
            b = std::clamp(b + d, 0.0f, 255.0f);
        }
        const int index = find(r, g, b);
        *o = std::uint8_t(index);
        const RGBTriple c = palette[std::size_t(index)];
        left[0] = r - float(c.r), left[1] = g - float(c.g), left[2] = b - float(c.b);
        return true;
    });
    return out;
}

Raster QuantiseToFields(const Raster& bgra, int redBits, int greenBits, int blueBits, int alphaBits,
                        DitherKind dither) {
    RequireBGRA(bgra, "Packing colours");
    const int bits[4] = {blueBits, greenBits, redBits, alphaBits}; // in byte order
    float top[4];
    for (int k = 0; k < 4; ++k) {
        if (bits[k] < (k == 3 ? 0 : 1) || bits[k] > 8) throw Exception("Field widths must be 1 to 8 bits");
        top[k] = float((1 << bits[k]) - 1);
    }
    const int w = bgra.Width(), h = bgra.Height();
    Raster out(w, h, PixelFormat::pf32bit);
    DiffuseErrors(w, h, dither == DitherKind::FloydSteinberg, [&](int x, int y, const float* e, float* left) {
        const std::uint8_t* p = bgra.ScanLine(y) + 4 * x;
        std::uint8_t* o = out.ScanLine(y) + 4 * x;
        for (int k = 0; k < 3; ++k) {
            float v = p[k];
            if (dither == DitherKind::FloydSteinberg) v = std::clamp(v + e[k], 0.0f, 255.0f);
            if (dither == DitherKind::Ordered)
                v = std::clamp(v + BayerOffset(x, y) * 255.0f / top[k], 0.0f, 255.0f);
            const float field = std::nearbyint(v * top[k] / 255.0f);
            o[k] = std::uint8_t(field);
            left[k] = v - field * 255.0f / top[k];
        }
        o[3] = bits[3] ? std::uint8_t(std::nearbyint(float(p[3]) * top[3] / 255.0f)) : 0;
        return true;
    });
    return out;
}

float SrgbToLinear(std::uint8_t v) {
    return SrgbTable()[v];
}

std::uint8_t LinearToSrgb(float linear) {
    const double v = std::clamp(double(linear), 0.0, 1.0);
    // v^(1/2.4) = v^(5/12): the twelfth root of v^5.
    const double s = v <= 0.0031308 ? 12.92 * v : 1.055 * Root<12>(v * v * v * v * v) - 0.055;
    return std::uint8_t(std::lround(s * 255.0));
}

Raster LinearLightMip(const Raster& bgra, int level) {
    RequireBGRA(bgra, "Making a mip");
    const int f = 1 << level;
    const int w = bgra.Width() / f, h = bgra.Height() / f;
    if (level < 1 || w < 1 || h < 1) throw Exception("Image too small for mip " + std::to_string(level));
    Raster out(w, h, PixelFormat::pf32bit);
    out.alphaFormat = bgra.alphaFormat;
    std::vector<double> sums(std::size_t(w) * 4); // alpha-weighted blue, green, red; alpha
    std::vector<double> plain(std::size_t(w) * 3);
    for (int y = 0; y < h; ++y) {
        std::fill(sums.begin(), sums.end(), 0.0);
        std::fill(plain.begin(), plain.end(), 0.0);
        for (int sy = y * f; sy < (y + 1) * f; ++sy) {
            const std::uint8_t* p = bgra.ScanLine(sy);
            for (int x = 0; x < w * f; ++x, p += 4) {
                double* s = &sums[std::size_t(x / f) * 4];
                double* q = &plain[std::size_t(x / f) * 3];
                const double a = p[3] / 255.0;
                for (int k = 0; k < 3; ++k) {
                    const double lin = SrgbToLinear(p[k]);
                    s[k] += lin * a;
                    q[k] += lin;
                }
                s[3] += a;
            }
        }
        std::uint8_t* o = out.ScanLine(y);
        const double n = double(f) * double(f);
        for (int x = 0; x < w; ++x) {
            const double* s = &sums[std::size_t(x) * 4];
            const double* q = &plain[std::size_t(x) * 3];
            for (int k = 0; k < 3; ++k)
                o[4 * x + k] = LinearToSrgb(float(s[3] > 0 ? s[k] / s[3] : q[k] / n));
            o[4 * x + 3] = std::uint8_t(std::lround(s[3] / n * 255.0));
        }
    }
    return out;
}

double MeanLinearLuminance(const Raster& bgra) {
    RequireBGRA(bgra, "Measuring luminance");
    double sum = 0;
    for (int y = 0; y < bgra.Height(); ++y) {
        const std::uint8_t* p = bgra.ScanLine(y);
        for (int x = 0; x < bgra.Width(); ++x, p += 4)
            sum += 0.2126 * SrgbToLinear(p[2]) + 0.7152 * SrgbToLinear(p[1]) + 0.0722 * SrgbToLinear(p[0]);
    }
    return bgra.Empty() ? 0.0 : sum / (double(bgra.Width()) * double(bgra.Height()));
}

double PSNR(const Raster& a, const Raster& b) {
    RequireBGRA(a, "PSNR");
    RequireBGRA(b, "PSNR");
    if (a.Width() != b.Width() || a.Height() != b.Height())
        throw Exception("PSNR of images of different sizes");
    double sum = 0;
    for (int y = 0; y < a.Height(); ++y) {
        const std::uint8_t* p = a.ScanLine(y);
        const std::uint8_t* q = b.ScanLine(y);
        for (int x = 0; x < a.Width(); ++x, p += 4, q += 4)
            for (int k = 0; k < 3; ++k) {
                const double d = (double(p[k]) * p[3] - double(q[k]) * q[3]) / 255.0;
                sum += d * d;
            }
    }
    const double n = 3.0 * double(a.Width()) * double(a.Height());
    if (sum == 0 || n == 0) return std::numeric_limits<double>::infinity();
    return 10.0 * std::log10(255.0 * 255.0 / (sum / n));
}

} // namespace veldo
