/*
 * Reads Windows bitmaps from a file or from memory into a Raster, and writes Rasters back out as
 * bitmaps. Read parses the file and info headers into a BmpHeader, checks them, and passes control
 * by bit count to Read8Bit, Read16Bit, Read24Bit or Read32Bit. Those share ReadRows and
 * ReadRawRows, which confirm the source holds the rows and charge the pixel budget before the
 * image is allocated. An encoding that no reader handles goes through Unsupported, which notifies
 * and empties the image. Writing chooses a header with LayoutFor; Concatenate then builds the
 * bytes in memory, or WriteLayout hands the header and the bottom-up padded rows to an atomic
 * write.
 */
#include "formats/Bmp.h"

#include "model/ColorEncodings.h"
#include "model/Errors.h"
#include "model/FileIO.h"
#include "model/Limits.h"
#include "model/Notice.h"
#include "model/Util.h"

#include <bit>
#include <cstring>

namespace veldo {

namespace {

// The notice sent, through the caller's Notifier, for every encoding that is left undecoded; the
// image comes back empty and the format is bfCustom.
constexpr const char* kNotSupported = "bitmap format not supported";

// The fields of the file header and of the info header that the reader uses.
struct BmpHeader {
    std::uint32_t offBits = 0;
    std::uint32_t size = 0; // biSize
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = 0;
    std::uint32_t clrUsed = 0;
    // Filled only when the header carries mask words (see maskCount in Read); otherwise they stay
    // zero, and the 16-bit and 32-bit readers then take the compression-0 paths.
    std::uint32_t masks[4] = {0, 0, 0, 0}; // red, green, blue, alpha
    bool hasAlphaMask = false;             // an alpha mask field is present
    limits::PixelBudget* budget = nullptr; // counts the image before it is allocated
    const Notifier* notify = nullptr;      // told of an encoding the reader does not decode
};

// A channel described by a bit mask: shift, width, and how to widen it.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int width = 0;
    // Widens the masked field to 8 bits. Width 1 maps 1 to 255, and width 4 multiplies by 17 (15
    // becomes 255). A width of 8 or more keeps the top 8 bits. Any other width shifts left, so a
    // 5-bit 31 becomes 248, not 255. Width 0 (no mask) always gives 0.
    std::uint8_t operator()(std::uint32_t v) const {
        const std::uint32_t f = (v & mask) >> shift;
        switch (width) {
        case 0:
            return 0;
        case 1:
            return std::uint8_t(f * 255);
        case 4:
            return std::uint8_t(f * 17);
        default:
            return width >= 8 ? std::uint8_t(f >> (width - 8)) : std::uint8_t(f << (8 - width));
        }
    }
};

// A mask must be one run of set bits; an empty mask is a missing channel.
bool MakeChannel(std::uint32_t mask, Channel& c) {
    c.mask = mask;
    if (!mask) return true;
    // For example, mask 0x07E0 gives shift 5 and run 0x3F; 0x3F & 0x40 is 0, so the mask is
    // accepted with width 6. Mask 0x0505 gives run 0x505, and 0x505 & 0x506 is nonzero, so it is
    // refused.
    c.shift = std::countr_zero(mask);
    const std::uint32_t run = mask >> c.shift;
    if ((run & (run + 1)) != 0) return false;
    c.width = std::popcount(run);
    return true;
}

// An encoding the reader does not decode: reported, and an empty image.
TBitmapFormat Unsupported(const BmpHeader& h, Raster& image) {
    // h.notify is always set by Read before any reader runs, so it is never dereferenced while
    // null here.
    Notify(*h.notify, kNotSupported);
    image.Clear();
    return TBitmapFormat::bfCustom;
}

// Reads the rows of a file, bottom-up unless the height is negative, and
// hands each file row with its image row to convert.
template <class Convert>
void ReadRows(ByteSource& f, const BmpHeader& h, int height, bool topDown, Raster& image, Convert convert) {
    // The order of steps matters. Require checks that the source holds every row before the budget
    // is charged and memory is allocated, so a truncated file fails cheaply.
    const std::int64_t stride = BMPRowStride(h.bitCount, h.width);
    f.Seek(h.offBits);
    f.Require(std::uint64_t(stride) * std::uint64_t(height)); // before allocating the image
    h.budget->Take(std::uint64_t(h.width), std::uint64_t(height));
    image.ResetForOverwrite(h.width, height, image.pixelFormat());
    std::vector<std::uint8_t> row(static_cast<std::size_t>(stride));
    for (int i = 0; i < height; ++i) {
        f.Read(row.data(), row.size());
        // In a bottom-up file, file row i fills image row height-1-i. With height 4, the first row
        // read lands in scanline 3.
        convert(row.data(), image.ScanLine(topDown ? i : height - 1 - i));
    }
}

// Rows stored as the image keeps them: read straight into the image where no
// padding follows them.
void ReadRawRows(ByteSource& f, const BmpHeader& h, int height, bool topDown, Raster& image) {
    // The image's pixel format must already be set, because the row size comes from it; every
    // caller first resets the image to 0x0 in the wanted format.
    const std::size_t rowBytes =
        std::size_t(h.width) * std::size_t(Raster::BytesPerPixel(image.pixelFormat()));
    // Rows that carry padding cannot be read in one block. For example, 24-bit width 2 gives 6 row
    // bytes but a stride of 8. Width 4 gives 12 and 12, so it takes the direct path.
    if (std::int64_t(rowBytes) != BMPRowStride(h.bitCount, h.width)) {
        ReadRows(f, h, height, topDown, image,
                 [rowBytes](const std::uint8_t* in, std::uint8_t* out) { std::memcpy(out, in, rowBytes); });
        return;
    }
    f.Seek(h.offBits);
    f.Require(std::uint64_t(rowBytes) * std::uint64_t(height)); // before allocating the image
    h.budget->Take(std::uint64_t(h.width), std::uint64_t(height));
    image.ResetForOverwrite(h.width, height, image.pixelFormat());
    // Return early so that a zero height never asks for ScanLine(-1).
    if (height == 0) return;
    // A bottom-up file starts at the last scanline and walks upward by a negative step.
    const std::ptrdiff_t step = topDown ? std::ptrdiff_t(rowBytes) : -std::ptrdiff_t(rowBytes);
    f.ReadRows(image.ScanLine(topDown ? 0 : height - 1), step, std::size_t(height), rowBytes);
}

TBitmapFormat Read8Bit(ByteSource& f, const BmpHeader& h, int height, bool topDown, Raster& image) {
    // Colour table: after the info header, 4 bytes (blue, green, red, 0) each.
    const std::uint32_t colours = h.clrUsed == 0 || h.clrUsed > 256 ? 256 : h.clrUsed;
    // The table starts after the 14-byte file header and the biSize-byte info header.
    f.Seek(14 + std::uint64_t(h.size));
    TCMPPal palette{};
    // Only the bytes between the table's start and the pixel data are read. For example, offBits
    // 1078 with biSize 40 leaves 1024 bytes, which is 256 entries. A shorter table leaves the
    // remaining palette entries as TCMPPal{} set them.
    const std::uint64_t tableRoom = h.offBits > 14 + h.size ? h.offBits - 14 - h.size : 0;
    std::vector<std::uint8_t> table(std::size_t(std::min<std::uint64_t>(colours * 4ull, tableRoom)));
    f.Read(table.data(), table.size());
    for (std::size_t i = 0; i < table.size() / 4; ++i)
        palette[i] = {table[i * 4 + 2], table[i * 4 + 1], table[i * 4]};

    image.ResetForOverwrite(0, 0, PixelFormat::pf8bit);
    if (h.compression == 0) {
        // Top-down RLE8 is not decoded and goes to Unsupported below.
        ReadRawRows(f, h, height, topDown, image);
    } else if (h.compression == 1 && !topDown) {
        // RLE8: runs and literal stretches, rows from the bottom up.
        f.Seek(h.offBits);
        // All of the remaining data is read into memory before decoding.
        std::vector<std::uint8_t> data(std::size_t(f.Remaining()));
        f.Read(data.data(), data.size());
        // Every two bytes of data give at most 255 pixels: the image may not
        // be larger than that, so a tiny file cannot ask for a huge one.
        if (std::uint64_t(h.width) * std::uint64_t(height) >
            (data.size() / 2 + 1) * limits::kRleMaxPixelsPerPair)
            throw Exception("RLE8 data too short for the image size");
        h.budget->Take(std::uint64_t(h.width), std::uint64_t(height));
        image.Reset(h.width, height, PixelFormat::pf8bit);
        std::size_t p = 0;
        std::int64_t x = 0, y = height - 1; // runs and deltas may push x far past any int
        auto put = [&](std::uint8_t v) {
            // Pixels beyond the width, or below row 0, are dropped, but x still advances, so the
            // runs after them keep their place.
            if (x < h.width && y >= 0) image.ScanLine(int(y))[x] = v;
            ++x;
        };
        // Decoding stops when fewer than two bytes are left, or when every row has been filled.
        while (p + 1 < data.size() && y >= 0) {
            const std::uint8_t count = data[p], value = data[p + 1];
            p += 2;
            if (count) {
                for (int k = 0; k < count; ++k)
                    put(value);
            } else if (value == 0) { // end of line
                x = 0;
                --y;
            } else if (value == 1) { // end of bitmap
                break;
            } else if (value == 2) { // delta
                // A delta whose two bytes are missing ends decoding.
                if (p + 1 >= data.size()) break;
                x += data[p];
                y -= data[p + 1];
                p += 2;
            } else { // literal run, padded to a word
                for (int k = 0; k < value && p < data.size(); ++k)
                    put(data[p++]);
                // An odd literal count is followed by one pad byte. For example, a count of 3
                // consumes 3 pixel bytes and then skips 1.
                if (value & 1) ++p;
            }
        }
    } else {
        return Unsupported(h, image);
    }
    // The palette is set on both the raw path and the RLE8 path, after the pixels.
    image.SetPalette(palette);
    return TBitmapFormat::bf8bit;
}

TBitmapFormat Read16Bit(ByteSource& f, const BmpHeader& h, int height, bool topDown, Raster& image) {
    // The layout is chosen by the green mask together with the compression value (3 means bit
    // fields).
    const std::uint32_t green = h.masks[1];
    const bool alphaMask = h.hasAlphaMask && h.masks[3] != 0;
    // Keeps the 16-bit words exactly as stored, in a 16-bit image of the given pixel format.
    auto copyWords = [&](TBitmapFormat format, PixelFormat pf) {
        image.ResetForOverwrite(0, 0, pf);
        ReadRawRows(f, h, height, topDown, image);
        return format;
    };
    // Rows widened to a 32-bit image; both 4-bit layouts count as ARGB4444 files.
    auto widen = [&](auto widenRow) {
        image.ResetForOverwrite(0, 0, PixelFormat::pf32bit);
        ReadRows(f, h, height, topDown, image, widenRow);
        return alphaMask ? TBitmapFormat::bf16bitA444 : TBitmapFormat::bf16bitX444;
    };

    if (h.compression == 3 && green == 0x07E0)
        return copyWords(TBitmapFormat::bf16bit565, PixelFormat::pf16bit);
    // A green mask of 0x00F0 marks the ARGB4444 layout, which WidenRowARGB4444 widens row by row.
    if (h.compression == 3 && green == 0x00F0)
        return widen([&](const std::uint8_t* in, std::uint8_t* out) {
            WidenRowARGB4444(in, out, std::size_t(h.width));
        });
    if (h.compression == 3 && green == 0x0F00) {
        // An RGBA4444 layout: converted by its masks.
        Channel r, g, b, a;
        if (!MakeChannel(h.masks[0], r) || !MakeChannel(green, g) || !MakeChannel(h.masks[2], b) ||
            !MakeChannel(alphaMask ? h.masks[3] : 0, a))
            return Unsupported(h, image);
        return widen([&](const std::uint8_t* in, std::uint8_t* out) {
            // Each channel is widened through its Channel. Without an alpha mask, out[3] is 255,
            // so the pixels are opaque.
            for (int x = 0; x < h.width; ++x, in += 2, out += 4) {
                const std::uint16_t w = LoadWord(in);
                out[0] = b(w), out[1] = g(w), out[2] = r(w), out[3] = alphaMask ? a(w) : 255;
            }
        });
    }
    // Uncompressed 16-bit rows are taken as 1555 words.
    if (h.compression == 0) return copyWords(TBitmapFormat::bf16bitA1555, PixelFormat::pf15bit);
    // Any compression not handled above is still taken as 1555 when the green mask is 0x03E0.
    if (green == 0x03E0) return copyWords(TBitmapFormat::bf16bitA1555, PixelFormat::pf15bit);
    return Unsupported(h, image);
}

TBitmapFormat Read24Bit(ByteSource& f, const BmpHeader& h, int height, bool topDown, Raster& image) {
    // The compression field is not consulted; the rows are copied as stored.
    image.ResetForOverwrite(0, 0, PixelFormat::pf24bit);
    ReadRawRows(f, h, height, topDown, image);
    return TBitmapFormat::bf24bit;
}

TBitmapFormat Read32Bit(ByteSource& f, const BmpHeader& h, int height, bool topDown, Raster& image) {
    image.ResetForOverwrite(0, 0, PixelFormat::pf32bit);
    const std::uint32_t green = h.masks[1];
    // Uncompressed rows, and rows whose green mask is 0x0000FF00, are copied as stored.
    if (h.compression == 0 || green == 0x0000FF00) {
        ReadRawRows(f, h, height, topDown, image);
    } else if (green == 0x00FF0000) {
        ReadRows(f, h, height, topDown, image, [&](const std::uint8_t* in, std::uint8_t* out) {
            for (int x = 0; x < h.width; ++x, in += 4, out += 4) {
                const std::uint32_t v = std::uint32_t(in[0]) | std::uint32_t(in[1]) << 8 |
                                        std::uint32_t(in[2]) << 16 | std::uint32_t(in[3]) << 24;
                // Bytes 1, 2 and 3 of each pixel become out[0], out[1] and out[2], and out[3] is
                // set to 0.
                out[0] = std::uint8_t(v >> 8), out[1] = std::uint8_t(v >> 16), out[2] = std::uint8_t(v >> 24),
                out[3] = 0;
            }
        });
    } else {
        // Any other layout, converted by its masks; without an alpha mask the
        // pixels are opaque.
        Channel r, g, b, a;
        const bool alphaMask = h.hasAlphaMask && h.masks[3] != 0;
        // A zero green mask is refused here, although a zero red or blue mask is allowed and reads
        // as 0.
        if (!green || !MakeChannel(h.masks[0], r) || !MakeChannel(green, g) || !MakeChannel(h.masks[2], b) ||
            !MakeChannel(alphaMask ? h.masks[3] : 0, a))
            return Unsupported(h, image);
        ReadRows(f, h, height, topDown, image, [&](const std::uint8_t* in, std::uint8_t* out) {
            for (int x = 0; x < h.width; ++x, in += 4, out += 4) {
                const std::uint32_t v = std::uint32_t(in[0]) | std::uint32_t(in[1]) << 8 |
                                        std::uint32_t(in[2]) << 16 | std::uint32_t(in[3]) << 24;
                out[0] = b(v), out[1] = g(v), out[2] = r(v), out[3] = alphaMask ? a(v) : 255;
            }
        });
    }
    return TBitmapFormat::bf32bit;
}

// Decodes into image, reusing its pixel block when it is large enough.
TBitmapFormat Read(ByteSource& f, limits::PixelBudget* budget, const Notifier& notify, Raster& image) {
    // Only the pixels' block is kept from what the image held before.
    image.Transparent = false;
    image.TransparentColor = 0;
    image.alphaFormat = AlphaFormat::afIgnored;
    image.SetPalette(TCMPPal{});
    BmpHeader h;
    f.Seek(0);
    f.Skip(10); // bfType, bfSize, reserved: not tested
    h.offBits = f.ReadU32();
    h.size = f.ReadU32();
    h.width = f.ReadI32();
    h.height = f.ReadI32();
    f.Skip(2); // biPlanes: not tested
    h.bitCount = f.ReadU16();
    h.compression = f.ReadU32();
    f.Skip(12); // biSizeImage, resolutions
    h.clrUsed = f.ReadU32();
    f.Skip(4); // biClrImportant

    // Only the width is checked for a power of two; the height is not.
    if (!IsPowerOfTwo(h.width)) throw Exception("Bitmap size is not a power of 2!");
    // The accepted info header sizes are 40, 52, 56, 108 and 124 bytes.
    if (h.size != 40 && h.size != 52 && h.size != 56 && h.size != 108 && h.size != 124)
        throw Exception("Unsupported BITMAPINFOHEADER");

    // After the 40 basic bytes, a 40-byte header with compression 3 carries 3 masks, a 52-byte
    // header carries 3, and the larger sizes carry 4. The source stands at offset 54 here, which
    // is where those words begin.
    const int maskCount = h.size == 40 ? (h.compression == 3 ? 3 : 0) : h.size == 52 ? 3 : 4;
    for (int i = 0; i < maskCount; ++i)
        h.masks[i] = f.ReadU32();
    h.hasAlphaMask = maskCount == 4;

    // A negative height stores the rows top-down.
    if (h.height == INT32_MIN) throw Exception("Bitmap height out of range");
    const bool topDown = h.height < 0;
    const int height = topDown ? -h.height : h.height;
    limits::PixelBudget fallback;
    // The fallback budget lives on this frame, which outlasts every reader, since each of them
    // returns before Read does.
    h.budget = budget ? budget : &fallback;
    h.notify = &notify;

    switch (h.bitCount) {
    case 8:
        return Read8Bit(f, h, height, topDown, image);
    case 16:
        return Read16Bit(f, h, height, topDown, image);
    case 24:
        return Read24Bit(f, h, height, topDown, image);
    case 32:
        return Read32Bit(f, h, height, topDown, image);
    default:
        return Unsupported(h, image);
    }
}

// Little-endian output helpers.
struct Out {
    std::vector<std::uint8_t> b;
    // Values are written low byte first, so o.u16(0x4D42) emits the bytes 'B' and 'M'.
    void u16(std::uint16_t v) { b.push_back(std::uint8_t(v)), b.push_back(std::uint8_t(v >> 8)); }
    void u32(std::uint32_t v) {
        for (int s = 0; s < 32; s += 8)
            b.push_back(std::uint8_t(v >> s));
    }
    void zeros(std::size_t n) { b.insert(b.end(), n, 0); }
};

// Everything before the pixel rows: the 14-byte file header, the info header
// and the colour table or masks.
struct BmpLayout {
    std::vector<std::uint8_t> header;
    // Bytes per file row, padded to a multiple of 4.
    std::int64_t stride = 0;
};

void CheckWritable(const Raster& image) {
    if (image.pixelFormat() == PixelFormat::pfNone || image.pixelFormat() == PixelFormat::pfCustom)
        throw Exception("Cannot write an image without a pixel format as BMP");
}

// The plain 40-byte header of 8-bit and 24-bit files.
BmpLayout StandardLayout(const Raster& image) {
    // LayoutFor calls this only for pf8bit or pf24bit images, so any format other than pf8bit is
    // written as 24-bit.
    const int bits = image.pixelFormat() == PixelFormat::pf8bit ? 8 : 24;
    const std::int64_t stride = BMPRowStride(bits, image.Width());
    const std::uint32_t tableBytes = bits == 8 ? 1024 : 0;
    // The data starts at 1078 for 8-bit images (14 + 40 + 256*4) and at 54 for 24-bit images.
    const std::uint32_t offBits = 14 + 40 + tableBytes;
    const std::uint64_t imageBytes = std::uint64_t(stride) * std::uint64_t(image.Height());
    Out o;
    o.u16(0x4D42);
    o.u32(std::uint32_t(offBits + imageBytes));
    o.u32(0);
    o.u32(offBits);
    o.u32(40);
    o.u32(std::uint32_t(image.Width()));
    // A positive height marks the rows as bottom-up, which matches Concatenate and WriteLayout.
    o.u32(std::uint32_t(image.Height()));
    o.u16(1);
    o.u16(std::uint16_t(bits));
    o.u32(0);
    o.u32(std::uint32_t(imageBytes));
    o.u32(0), o.u32(0);
    o.u32(bits == 8 ? 256 : 0);
    o.u32(0);
    if (bits == 8)
        for (const RGBTriple& c : image.Palette())
            o.b.insert(o.b.end(), {c.b, c.g, c.r, 0});
    return {std::move(o.b), stride};
}

// The version-4 header with bit-field masks of 16-bit and 32-bit files.
BmpLayout V4Layout(const Raster& image, int bits, const std::uint32_t (&masks)[4], std::uint32_t csType) {
    const std::int64_t stride = BMPRowStride(bits, image.Width());
    const std::uint64_t imageBytes = std::uint64_t(stride) * std::uint64_t(image.Height());
    Out o;
    o.u16(0x4D42);
    // 122 is the 14-byte file header plus the 108-byte version-4 info header.
    o.u32(std::uint32_t(122 + imageBytes));
    o.u32(0);
    o.u32(122);
    o.u32(108);
    o.u32(std::uint32_t(image.Width()));
    o.u32(std::uint32_t(image.Height()));
    o.u16(1);
    o.u16(std::uint16_t(bits));
    o.u32(3);
    o.u32(std::uint32_t(imageBytes));
    // Zero resolutions and zero colour counts follow; 48 bytes later close the header, so 40 + 16
    // + 4 + 48 adds up to 108.
    o.zeros(16);
    for (std::uint32_t m : masks)
        o.u32(m);
    o.u32(csType);
    o.zeros(48);
    return {std::move(o.b), stride};
}

BmpLayout Layout1555(const Raster& image) {
    return V4Layout(image, 16, {0x7C00, 0x03E0, 0x001F, 0x8000}, 0);
}
BmpLayout Layout565(const Raster& image) {
    return V4Layout(image, 16, {0xF800, 0x07E0, 0x001F, 0}, 0);
}
BmpLayout Layout32(const Raster& image, bool alpha) {
    return V4Layout(image, 32, {0x00FF0000, 0x0000FF00, 0x000000FF, alpha ? 0xFF000000u : 0u}, 0x73524742);
}

// The layout WriteBMP uses for an image, by its class.
BmpLayout LayoutFor(const Raster& image) {
    CheckWritable(image);
    switch (image.pixelFormat()) {
    case PixelFormat::pf8bit:
    case PixelFormat::pf24bit:
        return StandardLayout(image);
    case PixelFormat::pf15bit:
        return Layout1555(image); // with or without alpha bits
    case PixelFormat::pf16bit:
        return Layout565(image);
    // pf32bit, and any other format that CheckWritable lets through, is written as 32-bit with an
    // alpha mask.
    default:
        return Layout32(image, true);
    }
}

std::vector<std::uint8_t> Concatenate(const Raster& image, const BmpLayout& layout) {
    std::vector<std::uint8_t> bytes(layout.header);
    const std::size_t start = bytes.size();
    // resize zero-fills the buffer, so the pad bytes after each row come out as zeros.
    bytes.resize(start + std::size_t(layout.stride) * std::size_t(image.Height()), 0);
    std::uint8_t* dst = bytes.data() + start;
    // The image's last scanline is written first, because the file is bottom-up.
    for (int y = image.Height() - 1; y >= 0; --y, dst += layout.stride)
        std::memcpy(dst, image.ScanLine(y), image.RowBytes());
    return bytes;
}

// Writes header and rows, bottom-up, each padded to the stride, straight from
// the image.
void WriteLayout(const Raster& image, const BmpLayout& layout, const std::string& path,
                 AtomicFileSet* set = nullptr) {
    static const std::uint8_t zeros[4] = {0, 0, 0, 0};
    // Assumes RowBytes is at most the stride. For example, 24-bit width 5 gives 15 row bytes, a
    // stride of 16 and a pad of 1.
    const std::size_t pad = std::size_t(layout.stride) - image.RowBytes();
    std::vector<std::span<const std::uint8_t>> pieces;
    pieces.reserve(1 + 2 * std::size_t(image.Height()));
    pieces.emplace_back(layout.header);
    for (int y = image.Height() - 1; y >= 0; --y) {
        // Pieces point into the image's own rows, so the image must outlive the Add or write call
        // below.
        pieces.emplace_back(image.ScanLine(y), image.RowBytes());
        if (pad) pieces.emplace_back(zeros, pad);
    }
    if (set)
        set->Add(path, pieces);
    else
        WriteFileAtomic(path, pieces);
}

void RequireFormat(const Raster& image, PixelFormat a, PixelFormat b = PixelFormat::pfNone) {
    // The second format defaults to pfNone, so the check takes either one or two formats.
    if (image.pixelFormat() != a && image.pixelFormat() != b)
        throw Exception("BMP writer given an image of another pixel format");
}

} // namespace

// Rounds the row's bits up to whole 32-bit words. For example, 24 bits at width 5 gives 120 + 31 =
// 151, then 151 / 32 = 4 words, which is 16 bytes.
std::int64_t BMPRowStride(int bitCount, std::int64_t width) {
    return 4 * ((std::int64_t(bitCount) * width + 31) / 32);
}

std::string BitmapFormatName(int value, std::string_view fallback) {
    static const char* const names[] = {"bf8bit",      "bf16bitX1555", "bf16bitA1555",
                                        "bf16bitX444", "bf16bitA444",  "bf16bit565",
                                        "bf24bit",     "bf32bit",      "bfCustom"};
    // Names follow the enumeration's order from 0 to 8; any other value returns the fallback.
    return value >= 0 && value <= 8 ? names[value] : std::string(fallback);
}

TBitmapFormat DetectBitmapFormat(const Raster& image) {
    switch (image.pixelFormat()) {
    case PixelFormat::pf8bit:
        return TBitmapFormat::bf8bit;
    case PixelFormat::pf15bit:
        for (int y = 0; y < image.Height(); ++y) {
            const std::uint8_t* p = image.ScanLine(y);
            for (int x = 0; x < image.Width(); ++x)
                if (p[2 * x + 1] & 0x80) return TBitmapFormat::bf16bitA1555;
        }
        return TBitmapFormat::bf16bitX1555;
    case PixelFormat::pf16bit:
        return TBitmapFormat::bf16bit565;
    case PixelFormat::pf24bit:
        return TBitmapFormat::bf24bit;
    case PixelFormat::pf32bit:
        return TBitmapFormat::bf32bit;
    default:
        return TBitmapFormat::bfCustom;
    }
}

BmpImage ReadBMP(const std::string& path, limits::PixelBudget* budget, const Notifier& notify) {
    BmpImage read;
    read.encoding = ReadBMP(path, read.image, budget, notify);
    return read;
}

TBitmapFormat ReadBMP(const std::string& path, Raster& image, limits::PixelBudget* budget,
                      const Notifier& notify) {
    // A FileSource over the file; it shares the reading path of ReadBMPFromMemory below.
    FileSource f(path);
    return Read(f, budget, notify, image);
}

BmpImage ReadBMPFromMemory(const std::vector<std::uint8_t>& bytes, limits::PixelBudget* budget,
                           const Notifier& notify) {
    MemorySource f(bytes);
    BmpImage read;
    read.encoding = Read(f, budget, notify, read.image);
    return read;
}

std::vector<std::uint8_t> EncodeBMP(const Raster& image) {
    // Builds the whole file in memory, with the same header that WriteBMP would use.
    return Concatenate(image, LayoutFor(image));
}

void WriteBMP(const Raster& image, const std::string& path) {
    WriteLayout(image, LayoutFor(image), path);
}

void WriteBMP(const Raster& image, const std::string& path, AtomicFileSet& set) {
    // The file is added to the caller's set and lands with that set's other files when the caller
    // commits it.
    WriteLayout(image, LayoutFor(image), path, &set);
}

void WriteBMP1555(const Raster& image, const std::string& path) {
    // A pf16bit image is accepted too; its words are written unchanged under the 1555 masks.
    RequireFormat(image, PixelFormat::pf15bit, PixelFormat::pf16bit);
    WriteLayout(image, Layout1555(image), path);
}

void WriteBMP565(const Raster& image, const std::string& path) {
    RequireFormat(image, PixelFormat::pf16bit, PixelFormat::pf15bit);
    WriteLayout(image, Layout565(image), path);
}

void WriteBMP32(const Raster& image, bool alpha, const std::string& path) {
    RequireFormat(image, PixelFormat::pf32bit);
    // When alpha is false, the alpha mask is 0, so readers treat the fourth byte as unused.
    WriteLayout(image, Layout32(image, alpha), path);
}

} // namespace veldo
