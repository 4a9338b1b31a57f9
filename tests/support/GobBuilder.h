// Builds GOB 2.0 containers byte by byte: for the tests, and for the tools
// that write the samples and the benchmarks' inputs without the core's own
// writer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace veldo::test {

struct ContainerFile {
    std::string name;
    std::vector<std::uint8_t> data;
};

struct GobLayout {
    std::optional<std::int32_t> count; // the entry count written, when not the files'
    const char* magic = "GOB ";
    // Name fields get junk after their NUL, as real containers have; zeros
    // otherwise.
    bool junkAfterNames = true;
};

// "GOB " | 0x14 | 0x0C | count | count x {offset, length, name[128]} | data...
inline std::vector<std::uint8_t> GobBytes(const std::vector<ContainerFile>& files,
                                          const GobLayout& layout = {}) {
    std::vector<std::uint8_t> b(layout.magic, layout.magic + 4);
    const auto i32 = [&](std::size_t v) {
        for (int s = 0; s < 32; s += 8)
            b.push_back(std::uint8_t(std::uint32_t(v) >> s));
    };
    i32(0x14);
    i32(0x0C);
    i32(layout.count ? std::uint32_t(*layout.count) : files.size());
    std::size_t offset = 16 + files.size() * 136;
    for (const ContainerFile& f : files) {
        i32(offset);
        i32(f.data.size());
        std::vector<std::uint8_t> field(128, 0);
        std::copy_n(f.name.begin(), std::min<std::size_t>(f.name.size(), 128), field.begin());
        const std::string junk = "GroupInd";
        if (layout.junkAfterNames && f.name.size() + 1 + junk.size() <= 128)
            std::copy(junk.begin(), junk.end(), field.begin() + std::ptrdiff_t(f.name.size() + 1));
        b.insert(b.end(), field.begin(), field.end());
        offset += f.data.size();
    }
    for (const ContainerFile& f : files)
        b.insert(b.end(), f.data.begin(), f.data.end());
    return b;
}

} // namespace veldo::test
