// Builds GOB and BAF containers byte by byte for the tests.
#pragma once

#include "formats/TextureScript.h"

#include "support/GobBuilder.h"
#include "support/MatBuilder.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace veldo::test {

// A GOB with junk after the names' NULs, as real containers have.
inline std::vector<std::uint8_t> BuildGob(const std::vector<ContainerFile>& files,
                                          std::optional<std::int32_t> countOverride = std::nullopt,
                                          const char* magic = "GOB ") {
    return GobBytes(files, {countOverride, magic});
}

// A BAF: count byte at 196, palette at 336..1103, items from 1104, each a
// 32-byte name and MAT data (which begins "MAT "); padding keeps the tags on
// the 4-byte grid the reader scans.
inline std::vector<std::uint8_t> BuildBaf(const std::vector<ContainerFile>& items, const TCMPPal& palette,
                                          int countOverride = -1) {
    std::vector<std::uint8_t> b(1104, 0);
    b[196] = std::uint8_t(countOverride >= 0 ? countOverride : int(items.size()));
    const std::vector<std::uint8_t> pal = PaletteBytes(palette);
    std::copy(pal.begin(), pal.end(), b.begin() + 336);
    for (const ContainerFile& item : items) {
        std::vector<std::uint8_t> name(32, 0);
        std::copy(item.name.begin(), item.name.end(), name.begin());
        b.insert(b.end(), name.begin(), name.end());
        b.insert(b.end(), item.data.begin(), item.data.end());
        while (b.size() % 4)
            b.push_back(0);
    }
    return b;
}

// A CMP whose palette entry i is (i, tint, 255 - i); its light table maps
// every index to itself, at level 0 too unless darkLevelZero maps all to 0.
inline std::vector<std::uint8_t> TintedCmp(std::uint8_t tint, bool darkLevelZero = false) {
    Bytes b;
    b.text("CMP ");
    b.raw(std::vector<std::uint8_t>(60, 0));
    for (int i = 0; i < 256; ++i)
        b.u8(std::uint8_t(i)), b.u8(tint), b.u8(std::uint8_t(255 - i));
    for (int level = 0; level < 64; ++level)
        for (int i = 0; i < 256; ++i)
            b.u8(level == 0 && darkLevelZero ? 0 : std::uint8_t(i));
    return b.b;
}

// A game container holding the colour maps of levels 01 and 16: entry i of
// level 01's is (i, 1, 255 - i), of level 16's (i, 16, 255 - i).
inline std::vector<std::uint8_t> LevelMapsGob() {
    return BuildGob({{"misc\\01narsh.cmp", TintedCmp(1)}, {"misc\\16fall.cmp", TintedCmp(16)}});
}

// An 8-bit MAT whose 4 x 4 pixels all hold index.
inline std::vector<std::uint8_t> IndexedMat(std::uint8_t index) {
    MatBuilder m(TFormat::INDEX);
    m.cell({4, 4, 0, 1, std::vector<std::uint8_t>(16, index)});
    return m.Build();
}

// The palette index a written script's first cell shows, through the colour
// map TintedCmp(0) gives: entry i is (i, 0, 255 - i); -1 for none.
inline int TintedIndexOfScript(const std::string& script) {
    TBMPARRAY array;
    OpenMTS(array, script);
    const std::uint32_t colour = array.GetCell(0).Pixel(0, 0);
    for (int i = 0; i < 256; ++i)
        if (colour == RGBToColor(std::uint8_t(i), 0, std::uint8_t(255 - i))) return i;
    return -1;
}

} // namespace veldo::test
