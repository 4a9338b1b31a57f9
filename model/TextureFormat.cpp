#include "model/TextureFormat.h"

#include <cstddef>

namespace veldo {

namespace {

constexpr std::uint16_t Bit(TBitmapFormat f) {
    return std::uint16_t(1u << unsigned(f));
}
constexpr std::uint16_t k8 = Bit(TBitmapFormat::bf8bit);
constexpr std::uint16_t k32 = Bit(TBitmapFormat::bf32bit);

// In TFormat order.
constexpr TFormatInfo kFormats[] = {
    {"8-bit INDEXED", 2, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, true, k8},
    {"8-bit trans INDEXED", 2, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, k8},
    {"8-bit INDEXED int CMP", 3, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, true, k8},
    {"8-bit INDEXED trans int CMP", 3, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, k8},
    {"8-bit COLOR", 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, k8},
    {"16-bit RGB565", 2, 1, 16, 5, 6, 5, 11, 5, 0, 3, 2, 3, 0, 0, 0, true, Bit(TBitmapFormat::bf16bit565)},
    {"16-bit ARGB1555", 2, 1, 16, 5, 5, 5, 10, 5, 0, 3, 3, 3, 1, 15, 7, false,
     Bit(TBitmapFormat::bf16bitA1555)},
    {"16-bit RGBA5551", 2, 2, 16, 5, 5, 5, 11, 6, 1, 3, 3, 3, 1, 0, 7, false, k32},
    {"16-bit RGBA4444", 2, 2, 16, 4, 4, 4, 12, 8, 4, 4, 4, 4, 4, 0, 4, false,
     std::uint16_t(Bit(TBitmapFormat::bf16bitA444) | k32)},
    {"24-bit RGB", 2, 1, 24, 8, 8, 8, 16, 8, 0, 0, 0, 0, 0, 0, 0, true, Bit(TBitmapFormat::bf24bit)},
    {"32-bit RGBA", 2, 2, 32, 8, 8, 8, 24, 16, 8, 0, 0, 0, 8, 0, 0, false, k32},
    {"", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 0},
};
static_assert(sizeof(kFormats) / sizeof(kFormats[0]) == std::size_t(TFormat::BMP) + 1,
              "one entry per TFormat");

} // namespace

const TFormatInfo& FormatInfo(TFormat format) {
    const std::size_t i = std::size_t(format);
    return kFormats[i <= std::size_t(TFormat::BMP) ? i : std::size_t(TFormat::BMP)];
}

const char* FormatName(TFormat format) {
    return FormatInfo(format).name;
}

TFormat StrToFormat(std::string_view text) {
    for (std::size_t i = 0; i < std::size_t(TFormat::BMP); ++i)
        if (text == kFormats[i].name) return TFormat(i);
    return TFormat::BMP;
}

bool AcceptsEncoding(TFormat format, TBitmapFormat encoding) {
    return unsigned(encoding) < 16 && (FormatInfo(format).encodings >> unsigned(encoding) & 1u) != 0;
}

} // namespace veldo
