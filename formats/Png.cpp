/*
 * Reads and writes PNG images through libspng, whose functions are reached only through the table
 * that Spng() builds on first use: on most platforms it is loaded with dlopen, and on Windows and
 * WebAssembly it is linked. Decode checks the signature and sets chunk and image limits. It counts
 * the pixels against a budget and checks that the IDAT bytes could inflate to the image before any
 * pixel memory is allocated. It then yields an 8-bit indexed raster, with low bit depths unpacked,
 * or a 24/32-bit BGR(A) raster, with 16-bit samples rounded to 8. EncodePNG picks the colour type
 * from the raster's pixel format and writes an indexed image with an optional key-index tRNS, or
 * RGB(A) rows converted one at a time, into a memory buffer that WritePNG hands to atomic file
 * writing.
 */
#include "formats/Png.h"

#include "model/ColorEncodings.h"
#include "model/Errors.h"
#include "model/FileIO.h"
#include "model/Util.h"

#include <spng.h>

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
#include <dlfcn.h>
#endif

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>

namespace veldo {

namespace {

// The largest ratio of inflated to deflated bytes deflate can reach (runs of
// 258 bytes coded in about two bits each), with room for tiny streams.
constexpr std::uint64_t kMaxInflateRatio = 1032;
constexpr std::uint64_t kInflateSlack = 1024;

// libspng is loaded the first time a PNG file is read or written, not when
// the program starts: most runs never touch a PNG, and mapping and relocating
// libspng and zlib at start is a tenth of what a small command takes. (Native
// Windows builds and the WebAssembly module link it as usual.)
// clang-format off
#define VELDO_SPNG_FUNCTIONS(X)                                                           \
    X(ctx_new) X(ctx_free) X(strerror) X(set_png_buffer) X(set_chunk_limits)              \
    X(set_image_limits) X(get_ihdr) X(get_trns) X(get_plte) X(decode_image)               \
    X(decoded_image_size) X(set_option) X(set_ihdr) X(set_plte) X(set_trns)               \
    X(encode_image) X(encode_row) X(get_png_buffer)
// clang-format on

struct SpngLibrary {
// The argument names a member: it cannot be parenthesised.
// NOLINTNEXTLINE(bugprone-macro-parentheses)
#define VELDO_SPNG_MEMBER(name) decltype(&::spng_##name) name = nullptr;
    // Expands to one pointer member per listed function, typed from the address of the real
    // declaration and null until LoadSpng fills it in.
    VELDO_SPNG_FUNCTIONS(VELDO_SPNG_MEMBER)
#undef VELDO_SPNG_MEMBER
};

SpngLibrary LoadSpng() {
    SpngLibrary library;
#if defined(_WIN32) || defined(__EMSCRIPTEN__)
// With libspng linked, each member takes the address of the linked function, so there is no handle
// and no error path.
#define VELDO_SPNG_FIND(name) library.name = &::spng_##name;
#else
    struct Closer {
        void operator()(void* handle) const { ::dlclose(handle); }
    };
    const auto unavailable = [](const std::string& why) {
        return Exception("PNG files cannot be read or written here: " + why);
    };
    // RTLD_NOW resolves every symbol while the library opens, and RTLD_LOCAL keeps its symbols out
    // of the global scope. The unique_ptr closes the handle if any lookup below throws.
    std::unique_ptr<void, Closer> handle(::dlopen(VELDO_SPNG_LIBRARY, RTLD_NOW | RTLD_LOCAL));
    if (!handle) {
        const char* why = ::dlerror();
        // dlerror may return null; the library name then stands as the reason.
        throw unavailable(why ? why : VELDO_SPNG_LIBRARY);
    }
    const auto find = [&](auto& function, const char* name) {
        // The dlsym result is cast to the member's own pointer type, which is deduced from the
        // reference passed in.
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(handle.get(), name));
        if (!function) throw unavailable(std::string(VELDO_SPNG_LIBRARY) + " has no " + name);
    };
#define VELDO_SPNG_FIND(name) find(library.name, "spng_" #name);
#endif
    VELDO_SPNG_FUNCTIONS(VELDO_SPNG_FIND)
#undef VELDO_SPNG_FIND
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
    (void)handle.release(); // the library stays loaded while the program runs
#endif
    return library;
}

// Loaded once, on first use; a failed load is tried again on the next use.
const SpngLibrary& Spng() {
    // C++ makes the initialisation of a function-local static thread-safe. If LoadSpng throws, the
    // static is left uninitialised, which is why the next call tries again.
    static const SpngLibrary library = LoadSpng();
    return library;
}

struct CtxDeleter {
    // A Ctx only holds a context returned by ctx_new, so the table is already loaded when this
    // runs; unique_ptr never calls the deleter for null.
    void operator()(spng_ctx* ctx) const { Spng().ctx_free(ctx); }
};
using Ctx = std::unique_ptr<spng_ctx, CtxDeleter>;

[[noreturn]] void Fail(const char* what, int err) {
    // Messages read as "what: libspng's text for the code".
    throw Exception(std::string(what) + ": " + Spng().strerror(err));
}

void Check(int err, const char* what) {
    // libspng returns 0 on success; any other code throws.
    if (err) Fail(what, err);
}

std::uint32_t BigEndian32(const std::uint8_t* p) {
    // PNG chunk lengths are big-endian: the bytes 00 00 01 00 give 256.
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// The bytes of the IDAT chunks, found by walking the chunk headers (each
// length checked against the bytes left; libspng checks the rest).
std::uint64_t CompressedBytes(std::span<const std::uint8_t> b) {
    std::uint64_t sum = 0;
    std::size_t p = 8; // after the signature
    // The first test keeps b.size() - p from wrapping. A chunk needs 12 bytes besides its data
    // (length, type, CRC), so a chunk with 100 data bytes moves p by 112.
    while (p <= b.size() && b.size() - p >= 12) {
        const std::uint32_t length = BigEndian32(b.data() + p);
        // A length that runs past the end stops the walk, so only chunks fully present are
        // counted.
        if (length > b.size() - p - 12) break;
        const std::uint8_t* type = b.data() + p + 4;
        if (std::memcmp(type, "IDAT", 4) == 0) sum += length;
        if (std::memcmp(type, "IEND", 4) == 0) break;
        p += 12 + std::size_t(length);
    }
    return sum;
}

// Samples per pixel for the stored colour type; indexed and greyscale both give 1.
int Channels(std::uint8_t colourType) {
    switch (colourType) {
    case SPNG_COLOR_TYPE_TRUECOLOR:
        return 3;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
        return 2;
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
        return 4;
    default:
        return 1;
    }
}

// Blue and red swapped in place: RGB(A) rows from libspng become the
// raster's BGR(A).
void SwapRedBlue(Raster& image) {
    // Called only for 24- and 32-bit rasters, so step is 3 or 4.
    const int step = Raster::BytesPerPixel(image.pixelFormat());
    std::uint8_t* p = image.Bits();
    const std::size_t n = std::size_t(image.Width()) * std::size_t(image.Height());
    for (std::size_t i = 0; i < n; ++i, p += step)
        std::swap(p[0], p[2]);
}

PngImage Decode(std::span<const std::uint8_t> bytes, limits::PixelBudget* budget) {
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < 8 || std::memcmp(bytes.data(), kSignature, 8) != 0)
        throw Exception("Not a PNG file (no PNG signature)");

    // Flag 0 makes a decoder context.
    Ctx ctx(Spng().ctx_new(0));
    if (!ctx) throw Exception("PNG decoder could not start");
    Check(Spng().set_png_buffer(ctx.get(), bytes.data(), bytes.size()), "Bad PNG file");
    // No chunk can be larger than the file; kept ancillary chunks neither.
    Check(Spng().set_chunk_limits(ctx.get(), bytes.size(), bytes.size()), "Bad PNG file");
    // Width and height are each capped at 64 times limits::kMaxWidth; the pixel budget below
    // bounds their product.
    Check(Spng().set_image_limits(ctx.get(), std::uint32_t(limits::kMaxWidth) * 64,
                                  std::uint32_t(limits::kMaxWidth) * 64),
          "Bad PNG file");

    spng_ihdr ihdr{};
    Check(Spng().get_ihdr(ctx.get(), &ihdr), "Bad PNG file");
    PngImage out;
    out.colourType = ihdr.color_type;
    out.bitDepth = ihdr.bit_depth;
    out.interlaced = ihdr.interlace_method != 0;
    // Palette entries that tRNS gives no value stay opaque.
    out.paletteAlpha.fill(255);

    spng_trns trns{};
    const int trnsErr = Spng().get_trns(ctx.get(), &trns);
    // SPNG_ECHUNKAVAIL only means there is no tRNS chunk; any other error makes the file bad.
    if (trnsErr && trnsErr != SPNG_ECHUNKAVAIL) Fail("Bad PNG file", trnsErr);
    const bool hasTrns = trnsErr == 0;
    const bool indexed = ihdr.color_type == SPNG_COLOR_TYPE_INDEXED;
    // A tRNS chunk on a greyscale or truecolour image also sets hasAlpha, so that image decodes to
    // 32 bits with the key colour made transparent. An indexed image keeps its alpha in
    // paletteAlpha instead.
    out.hasAlpha = hasTrns || ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
                   ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;

    // The image is counted, and its compressed data must be able to hold
    // it, before any pixel memory is allocated.
    limits::PixelBudget fallback;
    (budget ? budget : &fallback)->Take(ihdr.width, ihdr.height);
    // For example, a 256 x 256 RGBA image at 8 bits stores 2,097,152 bits, or 262,144 bytes. It
    // then needs at least 254 IDAT bytes, because 254 * 1032 + 1024 is the first such bound to
    // reach 262,144. Row filter bytes are not counted.
    const std::uint64_t storedBits =
        std::uint64_t(ihdr.width) * ihdr.height * std::uint64_t(Channels(ihdr.color_type)) * ihdr.bit_depth;
    if (storedBits / 8 > CompressedBytes(bytes) * kMaxInflateRatio + kInflateSlack)
        throw Exception("PNG image data too short for an image of " + std::to_string(ihdr.width) + " x " +
                        std::to_string(ihdr.height) + " pixels");
    const int width = int(ihdr.width), height = int(ihdr.height);

    if (indexed) {
        spng_plte plte{};
        Check(Spng().get_plte(ctx.get(), &plte), "Bad PNG file");
        TCMPPal palette{};
        // Entries past the PLTE count stay zero.
        for (std::uint32_t i = 0; i < plte.n_entries && i < 256; ++i)
            palette[i] = {plte.entries[i].red, plte.entries[i].green, plte.entries[i].blue};
        if (hasTrns)
            for (std::uint32_t i = 0; i < trns.n_type3_entries && i < 256; ++i)
                out.paletteAlpha[i] = trns.type3_alpha[i];
        out.image.ResetForOverwrite(width, height, PixelFormat::pf8bit);
        out.image.SetPalette(palette);
        if (ihdr.bit_depth == 8) {
            Check(Spng().decode_image(ctx.get(), out.image.Bits(), out.image.ByteCount(), SPNG_FMT_PNG, 0),
                  "Bad PNG image data");
        } else {
            // Packed indices, most significant bits first, unpacked row by row.
            std::size_t size = 0;
            Check(Spng().decoded_image_size(ctx.get(), SPNG_FMT_PNG, &size), "Bad PNG file");
            std::vector<std::uint8_t> packed(size);
            Check(Spng().decode_image(ctx.get(), packed.data(), packed.size(), SPNG_FMT_PNG, 0),
                  "Bad PNG image data");
            const int depth = ihdr.bit_depth;
            // Rows of the packed buffer are taken as rowBytes long. For example, width 5 at depth
            // 2 gives (10 + 7) / 8 = 2 bytes.
            const std::size_t rowBytes = (std::size_t(width) * std::size_t(depth) + 7) / 8;
            const unsigned mask = (1u << depth) - 1;
            for (int y = 0; y < height; ++y) {
                const std::uint8_t* in = packed.data() + rowBytes * std::size_t(y);
                std::uint8_t* row = out.image.ScanLine(y);
                for (int x = 0; x < width; ++x) {
                    const std::size_t bit = std::size_t(x) * std::size_t(depth);
                    // At depth 2 and x = 5 the bit offset is 10: byte 1, shifted right by 8 - 2 -
                    // 2 = 4, masked with 3.
                    row[x] = std::uint8_t((in[bit / 8] >> (8 - depth - int(bit % 8))) & mask);
                }
            }
        }
        return out;
    }

    // Greyscale images are expanded to RGB or RGBA here as well.
    const PixelFormat pf = out.hasAlpha ? PixelFormat::pf32bit : PixelFormat::pf24bit;
    out.image.ResetForOverwrite(width, height, pf);
    if (out.hasAlpha) out.image.alphaFormat = AlphaFormat::afDefined;
    if (ihdr.bit_depth == 16) {
        // Reduced to 8 bits with rounding: libspng's own 8-bit output drops
        // the low byte.
        std::size_t size = 0;
        Check(Spng().decoded_image_size(ctx.get(), SPNG_FMT_RGBA16, &size), "Bad PNG file");
        // RGBA16 always gives four samples per pixel, so w advances by 4 even when step is 3 and
        // the alpha sample is dropped.
        std::vector<std::uint16_t> wide(size / 2);
        Check(Spng().decode_image(ctx.get(), wide.data(), wide.size() * 2, SPNG_FMT_RGBA16, SPNG_DECODE_TRNS),
              "Bad PNG image data");
        const int step = out.hasAlpha ? 4 : 3;
        std::uint8_t* p = out.image.Bits();
        const std::uint16_t* w = wide.data();
        const std::size_t n = std::size_t(width) * std::size_t(height);
        for (std::size_t i = 0; i < n; ++i, p += step, w += 4) {
            for (int c = 0; c < step; ++c)
                p[c] = std::uint8_t((std::uint32_t(w[c]) * 255u + 32767u) / 65535u);
        }
    } else {
        // Depths below 16 come out of libspng as RGB8 or RGBA8; tRNS is applied only when alpha is
        // kept.
        Check(Spng().decode_image(ctx.get(), out.image.Bits(), out.image.ByteCount(),
                                  out.hasAlpha ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8,
                                  out.hasAlpha ? SPNG_DECODE_TRNS : 0),
              "Bad PNG image data");
    }
    SwapRedBlue(out.image);
    return out;
}

// One output row in the file's channel order, from one raster row.
void ConvertRow(const Raster& image, int y, std::uint8_t* out) {
    const std::uint8_t* p = image.ScanLine(y);
    const int w = image.Width();
    switch (image.pixelFormat()) {
    case PixelFormat::pf16bit:
        for (int x = 0; x < w; ++x, p += 2, out += 3) {
            const unsigned v = unsigned(p[0]) | unsigned(p[1]) << 8;
            // pf16bit is read as little-endian 565 words: red in the top 5 bits, green in the
            // middle 6, blue in the low 5, each widened to 8 bits.
            out[0] = Widen5(v >> 11), out[1] = Widen6((v >> 5) & 63), out[2] = Widen5(v & 31);
        }
        break;
    case PixelFormat::pf15bit:
        for (int x = 0; x < w; ++x, p += 2, out += 4) {
            const unsigned v = unsigned(p[0]) | unsigned(p[1]) << 8;
            out[0] = Widen5((v >> 10) & 31), out[1] = Widen5((v >> 5) & 31), out[2] = Widen5(v & 31);
            // pf15bit holds 1555 words: the top bit becomes alpha 255 or 0, which is why this
            // format writes four bytes per pixel.
            out[3] = (v & 0x8000) ? 255 : 0;
        }
        break;
    case PixelFormat::pf24bit:
        for (int x = 0; x < w; ++x, p += 3, out += 3)
            out[0] = p[2], out[1] = p[1], out[2] = p[0];
        break;
    // pf8bit never reaches ConvertRow, and pfNone and pfCustom are refused by EncodePNG, so this
    // branch handles the 32-bit rasters.
    default: // pf32bit
        for (int x = 0; x < w; ++x, p += 4, out += 4)
            out[0] = p[2], out[1] = p[1], out[2] = p[0], out[3] = p[3];
        break;
    }
}

} // namespace

PngImage ReadPNGFromMemory(std::span<const std::uint8_t> bytes, limits::PixelBudget* budget) {
    return Decode(bytes, budget);
}

PngImage ReadPNG(const std::string& path, limits::PixelBudget* budget) {
    const std::vector<std::uint8_t> bytes = ReadWholeFile(path);
    return Decode(bytes, budget);
}

std::vector<std::uint8_t> EncodePNG(const Raster& image, const PngWriteOptions& options) {
    const PixelFormat pf = image.pixelFormat();
    if (image.Empty() || pf == PixelFormat::pfNone || pf == PixelFormat::pfCustom)
        throw Exception("Cannot write an image without pixels or a pixel format as PNG");

    Ctx ctx(Spng().ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) throw Exception("PNG encoder could not start");
    // The output is kept in memory until get_png_buffer takes it at the end.
    Check(Spng().set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1), "PNG encoder");
    // zlib level 4: on photo-like textures as small as the default level 6
    // (within 0.5%) in half the time.
    Check(Spng().set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, 4), "PNG encoder");

    spng_ihdr ihdr{};
    ihdr.width = std::uint32_t(image.Width());
    ihdr.height = std::uint32_t(image.Height());
    ihdr.bit_depth = 8;
    // pf15bit and pf32bit fall to truecolour with alpha; pf16bit and pf24bit have no alpha to
    // store.
    const bool rgb = pf == PixelFormat::pf16bit || pf == PixelFormat::pf24bit;
    ihdr.color_type = pf == PixelFormat::pf8bit ? SPNG_COLOR_TYPE_INDEXED
                      : rgb                     ? SPNG_COLOR_TYPE_TRUECOLOR
                                                : SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    Check(Spng().set_ihdr(ctx.get(), &ihdr), "PNG encoder");

    if (pf == PixelFormat::pf8bit) {
        spng_plte plte{};
        // All 256 entries are always written, however many the image uses.
        plte.n_entries = 256;
        for (std::size_t i = 0; i < 256; ++i) {
            const RGBTriple& c = image.Palette()[i];
            plte.entries[i] = {c.r, c.g, c.b, 255};
        }
        Check(Spng().set_plte(ctx.get(), &plte), "PNG encoder");
        if (options.transparentKey) {
            if (options.keyIndex < 0 || options.keyIndex > 255)
                throw Exception("Transparent index " + std::to_string(options.keyIndex) +
                                " is not a palette index");
            spng_trns trns{};
            // tRNS needs entries only up to the key. For key 5 it holds 6 entries, 0 to 4 opaque
            // and 5 transparent; later indices stay opaque.
            trns.n_type3_entries = std::uint32_t(options.keyIndex) + 1;
            std::memset(trns.type3_alpha, 255, sizeof trns.type3_alpha);
            trns.type3_alpha[options.keyIndex] = 0;
            Check(Spng().set_trns(ctx.get(), &trns), "PNG encoder");
        }
        Check(Spng().encode_image(ctx.get(), image.Bits(), image.ByteCount(), SPNG_FMT_PNG,
                                  SPNG_ENCODE_FINALIZE),
              "PNG encoder");
    } else {
        // Row by row, each converted into the file's channel order.
        Check(Spng().encode_image(ctx.get(), nullptr, 0, SPNG_FMT_PNG,
                                  SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE),
              "PNG encoder");
        std::vector<std::uint8_t> row(std::size_t(image.Width()) * (rgb ? 3 : 4));
        for (int y = 0; y < image.Height(); ++y) {
            ConvertRow(image, y, row.data());
            const int err = Spng().encode_row(ctx.get(), row.data(), row.size());
            // encode_row returns SPNG_EOI after the last row, which is expected and not a failure.
            if (err && err != SPNG_EOI) Fail("PNG encoder", err);
        }
    }

    std::size_t length = 0;
    int err = 0;
    // The caller owns the buffer from get_png_buffer; it is copied into the vector and then
    // released with std::free.
    std::unique_ptr<std::uint8_t, decltype(&std::free)> buffer(
        static_cast<std::uint8_t*>(Spng().get_png_buffer(ctx.get(), &length, &err)), &std::free);
    // SPNG_EINTERNAL supplies a message when the buffer is null but no error code was set.
    if (!buffer || err) Fail("PNG encoder", err ? err : SPNG_EINTERNAL);
    return std::vector<std::uint8_t>(buffer.get(), buffer.get() + length);
}

void WritePNG(const Raster& image, const std::string& path, const PngWriteOptions& options) {
    WriteFileAtomic(path, EncodePNG(image, options));
}

void WritePNG(const Raster& image, const std::string& path, AtomicFileSet& set,
              const PngWriteOptions& options) {
    // The encoded bytes are added to the set instead of being written at once.
    set.Add(path, EncodePNG(image, options));
}

bool IsPngPath(const std::string& path) {
    // The extension is compared in upper case, so "a.png" and "A.Png" both match.
    return UpperCase(PathExtension(path)) == ".PNG";
}

} // namespace veldo
