// Writes the sample textures and colour map that ship in samples/.
//
//   make-samples OUTDIR
//
// The files are drawn here from simple formulas, so the project owns them.
// The MAT bytes are laid out directly (header, records, cells, levels).
#include "colormap/ColorMap.h"
#include "formats/Mat.h"
#include "model/ColorEncodings.h"
#include "model/FileIO.h"
#include "support/GobBuilder.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace veldo;

namespace {

// Little-endian byte writer: u8 keeps the low 8 bits, u16 and i32 write their low byte first, so
// i32(0x1E) gives 1E 00 00 00.
struct Out {
    std::vector<std::uint8_t> b;
    void u8(unsigned v) { b.push_back(std::uint8_t(v)); }
    void u16(unsigned v) {
        u8(v & 0xFF);
        u8((v >> 8) & 0xFF);
    }
    void i32(std::int32_t v) {
        for (int s = 0; s < 32; s += 8)
            u8((std::uint32_t(v) >> s) & 0xFF);
    }
};

// Colour of a pixel at (x, y) of a level w x h, as red, green, blue, alpha.
using Painter = std::function<BGRA(int cell, double u, double v)>;

// Fields come from the header TMAT keeps for the format, with records and cells put in their
// places; the order is tag, version, type, records, cells, colour mode, bits, then the channel
// fields.
void Header(Out& o, TFormat format, int records, int cells) {
    const TMatHeader h = TMAT(format).matFormatHeader;
    for (char c : h.tag)
        o.u8(std::uint8_t(c));
    for (std::int32_t v : {h.ver, h.mat_Type, std::int32_t(records), std::int32_t(cells), h.ColorMode, h.bits,
                           h.redbits, h.greenbits, h.bluebits, h.shiftR, h.shiftG, h.shiftB, h.RedBitDif,
                           h.GreenBitDif, h.BlueBitDif, h.alpha_bpp, h.alpha_sh, h.alpha_BitDif})
        o.i32(v);
}

// Converts one colour to the bytes the format stores. Indexed formats take the nearest palette
// entry, 16-bit formats are narrowed, and 24- and 32-bit ones are written blue first; formats not
// listed write nothing.
void Pixel(Out& o, TFormat format, const BGRA& p, const TCMPPal& pal) {
    switch (format) {
    case TFormat::INDEX:
    case TFormat::INDEXT:
    case TFormat::INDEXCMP:
    case TFormat::INDEXTCMP:
        o.u8(NearestPaletteIndex(pal, RGBToColor(p.r, p.g, p.b)));
        break;
    case TFormat::RGB565:
        o.u16(NarrowRGB565(p));
        break;
    case TFormat::ARGB1555:
        // Alpha becomes 0 or 1 at a threshold of 128, so 200 gives 1 and 100 gives 0.
        o.u16(NarrowARGB1555(BGRA{p.b, p.g, p.r, std::uint8_t(p.a >= 128)}));
        break;
    case TFormat::RGBA5551:
        o.u16(NarrowRGBA5551(p));
        break;
    case TFormat::RGBA4444:
        o.u16(NarrowRGBA4444(p));
        break;
    case TFormat::RGB888:
        o.u8(p.b), o.u8(p.g), o.u8(p.r);
        break;
    case TFormat::RGBA8888:
        o.u8(p.b), o.u8(p.g), o.u8(p.r), o.u8(p.a);
        break;
    default:
        break;
    }
}

// Lays out the header, one record per cell, then each cell's header and levels, then the palette
// for own-palette formats; records and cells are both the cell count.
std::vector<std::uint8_t> Texture(TFormat format, int cells, int w, int h, int levels, const Painter& paint,
                                  const TCMPPal& pal, bool transparent) {
    Out o;
    Header(o, format, cells, cells);
    for (int c = 0; c < cells; ++c) {
        // A record is 40 bytes: type 8, four zero words, two zero halves, three zero words, then
        // the cell index.
        o.i32(8);
        for (int k = 0; k < 4; ++k)
            o.i32(0);
        o.u16(0), o.u16(0);
        for (int k = 0; k < 3; ++k)
            o.i32(0);
        o.i32(c);
    }
    for (int c = 0; c < cells; ++c) {
        // Cell header: width, height, the transparent flag, two zero words, then the level count.
        o.i32(w), o.i32(h), o.i32(transparent ? 1 : 0), o.i32(0), o.i32(0), o.i32(levels);
        // Each level halves both sides by integer division, so 64 x 64 with 4 levels gives 64, 32,
        // 16 and 8. The painter gets each pixel's centre as a fraction, e.g. x 0 of 64 gives
        // 0.0078.
        for (int l = 0, lw = w, lh = h; l < levels; ++l, lw /= 2, lh /= 2)
            for (int y = 0; y < lh; ++y)
                for (int x = 0; x < lw; ++x)
                    Pixel(o, format, paint(c, (x + 0.5) / lw, (y + 0.5) / lh), pal);
    }
    // The palette follows every cell's levels, written as R, G, B for each entry.
    if (format == TFormat::INDEXCMP || format == TFormat::INDEXTCMP)
        for (const RGBTriple& e : pal)
            o.u8(e.r), o.u8(e.g), o.u8(e.b);
    return o.b;
}

// Limits to 0..255, then rounds to the nearest value, with halves rounded up: 300 gives 255, -4
// gives 0, 127.5 gives 128.
std::uint8_t Clamp(double v) {
    return std::uint8_t(std::lround(std::fmin(255.0, std::fmax(0.0, v))));
}

// Takes red first but fills the struct in its blue-first order; alpha is opaque unless given.
BGRA Rgba(double r, double g, double b, double a = 255) {
    return {Clamp(b), Clamp(g), Clamp(r), Clamp(a)};
}

// Brick wall: mortar lines, bricks shaded by row; cell 1 is a mossy variant.
BGRA Bricks(int cell, double u, double v) {
    // There are 8 rows and 4 columns, and odd rows are shifted half a brick. Mortar is where the
    // row fraction is under 0.12 or the column fraction under 0.06: v 0.5 gives ry 4 and fraction
    // 0, so mortar.
    const double rows = 8, cols = 4;
    const double ry = v * rows, row = std::floor(ry);
    const double rx = u * cols + (int(row) % 2 ? 0.5 : 0.0);
    const bool mortar = ry - row < 0.12 || rx - std::floor(rx) < 0.06;
    if (mortar) return Rgba(170, 170, 165);
    const double shade = 0.75 + 0.25 * std::sin(row * 2.1 + std::floor(rx) * 1.3);
    return cell == 0 ? Rgba(175 * shade, 95 * shade, 60 * shade) : Rgba(100 * shade, 140 * shade, 70 * shade);
}

BGRA Tiles(int, double u, double v) {
    // A 4 x 4 checkerboard that is dark where the tile coordinates add to an odd number, with red
    // rising across and blue rising down.
    const bool dark = (int(u * 4) + int(v * 4)) % 2;
    const double g = dark ? 70 : 190;
    return Rgba(g + 40 * u, g, g + 40 * v);
}

BGRA Sky(int, double, double v) {
    return Rgba(60 + 120 * v, 110 + 110 * v, 230);
}

double Radial(double u, double v) {
    // Distance from the centre, doubled: 1 at the edge midpoints, about 1.41 at the corners.
    return std::hypot(u - 0.5, v - 0.5) * 2;
}

// A round pane: outside it black with the alpha bit clear, which the display
// keys out as the transparent colour.
BGRA Glass(int, double u, double v) {
    const double r = Radial(u, v);
    return r < 0.8 ? Rgba(90 + 60 * r, 170, 230, 255) : Rgba(0, 0, 0, 0);
}

BGRA Fade(int, double u, double v) {
    return Rgba(255 * u, 200, 255 * v, 255 * (1 - v));
}

BGRA Glow(int, double u, double v) {
    // Clamped to 1, so alpha reaches 0 at the edge midpoints and stays 0 beyond them.
    const double r = std::fmin(1.0, Radial(u, v));
    return Rgba(255, 220 - 120 * r, 80, 255 * (1 - r));
}

BGRA Flags(int, double u, double v) {
    // An 8 x 8 checkerboard whose off squares have alpha 0.
    const bool on = (int(u * 8) + int(v * 8)) % 2 == 0;
    return Rgba(on ? 240 : 30, on ? 40 : 90, on ? 40 : 200, on ? 255 : 0);
}

std::vector<std::uint8_t> ColourMat(const std::vector<int>& indices) {
    Out o;
    // A colour MAT has one record per index and no cells; each record is type 0, the colour index
    // and four zero words, 24 bytes, with no pixel data after.
    Header(o, TFormat::COLOR8, int(indices.size()), 0);
    for (int i : indices) {
        o.i32(0), o.i32(i);
        for (int k = 0; k < 4; ++k)
            o.i32(0);
    }
    return o.b;
}

std::vector<std::uint8_t> Cmp(const TCMP& cmp) {
    // Tag, the word 0x1E and 56 zero bytes make a 64-byte header, followed by the palette triples
    // and then the light table.
    Out o;
    for (char c : std::string("CMP "))
        o.u8(std::uint8_t(c));
    o.i32(0x1E);
    for (int k = 0; k < 56; ++k)
        o.u8(0);
    for (const RGBTriple& e : cmp.GetRGB())
        o.u8(e.r), o.u8(e.g), o.u8(e.b);
    o.b.insert(o.b.end(), cmp.LightTable().begin(), cmp.LightTable().end());
    return o.b;
}

// A GOB 2.0 container with zeros after the names.
std::vector<std::uint8_t> Gob(const std::vector<test::ContainerFile>& files) {
    return test::GobBytes(files, {std::nullopt, "GOB ", false});
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-samples OUTDIR\n");
        return 2;
    }
    // A slash is appended, so OUTDIR is given without one.
    const std::string dir = std::string(argv[1]) + "/";
    const TCMPPal& pal = DefaultCMPPal();
    TCMPPal warm;
    // Warm palette: entry i is (i, 3i/4, i/3), so 200 gives (200, 150, 66).
    for (int i = 0; i < 256; ++i)
        warm[std::size_t(i)] = {std::uint8_t(i), std::uint8_t(i * 3 / 4), std::uint8_t(i / 3)};
    // The first exception stops the run with status 1; files written before it stay.
    try {
        WriteFileAtomic(dir + "wall8.mat", Texture(TFormat::INDEX, 2, 64, 64, 4, Bricks, pal, false));
        WriteFileAtomic(dir + "floor16.mat", Texture(TFormat::RGB565, 1, 128, 128, 3, Tiles, pal, false));
        WriteFileAtomic(dir + "glass1555.mat", Texture(TFormat::ARGB1555, 1, 64, 64, 1, Glass, pal, true));
        WriteFileAtomic(dir + "sky24.mat", Texture(TFormat::RGB888, 1, 128, 64, 2, Sky, pal, false));
        WriteFileAtomic(dir + "fade4444.mat", Texture(TFormat::RGBA4444, 1, 64, 64, 1, Fade, pal, false));
        WriteFileAtomic(dir + "glow32.mat", Texture(TFormat::RGBA8888, 1, 64, 64, 3, Glow, pal, false));
        WriteFileAtomic(dir + "flags5551.mat", Texture(TFormat::RGBA5551, 1, 32, 32, 1, Flags, pal, false));
        WriteFileAtomic(dir + "own_palette.mat", Texture(TFormat::INDEXCMP, 1, 32, 32, 2, Fade, warm, false));
        WriteFileAtomic(dir + "solid.mat", ColourMat({16, 31, 104}));
        WriteFileAtomic(dir + "default.cmp", Cmp(TCMP()));
        // A level container: textures named after their levels, with those
        // levels' colour maps (the second a warm tint of the default).
        TCMP tinted;
        TCMPPal tint = tinted.GetRGB();
        // Green is cut to three quarters and blue halved: (100, 200, 80) becomes (100, 150, 40).
        for (RGBTriple& c : tint)
            c = {c.r, std::uint8_t(c.g * 3 / 4), std::uint8_t(c.b / 2)};
        tinted.SetRGB(tint);
        WriteFileAtomic(dir + "level.gob",
                        Gob({{"mat\\01wall.mat", Texture(TFormat::INDEX, 2, 64, 64, 4, Bricks, pal, false)},
                             {"mat\\16floor.mat", Texture(TFormat::INDEX, 1, 64, 64, 3, Tiles, pal, false)},
                             {"mat\\16glow.mat", Texture(TFormat::RGBA8888, 1, 64, 64, 3, Glow, pal, false)},
                             {"misc\\cmp\\01narsh.cmp", Cmp(TCMP())},
                             {"misc\\cmp\\16fall.cmp", Cmp(tinted)}}));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make-samples: %s\n", e.what());
        return 1;
    }
    return 0;
}
