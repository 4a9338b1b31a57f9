// Builds BMP files byte by byte for the tests, independently of the codec.
#pragma once

#include "support/MatBuilder.h"

#include <cstdint>
#include <vector>

namespace veldo::test {

struct BmpSpec {
    std::int32_t width = 2, height = 2;
    std::uint16_t bitCount = 24;
    std::uint32_t compression = 0;
    std::uint32_t infoSize = 40;
    std::vector<std::uint32_t> masks;      // written after the first 40 info bytes
    std::vector<std::uint8_t> colourTable; // 4 bytes per entry
    std::uint32_t clrUsed = 0;
    std::vector<std::uint8_t> pixels; // exactly as stored (rows padded, bottom-up unless height < 0)
};

inline std::vector<std::uint8_t> BuildBmp(const BmpSpec& s) {
    Bytes b;
    const std::uint32_t extra = std::uint32_t(s.masks.size() * 4);
    const std::uint32_t infoTail = s.infoSize > 40 ? s.infoSize - 40 : 0;
    const std::uint32_t maskBytesAfter = s.infoSize == 40 ? extra : 0; // masks after a 40-byte header
    const std::uint32_t offBits = 14 + s.infoSize + maskBytesAfter + std::uint32_t(s.colourTable.size());
    b.text("BM");
    b.i32(std::int32_t(offBits + s.pixels.size()));
    b.i32(0);
    b.i32(std::int32_t(offBits));
    b.i32(std::int32_t(s.infoSize));
    b.i32(s.width);
    b.i32(s.height);
    b.u16(1);
    b.u16(s.bitCount);
    b.i32(std::int32_t(s.compression));
    b.i32(std::int32_t(s.pixels.size()));
    b.i32(0), b.i32(0);
    b.i32(std::int32_t(s.clrUsed));
    b.i32(0);
    // Masks either follow the 40-byte header or open the longer header's tail.
    std::uint32_t written = 0;
    for (std::uint32_t m : s.masks) {
        b.i32(std::int32_t(m));
        written += 4;
    }
    for (std::uint32_t i = written; i < infoTail; ++i)
        b.u8(0);
    b.raw(s.colourTable);
    b.raw(s.pixels);
    return b.b;
}

} // namespace veldo::test
