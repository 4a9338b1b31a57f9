// PNG files of every kind, made with libspng for tests, seeds and the
// mutation test. Samples are given unpacked (one value per sample, up to 16
// bits), rows from the top; the builder packs them for the file.
#pragma once

#include <spng.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace veldo::test {

struct PngSpec {
    std::uint32_t width = 1, height = 1;
    std::uint8_t colourType = 2; // 0 grey, 2 RGB, 3 indexed, 4 grey + alpha, 6 RGBA
    std::uint8_t bitDepth = 8;
    bool interlaced = false;
    std::vector<std::uint16_t> samples;     // width * height * channels
    std::vector<std::uint8_t> palette;      // indexed: R, G, B per entry
    std::vector<std::uint8_t> paletteAlpha; // indexed tRNS, when not empty
    bool trnsColour = false;                // grey / RGB tRNS colour
    std::uint16_t trnsGrey = 0, trnsRed = 0, trnsGreen = 0, trnsBlue = 0;
};

inline int PngChannels(std::uint8_t colourType) {
    return colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
}

inline std::vector<std::uint8_t> BuildPng(const PngSpec& s) {
    struct Free {
        void operator()(spng_ctx* c) const { spng_ctx_free(c); }
    };
    std::unique_ptr<spng_ctx, Free> ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    auto check = [](int err) {
        if (err) throw std::runtime_error(spng_strerror(err));
    };
    check(spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1));
    spng_ihdr ihdr{s.width, s.height, s.bitDepth, s.colourType, 0, 0, std::uint8_t(s.interlaced ? 1 : 0)};
    check(spng_set_ihdr(ctx.get(), &ihdr));
    if (s.colourType == 3) {
        spng_plte plte{};
        plte.n_entries = std::uint32_t(s.palette.size() / 3);
        for (std::uint32_t i = 0; i < plte.n_entries; ++i)
            plte.entries[i] = {s.palette[3 * i], s.palette[3 * i + 1], s.palette[3 * i + 2], 255};
        check(spng_set_plte(ctx.get(), &plte));
    }
    if (!s.paletteAlpha.empty() || s.trnsColour) {
        spng_trns trns{};
        trns.gray = s.trnsGrey, trns.red = s.trnsRed, trns.green = s.trnsGreen, trns.blue = s.trnsBlue;
        trns.n_type3_entries = std::uint32_t(s.paletteAlpha.size());
        for (std::size_t i = 0; i < s.paletteAlpha.size(); ++i)
            trns.type3_alpha[i] = s.paletteAlpha[i];
        check(spng_set_trns(ctx.get(), &trns));
    }
    // Rows packed as the file stores them (16-bit samples in host order, as
    // libspng takes SPNG_FMT_PNG).
    const std::size_t perRow = std::size_t(s.width) * std::size_t(PngChannels(s.colourType));
    const std::size_t rowBytes = (perRow * s.bitDepth + 7) / 8;
    std::vector<std::uint8_t> image(rowBytes * s.height, 0);
    for (std::uint32_t y = 0; y < s.height; ++y) {
        std::uint8_t* row = image.data() + rowBytes * y;
        for (std::size_t i = 0; i < perRow; ++i) {
            const std::uint16_t v = s.samples.at(y * perRow + i);
            if (s.bitDepth == 16) {
                const std::uint16_t host = v;
                std::memcpy(row + 2 * i, &host, 2);
            } else if (s.bitDepth == 8) {
                row[i] = std::uint8_t(v);
            } else {
                const std::size_t bit = i * s.bitDepth;
                row[bit / 8] |= std::uint8_t(v << (8 - s.bitDepth - bit % 8));
            }
        }
    }
    check(spng_encode_image(ctx.get(), image.data(), image.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE));
    std::size_t length = 0;
    int err = 0;
    std::unique_ptr<std::uint8_t, decltype(&std::free)> buffer(
        static_cast<std::uint8_t*>(spng_get_png_buffer(ctx.get(), &length, &err)), &std::free);
    check(err);
    return std::vector<std::uint8_t>(buffer.get(), buffer.get() + length);
}

} // namespace veldo::test
