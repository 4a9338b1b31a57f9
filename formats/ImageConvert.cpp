/*
 * Turns 32-bit BGRA pictures into texture levels of each MAT format, rebuilds what the game shows
 * of an encoded level, and assembles cells into a TBMPARRAY. EncodeLevel picks the encoding by
 * options.format. ConvertCell encodes the cell, scores it by PSNR against GameView, and encodes
 * each mip from the full-size picture. ConvertToTexture adds every cell before that cell's mips,
 * then sets the palette and transparency once all cells are in. ReadPicture picks ReadPNG or
 * ReadBMP by the file's first bytes and puts the path into any reader error.
 */
#include "formats/ImageConvert.h"

#include "formats/Bmp.h"
#include "model/ColorEncodings.h"
#include "model/Errors.h"
#include "model/FileIO.h"

#include <algorithm>
#include <cstring>

namespace veldo {

namespace {

// Works on its own copy, setting byte 3 of every 4-byte BGRA pixel to 255, so the caller's image
// keeps its alpha.
Raster Opaque(Raster bgra) {
    for (std::size_t i = 3; i < bgra.ByteCount(); i += 4)
        bgra.Bits()[i] = 255;
    return bgra;
}

// Field values of a QuantiseToFields result packed into 16-bit words.
template <class Pack> Raster PackWords(const Raster& fields, PixelFormat pf, Pack pack) {
    // QuantiseToFields leaves fields in BGRA byte order, so pack gets red from p[2], green from
    // p[1], blue from p[0] and alpha from p[3], and each pixel becomes one 2-byte word.
    Raster out(fields.Width(), fields.Height(), pf);
    for (int y = 0; y < fields.Height(); ++y) {
        const std::uint8_t* p = fields.ScanLine(y);
        std::uint8_t* o = out.ScanLine(y);
        for (int x = 0; x < fields.Width(); ++x, p += 4, o += 2)
            StoreWord(o, pack(p[2], p[1], p[0], p[3]));
    }
    return out;
}

// Field values widened in place as the MAT reader widens them.
template <class Widen> Raster WidenFields(Raster fields, Widen widen) {
    std::uint8_t* p = fields.Bits();
    for (std::size_t i = 0; i < fields.ByteCount(); i += 4)
        widen(p + i);
    // Marks alpha as carrying real values, so the 32-bit result is not taken as opaque.
    fields.alphaFormat = AlphaFormat::afDefined;
    return fields;
}

// A field of `bits` bits as the game widens it (to the nearest of 0..255).
std::uint8_t Expand(unsigned field, int bits) {
    // Rounds field*255/top to the nearest integer: for 5 bits top is 31, field 16 gives
    // (4080+15)/31 = 132 and field 31 gives 255.
    const unsigned top = (1u << bits) - 1;
    return std::uint8_t((field * 255u + top / 2) / top);
}

} // namespace

Raster EncodeLevel(const Raster& bgra, const ConvertOptions& options) {
    const DitherKind dither = options.quantise.dither;
    switch (options.format) {
    case TFormat::INDEX:
    case TFormat::INDEXCMP:
    case TFormat::INDEXT:
    case TFormat::INDEXTCMP: {
        QuantiseOptions q = options.quantise;
        // Only the transparent indexed formats send alpha below 128 to index 0, and only those get
        // palette entry 0 as their key colour below.
        q.transparentToZero = IsTransparentFormat(options.format);
        Raster out = QuantiseToPalette(bgra, options.palette, q);
        if (q.transparentToZero) {
            out.Transparent = true;
            out.TransparentColor = RGBToColor(options.palette[0]);
        }
        return out;
    }
    case TFormat::RGB565:
        // Red goes in bits 11..15, green in 5..10 and blue in 0..4: fields 31, 63, 31 pack to
        // 0xFFFF.
        return PackWords(
            QuantiseToFields(bgra, 5, 6, 5, 0, dither), PixelFormat::pf16bit,
            [](unsigned r, unsigned g, unsigned b, unsigned) { return std::uint16_t(r << 11 | g << 5 | b); });
    case TFormat::ARGB1555: {
        Raster out = PackWords(QuantiseToFields(bgra, 5, 5, 5, 1, dither), PixelFormat::pf15bit,
                               [](unsigned r, unsigned g, unsigned b, unsigned a) {
                                   return std::uint16_t(a << 15 | r << 10 | g << 5 | b);
                               });
        // Set for every ARGB1555 level, whatever the alpha bits hold.
        out.Transparent = true;
        return out;
    }
    case TFormat::RGBA5551:
        return WidenFields(QuantiseToFields(bgra, 5, 5, 5, 1, dither), [](std::uint8_t* p) {
            p[0] = Widen5(p[0]), p[1] = Widen5(p[1]), p[2] = Widen5(p[2]), p[3] = Widen1(p[3]);
        });
    case TFormat::RGBA4444:
        return WidenFields(QuantiseToFields(bgra, 4, 4, 4, 4, dither), [](std::uint8_t* p) {
            p[0] = Widen4(p[0]), p[1] = Widen4(p[1]), p[2] = Widen4(p[2]), p[3] = Widen4(p[3]);
        });
    case TFormat::RGB888: {
        // Copies blue, green and red into 3 bytes per pixel and drops alpha.
        Raster out(bgra.Width(), bgra.Height(), PixelFormat::pf24bit);
        for (int y = 0; y < bgra.Height(); ++y) {
            const std::uint8_t* p = bgra.ScanLine(y);
            std::uint8_t* o = out.ScanLine(y);
            for (int x = 0; x < bgra.Width(); ++x, p += 4, o += 3)
                o[0] = p[0], o[1] = p[1], o[2] = p[2];
        }
        return out;
    }
    case TFormat::RGBA8888: {
        Raster out = bgra;
        out.alphaFormat = AlphaFormat::afDefined;
        return out;
    }
    // Any format without a case here, the BMP one included, is refused.
    default:
        throw Exception(std::string("Cannot convert pictures to the format \"") + FormatName(options.format) +
                        "\"");
    }
}

Raster GameView(const Raster& level, TFormat format) {
    const TFormatInfo& info = FormatInfo(format);
    Raster view;
    if (info.indexed()) {
        // Every palette index is opaque except index 0 of transparent formats, which gets alpha 0.
        std::array<std::uint8_t, 256> alpha;
        alpha.fill(255);
        if (info.transparent()) alpha[0] = 0;
        view = ExpandToBGRA(level, &alpha);
    } else if (info.bits == 16 && info.colorMode == 2) {
        // RGBA5551 and RGBA4444: stored widened by the reader's factors; the
        // game widens the fields to the full range.
        const int bits = info.redbits, alphaBits = info.alphaBpp;
        view = level;
        std::uint8_t* p = view.Bits();
        for (std::size_t i = 0; i < view.ByteCount(); i += 4) {
            for (int k = 0; k < 3; ++k)
                p[i + k] = Expand(p[i + k] >> (8 - bits), bits);
            p[i + 3] = Expand(p[i + 3] >> (8 - alphaBits), alphaBits);
        }
    } else {
        view = ExpandToBGRA(level, nullptr, /*keepZeroAlpha=*/true);
    }
    // Formats without alpha are shown opaque whatever the level holds.
    return info.alpha() ? view : Opaque(std::move(view));
}

ConvertedCell ConvertCell(const Raster& bgra, const ConvertOptions& options) {
    // Checked before any encoding, so a bad count costs no work.
    if (options.mips < 0 || options.mips > limits::kMaxMips)
        throw Exception("A cell has 0 to " + std::to_string(limits::kMaxMips) + " mips");
    ConvertedCell out;
    out.cell = EncodeLevel(bgra, options);
    // For formats without alpha the input is compared opaque, so alpha the format cannot keep does
    // not lower the PSNR.
    const Raster wanted = FormatInfo(options.format).alpha() ? bgra : Opaque(bgra);
    out.psnr = PSNR(wanted, GameView(out.cell, options.format));
    // Each mip is made from the full-size picture at its level, not from the mip before it, then
    // encoded like the cell.
    for (int level = 1; level <= options.mips; ++level)
        out.mips.push_back(EncodeLevel(LinearLightMip(bgra, level), options));
    return out;
}

TBMPARRAY ConvertToTexture(const std::vector<Raster>& pictures, const ConvertOptions& options,
                           std::vector<double>* psnr) {
    TBMPARRAY array;
    array.SetFormat(options.format);
    for (const Raster& picture : pictures) {
        ConvertedCell c = ConvertCell(picture, options);
        array.AddCellFromBMP(std::move(c.cell));
        // Each cell's mips are added right after that cell, so they stay with it.
        for (Raster& mip : c.mips)
            array.AddSubMipMapFromBMP(std::move(mip));
        if (psnr) psnr->push_back(c.psnr);
    }
    const TFormatInfo& format = FormatInfo(options.format);
    // The palette and key colour depend only on the options, so they are set once after all the
    // cells.
    if (format.indexed()) array.SetCMP(options.palette);
    if (format.indexed() && format.transparent()) {
        array.isTransparent = true;
        array.keyIndex = 0;
        array.transparentColor = RGBToColor(options.palette[0]);
    }
    return array;
}

namespace {

enum class PictureKind { Png, Bmp, None };

// What a file holds, by its first bytes rather than its name: a texture or a
// text file named as a picture is told apart before a reader takes it in.
PictureKind PictureKindOf(const std::string& path) {
    FileSource f(path);
    std::uint8_t start[8] = {};
    // A file shorter than 8 bytes is read only as far as it goes, and the rest of start stays
    // zero. Such a file can never match the PNG signature, but 2 bytes are enough for a BMP.
    const std::size_t n = std::size_t(std::min<std::uint64_t>(sizeof start, f.Size()));
    f.Read(start, n);
    static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (n == sizeof kPng && std::memcmp(start, kPng, sizeof kPng) == 0) return PictureKind::Png;
    if (n >= 2 && start[0] == 'B' && start[1] == 'M') return PictureKind::Bmp;
    return PictureKind::None;
}

} // namespace

Raster ReadPicture(const std::string& path, limits::PixelBudget* budget, const Notifier& notify) {
    const PictureKind kind = PictureKindOf(path); // a file that cannot be opened says so, naming it
    if (kind == PictureKind::None)
        throw Exception("Cannot read the picture " + path + ": it is not a PNG or BMP file");
    try {
        if (kind == PictureKind::Png) {
            const PngImage png = ReadPNG(path, budget);
            return ExpandToBGRA(png.image, &png.paletteAlpha, /*keepZeroAlpha=*/true);
        }
        const Raster bmp = ReadBMP(path, budget, notify).image;
        // ReadBMP gives an empty image for an encoding it does not decode, after notifying; this
        // turns that into an error.
        if (bmp.Empty()) throw Exception("bitmap format not supported");
        return ExpandToBGRA(bmp);
    } catch (const EFOpenError&) {
        // The open error is passed on as it is, without the path prefix added below.
        throw; // names the file
    } catch (const Exception& e) {
        // Every other reader error gets the path and the reader's message.
        throw Exception("Cannot read the picture " + path + ": " + e.what());
    }
}

Raster FitPngToFormat(const PngImage& png, TFormat format) {
    // These formats keep the PNG's pixels as read.
    if (format == TFormat::BMP || format == TFormat::COLOR8) return png.image;
    if (IsIndexedFormat(format)) {
        if (png.image.pixelFormat() != PixelFormat::pf8bit)
            throw Exception(
                "An 8-bit texture needs indexed PNGs (veldo-cli convert maps pictures to a palette)");
        return png.image;
    }
    ConvertOptions options;
    options.format = format;
    Raster bgra = ExpandToBGRA(png.image, &png.paletteAlpha, /*keepZeroAlpha=*/true);
    switch (format) {
    case TFormat::RGB565:
    case TFormat::ARGB1555:
    case TFormat::RGB888:
        // Only these formats get 16-bit or 24-bit images here; the other formats keep the 32-bit
        // expansion.
        return EncodeLevel(bgra, options);
    default:
        // 4444, 5551 and 32-bit textures keep 32-bit images; the MAT writer
        // narrows them as it does those of BMP files.
        return bgra;
    }
}

} // namespace veldo
