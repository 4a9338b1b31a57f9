// Builds MAT files byte by byte for the tests, independently of the reader.
#pragma once

#include "formats/Mat.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace veldo::test {

struct Bytes {
    std::vector<std::uint8_t> b;
    void u8(std::uint8_t v) { b.push_back(v); }
    void u16(std::uint16_t v) {
        u8(std::uint8_t(v));
        u8(std::uint8_t(v >> 8));
    }
    void i32(std::int32_t v) {
        const auto u = std::uint32_t(v);
        for (int s = 0; s < 32; s += 8)
            u8(std::uint8_t(u >> s));
    }
    void raw(std::span<const std::uint8_t> v) { b.insert(b.end(), v.begin(), v.end()); }
    void text(const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
};

struct MatCell {
    std::int32_t SizeX = 0, SizeY = 0, TransparentBool = 0, NumMipMaps = 1;
    std::vector<std::uint8_t> pixels; // every level's bytes, as stored
    std::int32_t Pad0 = 0, Pad1 = 0;  // the cell header's pad words (Pad1: key index)
};

// The header fields from ColorMode to alpha_BitDif that each format is
// written with, as the MAT format table lists them; mat_Type and bits first.
struct FormatHeaderRow {
    TFormat format;
    std::int32_t mat_Type, ColorMode, bits;
    std::int32_t redbits, greenbits, bluebits, shiftR, shiftG, shiftB;
    std::int32_t RedBitDif, GreenBitDif, BlueBitDif, alpha_bpp, alpha_sh, alpha_BitDif;
};
inline constexpr FormatHeaderRow kFormatHeaders[] = {
    {TFormat::INDEX, 2, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {TFormat::INDEXT, 2, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {TFormat::INDEXCMP, 3, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {TFormat::INDEXTCMP, 3, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {TFormat::COLOR8, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {TFormat::RGB565, 2, 1, 16, 5, 6, 5, 11, 5, 0, 3, 2, 3, 0, 0, 0},
    {TFormat::ARGB1555, 2, 1, 16, 5, 5, 5, 10, 5, 0, 3, 3, 3, 1, 15, 7},
    {TFormat::RGBA5551, 2, 2, 16, 5, 5, 5, 11, 6, 1, 3, 3, 3, 1, 0, 7},
    {TFormat::RGBA4444, 2, 2, 16, 4, 4, 4, 12, 8, 4, 4, 4, 4, 4, 0, 4},
    {TFormat::RGB888, 2, 1, 24, 8, 8, 8, 16, 8, 0, 0, 0, 0, 0, 0, 0},
    {TFormat::RGBA8888, 2, 2, 32, 8, 8, 8, 24, 16, 8, 0, 0, 0, 8, 0, 0},
};

// A version 50 header of the format, with no records or cells counted yet.
inline TMatHeader FormatHeader(TFormat format) {
    TMatHeader h;
    for (const FormatHeaderRow& r : kFormatHeaders)
        if (r.format == format) {
            h.mat_Type = r.mat_Type, h.ColorMode = r.ColorMode, h.bits = r.bits;
            h.redbits = r.redbits, h.greenbits = r.greenbits, h.bluebits = r.bluebits;
            h.shiftR = r.shiftR, h.shiftG = r.shiftG, h.shiftB = r.shiftB;
            h.RedBitDif = r.RedBitDif, h.GreenBitDif = r.GreenBitDif, h.BlueBitDif = r.BlueBitDif;
            h.alpha_bpp = r.alpha_bpp, h.alpha_sh = r.alpha_sh, h.alpha_BitDif = r.alpha_BitDif;
        }
    return h;
}

struct MatBuilder {
    TMatHeader header;
    bool autoCounts = true; // record_count and cel_count from the contents
    std::vector<MatCell> cells;
    std::vector<TColorHeader> colors;
    // Texture records as stored; by default one plain record per cell in order.
    std::optional<std::vector<TTextureHeader>> textures;
    std::optional<std::vector<std::uint8_t>> trailer; // e.g. the palette of mat_Type 3

    explicit MatBuilder(TFormat format) : header(FormatHeader(format)) {}

    MatBuilder& cell(MatCell c) {
        cells.push_back(std::move(c));
        return *this;
    }

    std::vector<std::uint8_t> Build() const {
        TMatHeader h = header;
        if (autoCounts) {
            h.record_count = std::int32_t(h.mat_Type == 0 ? colors.size()
                                          : textures      ? textures->size()
                                                          : cells.size());
            h.cel_count = std::int32_t(h.mat_Type == 0 ? 0 : cells.size());
        }
        Bytes out;
        out.raw(std::span(reinterpret_cast<const std::uint8_t*>(h.tag.data()), 4));
        for (std::int32_t v : {h.ver, h.mat_Type, h.record_count, h.cel_count, h.ColorMode, h.bits, h.redbits,
                               h.greenbits, h.bluebits, h.shiftR, h.shiftG, h.shiftB, h.RedBitDif,
                               h.GreenBitDif, h.BlueBitDif, h.alpha_bpp, h.alpha_sh, h.alpha_BitDif})
            out.i32(v);
        if (h.mat_Type == 0) {
            for (const TColorHeader& c : colors) {
                out.i32(c.textype);
                out.i32(c.colornum);
                for (std::int32_t p : c.pads)
                    out.i32(p);
            }
        } else {
            for (const TTextureHeader& t : textures.value_or(std::vector<TTextureHeader>{})) {
                out.i32(t.textype);
                out.i32(t.transparent_color);
                for (std::int32_t p : t.pads)
                    out.i32(p);
                out.u16(t.unk1tha);
                out.u16(t.unk1thb);
                out.i32(t.unk2th);
                out.i32(t.unk3th);
                out.i32(t.unk4th);
                out.i32(t.cel_idx);
            }
            for (std::size_t i = 0; !textures && i < cells.size(); ++i) {
                out.i32(8);
                out.i32(0);
                for (int k = 0; k < 3; ++k)
                    out.i32(0);
                out.u16(0);
                out.u16(0);
                for (int k = 0; k < 3; ++k)
                    out.i32(0);
                out.i32(std::int32_t(i));
            }
            for (const MatCell& c : cells) {
                out.i32(c.SizeX);
                out.i32(c.SizeY);
                out.i32(c.TransparentBool);
                out.i32(c.Pad0);
                out.i32(c.Pad1);
                out.i32(c.NumMipMaps);
                out.raw(c.pixels);
            }
        }
        if (trailer) out.raw(*trailer);
        return out.b;
    }
};

// The texture record of a real 8-bit game texture: its solid colour, the
// engine's 1.0 constants (0x3F800000; the halves at offset 20 read 0 and
// 16256) and 0xBFF78482 at offset 28.
inline TTextureHeader GameTextureRecord(std::int32_t solid, std::int32_t cell) {
    TTextureHeader t;
    t.textype = 8;
    t.transparent_color = solid;
    t.pads = {0x3F800000, 0x3F800000, 0x3F800000};
    t.unk1tha = 0;
    t.unk1thb = 16256;
    t.unk2th = 0;
    t.unk3th = std::int32_t(0xBFF78482);
    t.unk4th = 0;
    t.cel_idx = cell;
    return t;
}

// Deterministic filler bytes.
inline std::vector<std::uint8_t> Pattern(std::size_t n, unsigned seed = 1) {
    std::vector<std::uint8_t> v(n);
    std::uint32_t s = seed * 2654435761u + 12345u;
    for (auto& x : v) {
        s = s * 1103515245u + 12345u;
        x = std::uint8_t(s >> 16);
    }
    return v;
}

// A palette whose entry i is (i, 255 - i, i / 2).
inline TCMPPal RampPalette() {
    TCMPPal p;
    for (int i = 0; i < 256; ++i)
        p[std::size_t(i)] = {std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i / 2)};
    return p;
}

inline std::vector<std::uint8_t> PaletteBytes(const TCMPPal& p) {
    std::vector<std::uint8_t> v;
    for (const RGBTriple& c : p) {
        v.push_back(c.r);
        v.push_back(c.g);
        v.push_back(c.b);
    }
    return v;
}

// Bytes of one cell with `levels` levels of width x height (halving each time).
inline std::size_t LevelBytes(int width, int height, int levels, int bpp) {
    std::size_t n = 0;
    for (int l = 0; l < levels; ++l, width /= 2, height /= 2)
        n += std::size_t(width) * std::size_t(height) * std::size_t(bpp);
    return n;
}

} // namespace veldo::test
